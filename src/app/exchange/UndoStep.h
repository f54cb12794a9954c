#pragma once

#include "app/exchange/WorkProgress.h"

#include <functional>
#include <memory>

namespace platform {
class ManagedObjectContext;
}

namespace app {

// Undoes, or redoes, the last step of the context's undo manager, as Edit › Undo and Redo do.
// A large step (5,000 records or more: a restore's, one per paper) is as long as the work it
// undoes and is run the same way: under a progress window (`showProgress`, with the title; empty
// shows none) whose count moves while the main thread turns its event loop between parts (input
// waits), and saved at its end with `save`, so the file holds the undo as the restore's own save
// did. A small step is undone at once and saved later with the rest. Nothing happens when there is
// no such step.
//
// `save` saves in the background. A save in the background under way is waited for first, under
// the progress window with the event loop turning, so the window answers. Before a large step the
// changes before it are saved; then, when `quitAsked` answers true between the step's parts, the
// step ends there and is taken back with a rollback (the undo history goes with it), so a quit
// comes soon and leaves the library as it was before the step. What other work changes while
// the step turns the loop is no part of the step (UndoManager).
void runUndoStep(
    platform::ManagedObjectContext& context, bool undoing,
    const std::function<std::unique_ptr<WorkProgress>(const QString& title)>& showProgress,
    const std::function<void()>& save, const std::function<bool()>& quitAsked = {});

} // namespace app
