/*
 * Builds the library window and its menus around a LibraryWindowController and passes the shell's
 * requests on to that controller. Commands get their effect in two steps: some are connected while
 * the menus are built, while others only receive an object name there and are connected by that
 * name in connectApplication(). Opening papers and pages needs setOpener() as well. The window,
 * the undo commands and the exports share the view context of the one CoreDataStack, whose
 * container must be available before the window is constructed.
 */
#include "app/shell/MainWindow.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationActions.h"
#include "app/shell/PaperOpenActions.h"
#include "app/shell/PapersTableWiring.h"

#include "app/detail/DetailEnvironment.h"
#include "app/detail/DetailTabViewController.h"

#include "app/exchange/ExchangeCommands.h"
#include "app/exchange/JSONExportCommand.h"
#include "app/exchange/UndoStep.h"
#include "app/exchange/WorkProgress.h"
#include "app/import/PDFDownloader.h"
#include "app/import/PubMedImportCommand.h"
#include "app/window/JournalButtonDelegate.h"
#include "app/window/MenuUpdater.h"
#include "app/window/PaperCellActions.h"

#include "app/model/Paper.h"
#include "app/peer/TransferMediaWindow.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/FilterMenus.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableView.h"
#include "app/window/TagsViewController.h"
#include "platform/log/LogText.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoManager.h"

#include "basekit/Loggers.h"
#include "common/DetailTexts.h"
#include "common/ExchangeTexts.h"
#include "common/FindTexts.h"
#include "common/NotesTexts.h"
#include "common/SettingsKeys.h"
#include "common/SharingTexts.h"
#include "common/ShellTexts.h"
#include "common/WindowTexts.h"
#include "deskkit/Alerts.h"
#include "deskkit/AutoFrameSavingWindowController.h"
#include "deskkit/MenuUpdates.h"
#include "deskkit/WindowHelpers.h"
#include "hostkit/AlternateMenuItems.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

