#include "app/window/TableSelection.h"

#include <QAbstractItemView>
#include <QItemSelection>
#include <QSignalBlocker>

namespace app {

void selectRowsQuietly(QAbstractItemView& table, const QList<int>& rows) {
    const QAbstractItemModel* model = table.model();
    QItemSelection selection;
    const int last = model->columnCount() - 1;
    for (int row : rows)
        selection.select(model->index(row, 0), model->index(row, last));
    QItemSelectionModel* selectionModel = table.selectionModel();
    {
        const QSignalBlocker blocker(selectionModel);
        selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
        if (!selection.isEmpty())
            selectionModel->setCurrentIndex(selection.first().topLeft(),
                                            QItemSelectionModel::NoUpdate);
    }
    // The view repaints from the blocked signals, so it is told directly.
    table.viewport()->update();
}

} // namespace app
