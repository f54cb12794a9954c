/*
 * Runs the commands by way of the functions in ports_, so the panels, the importer, the desktop
 * and the library's context are reached through replaceable calls. The notes, Advanced Find,
 * integrity and about windows are created when first asked for and kept in owning pointers; the
 * first two come from a maker installed beforehand, or from a placeholder when there is none.
 * Duplicate detection is the one command that leaves the calling thread: it works on a child
 * context's queue and reports through a queued call to the application object's thread.
 */
#include "app/shell/ApplicationActions.h"

#include "app/import/DuplicateDetector.h"
#include "app/import/PDFImporter.h"
#include "app/integrity/LibraryIntegrityReport.h"
#include "app/integrity/LibraryIntegrityWindow.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/shell/AboutDelegate.h"
#include "app/shell/LibraryWindowPort.h"

#include "aboutkit/AboutController.h"

#include "basekit/Loggers.h"
#include "basekit/URLHelpers.h"
#include "common/FindTexts.h"
#include "common/NotesTexts.h"
#include "common/NotificationNames.h"
#include "common/ShellTexts.h"
#include "common/WindowTexts.h"
#include "deskkit/Alerts.h"
#include "deskkit/ModifierKeys.h"
#include "deskkit/Workspace.h"
#include "hostkit/BrowserRequests.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"
#include "storagekit/StoreIntegrityReport.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace app {

ApplicationActions::Ports
ApplicationActions::applicationPorts(std::function<platform::ManagedObjectContext&()> viewContext,
                                     std::function<LibraryWindowPort*()> libraryWindow) {
    // The values are matched to the fields by position, so they must keep the order declared in
    // Ports. userGuide and supportEmail have the same type: swapping them would still compile.
    return Ports{
        std::move(viewContext),
        std::move(libraryWindow),
        [] {
            QFileDialog panel;
            panel.setAcceptMode(QFileDialog::AcceptOpen);
            panel.setFileMode(QFileDialog::ExistingFiles);
            panel.setNameFilter(QStringLiteral("PDF (*.pdf)"));
            panel.setWindowTitle(common::texts::importPDFsTitle());
            panel.setLabelText(QFileDialog::Accept, common::texts::importPrompt());
            return panel.exec() == QDialog::Accepted ? panel.selectedUrls() : QList<QUrl>();
        },
        [](const QList<QUrl>& urls) { PDFImporter::shared().importPDFs(urls, false, true); },
        [](const QString& message) { deskkit::showInfoAlert(message); },
        [](const QUrl& url) { return deskkit::Workspace::shared().open(url); },
        [] { return hostkit::userGuideURL(); },
        [] { return basekit::supportEmailURL(QString::fromUtf16(basekit::supportEmailAddress)); },
        [] { return PDF::defaultPDFsURL(); },
    };
}

ApplicationActions::ApplicationActions(Ports ports, QObject* parent)
    : QObject(parent)
    , ports_(std::move(ports)) {}

ApplicationActions::~ApplicationActions() {
    // The window goes before the report model it shows.
    integrityWindow_.reset();
}

// Has to come before the first showNotesWindow: a placeholder made by then is kept, so a later
// maker goes unused and a later renderer would be handed the placeholder.
void ApplicationActions::setNotesWindow(WindowMaker maker, NotesRenderer renderer) {
    notesMaker_ = std::move(maker);
    notesRenderer_ = std::move(renderer);
}

std::unique_ptr<QWidget> ApplicationActions::makeStandIn(const QString& title) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setWindowTitle(title);
    // The layout is a child of the window, and addWidget makes the label one too, so both raw
    // pointers are freed with the window.
    auto* layout = new QVBoxLayout(window.get());
    auto* text = new QLabel(common::texts::notYetAvailable());
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    window->resize(480, 360);
    return window;
}

void ApplicationActions::show(QWidget& window) {
    // show() does nothing for a window that is already visible behind others, so it is also raised
    // and activated.
    window.show();
    window.raise();
    window.activateWindow();
}

void ApplicationActions::importPDFs() {
    if (deskkit::optionKeyIsDown()) {
        addBlankPaper();
        return;
    }
    basekit::log::ui().log("Import PDFs");
    const QList<QUrl> urls = ports_.choosePDFs();
    if (!urls.isEmpty()) ports_.importPDFs(urls);
}

void ApplicationActions::addBlankPaper() {
    basekit::log::ui().log("Add blank paper");
    auto* paper = ports_.viewContext().insertObject<Paper>(Paper::entityName());
    paper->setTitle(common::texts::untitled());
    paper->setJournal(common::texts::blankPaperJournal());
}

