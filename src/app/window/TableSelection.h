#pragma once

#include <QList>

class QAbstractItemView;

namespace app {

// Selects whole rows of a table without telling the selection's listeners (the selection comes
// from the array controller the table shows), makes the first of them current and repaints.
// The rows are in ascending order.
void selectRowsQuietly(QAbstractItemView& table, const QList<int>& rows);

} // namespace app
