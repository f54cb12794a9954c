#pragma once

#include <QUrl>

#include <functional>

namespace app {

// Where a link clicked in a notes page or the notes editor goes. Web pages (http and https
// only) open in the browser and the application's own "lumetra:" links go to its incoming-link
// handler; every other scheme ("file:", "javascript:", made-up ones) does nothing.
class NotesLinks {
public:
    struct Targets {
        std::function<void(const QUrl&)> openWebPage;
        std::function<void(const QUrl&)> openIncoming;
    };
    // The application sets its own targets at start; until then web pages go to the desktop
    // and incoming links nowhere.
    static void setTargets(Targets targets);
    // True when the link was handed on.
    static bool follow(const QUrl& url);
};

} // namespace app
