#pragma once

#include <chrono>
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

    // How long a quit that nobody answers keeps trying a save that may pass: short, as every
    // end of the program comes within two seconds (a session's end, a signal that soon kills),
    // and most causes that may pass (an I/O error, a full disk) do not pass that soon.
    static constexpr std::chrono::milliseconds defaultUnattendedPatience{1'000};

    QuitDecision(ContextLookup context, QuitAlerts& alerts, WindowLookup window,
                 std::chrono::milliseconds unattendedPatience = defaultUnattendedPatience);

    // With someone to answer: the field being edited ends its editing, the context's editors
    // commit (a refusal cancels the quit), nothing changed quits, otherwise the context is saved;
    // when saving fails the user is told why and decides between "Quit anyway" and "Cancel".
    // False cancels the quit, and the changes stay in memory; quitting anyway logs what is lost,
    // object by object.
    bool shouldTerminate();
    // With nobody to answer (a signal, a session ending without interaction): the same commit and
    // save, but a refused commit is only logged, and a save that failed for a cause that may pass
    // (a disk may be cleared meanwhile) is tried again for the unattended patience; then, or at
    // once for any other failure (a damaged library, a broken constraint), what is lost is
    // logged, object by object. The caller quits.
    void saveUnattended();

private:
    // True when the editors took their input.
    bool commitEditing();
    void logLostChanges(platform::ManagedObjectContext& context) const;

    ContextLookup context_;
    QuitAlerts& alerts_;
    WindowLookup window_;
    std::chrono::milliseconds unattendedPatience_;
};

} // namespace app
