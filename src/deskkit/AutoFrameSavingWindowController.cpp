/*
 * Restores a window's geometry from the user defaults and then, as an event filter on that window,
 * writes it back whenever the window moves, resizes, changes state or closes. The settings key is
 * built from the name that windowDidLoad reads off the window, so the name must be set before that
 * call.
 */
#include "deskkit/AutoFrameSavingWindowController.h"

#include "platform/defaults/UserDefaults.h"

#include <QEvent>
#include <QThread>

namespace deskkit {

namespace {
constexpr const char* autosaveProperty = "frameAutosaveName";
} // namespace

AutoFrameSavingWindowController::AutoFrameSavingWindowController(QWidget* window, QObject* parent)
    : QObject(parent)
    , window_(window) {
    Q_ASSERT(QThread::currentThread() == thread());
}

QString AutoFrameSavingWindowController::frameAutosaveName(const QWidget& window) {
    return window.property(autosaveProperty).toString();
}

void AutoFrameSavingWindowController::setFrameAutosaveName(QWidget& window, const QString& name) {
    window.setProperty(autosaveProperty, name);
}

QString AutoFrameSavingWindowController::frameSettingsKey() const {
    return QStringLiteral("Window Frame ") + autosaveName_;
}

void AutoFrameSavingWindowController::windowDidLoad() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!window_) return;
    // A window named "Main" is kept under the key "Window Frame Main fix".
    autosaveName_ = frameAutosaveName(*window_) + QStringLiteral(" fix");
    if (const auto saved = platform::UserDefaults::standard().data(frameSettingsKey()))
        window_->restoreGeometry(*saved);
    // Installed after the restore, so that events sent during the restore are not saved again.
    window_->installEventFilter(this);
}

bool AutoFrameSavingWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange: // maximised and back
        case QEvent::Close:
            saveFrame();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AutoFrameSavingWindowController::saveFrame() const {
    // The name is empty until windowDidLoad has run, and the pointer becomes null when the window
    // is destroyed.
    if (window_ && !autosaveName_.isEmpty())
        platform::UserDefaults::standard().set(frameSettingsKey(), window_->saveGeometry());
}

} // namespace deskkit
