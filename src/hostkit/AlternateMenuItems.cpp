#include "hostkit/AlternateMenuItems.h"

#include "deskkit/ModifierKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace hostkit {

namespace {

// Shows either the plain items of a menu or their alternates, following the Alt key.
class AlternateSwitcher : public QObject {
public:
    explicit AlternateSwitcher(QMenu& menu)
        : QObject(&menu) {
        menu.installEventFilter(this);
        connect(&menu, &QMenu::aboutToShow, this, [this] { show(deskkit::optionKeyIsDown()); });
    }

    static AlternateSwitcher& of(QMenu& menu) {
        for (QObject* child : menu.children())
            if (auto* existing = dynamic_cast<AlternateSwitcher*>(child)) return *existing;
        return *new AlternateSwitcher(menu);
    }

    void add(QAction* plain, QAction* alternate) {
        pairs_.append(std::pair(QPointer(plain), QPointer(alternate)));
        show(deskkit::optionKeyIsDown());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Alt) show(deskkit::optionKeyIsDown(*key));
        }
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
                          const QKeySequence& keyEquivalent) {
    const QList<QAction*> existing = menu.actions();
    QAction* alternate = menu.addAction(title);
    if (!keyEquivalent.isEmpty())
        alternate->setShortcut(QKeyCombination(Qt::AltModifier, keyEquivalent[0].key()));
    QObject::connect(alternate, &QAction::triggered, alternate, [action] {
        if (action) action();
    });
    if (!existing.isEmpty()) AlternateSwitcher::of(menu).add(existing.last(), alternate);
    return alternate;
}

} // namespace hostkit
