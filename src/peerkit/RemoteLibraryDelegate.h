#pragma once

#include <QFont>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace peerkit {
class NameImages;
}

namespace peerkit {

// Paints a peer row: the device symbol and name, then the orange send and receive arrows and
// the connection mark at the trailing edge, with 4 points above, 6 at the sides and 10 below.
// The name is copied from an image drawn on another thread (see NameImages), so painting a row
// never lays out its text here; a long name is cut before the peer's identity, which always
// shows whole.
class RemoteLibraryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Repaints the view's rows when names are drawn.
    RemoteLibraryDelegate(QAbstractItemView& view, NameImages& names);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The trailing symbols of a row, in order: "square.and.arrow.up", "square.and.arrow.down",
    // then "checkmark.circle.fill" or "circle".
    static QStringList trailingSymbols(const QModelIndex& index);

protected:
    // Everything but the name, which the style would lay out.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void paintLabel(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const;
    // A line's height in the row's font, measured once a font: measuring takes the font system's
    // lock, which the thread drawing names holds for tens of milliseconds while it loads the
    // fonts of a script it has not drawn yet.
    int lineHeight(const QStyleOptionViewItem& option) const;

    NameImages& names_;
    mutable QFont measuredFont_;
    mutable int lineHeight_ = -1;
};

} // namespace peerkit
