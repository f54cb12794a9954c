#include "deskkit/NoSelectionView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace deskkit {

NoSelectionView::NoSelectionView(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("NoSelectionLabel"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont font = label_->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    label_->setFont(font);
    label_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label_);
}

} // namespace deskkit
