#include "app/window/RenameTagViewController.h"

#include "app/model/Tag.h"

#include "basekit/Loggers.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace app {

RenameTagViewController::RenameTagViewController(Tag& tag, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , tag_(&tag) {
    setObjectName(QStringLiteral("RenameTagPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    labelField_ = new QLineEdit(tag.label().value_or(QString()));
    labelField_->setMinimumWidth(200);
    layout->addWidget(labelField_);
    connect(labelField_, &QLineEdit::returnPressed, this, [this] { commitRename(); });
}

void RenameTagViewController::present(const QPoint& rightEdgeOfRow) {
    adjustSize();
    move(rightEdgeOfRow.x(), rightEdgeOfRow.y() - height() / 2);
    show();
    labelField_->setFocus(Qt::PopupFocusReason);
    labelField_->selectAll();
}

void RenameTagViewController::commitRename() {
    const QString label = labelField_->text();
    Tag* tag = tag_;
    tag_ = nullptr; // a second Return before the close arrives renames nothing more
    close();
    if (!tag) return;
    basekit::log::ui().log("Rename Tag VC dismissed with label: " +
                           platform::quotedForLog(label, platform::logQuoteLength));
    tag->rename(label);
}

} // namespace app
