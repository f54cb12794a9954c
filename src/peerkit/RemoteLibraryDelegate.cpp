#include "peerkit/RemoteLibraryDelegate.h"

#include "peerkit/NameImages.h"
#include "peerkit/RemoteLibrariesModel.h"

#include "panekit/SymbolIcon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace peerkit {

namespace {

constexpr int top = 4, side = 6, bottom = 10, spacing = 10;

QColor colourOf(const QString& symbol) {
    if (symbol == u"checkmark.circle.fill") return QColor(0x34, 0xc7, 0x59);
    if (symbol == u"circle") return QColor(0x8e, 0x8e, 0x93);
    return QColor(0xff, 0x95, 0x00); // the arrows
}

} // namespace

RemoteLibraryDelegate::RemoteLibraryDelegate(QAbstractItemView& view, NameImages& names)
    : QStyledItemDelegate(&view)
    , names_(names) {
    QObject::connect(&names_, &NameImages::drawn, view.viewport(), qOverload<>(&QWidget::update));
}

void RemoteLibraryDelegate::initStyleOption(QStyleOptionViewItem* option,
                                            const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.clear();
    option->features &= ~QStyleOptionViewItem::HasDisplay;
}

QStringList RemoteLibraryDelegate::trailingSymbols(const QModelIndex& index) {
    QStringList symbols;
    if (index.data(RemoteLibrariesModel::SendingRole).toBool())
        symbols << QStringLiteral("square.and.arrow.up");
    if (index.data(RemoteLibrariesModel::ReceivingRole).toBool())
        symbols << QStringLiteral("square.and.arrow.down");
    symbols << (index.data(RemoteLibrariesModel::ConnectedRole).toBool()
                    ? QStringLiteral("checkmark.circle.fill")
                    : QStringLiteral("circle"));
    return symbols;
}

void RemoteLibraryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QStringList symbols = trailingSymbols(index);
    const int mark = lineHeight(option);
    const int arrow = mark * 3 / 4; // small scale, caption size
    int trailing = mark;
    for (qsizetype i = 0; i + 1 < symbols.size(); ++i)
        trailing += arrow + 4;

    // The selection background spans the whole row; the label is drawn once, in its part.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    QStyleOptionViewItem label = option;
    label.rect = option.rect.adjusted(side, top, -(side + spacing + trailing), -bottom);
    paintLabel(painter, label, index);

    int x = option.rect.right() - side - trailing + 1;
    const int middle = option.rect.top() + top + (option.rect.height() - top - bottom) / 2;
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const bool last = i + 1 == symbols.size();
        const int size = last ? mark : arrow;
        const QColor colour = colourOf(symbols[i]);
        panekit::symbolIcon(symbols[i], colour)
            .paint(painter, QRect(x, middle - size / 2, size, size));
        x += size + 4;
    }
}

void RemoteLibraryDelegate::paintLabel(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The device symbol and the name where the style puts a row's decoration and text, within
    // the focus frame's margins; placed here, because the style's own layout measures the font
    // (see lineHeight).
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, widget) + 1;
    QRect box = item.rect.adjusted(margin, 0, -margin, 0);
    if (item.features & QStyleOptionViewItem::HasDecoration) {
        const QSize size = item.decorationSize;
        const QRect symbol(
            QPoint(box.left(), item.rect.top() + (item.rect.height() - size.height()) / 2), size);
        const QIcon::Mode mode = !(item.state & QStyle::State_Enabled) ? QIcon::Disabled
                                 : item.state & QStyle::State_Selected ? QIcon::Selected
                                                                       : QIcon::Normal;
        item.icon.paint(painter, QStyle::visualRect(item.direction, item.rect, symbol),
                        item.decorationAlignment, mode);
        box.setLeft(box.left() + size.width() + 2 * margin);
    }
    box = QStyle::visualRect(item.direction, item.rect, box);
    const QImage name = names_.image(
        index.data(Qt::DisplayRole).toString(),
        NameImages::Look{
            item.font, box.size(), QStyle::visualAlignment(item.direction, item.displayAlignment),
            item.direction, painter->device()->devicePixelRatio(), painter->device()->logicalDpiY(),
            false, index.data(RemoteLibrariesModel::IdentityRole).toString().size()});
    if (name.isNull()) return;
    QPalette::ColorGroup group =
        item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
        group = QPalette::Inactive;
    NameImages::paint(*painter, box.topLeft(), name,
                      item.palette.color(group, item.state & QStyle::State_Selected
                                                    ? QPalette::HighlightedText
                                                    : QPalette::Text));
}

QSize RemoteLibraryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // A row measures the same whatever its name: measuring a name lays it out, and a list that
    // follows the first row's name would change its size with every peer. It is as wide as the
    // list, which cuts a longer name with an ellipsis.
    QStyleOptionViewItem sample = option;
    initStyleOption(&sample, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), widget);
    const int line = lineHeight(sample);
    size.setHeight(std::max(size.height(), line));
    return QSize(size.width() + 2 * side + spacing + 3 * line, size.height() + top + bottom);
}

int RemoteLibraryDelegate::lineHeight(const QStyleOptionViewItem& option) const {
    if (lineHeight_ < 0 || option.font != measuredFont_) {
        measuredFont_ = option.font;
        lineHeight_ = option.fontMetrics.height();
    }
    return lineHeight_;
}

} // namespace peerkit
