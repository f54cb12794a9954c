#pragma once

#include <QString>

namespace app {

class Paper;
class PapersTablePort;

// What the shell needs of the library window. The window implements it; parts that the window
// does not have yet answer nothing, and the shell's commands stop there.
class LibraryWindowPort {
public:
    virtual ~LibraryWindowPort() = default;

    // Selects the paper in the papers table (clearing a search or filter that hides it), scrolls
    // to it and brings the window to the front.
    virtual void select(Paper& paper) = 0;
    // Shows the window and brings it to the front.
    virtual void showWindow() = 0;
    // The test-build mark after the window's title; empty for none.
    virtual void setBadgeText(const QString& badge) = 0;
    // Ends the editing of the focused field, so that its text reaches the paper.
    virtual void endEditing() = 0;
    // Nothing while the window has no papers table.
    virtual PapersTablePort* papersTable() = 0;
    // Clears the search, the filters and the selection, so the whole library shows.
    virtual void resetViewAndSearch() {}
};

} // namespace app
