#pragma once

#include <QAbstractTableModel>
#include <QHash>

namespace platform {
class ManagedObject;
struct ObjectsChange;
} // namespace platform

namespace app {

class LibraryArrayController;

// The papers table's rows: the array controller's arranged objects, read directly (the
// controller filters and sorts). A header click becomes the controller's sort descriptors; a
// rearrange is a layout change; the store's changes to shown papers repaint their rows.
class PapersTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Title, Authors, Journal, Published, Added, Rating, Read, ColumnCount };

    explicit PapersTableModel(LibraryArrayController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Rows are dragged out as one set of papers; Alt held as the drag begins leaves the PDF
    // files out.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // The key path a column sorts by.
    static QString sortKey(int column);

signals:
    // After the rows were rearranged or replaced; the view puts the selection back.
    void rowsRearranged();

private:
    void aboutToRearrange();
    void rearranged();
    void objectsDidChange(const platform::ObjectsChange& change);

    LibraryArrayController& controller_;
    QList<platform::ManagedObject*> before_; // the rows as a rearrange started
};

} // namespace app
