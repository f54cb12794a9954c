/*
 * Wraps the Advanced Find panel in a window of its own and remembers where it was. The constructor
 * restores the saved geometry or centres the window; later moves and resizes save it again while
 * the window is visible.
 */
#include "app/find/AdvancedFindWindowController.h"

#include "app/find/AdvancedFindViewController.h"

#include "common/FindTexts.h"
#include "common/SettingsKeys.h"
#include "deskkit/WindowHelpers.h"
#include "platform/defaults/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace app {

AdvancedFindWindowController::AdvancedFindWindowController(AdvancedFindEnvironment environment,
                                                           QWidget* parent)
    : QWidget(parent, Qt::Window)
    , environment_(environment) {
    setWindowTitle(common::texts::advancedFindTitle());
    setMinimumSize(500, 350);
    deskkit::closeOnCtrlW(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parameter is moved away here, so the code below must use environment_, which was copied
    // from it earlier.
    viewController_ = new AdvancedFindViewController(std::move(environment), this);
    layout->addWidget(viewController_);
    if (const auto frame =
            environment_.defaults().data(common::settings::advancedFindWindowFrame());
        !frame || !restoreGeometry(*frame)) {
        // The size is set before the centring, which needs it: with an available area of 1920 by
        // 1080 from the origin, the centre (959, 539) minus (399, 299) gives (560, 240).
        resize(800, 600);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

void AdvancedFindWindowController::showWindow() {
    show();
    raise();
    activateWindow();
}

void AdvancedFindWindowController::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    saveFrame();
}

void AdvancedFindWindowController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    saveFrame();
}

void AdvancedFindWindowController::saveFrame() {
    // Only a frame the user can see is worth keeping.
    if (isVisible())
        environment_.defaults().set(common::settings::advancedFindWindowFrame(), saveGeometry());
}

} // namespace app
