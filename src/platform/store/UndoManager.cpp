/*
 * Gathers reversal actions in an open group and pushes it on the undo or redo stack once the
 * nesting level falls back to zero. undo() and redo() share run(), which plays the newest group
 * backwards while registerUndo() collects the reversals into a fresh one; the undoing_ and
 * redoing_ flags choose its stack. Actions registered while progress is told wait in aside_
 * instead, outside that group.
 */
#include "platform/store/UndoManager.h"

#include <QMetaObject>

namespace platform {

UndoManager::UndoManager(QObject* parent)
    : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(Action action) {
    if (!isUndoRegistrationEnabled()) return;
    if (telling_) {
        aside_.push_back(std::move(action));
        return;
    }
    if (level_ == 0) {
        beginUndoGrouping();
        if (!closeScheduled_) {
            closeScheduled_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    closeScheduled_ = false;
                    if (level_ == 1 && !undoing_ && !redoing_) endUndoGrouping();
                },
                Qt::QueuedConnection);
        }
    }
    open_.push_back(std::move(action));
    // A fresh action changes the state the redo groups were recorded against; a reversal
    // registered by a running step leaves them.
    if (!undoing_ && !redoing_ && !redoStack_.empty()) redoStack_.clear();
}

void UndoManager::beginUndoGrouping() {
    ++level_;
}

void UndoManager::endUndoGrouping() {
    if (level_ == 0) return;
    if (--level_ == 0) closeOpenGroup();
}

void UndoManager::closeOpenGroup() {
    if (open_.empty()) return;
    Group group;
    group.swap(open_);
    if (redoing_ || !undoing_)
        undoStack_.push_back(std::move(group));
    else
        redoStack_.push_back(std::move(group));
    emit stacksChanged();
}

bool UndoManager::canUndo() const {
    return !undoStack_.empty() || !open_.empty();
}

std::size_t UndoManager::nextStepSize(bool undoing) const {
    if (!undoing) return redoStack_.empty() ? 0 : redoStack_.back().size();
    if (!open_.empty()) return open_.size(); // closed first by undo()
    return undoStack_.empty() ? 0 : undoStack_.back().size();
}

void UndoManager::run(std::vector<Group>& from, bool undoing) {
    // Pending actions become the newest step first, so undo() takes them back before older ones.
    while (level_ > 0)
        endUndoGrouping();
    if (from.empty()) return;
    Group group = std::move(from.back());
    from.pop_back();
    (undoing ? undoing_ : redoing_) = true;
    beginUndoGrouping();
    const std::size_t total = group.size();
    const bool telling = progress_ && total >= 1000;
    std::size_t done = 0;
    bool stopped = false;
    for (auto action = group.rbegin(); action != group.rend() && !stopped; ++action) {
        (*action)();
        // A group of 2500 is told at 1000, 2000 and 2500.
        if (telling && (++done % 1000 == 0 || done == total)) {
            telling_ = true;
            stopped = !progress_(done, total);
            telling_ = false;
        }
    }
    if (stopped) {
        (undoing ? undoing_ : redoing_) = false;
        removeAllActions();
        return;
    }
    // Closed while the flag is still set, since closeOpenGroup() picks the stack by it.
    endUndoGrouping();
    (undoing ? undoing_ : redoing_) = false;
    if (!aside_.empty()) {
        undoStack_.push_back(std::move(aside_));
        aside_ = {};
    }
    emit stacksChanged();
}

void UndoManager::undo() {
    run(undoStack_, true);
}

void UndoManager::redo() {
    run(redoStack_, false);
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    open_.clear();
    aside_.clear();
    level_ = 0;
    emit stacksChanged();
}

void UndoManager::enableUndoRegistration() {
    // A surplus enable is ignored: a count below zero would switch registration off.
    if (disabled_ > 0) --disabled_;
}

} // namespace platform
