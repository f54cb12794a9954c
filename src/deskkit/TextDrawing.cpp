#include "deskkit/TextDrawing.h"

#include "deskkit/Geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

namespace deskkit {

namespace {

void fill(QTextDocument& document, const AttributedString& text) {
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    for (const basekit::TextRun& run : text.runs())
        cursor.insertText(run.text, run.format);
}

} // namespace

QSizeF measure(const AttributedString& text) {
    QTextDocument document;
    fill(document, text);
    return QSizeF(document.idealWidth(), document.size().height());
}

void drawCentered(QPainter& painter, const AttributedString& text, const QRectF& rect) {
    QTextDocument document;
    fill(document, text);
    const QRectF target = geometry::centredTextRect(measure(text), rect);
    document.setTextWidth(target.width());
    painter.save();
    painter.translate(target.topLeft());
    painter.setClipRect(QRectF(QPointF(0, 0), target.size()));
    QAbstractTextDocumentLayout::PaintContext context;
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace deskkit
