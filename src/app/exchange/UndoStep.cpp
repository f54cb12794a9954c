#include "app/exchange/UndoStep.h"

#include "common/ExchangeTexts.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoManager.h"

#include <QScopeGuard>

namespace app {

namespace {

// A step of this many records or more is large: a restore's of as many papers, some tenth of a
// second and more to undo.
constexpr std::size_t largeStep = 5000;

} // namespace

void runUndoStep(
    platform::ManagedObjectContext& context, bool undoing,
    const std::function<std::unique_ptr<WorkProgress>(const QString& title)>& showProgress,
    const std::function<void()>& save) {
    platform::UndoManager* const manager = context.undoManager();
    if (!manager || !(undoing ? manager->canUndo() : manager->canRedo())) return;
    std::unique_ptr<WorkProgress> progress;
    bool large = false;
    const QString& text = undoing ? common::texts::undoingChange() : common::texts::redoingChange();
    manager->setProgress([&](std::size_t done, std::size_t total) {
        if (!large) {
            if (total < largeStep) return;
            large = true;
            if (showProgress)
                progress = showProgress(undoing ? common::texts::undoProgressTitle()
                                                : common::texts::redoProgressTitle());
        }
        // Each turn lets the window system hear from the program; the changes so far are
        // announced with it, as the step's own turn would announce them all.
        if (progress && progress->due()) progress->step(text, qint64(done), qint64(total));
    });
    const auto untold = qScopeGuard([manager] { manager->setProgress({}); });
    undoing ? manager->undo() : manager->redo();
    if (!large) return;
    if (progress) progress->step(common::texts::savingLibrary());
    save();
}

} // namespace app
