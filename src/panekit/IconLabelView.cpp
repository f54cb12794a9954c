/*
 * Lays out a small tinted symbol and a text label in a row without margins; the child labels
 * belong to the widget.
 */
#include "panekit/IconLabelView.h"

#include "panekit/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace panekit {

IconLabelView::IconLabelView(const QString& icon, const QString& label, const QColor& iconColour,
                             QWidget* parent)
    : QWidget(parent)
    , icon_(new QLabel(this))
    , label_(new QLabel(label, this)) {
    icon_->setPixmap(symbolIcon(icon, iconColour).pixmap(20, 20));
    icon_->setFixedWidth(20);
    // Plain text format shows any markup in the label literally instead of rendering it.
    label_->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
}

} // namespace panekit
