#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>

#include <optional>

class QTabWidget;
class QTableView;

namespace deskkit {

// Selects the next tab, or the first after the last; nothing when no tab is selected.
void advanceTabIndex(QTabWidget& tabs);
std::optional<int> indexOfSelectedTabViewItem(const QTabWidget& tabs);

// Brings the selected current row into view: the usual way, or centred through centreRow.
// Nothing happens while the current row is not selected.
void scrollToSelectedRow(QTableView& table, bool centred, bool animated);
// Scrolls so that the row's middle sits in the middle of the view, back at the left edge.
void centreRow(QTableView& table, int row, bool animated);

// The drag image of several rows: the first-column cell of each dragged row, in ascending row
// order, the first at the bottom (where the pointer is) and each next one a row higher.
// hotSpot receives the pointer's place in the image.
QPixmap firstColumnDragPixmap(QTableView& table, QList<int> rows, QPoint* hotSpot = nullptr);

} // namespace deskkit
