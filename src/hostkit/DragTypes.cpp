/*
 * Packs a list of strings into drag data under a private format and reads it back. The list
 * travels as a compact JSON array, so an item may itself hold commas, quotes or line breaks.
 */
#include "hostkit/DragTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace hostkit {

// Fixed texts: the application's identifier and a suffix, never read from the bundle.
QString paperDrag() {
    return QStringLiteral("application/x-org.lumetra.Lumetra.PapersDrag");
}
QString doiDrag() {
    return QStringLiteral("application/x-org.lumetra.Lumetra.DOIDrag");
}
QString pdfRowDrag() {
    return QStringLiteral("application/x-org.lumetra.Lumetra.PDFRowDrag");
}

void setDragItems(QMimeData& data, const QString& format, const QStringList& items) {
    data.setData(format,
                 QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> dragItems(const QMimeData& data, const QString& format) {
    if (!data.hasFormat(format)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(data.data(format));
    if (!document.isArray()) return std::nullopt;
    QStringList items;
    // Entries that are not strings are dropped: ["a",1,"b"] gives "a" and "b", and [] gives an
    // empty list, not nothing.
    for (const QJsonValue& value : document.array())
        if (value.isString()) items << value.toString();
    return items;
}

std::optional<QStringList> draggedDOIs(const QMimeData& data) {
    if (data.formats().isEmpty()) return std::nullopt;
    // A DOI entry that cannot be read also ends as an empty list.
    return dragItems(data, doiDrag()).value_or(QStringList());
}

} // namespace hostkit
