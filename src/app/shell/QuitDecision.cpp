#include "app/shell/QuitDecision.h"

#include "app/shell/LibraryWindowPort.h"
#include "app/shell/QuitAlerts.h"

#include "basekit/Loggers.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

namespace app {

QuitDecision::QuitDecision(ContextLookup context, QuitAlerts& alerts, WindowLookup window)
    : context_(std::move(context))
    , alerts_(alerts)
    , window_(std::move(window)) {}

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
        if (alerts_.presentError(error.message())) return false;
        return alerts_.confirmQuitAnyway();
    }
}

void QuitDecision::saveUnattended() {
    commitEditing();
    platform::ManagedObjectContext& context = context_();
    if (!context.hasChanges()) return;
    try {
        storagekit::log::coreData().log(QStringLiteral("Saving main context"));
        context.save();
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().errorPublic(
            QStringLiteral("Could not save changes while quitting: ") + error.message());
    }
}

} // namespace app
