/*
 * Settles what happens to unsaved changes when the application ends. Both ways in first commit
 * open edits and then save the main context if it has changes. shouldTerminate can ask the user
 * and may answer that the application stays open; saveUnattended asks nobody and retries for a
 * limited time instead. When changes are given up, both list them in the log, the last trace of
 * what was lost.
 */
#include "app/shell/QuitDecision.h"

#include "app/shell/LibraryWindowPort.h"
#include "app/shell/QuitAlerts.h"

#include "app/model/Paper.h"
#include "basekit/Loggers.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

#include <QDeadlineTimer>
#include <QThread>

namespace app {

QuitDecision::QuitDecision(ContextLookup context, QuitAlerts& alerts, WindowLookup window,
                           std::chrono::milliseconds unattendedPatience)
    : context_(std::move(context))
    , alerts_(alerts)
    , window_(std::move(window))
    , unattendedPatience_(unattendedPatience) {}

bool QuitDecision::commitEditing() {
    basekit::log::tearDown().log("Should terminate");
    basekit::log::ui().log("Set libraryWC first responder to nil to commit edits");
    // Editing ends in the window before the context commits, so that text still in a field can
    // reach the objects first. Without a window this step is skipped; the context lookup, in
    // contrast, must always be set.
    if (LibraryWindowPort* window = window_ ? window_() : nullptr) window->endEditing();
    const auto& coreData = storagekit::log::coreData();
    coreData.log("Commit editing");
    if (context_().commitEditing()) return true;
    coreData.error("Unable to commit editing");
    return false;
}

bool QuitDecision::shouldTerminate() {
    if (!commitEditing()) return false;
    platform::ManagedObjectContext& context = context_();
    // Checked after the commit, because the commit itself may produce the changes to be saved.
    if (!context.hasChanges()) return true;
    try {
        storagekit::log::coreData().log("Saving main context");
        context.save();
        return true;
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().error(
            "Could not save changes while quitting: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
        if (!alerts_.confirmQuitAnyway(error.message())) return false;
        logLostChanges(context);
        return true;
    }
}

void QuitDecision::saveUnattended() {
    // The result is ignored on purpose: with nobody to ask, an edit that cannot be committed must
    // not keep the other changes from being saved.
    commitEditing();
    platform::ManagedObjectContext& context = context_();
    if (!context.hasChanges()) return;
    const auto& coreData = storagekit::log::coreData();
    // The patience limits when a failure is retried, not how long one save takes. With 1000 ms and
    // saves that fail at once, tries come about every 200 ms until one fails after the deadline;
    // with 0 ms there is a single try.
    const QDeadlineTimer deadline(unattendedPatience_);
    for (int attempt = 1;; ++attempt) {
        try {
            coreData.log("Saving main context");
            context.save();
            return;
        } catch (const platform::StoreError& error) {
            // Only a cause that may pass (a full disk, a busy file) is worth waiting for: a save
            // refused for damage or for its data fails the same way however often it is tried.
            const bool givingUp = !error.isTransient() || deadline.hasExpired();
            // Logs the first failure and the last one, so that a long wait does not fill the log
            // with repeats.
            if (attempt == 1 || givingUp)
                coreData.error("Could not save changes while quitting: " +
                               platform::quotedForLog(error.message(), platform::logQuoteLength));
            if (givingUp) break;
        }
        QThread::msleep(200);
    }
    logLostChanges(context);
}

void QuitDecision::logLostChanges(platform::ManagedObjectContext& context) const {
    constexpr int listed = 100;
    const auto& coreData = storagekit::log::coreData();
    const QList<std::pair<platform::LogMessage, QList<platform::ManagedObject*>>> changes{
        {platform::LogMessage("added"), context.insertedObjects()},
        {platform::LogMessage("changed"), context.updatedObjects()},
        {platform::LogMessage("deleted"), context.deletedObjects()},
    };
    int count = 0;
    for (const auto& [kind, objects] : changes)
        count += int(objects.size());
    coreData.error(platform::LogMessage("Unsaved changes lost at quit: ") + count + " objects");
    int shown = 0;
    for (const auto& [kind, objects] : changes)
        for (platform::ManagedObject* object : objects) {
            // With 250 lost objects, the first 100 are listed; at the next one the counter stands
            // at 100, and the line "and 150 more" ends the list. With exactly 100, all are listed
            // and that line does not appear.
            if (shown++ == listed) {
                coreData.error(platform::LogMessage("Lost: and ") + (count - listed) + " more");
                return;
            }
            const auto* paper = dynamic_cast<const Paper*>(object);
            coreData.error("Lost: " + kind + " " +
                           platform::quotedForLog(object->objectID().uriRepresentation(),
                                                  platform::logQuoteLength) +
                           (paper ? " " + platform::quotedForLog(paper->title().value_or(QString()),
                                                                 platform::logQuoteLength)
                                  : platform::LogMessage("")));
        }
}

} // namespace app
