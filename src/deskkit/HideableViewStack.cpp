/*
 * Hides the chosen view when it is set, then shows and hides it as the mouse enters and leaves,
 * skipping a deleted view.
 */
#include "deskkit/HideableViewStack.h"

namespace deskkit {

HideableViewStack::HideableViewStack(QWidget* parent)
    : QWidget(parent) {}

void HideableViewStack::setHideableView(QWidget* view) {
    hideableView_ = view;
    if (view) view->hide();
}

void HideableViewStack::enterEvent(QEnterEvent*) {
    if (hideableView_) hideableView_->show();
}

void HideableViewStack::leaveEvent(QEvent*) {
    if (hideableView_) hideableView_->hide();
}

} // namespace deskkit
