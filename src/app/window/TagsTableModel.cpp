/*
 * Presents the controller's arranged tags to a Qt view without keeping rows of its own: every read
 * goes to the controller's current list. The controller's paired signals become the begin and end
 * calls of the model, and rowsRearranged follows each completed change. Edits to tags arrive
 * separately, through the context, and only repaint. Drops travel the other way, from the view
 * through the checks here to the controller.
 */
#include "app/window/TagsTableModel.h"

#include "app/model/Tag.h"
#include "app/window/DraggedPapers.h"
#include "app/window/TagsArrayController.h"

#include "common/TagSidebarTexts.h"
#include "hostkit/DragTypes.h"
#include "hostkit/ValueTransformers.h"
#include "platform/store/ObjectsChange.h"

#include <QMimeData>

#include <algorithm>

namespace app {

TagsTableModel::TagsTableModel(TagsArrayController& controller, QObject* parent)
    : QAbstractTableModel(parent)
    , controller_(controller)
    , countHeader_(common::texts::tagCountColumn()) {
    using platform::ArrayController;
    // Since rowCount and tagAt read the live list, the reset has to begin before the controller
    // changes that list and end after it; otherwise the view would see rows it was never told
    // about.
    connect(&controller, &ArrayController::arrangedObjectsAboutToChange, this,
            [this] { beginResetModel(); });
    connect(&controller, &ArrayController::arrangedObjectsChanged, this, [this] {
        endResetModel();
        // Emitted only after the reset has ended, because a reset clears the view's selection and
        // the listener needs the new rows in place to restore it.
        emit rowsRearranged();
    });
    // A single insert names its one row, so the view can keep its state for the other rows, which
    // a reset would discard.
    connect(&controller, &ArrayController::arrangedObjectAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(&controller, &ArrayController::arrangedObjectInserted, this, [this](int) {
        endInsertRows();
        emit rowsRearranged();
    });
    // The removed rows may lie apart, such as 2 and 5, while one beginRemoveRows call covers only
    // a contiguous range. A reset handles any set of rows at once.
    connect(&controller, &ArrayController::arrangedObjectsAboutToBeRemoved, this,
            [this](const QList<int>&) { beginResetModel(); });
    connect(&controller, &ArrayController::arrangedObjectsRemoved, this, [this](const QList<int>&) {
        endResetModel();
        emit rowsRearranged();
    });
    if (platform::ManagedObjectContext* context = controller.managedObjectContext())
        connect(context, &platform::ManagedObjectContext::objectsDidChange, this,
                &TagsTableModel::objectsDidChange);
}

// Null for a row outside the list, including the -1 of an invalid index, which is why data can
// pass its row on unchecked.
Tag* TagsTableModel::tagAt(int row) const {
    const QList<platform::ManagedObject*>& rows = controller_.arrangedObjects();
    if (row < 0 || row >= rows.size()) return nullptr;
    return dynamic_cast<Tag*>(rows.at(row));
}

void TagsTableModel::setCountHeader(const QString& title) {
    if (title == countHeader_) return;
    countHeader_ = title;
    // First and last section are both Count, so just that header cell is refreshed.
    emit headerDataChanged(Qt::Horizontal, Count, Count);
}

int TagsTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a tag row, and rows have no children; answering with the full size there
    // would make the table look like an endless tree.
    return parent.isValid() ? 0 : int(controller_.arrangedObjects().size());
}

int TagsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TagsTableModel::data(const QModelIndex& index, int role) const {
    const Tag* tag = tagAt(index.row());
    if (!tag) return {};
    // Static because a view calls data for every visible cell and role; the transformers are built
    // once and shared.
    static const hostkit::ActiveColorTransformer activeColor;
    static const hostkit::AbbreviatedCountTransformer abbreviatedCount;
    if (index.column() == Label) {
        if (role == Qt::DisplayRole) return tag->label().value_or(QString());
        if (role == Qt::ForegroundRole) return activeColor.transformedValue(tag->active());
        return {};
    }
    if (index.column() == Count) {
        // The snapshot only: a count the context has dropped is never computed here.
        if (role == Qt::DisplayRole)
            return abbreviatedCount.transformedValue(controller_.count(*tag));
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TagsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == Label) return common::texts::tagColumn();
    if (section == Count) return countHeader_;
    return {};
}

Qt::ItemFlags TagsTableModel::flags(const QModelIndex& index) const {
    // Only rows take drops: the space between and below them offers nothing.
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

QStringList TagsTableModel::mimeTypes() const {
    return {hostkit::paperDrag()};
}

Qt::DropActions TagsTableModel::supportedDropActions() const {
    // Copy only: the papers gain a tag and stay where they are, whereas a move could lead the drag
    // source to remove them.
    return Qt::CopyAction;
}

bool TagsTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) const {
    // Qt reports a drop on an item as row -1 with that item as parent. On the third tag that is
    // row -1 and parent row 2, which passes; between the second and third tags it is row 2 with an
    // invalid parent, which fails, as does the empty space with row -1 and no parent.
    return data && data->hasFormat(hostkit::paperDrag()) &&
           TagsArrayController::validateDrop(row == -1 && parent.isValid());
}

bool TagsTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
    // Passing this check also guarantees that data is not null and that parent.row() names a tag
    // row, both of which the lines below rely on.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    platform::ManagedObjectContext* context = controller_.managedObjectContext();
    if (!context) return false;
    return controller_.acceptDrop(draggedPapers(*data, *context), parent.row());
}

void TagsTableModel::objectsDidChange(const platform::ObjectsChange& change) {
    // An empty list has no valid corner indexes for the signal at the end.
    if (controller_.arrangedObjects().isEmpty()) return;
    // By entity, not by cast: a drop on a tag reports every paper and its further data too.
    const platform::ManagedObjectContext* context = controller_.managedObjectContext();
    // Without a context this stays null, and since no object's entity has a null address, nothing
    // matches and no repaint follows.
    const platform::EntityDescription* tags =
        context ? context->model().entity(Tag::entityName()) : nullptr;
    const bool tagChanged = std::any_of(
        change.updated.cbegin(), change.updated.cend(),
        [tags](const platform::ManagedObject* object) { return &object->entity() == tags; });
    // One changed tag is enough to report the whole table: with 3 tags the range runs from row 0,
    // column 0 to row 2, column 1.
    if (!tagChanged) return;
    // Labels and active flags repaint at once; places in the list change at the next rearrange.
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

} // namespace app
