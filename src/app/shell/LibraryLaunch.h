#pragma once

namespace app {

class CoreDataStack;
class SingleInstance;
class TerminationSignals;

// Opens the stack's library before anything shows it. When it cannot be opened (another program
// holds it, or it is damaged), the instance withdraws (a later launch is not handed to this one,
// which would lose its links), the user is told why, and false ends the launch. A termination
// signal or the end of the session closes that alert at once: nothing is open that could be lost.
// A termination signal during the wait for an instance that is quitting ends the launch as well,
// without an alert.
bool openLibraryAtLaunch(CoreDataStack& stack, SingleInstance& instance,
                         TerminationSignals& termination);

} // namespace app
