#pragma once

#include "hostkit/FirstLaunchView.h"

#include <QDialog>

namespace hostkit {

// The "Setup" window around the storage chooser: 400 by 400, centred, without close, minimise or
// resize controls. It cannot be closed or escaped; it is accepted once a location is chosen.
class FirstLaunchDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirstLaunchDialog(FirstLaunchView::FolderChooser chooser = {},
                               QWidget* parent = nullptr);

    FirstLaunchView& view() { return *view_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    FirstLaunchView* view_;
    bool chosen_ = false;
    bool centred_ = false;
};

} // namespace hostkit
