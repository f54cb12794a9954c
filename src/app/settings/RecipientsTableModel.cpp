/*
 * Shows the recipients of a managed object context as an editable two-column table. The rows are
 * bare pointers to objects the context owns; reads and edits go straight through to those objects.
 * Rows come and go by two routes, the model's own add and remove calls and the context's change
 * notification, and both work on the same list. Each route therefore tolerates that the other has
 * already done the work: an object already listed is not appended twice, and a deletion of an
 * unlisted object is skipped.
 */
#include "app/settings/RecipientsTableModel.h"

#include "app/model/LibraryQueries.h"
#include "app/model/Recipient.h"

#include "common/SettingsTexts.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectsChange.h"

#include <algorithm>

namespace app {

namespace texts = common::settingstexts;

RecipientsTableModel::RecipientsTableModel(platform::ManagedObjectContext& context, QObject* parent)
    : QAbstractTableModel(parent)
    , context_(context)
    , rows_(recipientsSortedByLabel(context)) {
    connect(&context_, &platform::ManagedObjectContext::objectsDidChange, this,
            &RecipientsTableModel::objectsChanged);
}

int RecipientsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecipientsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant RecipientsTableModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which recipient() gives null, as it does for a row past the
    // end; both end in an empty variant.
    const Recipient* row = recipient(index.row());
    if (!row || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const auto value = index.column() == LabelColumn ? row->label() : row->email();
    return value.value_or(QString());
}

bool RecipientsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Recipient* row = recipient(index.row());
    if (!row || role != Qt::EditRole) return false;
    if (index.column() == LabelColumn)
        row->setLabel(value.toString());
    else
        row->setEmail(value.toString());
    // Announced here so that views repaint at once, without relying on the context's notification.
    // An edited label does not move its row.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags RecipientsTableModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant RecipientsTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == LabelColumn ? texts::emailNameColumn() : texts::emailAddressColumn();
}

int RecipientsTableModel::addRecipient() {
    // Going through append() keeps the result right even if the context has announced the
    // insertion by then: the object is listed once. With three rows before, the new one is row 3.
    append(context_.insertObject<Recipient>(Recipient::entityName()));
    return int(rows_.size()) - 1;
}

void RecipientsTableModel::removeRecipients(const QList<int>& rows) {
    // Row numbers are turned into objects before the first removal, because removals shift the
    // rows below. In A, B, C, D, removing rows 1 and 2 by number would take B and then D.
    QList<Recipient*> doomed;
    for (const int row : rows)
        if (Recipient* found = recipient(row)) doomed << found;
    for (Recipient* gone : doomed) {
        // Looked up afresh since earlier removals may have moved it. The row goes before the
        // object is deleted, so objectsChanged() finds nothing left to remove.
        const int row = int(rows_.indexOf(gone));
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
        context_.deleteObject(gone);
    }
}

void RecipientsTableModel::append(Recipient* recipient) {
    // Null arrives here when an inserted object is of another entity and the cast in
    // objectsChanged() fails.
    if (!recipient || rows_.contains(recipient)) return;
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    rows_ << recipient;
    endInsertRows();
}

void RecipientsTableModel::objectsChanged(const platform::ObjectsChange& change) {
    for (platform::ManagedObject* object : change.deleted) {
        const int row = int(rows_.indexOf(dynamic_cast<Recipient*>(object)));
        if (row < 0) continue;
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
    }
    for (platform::ManagedObject* object : change.inserted)
        append(dynamic_cast<Recipient*>(object));
    // Updated and refreshed objects are treated alike: the whole row is announced, as the change
    // does not say here which column it touched.
    for (const auto* changed : {&change.updated, &change.refreshed}) {
        for (platform::ManagedObject* object : *changed) {
            const int row = int(rows_.indexOf(dynamic_cast<Recipient*>(object)));
            if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
}

} // namespace app
