#pragma once

#include <QString>

namespace app {

// The questions quitting may have to ask. The program shows message boxes; tests answer.
class QuitAlerts {
public:
    virtual ~QuitAlerts() = default;

    // Shows why saving failed. True when showing it resolved the failure, which cancels the quit.
    virtual bool presentError(const QString& message) = 0;
    // "Could not save changes while quitting. Quit anyway?": true for "Quit anyway", false for
    // "Cancel".
    virtual bool confirmQuitAnyway() = 0;
};

} // namespace app
