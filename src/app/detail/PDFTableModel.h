#pragma once

#include "platform/store/ManagedObjectID.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class PDF;

// The PDF records of a paper as the links tab shows them: oldest first by date added (no date
// first), kept as object IDs so a deleted record simply reads as no PDF. Dragging a row carries
// its PDF's upper-case uuid; a drop on a row is put to the drop handlers.
class PDFTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { labelColumn, dateAddedColumn, activeColumn, actionsColumn, columnCount_ };

    struct DropHandlers {
        std::function<bool(const QMimeData&, int row)> canDrop;
        std::function<bool(const QMimeData&, int row)> drop;
    };

    explicit PDFTableModel(QObject* parent = nullptr);

    void setPDFs(platform::ManagedObjectContext* context, const QList<PDF*>& pdfs);
    // The PDF shown in the row; nothing outside the rows or once it is deleted.
    PDF* pdf(int row) const;
    void setDropHandlers(DropHandlers handlers) { drops_ = std::move(handlers); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    QPointer<platform::ManagedObjectContext> context_;
    QList<platform::ManagedObjectID> rows_;
    DropHandlers drops_;
};

} // namespace app
