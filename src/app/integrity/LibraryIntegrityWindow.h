#pragma once

#include "storagekit/StoreIntegrityReport.h"

#include <QWidget>

namespace app {

// The "Library Integrity" window around the report view, its frame kept in the settings. The
// owner keeps one model and one window; showing it again rechecks first.
class LibraryIntegrityWindow : public QWidget {
    Q_OBJECT
public:
    explicit LibraryIntegrityWindow(storagekit::StoreIntegrityReportViewModel& viewModel,
                                    QWidget* parent = nullptr);
    void showAgain();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void saveFrame();

    storagekit::StoreIntegrityReportViewModel& viewModel_;
};

} // namespace app
