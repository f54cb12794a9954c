#include "app/window/TableSelection.h"

#include <QAbstractItemView>
#include <QItemSelection>
#include <QSignalBlocker>

namespace app {

void selectRowsQuietly(QAbstractItemView& table, const QList<int>& rows) {
    const QAbstractItemModel* model = table.model();
    // Each run of neighbouring rows is one range, and the old selection is cleared before the
    // new one is made: Qt compares old and new ranges pairwise, and with every paper of a large
    // library selected and then sorted that held the window for minutes.
    QItemSelection selection;
    const int last = model->columnCount() - 1;
    for (qsizetype first = 0, end = 0; first < rows.size(); first = end) {
        for (end = first + 1; end < rows.size() && rows[end] == rows[end - 1] + 1;)
            ++end;
        selection.select(model->index(rows[first], 0), model->index(rows[end - 1], last));
    }
    QItemSelectionModel* selectionModel = table.selectionModel();
    {
        const QSignalBlocker blocker(selectionModel);
        selectionModel->clearSelection();
        selectionModel->select(selection, QItemSelectionModel::Select);
        if (!selection.isEmpty())
            selectionModel->setCurrentIndex(selection.first().topLeft(),
                                            QItemSelectionModel::NoUpdate);
    }
    // The view repaints from the blocked signals, so it is told directly.
    table.viewport()->update();
}

} // namespace app
