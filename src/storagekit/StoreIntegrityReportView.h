#pragma once

#include "storagekit/StoreIntegrityReport.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace storagekit {

// The report's rows (status symbol, title, housekeeping mark, remedy button, count), and a
// footer with the last remedy error and "Recheck". Follows the model it was made with.
class StoreIntegrityReportView : public QWidget {
    Q_OBJECT
public:
    explicit StoreIntegrityReportView(StoreIntegrityReportViewModel& viewModel,
                                      QWidget* parent = nullptr);

private:
    void rebuildRows();
    void showError();

    StoreIntegrityReportViewModel& viewModel_;
    QVBoxLayout* rows_;
    QWidget* errorBox_;
    QLabel* errorText_;
};

} // namespace storagekit
