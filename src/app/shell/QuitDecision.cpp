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
    basekit::log::tearDown().log(QStringLiteral("Should terminate"));
    basekit::log::ui().log(QStringLiteral("Set libraryWC first responder to nil to commit edits"));
    if (LibraryWindowPort* window = window_ ? window_() : nullptr) window->endEditing();
    const auto& coreData = storagekit::log::coreData();
    coreData.log(QStringLiteral("Commit editing"));
    if (context_().commitEditing()) return true;
    coreData.error(QStringLiteral("Unable to commit editing"));
    return false;
}

bool QuitDecision::shouldTerminate() {
    if (!commitEditing()) return false;
    platform::ManagedObjectContext& context = context_();
    if (!context.hasChanges()) return true;
    try {
        storagekit::log::coreData().log(QStringLiteral("Saving main context"));
        context.save();
        return true;
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().errorPublic(
            QStringLiteral("Could not save changes while quitting: ") + error.message());
        if (!alerts_.confirmQuitAnyway(error.message())) return false;
        logLostChanges(context);
        return true;
    }
}

void QuitDecision::saveUnattended() {
    commitEditing();
    platform::ManagedObjectContext& context = context_();
    if (!context.hasChanges()) return;
    const auto& coreData = storagekit::log::coreData();
    const QDeadlineTimer deadline(unattendedPatience_);
    for (int attempt = 1;; ++attempt) {
        try {
            coreData.log(QStringLiteral("Saving main context"));
            context.save();
            return;
        } catch (const platform::StoreError& error) {
            // Only a cause that may pass (a full disk, a busy file) is worth waiting for: a save
            // refused for damage or for its data fails the same way however often it is tried.
            const bool givingUp = !error.isTransient() || deadline.hasExpired();
            if (attempt == 1 || givingUp)
                coreData.errorPublic(QStringLiteral("Could not save changes while quitting: ") +
                                     error.message());
            if (givingUp) break;
        }
        QThread::msleep(500);
    }
    logLostChanges(context);
}

void QuitDecision::logLostChanges(platform::ManagedObjectContext& context) const {
    constexpr int listed = 100;
    const auto& coreData = storagekit::log::coreData();
    const QList<std::pair<QString, QList<platform::ManagedObject*>>> changes{
        {QStringLiteral("added"), context.insertedObjects()},
        {QStringLiteral("changed"), context.updatedObjects()},
        {QStringLiteral("deleted"), context.deletedObjects()},
    };
    int count = 0;
    for (const auto& [kind, objects] : changes)
        count += int(objects.size());
    coreData.errorPublic(QStringLiteral("Unsaved changes lost at quit: %1 objects").arg(count));
    int shown = 0;
    for (const auto& [kind, objects] : changes)
        for (platform::ManagedObject* object : objects) {
            if (shown++ == listed) {
                coreData.errorPublic(QStringLiteral("Lost: and %1 more").arg(count - listed));
                return;
            }
            const auto* paper = dynamic_cast<const Paper*>(object);
            coreData.errorPublic(
                QStringLiteral("Lost: %1 %2").arg(kind, object->objectID().uriRepresentation()) +
                (paper ? QStringLiteral(" \"%1\"").arg(paper->title().value_or(QString()))
                       : QString()));
        }
}

} // namespace app
