#pragma once

#include "aboutkit/AboutView.h"
#include "deskkit/Workspace.h"

#include <QDialog>

class QPushButton;

namespace aboutkit {

// The about box: a fixed 600 by 240 dialog without a title, minimise or resize control, centred
// the first time it is shown. A Linux title bar takes no buttons of ours, so "User Guide" sits
// at the top right inside the box, when the delegate has a guide.
class AboutController : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize preferredSize{600, 240};

    explicit AboutController(std::shared_ptr<AboutDelegateProtocol> delegate = nullptr,
                             basekit::Bundle bundle = basekit::Bundle::main(),
                             QWidget* parent = nullptr);

    const std::shared_ptr<AboutDelegateProtocol>& delegate() const { return delegate_; }
    // Shows a fresh view for the new delegate, its version shown rather than its build.
    void setDelegate(std::shared_ptr<AboutDelegateProtocol> delegate);
    AboutView& view() { return *view_; }
    bool hasConfiguredWindow() const { return hasConfiguredWindow_; }

    // Closes the box, then opens the guide with the desktop's default application.
    void showUserGuide();
    // How the guide is opened; tests watch it instead of starting a viewer.
    void setUrlOpener(deskkit::Workspace::UrlOpener opener) { openUrl_ = std::move(opener); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void configureWindow();

    std::shared_ptr<AboutDelegateProtocol> delegate_;
    basekit::Bundle bundle_;
    AboutView* view_ = nullptr;
    bool hasConfiguredWindow_ = false;
    deskkit::Workspace::UrlOpener openUrl_;
};

} // namespace aboutkit
