#pragma once

#include <QAbstractTableModel>

namespace platform {
class ManagedObjectContext;
struct ObjectsChange;
} // namespace platform

namespace app {

class Tag;
class TagsArrayController;

// The tag sidebar's rows: the tags array controller's arranged objects. The label is coloured
// by the tag's active flag, the count is the controller's snapshot in short form. Papers
// dragged from the papers table drop on a row as a copy; between rows nothing is offered.
class TagsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Label, Count, ColumnCount };

    explicit TagsTableModel(TagsArrayController& controller, QObject* parent = nullptr);

    Tag* tagAt(int row) const;

    // The count column's header ("#", "5+").
    void setCountHeader(const QString& title);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // After the rows were replaced; the view puts the selection back.
    void rowsRearranged();

private:
    void objectsDidChange(const platform::ObjectsChange& change);

    TagsArrayController& controller_;
    QString countHeader_;
};

} // namespace app
