/*
 * Presents a paper's PDF records as table rows and passes drops on them to handlers set from
 * outside. setPDFs() sorts the records and keeps only their IDs. Every later question about a row
 * goes through pdf(), which looks the record up again in the context, so label, date and active
 * state are read fresh each time. A change in a record sends no signal from here; the view learns
 * of new rows through the model reset.
 */
#include "app/detail/PDFTableModel.h"

#include "app/model/PDF.h"
#include "basekit/DateFormatting.h"
#include "common/DetailTexts.h"
#include "hostkit/DragTypes.h"
#include "platform/store/ManagedObjectContext.h"

#include <QMimeData>

#include <algorithm>

namespace app {

PDFTableModel::PDFTableModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void PDFTableModel::setPDFs(platform::ManagedObjectContext* context, const QList<PDF*>& pdfs) {
    QList<PDF*> sorted = pdfs;
    // An invalid QDateTime sorts before every valid one, which puts undated records first. The
    // sort is stable, so records with equal dates or none keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PDF* a, const PDF* b) {
        return a->dateAdded().value_or(QDateTime()) < b->dateAdded().value_or(QDateTime());
    });
    beginResetModel();
    context_ = context;
    rows_.clear();
    for (const PDF* pdf : sorted)
        rows_ << pdf->objectID();
    endResetModel();
}

// Callers must expect null even for a row that rowCount() still counts: the record may be deleted,
// or the context destroyed, in which case the QPointer is null.
PDF* PDFTableModel::pdf(int row) const {
    if (row < 0 || row >= rows_.size() || !context_) return nullptr;
    return dynamic_cast<PDF*>(context_->existingObject(rows_.at(row)));
}

int PDFTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int PDFTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant PDFTableModel::data(const QModelIndex& index, int role) const {
    const PDF* shown = pdf(index.row());
    if (!shown) return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case labelColumn:
            // A PDF without a label is named by its place, counted from 1: row 0 gives the
            // column's title followed by 1.
            return shown->label().value_or(common::texts::pdfLabelColumn() + u' ' +
                                           QString::number(index.row() + 1));
        case dateAddedColumn:
            return shown->dateAdded() ? basekit::mediumDateString(*shown->dateAdded()) : QString();
        default:
            return {};
        }
    }
    // Where the pane has no room for the date's column, the row tells it under the mouse.
    if (role == Qt::ToolTipRole && shown->dateAdded())
        return common::texts::pdfDateAddedColumn() + QStringLiteral(": ") +
               basekit::mediumDateString(*shown->dateAdded());
    // The check mark only displays the state: flags() does not add Qt::ItemIsUserCheckable, and
    // the model does not override setData().
    if (role == Qt::CheckStateRole && index.column() == activeColumn)
        return shown->active() ? Qt::Checked : Qt::Unchecked;
    return {};
}

QVariant PDFTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case labelColumn:
        return common::texts::pdfLabelColumn();
    case dateAddedColumn:
        return common::texts::pdfDateAddedColumn();
    case activeColumn:
        return common::texts::pdfActiveColumn();
    default:
        return QString();
    }
}

Qt::ItemFlags PDFTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid()) return flags;
    flags |= Qt::ItemIsDropEnabled;
    // A drag carries the uuid and nothing else, so a row without one cannot be dragged.
    const PDF* shown = pdf(index.row());
    if (shown && shown->uuid()) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList PDFTableModel::mimeTypes() const {
    return {hostkit::pdfRowDrag()};
}

QMimeData* PDFTableModel::mimeData(const QModelIndexList& indexes) const {
    // Selecting a row may give one index per column. They share the row, so the first is enough.
    // Null means there is nothing to drag; otherwise the caller owns the returned data.
    if (indexes.isEmpty()) return nullptr;
    const PDF* dragged = pdf(indexes.first().row());
    if (!dragged || !dragged->uuid()) return nullptr;
    auto* data = new QMimeData;
    hostkit::setDragItems(*data, hostkit::pdfRowDrag(),
                          {dragged->uuid()->toString(QUuid::WithoutBraces).toUpper()});
    return data;
}

Qt::DropActions PDFTableModel::supportedDropActions() const {
    return Qt::MoveAction;
}

// After a move a view may ask the model to remove the dragged rows. removeRows() is not overridden
// and the base version removes nothing, so the rows stay.
Qt::DropActions PDFTableModel::supportedDragActions() const {
    return Qt::MoveAction;
}

bool PDFTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent) const {
    // A drop between rows comes with a row; a drop on a row with that row as the parent.
    if (!data || row != -1 || !parent.isValid() || !drops_.canDrop) return false;
    return drops_.canDrop(*data, parent.row());
}

bool PDFTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
    // Asks the same question again before acting, so the drop handler sees only data that canDrop
    // accepted. Either handler may be unset, and calling an empty std::function would throw.
    if (!canDropMimeData(data, action, row, column, parent) || !drops_.drop) return false;
    return drops_.drop(*data, parent.row());
}

} // namespace app
