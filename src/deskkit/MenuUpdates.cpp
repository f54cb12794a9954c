#include "deskkit/MenuUpdates.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace deskkit {

namespace {

// Watches the keys of the whole application: a disabled item's shortcut never reaches the item,
// so the update runs at the shortcut override, which Qt sends to the focus before it looks for
// an enabled shortcut to trigger.
class MenuKeeper : public QObject {
public:
    MenuKeeper(QMenu& menu, std::function<void()> update)
        : QObject(&menu)
        , menu_(menu)
        , update_(std::move(update)) {
        connect(&menu, &QMenu::aboutToShow, this, [this] { update_(); });
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The override travels from the focus up to its window: updated once, at the focus.
        if (event->type() == QEvent::ShortcutOverride && watched == QGuiApplication::focusObject() &&
            isShortcutOfAnItem(*static_cast<QKeyEvent*>(event)))
            update_();
        return false;
    }

private:
    bool isShortcutOfAnItem(const QKeyEvent& key) const {
        const QKeySequence pressed(
            QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
        for (const QAction* item : menu_.actions())
            for (const QKeySequence& shortcut : item->shortcuts())
                if (shortcut.matches(pressed) == QKeySequence::ExactMatch) return true;
        return false;
    }

    QMenu& menu_;
    std::function<void()> update_;
};

} // namespace

void keepMenuCurrent(QMenu& menu, std::function<void()> update) {
    new MenuKeeper(menu, std::move(update));
}

} // namespace deskkit
