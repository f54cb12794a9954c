/*
 * Wraps each event's delivery in one try block: a StoreError leaving the receiver is stopped here,
 * while an exception of another type passes on.
 */
#include "app/shell/Application.h"

#include "platform/log/LogText.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

namespace app {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {}

void Application::setStoreErrorHandler(std::function<void(const platform::StoreError&)> handler) {
    storeErrorHandler_ = std::move(handler);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().error(
            "Store error left unhandled by an event: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
        // Runs after the log entry, so the error is on record even if the handler throws in turn.
        if (storeErrorHandler_) storeErrorHandler_(error);
        return false;
    }
}

} // namespace app
