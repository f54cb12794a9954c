/*
 * Draws the journal column as plain text and lays one real button over the text under the pointer.
 * Mouse moves reach editorEvent, which starts or ends the hover through setHovered; eventFilter,
 * on the view's viewport, ends it where editorEvent gets no call. setHovered has the view open a
 * persistent editor, which createEditor supplies. Presses on the button and presses straight on
 * the cell both end in press, which runs an action or shows the menu. view_ stays unset until an
 * event arrives with a view.
 */
#include "app/window/JournalButtonDelegate.h"

#include "app/model/Paper.h"
#include "app/window/JournalButton.h"

#include "common/WindowTexts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace app {

JournalButtonDelegate::JournalButtonDelegate(PaperAt paperAt, QObject* parent)
    : QStyledItemDelegate(parent)
    , paperAt_(std::move(paperAt))
    , presenter_([](QMenu& menu, const QPoint& position) { menu.exec(position); }) {}

std::unique_ptr<QMenu> JournalButtonDelegate::makeMenu(Paper& paper) {
    namespace texts = common::texts;
    using A = PaperCellAction;
    using T = PaperCellTarget;
    const std::pair<const QString&, PaperCellChoice> items[] = {
        {texts::openJournalURL(), {A::open, T::journal}},
        {texts::openPMCURL(), {A::open, T::pmc}},
        {texts::openSciHubURL(), {A::open, T::sciHub}},
        {texts::downloadFromJournalURL(), {A::download, T::journal}},
        {texts::downloadFromPMCURL(), {A::download, T::pmc}},
        {texts::downloadFromSciHubURL(), {A::download, T::sciHub}},
        {texts::filterToJournal(), {A::filterToJournal, T::none}},
    };
    auto menu = std::make_unique<QMenu>();
    // The menu runs modally, so the paper is still there when an item runs.
    for (const auto& [title, choice] : items) {
        if (choice.action == A::download && choice.target == T::journal) menu->addSeparator();
        if (choice.action == A::filterToJournal) menu->addSeparator();
        QAction* item = menu->addAction(title);
        item->setEnabled(cellMenuItemEnabled(choice, paper));
        // commands_ is read when the item is triggered, not when the menu is built; paper is held
        // by reference, so the menu must not outlive it.
        connect(item, &QAction::triggered, this,
                [this, choice = choice, &paper] { performCellAction(choice, paper, commands_); });
    }
    return menu;
}

QRect JournalButtonDelegate::buttonRect(const QStyleOptionViewItem& option, const QString& text) {
    // An empty rectangle contains no point, so a cell without a journal never starts a hover or
    // takes a press.
    if (text.isEmpty()) return {};
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The inset is one more than the style's focus margin. With a margin of 3, a cell 100 wide
    // leaves 94: a text of 40 gets a button of 40, one of 150 is cut to 94.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1;
    QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    area.setWidth(std::min(area.width(), option.fontMetrics.horizontalAdvance(text)));
    return area;
}

void JournalButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Only this copy can lose its text, and only while the editor is really open; the style still
    // draws the rest of the cell.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The hovered row's button draws the text itself.
    if (index == hovered_ && view_ && view_->isPersistentEditorOpen(index)) item.text.clear();
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}

QWidget* JournalButtonDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
    // The view asks a const delegate; the button's presses act through it.
    auto* self = const_cast<JournalButtonDelegate*>(this);
    // The persistent index follows its row when rows are moved or inserted and turns invalid when
    // the row is removed, in which case the press is dropped.
    return new JournalButton(
        index.data().toString(),
        [self, index = QPersistentModelIndex(index)](
            Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& below) {
            if (index.isValid()) self->press(index, button, modifiers, below);
        },
        parent);
}

void JournalButtonDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<JournalButton*>(editor)->setJournal(index.data().toString());
}

void JournalButtonDelegate::updateEditorGeometry(QWidget* editor,
                                                 const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const {
    editor->setGeometry(buttonRect(option, index.data().toString()));
}

bool JournalButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
    if (view && view != view_) {
        view_ = view;
        view->viewport()->installEventFilter(this);
    }
    const QRect button = buttonRect(option, index.data().toString());
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        setHovered(button.contains(mouse->position().toPoint()) ? QPersistentModelIndex(index)
                                                                : QPersistentModelIndex());
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!button.contains(mouse->position().toPoint())) return false;
    if (!paperAt_ || !paperAt_(index.row())) return false;
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
    // The keypad flag is dropped because press takes any modifier for a modified click. The
    // button's rectangle is in viewport coordinates; without a view the menu opens at the pointer.
    press(index, mouse->button(), mouse->modifiers() & ~Qt::KeypadModifier,
          view ? view->viewport()->mapToGlobal(button.bottomLeft())
               : mouse->globalPosition().toPoint());
    return true;
}

void JournalButtonDelegate::press(const QModelIndex& index, Qt::MouseButton button,
                                  Qt::KeyboardModifiers modifiers, const QPoint& menuAt) {
    Paper* paper = paperAt_ ? paperAt_(index.row()) : nullptr;
    if (!paper) return;
    if (button == Qt::LeftButton && modifiers != Qt::NoModifier) {
        performCellAction(cellActionForModifiers(modifiers), *paper, commands_);
        return;
    }
    // The JournalButton passes on every mouse button, so a middle click can get this far and ends
    // here. A right click shows the menu whatever keys are held.
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    std::unique_ptr<QMenu> menu = makeMenu(*paper);
    presenter_(*menu, menuAt);
}

void JournalButtonDelegate::setHovered(const QPersistentModelIndex& index) {
    if (index == hovered_) return;
    // The old editor is closed while hovered_ still names it. The repaint at the end brings back
    // the old cell's text and hides the new one's, which paint decides from hovered_.
    if (view_ && hovered_.isValid()) view_->closePersistentEditor(hovered_);
    hovered_ = index;
    if (!view_) return;
    if (hovered_.isValid()) view_->openPersistentEditor(hovered_);
    view_->viewport()->update();
}

bool JournalButtonDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Asked through the viewport's parent, which is no longer a view once the table is being
    // destroyed (its viewport still gets events then).
    const auto* viewport = qobject_cast<QWidget*>(watched);
    // The view also makes its delegate an event filter on the editors it opens, so a Leave from
    // the button itself can come here; only the viewport's ends the hover.
    if (view_ && viewport && qobject_cast<QAbstractItemView*>(viewport->parent()) == view_ &&
        watched == view_->viewport()) {
        if (event->type() == QEvent::Leave) {
            setHovered({});
        } else if (event->type() == QEvent::MouseMove) {
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            // editorEvent goes to the delegate of the cell under the pointer, so a move onto
            // another delegate's column is noticed only here.
            if (view_->itemDelegateForIndex(view_->indexAt(point)) != this) setHovered({});
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace app
