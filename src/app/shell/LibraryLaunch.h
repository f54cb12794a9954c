#pragma once

namespace app {

class CoreDataStack;
class SingleInstance;
class TerminationSignals;

// Opens the stack's library before anything shows it. When it cannot be opened (another program
// holds it, or it is damaged), the instance withdraws (a later launch is not handed to this one,
// which would lose its links), the user is told why, and false ends the launch. A termination
// signal or the end of the session closes that alert at once: nothing is open that could be lost.
bool openLibraryAtLaunch(CoreDataStack& stack, SingleInstance& instance,
                         TerminationSignals& termination);

} // namespace app
