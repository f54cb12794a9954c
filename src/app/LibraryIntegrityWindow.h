#pragma once

#include "storagekit/StoreIntegrityReport.h"

#include <QWidget>

namespace app {

// The "Library Integrity" window around the report view. The owner keeps one model and one
// window; showing it again rechecks first.
class LibraryIntegrityWindow : public QWidget {
    Q_OBJECT
public:
    explicit LibraryIntegrityWindow(storagekit::StoreIntegrityReportViewModel& viewModel,
                                    QWidget* parent = nullptr);
    void showAgain();

private:
    storagekit::StoreIntegrityReportViewModel& viewModel_;
};

} // namespace app