void ApplicationActions::detectDuplicates() {
    // An unset lookup and a lookup that gives null are treated alike: the reset is skipped and
    // detection still runs.
    if (LibraryWindowPort* window = ports_.libraryWindow ? ports_.libraryWindow() : nullptr)
        window->resetViewAndSearch();
    std::shared_ptr<platform::ManagedObjectContext> child = ports_.viewContext().newChildContext();
    // This object may be gone when the result arrives; the guarded pointer then reads null instead
    // of dangling.
    QPointer<ApplicationActions> self(this);
    platform::ManagedObjectContext* work = child.get();
    // The block is mutable so that child can really be moved on to the closing call. From a const
    // capture std::move would only copy, leaving the worker's block with a reference that might be
    // the last one released, on the child's own queue.
    work->perform([work, child, self]() mutable {
        // Three outcomes: empty means the work failed, true leads to the tag notification, false
        // to the "no duplicates" message.
        std::optional<bool> found;
        QString failure; // why, when nothing was found or changed
        try {
            found = detectAllDuplicates(*work);
        } catch (const platform::StoreError& error) {
            failure = error.message();
        } catch (const std::exception&) {
            failure = common::texts::duplicatesNotSaved();
        }
        // Back on the main thread, which also lets go of the child once its queue is idle, so
        // a context never ends on its own queue.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [child = std::move(child), self, found, failure] {
                child->performAndWait([] {});
                // Tests whether there is a result at all, not its value: a result of false passes
                // here and is told apart by *found below.
                if (!found) {
                    storagekit::log::coreData().error(
                        "Duplicate detection failed: " +
                        platform::quotedForLog(failure, platform::logQuoteLength));
                    if (self)
                        self->ports_.showInfoAlert(
                            common::texts::duplicatesNotDetected().arg(failure));
                } else if (*found)
                    platform::NotificationCenter::defaultCenter().post(
                        common::notification::tagToggled());
                else if (self)
                    self->ports_.showInfoAlert(common::texts::noDuplicatesFound());
                // Emitted last and after all three outcomes, so a listener hears it once the
                // message port or the notification has been called.
                if (self) emit self->duplicateDetectionEnded();
            },
            Qt::QueuedConnection);
    });
}

void ApplicationActions::deleteEmptyTags() {
    // The qualification is needed: inside this method the plain name finds the member, which takes
    // no arguments.
    app::deleteEmptyTags(ports_.viewContext());
}

void ApplicationActions::showHelp() {
    if (const std::optional<QUrl> guide = ports_.userGuide()) ports_.openURL(*guide);
}

void ApplicationActions::sendSupportEmail() {
    const std::optional<QUrl> url = ports_.supportEmail();
    if (!url) return;
    basekit::log::ui().log(
        "Send support email " +
        platform::quotedForLog(url->toString(QUrl::FullyEncoded), platform::logQuoteLength));
    ports_.openURL(*url);
}

void ApplicationActions::showAdvancedFindWindow() {
    if (!advancedFindWindow_)
        advancedFindWindow_ = advancedFindMaker_ ? advancedFindMaker_()
                                                 : makeStandIn(common::texts::advancedFindTitle());
    if (advancedFindWindow_) show(*advancedFindWindow_);
}

void ApplicationActions::showNotesWindow(const QList<Paper*>& papers, Tag* tag) {
    if (!notesWindow_)
        notesWindow_ = notesMaker_ ? notesMaker_() : makeStandIn(common::texts::notesWindowTitle());
    // A maker may give nothing; the pointer then stays empty, and the next request calls the maker
    // again.
    if (!notesWindow_) {
        basekit::log::ui().error("Unable to get NotesWindowController");
        return;
    }
    if (notesRenderer_)
        notesRenderer_(*notesWindow_, papers, tag); // titles and shows the window itself
    else
        show(*notesWindow_);
}

void ApplicationActions::checkLibrary() {
    basekit::log::ui().log("Will check library");
    if (integrityWindow_) {
        integrityWindow_->showAgain();
        return;
    }
    const LibraryIntegrityEnvironment environment{ports_.viewContext, ports_.pdfsFolder,
                                                  chooseFolderForOrphanedPDFs};
    // The model is made first because the window is built on a reference to it and both are kept
    // for later showings.
    integrityViewModel_ = std::make_unique<storagekit::StoreIntegrityReportViewModel>(
        libraryIntegrityReload(environment));
    integrityWindow_ = std::make_unique<LibraryIntegrityWindow>(*integrityViewModel_);
    show(*integrityWindow_);
}

void ApplicationActions::showAboutWindow() {
    if (!aboutWindow_)
        aboutWindow_ =
            std::make_unique<aboutkit::AboutController>(std::make_shared<AboutDelegate>());
    show(*aboutWindow_);
}

} // namespace app
