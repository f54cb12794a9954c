#pragma once

#include "app/window/PaperCellActions.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QAbstractItemView;
class QMenu;

namespace app {

class Paper;

// The journal column's button. The delegate paints the journal's text in every row (no widget per
// row) and, in the row under the pointer, opens a JournalButton over it. A plain click, and a
// right click, pop up the menu of every cell action; a click with modifier keys runs the action
// they choose at once. Desktops often keep Alt-click and Meta-click for themselves, which is why
// the menu offers everything as well.
class JournalButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using PaperAt = std::function<Paper*(int row)>;
    // Shows the menu at the global position and returns when it has closed.
    using MenuPresenter = std::function<void(QMenu& menu, const QPoint& globalPosition)>;

    explicit JournalButtonDelegate(PaperAt paperAt, QObject* parent = nullptr);

    void setCommands(PaperCellCommands commands) { commands_ = std::move(commands); }
    const PaperCellCommands& commands() const { return commands_; }
    void setMenuPresenter(MenuPresenter presenter) { presenter_ = std::move(presenter); }

    // The seven cell actions for the paper, each item carrying its choice.
    std::unique_ptr<QMenu> makeMenu(Paper& paper);
    // Where the button lies in a cell showing the text: the text's width, within the cell.
    static QRect buttonRect(const QStyleOptionViewItem& option, const QString& text);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The JournalButton of the hovered row, as the view's persistent editor there.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The row whose button the pointer is over; -1 when none.
    int hoveredRow() const { return hovered_.isValid() ? hovered_.row() : -1; }

protected:
    // The pointer leaving the view, or moving to another column, ends the hover.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens the hovered row's button and closes the one before.
    void setHovered(const QPersistentModelIndex& index);
    // A press on the row's button: the modified click's action, or the menu under the button.
    void press(const QModelIndex& index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               const QPoint& menuAt);

    PaperAt paperAt_;
    PaperCellCommands commands_;
    MenuPresenter presenter_;
    QPersistentModelIndex hovered_;
    QPointer<QAbstractItemView> view_; // watched from the first event it sends here
};

} // namespace app
