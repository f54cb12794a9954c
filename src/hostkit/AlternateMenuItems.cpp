/*
 * Adds alternate menu items and, for the Ctrl kind, swaps them with their plain items while the
 * menu is open. A single switcher object per menu holds the pairs and sets their visibility from
 * the menu's show and hide signals and its key events.
 */
#include "hostkit/AlternateMenuItems.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace hostkit {

namespace {

// Shows either the plain items of a menu or their alternates, following the Ctrl key while the
// menu is open, and the plain items whenever it is closed.
class AlternateSwitcher : public QObject {
public:
    explicit AlternateSwitcher(QMenu& menu)
        : QObject(&menu) {
        // The switcher is a child of the menu, so it lives exactly as long as the menu it filters.
        menu.installEventFilter(this);
        connect(&menu, &QMenu::aboutToShow, this, [this] { show(deskkit::commandKeyIsDown()); });
        connect(&menu, &QMenu::aboutToHide, this, [this] { show(false); });
    }

    static AlternateSwitcher& of(QMenu& menu) {
        // Reusing the switcher keeps all pairs of a menu in one object, with one event filter.
        for (QObject* child : menu.children())
            if (auto* existing = dynamic_cast<AlternateSwitcher*>(child)) return *existing;
        return *new AlternateSwitcher(menu);
    }

    void add(QAction* plain, QAction* alternate) {
        // Menus rebuilt on every opening leave pairs whose items are gone.
        pairs_.removeIf([](const auto& pair) { return !pair.first || !pair.second; });
        // QPointer turns null when its action is deleted, which is what the clean-up above and the
        // checks in show() rely on.
        pairs_.append(std::pair(QPointer(plain), QPointer(alternate)));
        show(deskkit::commandKeyIsDown());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Control) show(deskkit::commandKeyIsDown(*key));
        }
        // The key event is passed on, so the menu still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    void show(bool alternates) {
        for (const auto& [plain, alternate] : pairs_) {
            if (plain) plain->setVisible(!alternates);
            if (alternate) alternate->setVisible(alternates);
        }
    }

    QList<std::pair<QPointer<QAction>, QPointer<QAction>>> pairs_;
};

} // namespace

QAction* addAlternateItem(QMenu& menu, const QString& title, std::function<void()> action,
                          const QKeySequence& keyEquivalent, deskkit::ModifierKey modifier) {
    // Taken before the alternate is added, so that last() below is the plain item and not the
    // alternate itself.
    const QList<QAction*> existing = menu.actions();
    QAction* alternate = menu.addAction(title);
    // Only the first key counts and its own modifiers are dropped: Ctrl+D with Option becomes
    // Alt+D.
    if (!keyEquivalent.isEmpty())
        alternate->setShortcut(
            QKeyCombination(deskkit::qtModifier(modifier), keyEquivalent[0].key()));
    QObject::connect(alternate, &QAction::triggered, alternate, [action] {
        if (action) action();
    });
    if (modifier == deskkit::ModifierKey::Command && !existing.isEmpty())
        AlternateSwitcher::of(menu).add(existing.last(), alternate);
    return alternate;
}

} // namespace hostkit
