#pragma once

#include <functional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class LibraryWindowPort;
class QuitAlerts;

// Whether the application may quit without losing an edit. Every way of quitting asks it: the
// Quit command, closing the library window, the end of the desktop session, and the termination
// signals.
class QuitDecision {
public:
    using ContextLookup = std::function<platform::ManagedObjectContext&()>;
    using WindowLookup = std::function<LibraryWindowPort*()>;

    QuitDecision(ContextLookup context, QuitAlerts& alerts, WindowLookup window);

    // With someone to answer: the field being edited ends its editing, the context's editors
    // commit (a refusal cancels the quit), nothing changed quits, otherwise the context is saved;
    // when saving fails the user sees the error and then decides between "Quit anyway" and
    // "Cancel". False cancels the quit, and the changes stay in memory.
    bool shouldTerminate();
    // With nobody to answer (a signal, a session ending without interaction): the same commit and
    // save, but a refused commit or a failed save is only logged. The caller quits.
    void saveUnattended();

private:
    // True when the editors took their input.
    bool commitEditing();

    ContextLookup context_;
    QuitAlerts& alerts_;
    WindowLookup window_;
};

} // namespace app
