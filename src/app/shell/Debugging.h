#pragma once

#include <QUrl>

#include <functional>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class LibraryWindowPort;

// The Debug menu's commands, for exercising the library's display, PDF handling and integrity
// report by hand. Each reaches the papers table through the library window; where a link of
// that chain is missing, the command stops there and does nothing more.
class Debugging {
public:
    using WindowLookup = std::function<LibraryWindowPort*()>;
    using ContextLookup = std::function<platform::ManagedObjectContext&()>;
    using FileLookup = std::function<std::optional<QUrl>()>;

    // The user guide is the PDF the second command adds.
    Debugging(WindowLookup window, ContextLookup viewContext, FileLookup userGuide);

    // Rebuilds the papers table's content from the active tags, filters and sorts it again and
    // redraws it.
    void refreshLibraryView();
    // Adds the user guide as one more PDF of the one selected paper, saves and posts
    // "Update_PDFs". Nothing with no paper or several selected.
    void addDummyPDF();
    // Inserts one further-data record without a paper and saves (a failed save is dropped).
    void createOrphanSupplementary();

private:
    WindowLookup window_;
    ContextLookup viewContext_;
    FileLookup userGuide_;
};

} // namespace app
