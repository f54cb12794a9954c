#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace aboutkit {
class AboutController;
}

namespace platform {
class ManagedObjectContext;
}
namespace storagekit {
class StoreIntegrityReportViewModel;
}

namespace app {

class LibraryIntegrityWindow;
class LibraryWindowPort;
class Paper;
class Tag;

// The application's menu commands that belong to no window: PDF import and the blank paper,
// duplicate detection, deleting empty tags, the user guide and the support e-mail, and the
// secondary windows (notes, Advanced Find, "Library Integrity"), each made on first request and
// shown again afterwards. Main thread only.
class ApplicationActions : public QObject {
    Q_OBJECT
public:
    struct Ports {
        std::function<platform::ManagedObjectContext&()> viewContext;
        std::function<LibraryWindowPort*()> libraryWindow;
        // The open panel for PDF files: the chosen files, empty when cancelled.
        std::function<QList<QUrl>()> choosePDFs;
        // Hands the files to the PDF importer, to be parsed afterwards.
        std::function<void(const QList<QUrl>&)> importPDFs;
        // Tells the outcome of background work when it comes back, without a loop of its own.
        std::function<void(const QString& message)> showInfoAlert;
        // Local files and mailto links, to the desktop.
        std::function<bool(const QUrl&)> openURL;
        std::function<std::optional<QUrl>()> userGuide;
        std::function<std::optional<QUrl>()> supportEmail;
        std::function<QUrl()> pdfsFolder;
    };
    // A window of another part of the application, made once; it replaces the stand-in.
    using WindowMaker = std::function<std::unique_ptr<QWidget>()>;
    // Shows the notes of a tag (none: of the papers) in the notes window that the maker made.
    using NotesRenderer =
        std::function<void(QWidget& window, const QList<Paper*>& papers, Tag* tag)>;

    static Ports applicationPorts(std::function<platform::ManagedObjectContext&()> viewContext,
                                  std::function<LibraryWindowPort*()> libraryWindow);

    explicit ApplicationActions(Ports ports, QObject* parent = nullptr);
    ~ApplicationActions() override;

    void setAdvancedFindWindowMaker(WindowMaker maker) { advancedFindMaker_ = std::move(maker); }
    void setNotesWindow(WindowMaker maker, NotesRenderer renderer);

    // With Option held a blank paper, otherwise the open panel and the import.
    void importPDFs();
    // "Untitled" in "Lumetra", left unsaved.
    void addBlankPaper();
    // Clears the search and filters, rebuilds the duplicates tag on a child of the view context
    // and, back on this thread, posts "Tag_Toggled" or says "No Duplicates Found". A failure (part
    // of the library unread, the save refused) changes nothing and is said too. The signal tells
    // when the work has ended.
    void detectDuplicates();
    void deleteEmptyTags();
    void showHelp();
    void sendSupportEmail();
    // The about box, made once with the application's texts.
    void showAboutWindow();
    void showAdvancedFindWindow();
    // Titled "Notes", or "Notes — label" for a tag with a label.
    void showNotesWindow(const QList<Paper*>& papers, Tag* tag);
    // The "Library Integrity" window; shown again it rechecks first.
    void checkLibrary();

    QWidget* notesWindow() const { return notesWindow_.get(); }
    QWidget* advancedFindWindow() const { return advancedFindWindow_.get(); }
    LibraryIntegrityWindow* libraryIntegrityWindow() const { return integrityWindow_.get(); }
    aboutkit::AboutController* aboutWindow() const { return aboutWindow_.get(); }

signals:
    void duplicateDetectionEnded();

private:
    static std::unique_ptr<QWidget> makeStandIn(const QString& title);
    static void show(QWidget& window);

    Ports ports_;
    WindowMaker advancedFindMaker_;
    WindowMaker notesMaker_;
    NotesRenderer notesRenderer_;
    std::unique_ptr<QWidget> notesWindow_;
    std::unique_ptr<QWidget> advancedFindWindow_;
    std::unique_ptr<storagekit::StoreIntegrityReportViewModel> integrityViewModel_;
    std::unique_ptr<LibraryIntegrityWindow> integrityWindow_;
    std::unique_ptr<aboutkit::AboutController> aboutWindow_;
};

} // namespace app
