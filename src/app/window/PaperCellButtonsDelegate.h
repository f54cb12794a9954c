#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;

namespace app {

// The Links and Notes buttons at the right end of a paper's title cell, painted and hit-tested
// by the delegate (no widget per row). They show on the row under the mouse only, so they do
// not crowd the titles; the title is cut short before them there.
class PaperCellButtonsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Button { none, links, notes };
    using Action = std::function<void(int row)>;

    // Follows the mouse over the view's rows.
    explicit PaperCellButtonsDelegate(QAbstractItemView& view, QObject* parent = nullptr);

    void setActions(Action showLinks, Action showNotes);
    // The row whose buttons show; -1 while the mouse is not over a row.
    int hoveredRow() const { return hoveredRow_; }
    // Where a button lies in a cell: both at its right end, Links before Notes.
    static QRect buttonRect(const QStyleOptionViewItem& option, Button button);
    static Button buttonAt(const QStyleOptionViewItem& option, QPoint point);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHoveredRow(int row);
    // The button under the viewport's point, when its row shows them; and that row.
    Button shownButtonAt(QPoint point, int& row) const;

    QAbstractItemView& view_;
    Action showLinks_;
    Action showNotes_;
    int hoveredRow_ = -1;
    QPoint mouse_;
    bool clicking_ = false; // a left press on a button, until its release
};

} // namespace app
