#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class PubMedAccessoryView;

// The library window's "update from PubMed" command: the user picks NCBI's PMC-ids file, with a
// dry-run choice beside it, and the import runs off the main thread into the view context.
// After a dry run the tag views are told ("Tag_Toggled"); a failure is logged, never shown.
class PubMedImportCommand {
public:
    struct Ports {
        std::function<std::shared_ptr<platform::ManagedObjectContext>()> viewContext;
        // Runs the panel with the accessory inside it; the chosen file, or nothing.
        std::function<std::optional<QString>(QWidget* parent, PubMedAccessoryView& accessory)>
            chooseFile;
    };
    // The application's view context and a modal file panel.
    static Ports applicationPorts();

    explicit PubMedImportCommand(Ports ports = applicationPorts());

    // Main thread. Returns once the panel has closed; the run goes on in the background and
    // `finished` (when given) is called on the main thread after it.
    void run(QWidget* parent, std::function<void()> finished = {});

private:
    Ports ports_;
};

} // namespace app
