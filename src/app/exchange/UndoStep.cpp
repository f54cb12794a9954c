#include "app/exchange/UndoStep.h"

#include "common/ExchangeTexts.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoManager.h"
#include "storagekit/Loggers.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace app {

namespace {

// A step of this many records or more is large: a restore's of as many papers, some tenth of a
// second and more to undo.
constexpr std::size_t largeStep = 5000;

// The save in the background under way (a large one's rows take seconds to write) is over: the
// main thread turns its event loop meanwhile (input waits), where the save's end is told.
void waitForBackgroundSave(platform::ManagedObjectContext& context) {
    while (context.isSavingInBackground())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
}

} // namespace

void runUndoStep(
    platform::ManagedObjectContext& context, bool undoing,
    const std::function<std::unique_ptr<WorkProgress>(const QString& title)>& showProgress,
    const std::function<void()>& save, const std::function<bool()>& quitAsked) {
    platform::UndoManager* const manager = context.undoManager();
    if (!manager || !(undoing ? manager->canUndo() : manager->canRedo())) return;
    std::unique_ptr<WorkProgress> progress;
    const auto show = [&] {
        if (!progress && showProgress)
            progress = showProgress(undoing ? common::texts::undoProgressTitle()
                                            : common::texts::redoProgressTitle());
    };
    const bool large = manager->nextStepSize(undoing) >= largeStep;
    // The step's first change would wait for a save in the background to end, the window
    // standing still; a large step's changes before it are saved first, so that a quit asked
    // during the step can take back the step alone.
    if (context.isSavingInBackground() || (large && context.hasChanges())) {
        show();
        if (progress) progress->step(common::texts::savingLibrary());
        waitForBackgroundSave(context);
        if (large && context.hasChanges()) {
            save();
            waitForBackgroundSave(context);
        }
    }
    // Saved whole before it (a failed save leaves its changes), the step may end early.
    const bool mayEnd = large && !context.hasChanges() && quitAsked;
    bool ended = false;
    const QString& text = undoing ? common::texts::undoingChange() : common::texts::redoingChange();
    manager->setProgress([&](std::size_t done, std::size_t total) {
        if (total >= largeStep) show();
        // Each turn lets the window system hear from the program; the changes so far are
        // announced with it, as the step's own turn would announce them all.
        if (progress && progress->due()) progress->step(text, qint64(done), qint64(total));
        ended = mayEnd && quitAsked();
        return !ended;
    });
    const auto untold = qScopeGuard([manager] { manager->setProgress({}); });
    undoing ? manager->undo() : manager->redo();
    if (ended) {
        context.rollback();
        storagekit::log::coreData().log(undoing ? common::texts::undoEndedByQuitLog()
                                                : common::texts::redoEndedByQuitLog());
        return;
    }
    if (!large) return;
    if (progress) progress->step(common::texts::savingLibrary());
    save();
}

} // namespace app