namespace app {

namespace {

// A first run takes most of the screen, so the papers table beside the sidebar and the detail
// pane leaves its titles room; never more than the screen, nor than a large window needs.
QSize firstRunSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {1100, 700};
    const QSize room = screen->availableSize();
    // Takes 85 percent of the room, holds it between the two bounds, then cuts it to the screen. A
    // width of 1920 gives 1632 and so 1600; a width of 1000 gives 850, is raised to 1100 and cut
    // back to 1000. The cut comes last because the lower bound may exceed the screen.
    const auto side = [](int available, int least, int most) {
        return std::min(available, std::clamp(available * 85 / 100, least, most));
    };
    return {side(room.width(), 1100, 1600), side(room.height(), 700, 1000)};
}

// The widget a command's key reaches: the focus, or the nearest of its parents in its window
// that has the command, as a key the focus leaves unanswered goes up to them (Ctrl+A on a button
// in the papers table selects every paper).
QWidget* commandTarget(const char* signature) {
    // The walk ends at the first window, so a dialog's focus does not reach commands of the window
    // that owns the dialog. The signature must be in Qt's normalized form, such as "cut()", for
    // indexOfMethod() to find it; inherited methods count too.
    for (QWidget* widget = QApplication::focusWidget(); widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget())
        if (widget->metaObject()->indexOfMethod(signature) >= 0) return widget;
    return nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Lumetra"));
    // Set before the saved frame is restored at the end of the constructor, so that a saved frame
    // replaces this size and not the other way round.
    resize(firstRunSize());
    // The window's controllers work on the view context: the library opens with the window.
    controller_ = new LibraryWindowController(
        *this, CoreDataStack::shared().persistentContainer().viewContext().shared_from_this(),
        this);

    // Takes the menu updater, the filter menus and the papers table from the controller, so the
    // controller must exist by now.
    buildMenus();

    debugMenu_ = menuBar()->addMenu(common::texts::debugMenu());
    refreshLibraryView_ = debugMenu_->addAction(common::texts::refreshLibraryView());
    addDummyPDF_ = debugMenu_->addAction(common::texts::addDummyPDF());
    createOrphanSupplementary_ = debugMenu_->addAction(common::texts::createOrphanSupplementary());
    // A menu in the menu bar is hidden through its menuAction(); setVisible() on the QMenu itself
    // would act on the popup.
    debugMenu_->menuAction()->setVisible(false);

    // The frame and the maximised state as the last run left them, kept from now on.
    deskkit::AutoFrameSavingWindowController::setFrameAutosaveName(
        *this, common::settings::libraryWindowFrame());
    (new deskkit::AutoFrameSavingWindowController(this, this))->windowDidLoad();
}

MainWindow::~MainWindow() = default;

// The name is the key by which menuAction() finds the item later, so it must be unique in the menu
// bar and spelled the same in connectApplication(). An empty shortcut leaves the item without a
// key.
QAction* MainWindow::addCommand(QMenu& menu, const QString& title, const QString& name,
                                const QKeySequence& shortcut) {
    QAction* item = menu.addAction(title);
    item->setObjectName(name);
    if (!shortcut.isEmpty()) item->setShortcut(shortcut);
    return item;
}

// Searches the menu bar's children at every depth and gives null for an unknown name. Menus handed
// to addMenu() ready-made are not reparented by it, so their items are found only if those menus
// already belong to the menu bar.
QAction* MainWindow::menuAction(const QString& name) const {
    return menuBar()->findChild<QAction*>(name);
}

void MainWindow::buildMenus() {
    namespace texts = common::texts;
    MenuUpdater& updater = *controller_->menuUpdater();
    // The commands' actions are owned by the menu bar, so they are found by name.
    QMenu* file = menuBar()->addMenu(texts::fileMenu());
    addCommand(*file, texts::importPDFsCommand(), QStringLiteral("importPDFs"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    // In place of the import while Alt is held.
    hostkit::addAlternateItem(*file, texts::addBlankPaperCommand(), {}, QKeySequence())
        ->setObjectName(QStringLiteral("addBlankPaper"));
    QAction* pubMed =
        addCommand(*file, texts::updateFromPubMedCommand(), QStringLiteral("updateFromPubMed"));
    connect(pubMed, &QAction::triggered, this, [this] { PubMedImportCommand().run(this); });
    file->addSeparator();
    file->addMenu(updater.recentMenu());
    file->addSeparator();
    QAction* exportJSON =
        addCommand(*file, texts::exportJSONCommand(), QStringLiteral("exportAsJSON"));
    connect(exportJSON, &QAction::triggered, this, [this] { exportAsJSON(); });
    file->addSeparator();
    addCommand(*file, texts::importFromVerbisto4(), QStringLiteral("importFromVerbisto4"));
    addCommand(*file, texts::importFromVerbisto(), QStringLiteral("importFromVerbisto"));
    file->addSeparator();
    // Makes two items, the PDF files first and their text second. The slot holds its own copy of
    // asText, so each item keeps its kind after the loop; without a selection to ask for, it does
    // nothing.
    for (const bool asText : {false, true}) {
        QAction* item =
            addCommand(*file, asText ? texts::exportPDFText() : texts::exportPDFs(),
                       asText ? QStringLiteral("exportPDFText") : QStringLiteral("exportPDFs"));
        connect(item, &QAction::triggered, this, [this, asText] {
            if (const auto papers = selectedPapers())
                exportSelectedPapers(CoreDataStack::shared().persistentContainer().viewContext(),
                                     *papers, asText, this);
        });
    }
    // The folder exports have work only when a selected paper has a PDF.
    deskkit::keepMenuCurrent(*file, [this] {
        bool anyPDF = false;
        // No selection counts as an empty list, which leaves both exports disabled. Once one PDF
        // is found, the remaining papers are not asked for theirs.
        for (const Paper* paper : selectedPapers().value_or(QList<Paper*>()))
            anyPDF = anyPDF || paper->activeOrMostRecentPDF();
        for (const char* name : {"exportPDFs", "exportPDFText"})
            if (QAction* item = menuAction(QString::fromLatin1(name))) item->setEnabled(anyPDF);
    });
    file->addSeparator();
    addCommand(*file, texts::backupCommand(), QStringLiteral("backupLibrary"));
    addCommand(*file, texts::restoreCommand(), QStringLiteral("restoreLibrary"));
    file->addSeparator();
    quitAction_ = file->addAction(texts::quitCommand());
    // Ctrl+Q as the Linux desktops have it (some platform themes bind no key to Quit), from every
    // window of the application, not only from this one.
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    quitAction_->setMenuRole(QAction::QuitRole);

    // Undo and Redo act on the view context, where every edit in the window lands.
    QMenu* edit = menuBar()->addMenu(texts::editMenu());
    QAction* undo = edit->addAction(texts::undoCommand());
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = edit->addAction(texts::redoCommand());
    redo->setShortcut(QKeySequence::Redo);
    deskkit::keepMenuCurrent(*edit, [undo, redo] {
        // The context may have no undo manager; both items are then disabled.
        platform::UndoManager* manager =
            CoreDataStack::shared().persistentContainer().viewContext().undoManager();
        undo->setEnabled(manager && manager->canUndo());
        redo->setEnabled(manager && manager->canRedo());
    });
    // One function serves both directions, true for undo and false for redo. It hands
    // runUndoStep() the view context, a maker of progress windows owned by this window, the
    // background save and the check for a quit asked for during the work.
    const auto undoStep = [this](bool undoing) {
        runUndoStep(
            CoreDataStack::shared().persistentContainer().viewContext(), undoing,
            [this](const QString& title) { return std::make_unique<WorkProgress>(title, this); },
            [] { CoreDataStack::shared().saveInBackground(); }, &quitAskedDuringWork);
    };
    connect(undo, &QAction::triggered, this, [undoStep] { undoStep(true); });
    connect(redo, &QAction::triggered, this, [undoStep] { undoStep(false); });
    edit->addSeparator();
    // The window's own Ctrl+F shortcut does the work; the item shows the key.
    QAction* find = edit->addAction(texts::findCommand());
    find->setShortcut(QKeySequence::Find);
    // With the default window-wide context, this key and the window's own Ctrl+F would be
    // ambiguous, and Qt would trigger neither of them.
    find->setShortcutContext(Qt::WidgetShortcut);
    connect(find, &QAction::triggered, controller_, &LibraryWindowController::focusSearchField);
    edit->addSeparator();
    edit->addMenu(updater.templateMenu());
    edit->addMenu(updater.alternateTemplateMenu());

    menuBar()->addMenu(updater.paperMenu());
    // E-mail to chosen recipients: the chooser when recipients are stored, else the mail program.
    connect(
        updater.paperMenu()->addAction(texts::emailPapersCommand()), &QAction::triggered, this,
        [this] {
            controller_->libraryViewController()->libraryArrayController().shareSelectionByEmail();
        });
    wirePapersTable(*controller_->libraryViewController(), updater, *edit);
    // Looks for the Copy item in the edit menu to place its own items around it. Nothing added to
    // that menu above is Copy, so this has to follow wirePapersTable(), which is given the same
    // menu.
    addFieldEditCommands(*edit);
    menuBar()->addMenu(controller_->filterMenus()->filterMenu());
    menuBar()->addMenu(controller_->filterMenus()->ratingMenu());

    QMenu* library = menuBar()->addMenu(texts::libraryMenu());
    addCommand(*library, texts::detectDuplicatesCommand(), QStringLiteral("detectDuplicates"));
    addCommand(*library, texts::deleteEmptyTagsCommand(), QStringLiteral("deleteEmptyTags"));
    library->addSeparator();
    addCommand(*library, texts::libraryIntegrityCommand(), QStringLiteral("checkLibrary"));
    library->addSeparator();
    // Ctrl+, as Linux desktop applications have it; Qt's standard key for it is empty outside KDE.
    // It opens the settings from every window of the application, not only this one.
    QAction* settings =
        addCommand(*library, texts::settingsCommand(), QStringLiteral("showPreferencesWindow"),
                   QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    settings->setMenuRole(QAction::PreferencesRole);

    QMenu* windows = menuBar()->addMenu(texts::windowMenu());
    addCommand(*windows, texts::libraryWindowCommand(), QStringLiteral("showLibraryWindow"));
    addCommand(*windows, texts::notesWindowTitle(), QStringLiteral("showNotesWindow"));
    QAction* notesEditor = windows->addAction(texts::editNotesCommand());
    // Whether the notes editor can be shown depends on the split view's state, so it is asked anew
    // at each update of the menu instead of being stored.
    deskkit::keepMenuCurrent(*windows, [this, notesEditor] {
        notesEditor->setEnabled(controller_->splitViewController()->canShowNotesEditor());
    });
    connect(notesEditor, &QAction::triggered, this,
            [this] { controller_->splitViewController()->showNotesEditor(); });
    addCommand(*windows, texts::advancedFindCommand(), QStringLiteral("showAdvancedFindWindow"));
    controller_->setTransferMediaWindowMaker(&makeTransferMediaWindow);
    QAction* sync =
        addCommand(*windows, texts::syncPDFsCommand(), QStringLiteral("showTransferMediaWindow"));
    connect(sync, &QAction::triggered, controller_,
            &LibraryWindowController::showTransferMediaWindow);

    QMenu* help = menuBar()->addMenu(texts::helpMenu());
    addCommand(*help, texts::userGuideCommand(), QStringLiteral("showHelp"),
               QKeySequence::HelpContents);
    addCommand(*help, texts::supportEmailCommand(), QStringLiteral("sendSupportEmail"));
    help->addSeparator();
    QAction* about = addCommand(*help, texts::aboutCommand(), QStringLiteral("showAboutWindow"));
    about->setMenuRole(QAction::AboutRole);
}

// Makes the three items first, then puts them into the menu around Copy, and last registers the
// update of their enabled state. It expects the rest of the edit menu to be filled already,
// because Select All is appended at the end.
void MainWindow::addFieldEditCommands(QMenu& edit) {
    namespace texts = common::texts;
    // Cut, Paste and Select All act on the focused field or list. As with Copy, their keys stay
    // with the focused widget, which answers them itself; the items show the keys.
    const auto make = [this, &edit](const QString& title, QKeySequence::StandardKey key,
                                    const char* name, const char* slot) {
        // The menu owns the item through its parent, but the item shows only once it is inserted
        // further down.
        auto* item = new QAction(title, &edit);
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcut(key);
        item->setShortcutContext(Qt::WidgetShortcut);
        // The target is looked up when the item is triggered, since the focus changes between
        // uses. The slot name serves twice: with "()" added as the signature to search for, and
        // bare for invokeMethod(). The pointer is kept, not the text, so it must be a string
        // literal or live as long.
        connect(item, &QAction::triggered, this, [slot] {
            if (QWidget* target = commandTarget(QByteArray(slot).append("()").constData()))
                QMetaObject::invokeMethod(target, slot);
        });
        return item;
    };
    QAction* cut = make(texts::cutCommand(), QKeySequence::Cut, "cut", "cut");
    QAction* paste = make(texts::pasteCommand(), QKeySequence::Paste, "paste", "paste");
    QAction* selectAll =
        make(texts::selectAllCommand(), QKeySequence::SelectAll, "selectAll", "selectAll");
    // In the usual order: Cut before Copy, Paste after it, Select All last.
    const QList<QAction*> items = edit.actions();
    const auto copy = std::find_if(items.begin(), items.end(), [](const QAction* item) {
        return item->text() == texts::copyCommand();
    });
    // A null place appends.
    edit.insertAction(copy != items.end() ? *copy : nullptr, cut);
    // Uses the list taken before Cut was inserted, so copy + 1 is still the item that followed
    // Copy. From Copy, X the menu becomes Cut, Copy, Paste, X, Select All. When Copy is last or
    // absent, Paste is appended.
    edit.insertAction(copy != items.end() && copy + 1 != items.end() ? *(copy + 1) : nullptr,
                      paste);
    edit.addAction(selectAll);
    deskkit::keepMenuCurrent(edit, [cut, paste, selectAll] {
        // A widget without a readOnly property returns an invalid value, which reads as false, so
        // it counts as writable. Select All changes no text and therefore needs only a target.
        const auto writable = [](const QWidget* target) {
            return target && !target->property("readOnly").toBool();
        };
        cut->setEnabled(writable(commandTarget("cut()")));
        paste->setEnabled(writable(commandTarget("paste()")));
        selectAll->setEnabled(commandTarget("selectAll()") != nullptr);
    });
}

// Gives the named menu items their slots and passes the notes handlers on to the table, the tags
// list and the detail pane. The slots keep references to the delegate and its actions, which must
// outlive their use here. It is meant for one call: a second would connect the slots again, and
// each command would run twice.
void MainWindow::connectApplication(AppDelegate& delegate) {
    ApplicationActions& actions = delegate.applicationActions();
    const auto on = [this](const char* name, auto slot) {
        // A name that matches no item is passed over without a message, so a misspelt one leaves
        // its command without effect.
        if (QAction* item = menuAction(QString::fromLatin1(name)))
            connect(item, &QAction::triggered, this, slot);
    };
    on("importPDFs", [&actions] { actions.importPDFs(); });
    on("addBlankPaper", [&actions] { actions.addBlankPaper(); });
    on("backupLibrary", [&delegate] { delegate.backupLibrary(); });
    on("restoreLibrary", [&delegate] { delegate.restoreLibrary(); });
    // Item names and method names do not run parallel in these two lines: the item ending in 4
    // calls importFromVerbisto(), and the one without a number calls importFromVerbisto6().
    on("importFromVerbisto4", [&delegate] { delegate.importFromVerbisto(); });
    on("importFromVerbisto", [&delegate] { delegate.importFromVerbisto6(); });
    on("detectDuplicates", [&actions] { actions.detectDuplicates(); });
    on("deleteEmptyTags", [&actions] { actions.deleteEmptyTags(); });
    on("checkLibrary", [&actions] { actions.checkLibrary(); });
    on("showPreferencesWindow", [&delegate] { delegate.showPreferencesWindow(); });
    on("showLibraryWindow", [&delegate] { delegate.showLibraryWindow(); });
    // The menu command opens the notes without a tag and with an empty list when there is no
    // selection. The papers table below passes no tag either, while the tags list and the detail
    // pane hand on theirs.
    on("showNotesWindow", [this, &actions] {
        actions.showNotesWindow(selectedPapers().value_or(QList<Paper*>()), nullptr);
    });
    on("showAdvancedFindWindow", [&actions] { actions.showAdvancedFindWindow(); });
    on("showHelp", [&actions] { actions.showHelp(); });
    on("sendSupportEmail", [&actions] { actions.sendSupportEmail(); });
    on("showAboutWindow", [&actions] { actions.showAboutWindow(); });
    controller_->libraryViewController()->setNotesHandler(
        [&actions](const QList<Paper*>& papers) { actions.showNotesWindow(papers, nullptr); });
    controller_->splitViewController()->tagsViewController()->setNotesHandler(
        [&actions](const QList<Paper*>& papers, Tag* tag) {
            actions.showNotesWindow(papers, tag);
        });
    controller_->splitViewController()->detailView()->environment().showNotesWindow =
        [&actions](const QList<Paper*>& papers, Tag* tag) { actions.showNotesWindow(papers, tag); };
}

void MainWindow::exportAsJSON() {
    LibraryArrayController& array = controller_->libraryViewController()->libraryArrayController();
    // The qualifier is needed because this method's name hides the free function of the same name.
    // The environment is filled by position, so the order of these entries must follow its fields:
    // the context, the arranged papers, the selected papers, the options, the destination, the
    // failure alert and the clock.
    app::exportAsJSON(JSONExportEnvironment{
        []() -> platform::ManagedObjectContext& {
            return CoreDataStack::shared().persistentContainer().viewContext();
        },
        [&array] { return array.arrangedObjects(); },
        [&array] { return array.selectedObjects(); },
        runJSONExportOptionsSheet,
        chooseJSONExportDestination,
        [](const QString& message, const QString& information) {
            deskkit::showFailureAlert(message, information);
        },
        [] { return QDateTime::currentDateTime(); },
    });
}

void MainWindow::resetViewAndSearch() {
    controller_->resetViewAndSearch();
}

void MainWindow::select(Paper& paper) {
    basekit::log::ui().log("Select paper: " +
                           platform::quotedForLog(paper.description(), platform::logQuoteLength));
    controller_->select(paper);
}

// Connects everything in the window that opens a file or page with the given opener: the table's
// open handler, the journal buttons and the detail pane. The lambdas hold it by reference, so it
// must live as long as they can be called.
void MainWindow::setOpener(Opener& opener) {
    controller_->libraryViewController()->setOpenHandler(
        [&opener](Paper& paper) { openPDF(opener, paper, MissingPDFFile::tell); });
    // Filled by position: three commands that open something through the opener, then three that
    // download through the shared PDFDownloader, which does not use the opener.
    controller_->libraryViewController()->journalButtons().setCommands(PaperCellCommands{
        [&opener](Paper& paper) { openURL(opener, paper); },
        [&opener](Paper& paper) { openPMC(opener, paper); },
        [&opener](Paper& paper) { openSciHub(opener, paper); },
        [](Paper& paper) { PDFDownloader::shared().downloadFromJournalURL(paper); },
        [](Paper& paper) { PDFDownloader::shared().downloadFromPMCURL(paper); },
        [](Paper& paper) { PDFDownloader::shared().downloadFromSciHubURL(paper); },
    });
    DetailEnvironment& detail = controller_->splitViewController()->detailView()->environment();
    // The opener receives the paper's shown title along with the file, so that the document can be
    // named by its paper.
    detail.openPDF = [&opener](const QUrl& file, const Paper& paper) {
        openPDF(opener, file, shownTitle(paper));
    };
    detail.openPaperPage = [&opener](PaperPage page, const Paper& paper) {
        // There is no default, so a compiler can warn when PaperPage gains a value that has no
        // case here. The functions called must all return the same type, since the lambda's own
        // return type is deduced from them.
        switch (page) {
        case PaperPage::doi:
            return openDOI(opener, paper);
        case PaperPage::pubMed:
            return openPubMed(opener, paper);
        case PaperPage::citedBy:
            return openCitedBy(opener, paper);
        case PaperPage::pmc:
            return openPMC(opener, paper);
        case PaperPage::url:
            return openURL(opener, paper);
        case PaperPage::pdfURL:
            return openPDFURL(opener, paper);
        }
    };
}

void MainWindow::updateTags() {
    controller_->libraryViewController()->libraryArrayController().updateTags();
}

void MainWindow::rearrangeObjects() {
    controller_->libraryViewController()->libraryArrayController().rearrangeObjects();
}

// Only schedules a repaint of the visible rows; it neither sorts nor filters them again, which is
// the work of rearrangeObjects(). The call goes to the viewport because an item view draws its
// rows there, not on the view itself.
void MainWindow::reloadData() {
    controller_->libraryViewController()->libraryTableView()->viewport()->update();
}

// The result may be no list at all, which differs from an empty one; callers here either skip
// their work or go on with an empty list.
std::optional<QList<Paper*>> MainWindow::selectedPapers() const {
    return controller_->libraryViewController()->selectedPapers();
}

void MainWindow::showWindow() {
    deskkit::bringToFront(*this);
}

void MainWindow::setBadgeText(const QString& badge) {
    // The title is rebuilt from the plain name each time, so a new badge replaces the old one:
    // "beta" gives "Lumetra beta", and an empty text removes it.
    setWindowTitle(badge.isEmpty() ? QStringLiteral("Lumetra")
                                   : QStringLiteral("Lumetra ") + badge);
}

// The focus widget asked for is this window's own, which Qt remembers while another window is
// active, so an edit left open here ends even when the command came from elsewhere.
void MainWindow::endEditing() {
    // Losing focus ends a field's editing and hands its text on.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The handler may refuse by returning false; the event is then ignored and the window stays
    // open. Without a handler the window closes.
    if (closeHandler_ && !closeHandler_()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace app
