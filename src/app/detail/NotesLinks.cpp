/*
 * Routes a clicked link by its scheme to one of two replaceable handlers, and logs and drops the
 * rest. The handlers sit in one process-wide value that setTargets replaces whole.
 */
#include "app/detail/NotesLinks.h"

#include "basekit/Loggers.h"
#include "common/URLScheme.h"

#include <QDesktopServices>

namespace app {

namespace {

NotesLinks::Targets& targets() {
    static NotesLinks::Targets current{[](const QUrl& url) { QDesktopServices::openUrl(url); },
                                       [](const QUrl&) {}};
    return current;
}

} // namespace

void NotesLinks::setTargets(Targets targets_) {
    targets() = std::move(targets_);
}

bool NotesLinks::follow(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // An empty handler is skipped, yet the link still counts as followed and returns true.
        if (targets().openWebPage) targets().openWebPage(url);
        return true;
    }
    if (scheme == common::urlScheme()) {
        if (targets().openIncoming) targets().openIncoming(url);
        return true;
    }
    basekit::log::ui().log("Ignored a notes link of scheme " + platform::quotedForLog(scheme));
    return false;
}

} // namespace app
