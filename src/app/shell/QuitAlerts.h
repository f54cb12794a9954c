#pragma once

#include <QString>

namespace app {

// The question quitting may have to ask. The program shows a message box; tests answer.
class QuitAlerts {
public:
    virtual ~QuitAlerts() = default;

    // "Could not save changes while quitting. Quit anyway?", with why the save failed: true for
    // "Quit anyway", false for "Cancel" (which keeps the changes in memory).
    virtual bool confirmQuitAnyway(const QString& reason) = 0;
};

} // namespace app
