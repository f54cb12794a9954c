/*
 * Filters the events of the view's viewport, locking when a foreign drag with URLs enters and
 * unlocking when it leaves or drops.
 */
#include "deskkit/DropScrollLock.h"

#include "deskkit/Drags.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>

namespace deskkit {

DropScrollLock::DropScrollLock(QAbstractItemView& view)
    : QObject(&view)
    , view_(view) {
    view.viewport()->installEventFilter(this);
}

void DropScrollLock::setLocked(bool locked) {
    if (locked == locked_) return;
    // Remembers the view's own setting for the unlock. The early return above keeps a repeated
    // lock from overwriting it with false.
    if (locked) autoScroll_ = view_.hasAutoScroll();
    view_.setAutoScroll(locked ? false : autoScroll_);
    locked_ = locked;
}

bool DropScrollLock::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter: {
        const auto* drag = static_cast<QDragEnterEvent*>(event);
        const QObject* source = drag->source();
        // A drag's source is null when it comes from another application.
        const bool ownRows = source && (source == &view_ || source == view_.viewport());
        if (!ownRows && drag->mimeData()) {
            const auto urls = draggedURLs(*drag->mimeData());
            if (urls && !urls->isEmpty()) setLocked(true);
        }
        break;
    }
    case QEvent::DragLeave:
    case QEvent::Drop:
        setLocked(false);
        break;
    case QEvent::Wheel:
        // Returning true swallows the wheel event before the viewport sees it.
        return locked_;
    default:
        break;
    }
    return false;
}

} // namespace deskkit
