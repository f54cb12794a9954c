#pragma once

#include <QAbstractTableModel>
#include <QList>

namespace platform {
class ManagedObjectContext;
struct ObjectsChange;
} // namespace platform

namespace app {

class Recipient;

// The context's recipients as rows of name and address, both edited in place. The rows are
// sorted by label when the model is made; later ones are added at the end. The model follows
// every insert, delete and edit that reaches the context (its own, a child's push, an undo),
// and never saves.
class RecipientsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { LabelColumn, EmailColumn };

    explicit RecipientsTableModel(platform::ManagedObjectContext& context,
                                  QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    Recipient* recipient(int row) const { return rows_.value(row); }
    // A new recipient with neither label nor address, in the last row.
    int addRecipient();
    void removeRecipients(const QList<int>& rows);

private:
    void objectsChanged(const platform::ObjectsChange& change);
    void append(Recipient* recipient);

    platform::ManagedObjectContext& context_;
    QList<Recipient*> rows_;
};

} // namespace app
