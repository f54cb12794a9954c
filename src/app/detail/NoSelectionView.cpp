/*
 * Builds a cover with one centred label, drawn in the muted placeholder colour, and switches its
 * text between the two selection states.
 */
#include "app/detail/NoSelectionView.h"

#include "common/WindowTexts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

NoSelectionView::NoSelectionView(QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(this)) {
    // Opaque, so the tabs under it do not show through.
    setAutoFillBackground(true);
    label_->setAlignment(Qt::AlignCenter);
    QFont font = label_->font();
    // Scales the label's own font, so a 10-point default becomes 14 points.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    label_->setFont(font);
    label_->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    setStatus(Status::noSelection);
}

// A status other than noSelection gets the multiple-selection text.
void NoSelectionView::setStatus(Status status) {
    label_->setText(status == Status::noSelection ? common::texts::noSelection()
                                                  : common::texts::multipleSelection());
}

} // namespace app
