#pragma once

#include <QStyledItemDelegate>

namespace peerkit {

// Paints a peer row: the device symbol and name, then the orange send and receive arrows and
// the connection mark at the trailing edge, with 4 points above, 6 at the sides and 10 below.
class RemoteLibraryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The trailing symbols of a row, in order: "square.and.arrow.up", "square.and.arrow.down",
    // then "checkmark.circle.fill" or "circle".
    static QStringList trailingSymbols(const QModelIndex& index);
};

} // namespace peerkit
