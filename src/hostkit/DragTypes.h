#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// The program's private drag formats. Each carries a list of items, so that one drag holds
// several papers, links or rows at once.
namespace hostkit {

// Papers dragged from the papers table: each item a paper's object-ID URI.
QString paperDrag();
// Each item a dragged paper's own application link with its title and date.
QString doiDrag();
// Each item the uuid text of a PDF row of the links tab.
QString pdfRowDrag();

void setDragItems(QMimeData& data, const QString& format, const QStringList& items);
// The items under the format; nothing when the drag has no such format or it cannot be read.
std::optional<QStringList> dragItems(const QMimeData& data, const QString& format);

// The application links a drag carries: nothing for a drag without any data, an empty list when
// none of its data is of the DOI format.
std::optional<QStringList> draggedDOIs(const QMimeData& data);

} // namespace hostkit
