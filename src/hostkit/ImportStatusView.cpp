/*
 * Draws three icon-and-count pairs and keeps them in step with the view model. The constructor
 * makes the entries, shows the current counts and then connects the change signals; first values
 * and later ones both pass through display(), which sets text and colour together. The view keeps
 * no pointer to the model, as each signal brings its new count along.
 */
#include "hostkit/ImportStatusView.h"

#include "basekit/StringHelpers.h"

#include "deskkit/Colors.h"
#include "hostkit/ImportStatusViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace hostkit {

namespace {

// In device-independent pixels; the coordinates in drawSymbol() are laid out on this 14 by 14
// grid.
constexpr int iconSize = 14;

// Small line drawings in place of the desktop's symbol font, which Linux does not have.
QPixmap drawSymbol(ImportStatusView::Symbol symbol, const QColor& color, qreal pixelRatio) {
    // The bitmap grows with the ratio while the drawing coordinates stay 0 to 14: ratio 2 gives 28
    // by 28 pixels, and 1.25 gives 17.5, rounded to 18. The ratio has to be set before the painter
    // is made.
    QPixmap pixmap(QSize(iconSize, iconSize) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (symbol) {
    case ImportStatusView::Symbol::Timer:
        painter.drawEllipse(QRectF(1.5, 2.5, 11, 11));
        painter.drawLine(QPointF(7, 8), QPointF(7, 4.5));
        painter.drawLine(QPointF(7, 8), QPointF(9.5, 9.5));
        painter.drawLine(QPointF(5.5, 0.8), QPointF(8.5, 0.8));
        break;
    case ImportStatusView::Symbol::TextMagnifyingGlass:
        painter.drawLine(QPointF(1, 2.5), QPointF(12, 2.5));
        painter.drawLine(QPointF(1, 5.5), QPointF(6, 5.5));
        painter.drawLine(QPointF(1, 8.5), QPointF(4.5, 8.5));
        painter.drawEllipse(QRectF(6.5, 6, 5, 5));
        painter.drawLine(QPointF(10.8, 10.3), QPointF(13, 12.8));
        break;
    // The outline runs from 0.8 to 13.2, so half the pen's width, 0.65, still fits inside the 14
    // units.
    case ImportStatusView::Symbol::DocText: {
        QPainterPath page;
        page.moveTo(2.5, 0.8);
        page.lineTo(8.5, 0.8);
        page.lineTo(11.5, 3.8);
        page.lineTo(11.5, 13.2);
        page.lineTo(2.5, 13.2);
        page.closeSubpath();
        painter.drawPath(page);
        painter.drawLine(QPointF(4.5, 6), QPointF(9.5, 6));
        painter.drawLine(QPointF(4.5, 8.5), QPointF(9.5, 8.5));
        painter.drawLine(QPointF(4.5, 11), QPointF(8, 11));
        break;
    }
    }
    return pixmap;
}

} // namespace

ImportStatusView::ImportStatusView(ImportStatusViewModel& viewModel, QWidget* parent)
    : QWidget(parent) {
    // Set before the entries are made: the labels inherit this font, and makeEntry() measures the
    // digits with it.
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    setFont(caption);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    html_ = makeEntry(Symbol::Timer, QStringLiteral("htmlCount"));
    parsing_ = makeEntry(Symbol::TextMagnifyingGlass, QStringLiteral("parsingCount"));
    pdf_ = makeEntry(Symbol::DocText, QStringLiteral("pdfCount"));
    for (const Entry* entry : {&html_, &parsing_, &pdf_}) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(entry->icon);
        pair->addWidget(entry->count);
        layout->addLayout(pair);
    }

    // The signals report later changes only, so counts that already stand are shown here.
    display(html_, viewModel.htmlCount());
    display(parsing_, viewModel.parsingCount());
    display(pdf_, viewModel.pdfCount());
    connect(&viewModel, &ImportStatusViewModel::htmlCountChanged, this,
            [this](int count) { display(html_, count); });
    connect(&viewModel, &ImportStatusViewModel::parsingCountChanged, this,
            [this](int count) { display(parsing_, count); });
    connect(&viewModel, &ImportStatusViewModel::pdfCountChanged, this,
            [this](int count) { display(pdf_, count); });
}

// Both labels are children of the view, which deletes them; the entry's pointers own nothing.
ImportStatusView::Entry ImportStatusView::makeEntry(Symbol symbol, const QString& name) {
    Entry entry{symbol, new QLabel(this), new QLabel(this)};
    entry.icon->setFixedSize(iconSize, iconSize);
    entry.count->setObjectName(name);
    // Room for three digits, so the line does not shift as counts grow and shrink.
    entry.count->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")));
    return entry;
}

void ImportStatusView::display(Entry& entry, int count) {
    const QColor color = count >= 1 ? deskkit::systemOrange() : deskkit::systemGrey();
    entry.count->setText(basekit::countText(count));
    QPalette palette = entry.count->palette();
    palette.setColor(QPalette::WindowText, color);
    entry.count->setPalette(palette);
    // The colour is part of the bitmap, so the icon is drawn anew whenever the count is shown.
    entry.icon->setPixmap(drawSymbol(entry.symbol, color, devicePixelRatioF()));
}

} // namespace hostkit
