/*
 * Connects the papers table to the rest of the application in one pass: first the services the
 * table calls for parsing, duplicates, imports and notes, then the menu items that drive its
 * commands. Items that need a selection are gathered while the menus are built, and a handler then
 * enables or disables them together whenever the selection changes. Each call adds the menu
 * entries and connections again, so it is meant to run once for a window.
 */
#include "app/shell/PapersTableWiring.h"

#include "app/detail/GeneLinks.h"
#include "app/import/DuplicateDetector.h"
#include "app/import/LibraryHandOverImporter.h"
#include "app/import/PDFImporter.h"
#include "app/import/ParsingManager.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/MenuUpdater.h"
#include "app/window/PapersTableCommands.h"
#include "app/window/PapersTableView.h"

#include "common/NotesTexts.h"
#include "common/PapersTableTexts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace app {

namespace texts = common::texts;

void wirePapersTable(LibraryViewController& library, MenuUpdater& updater, QMenu& edit) {
    // The functions are matched to the members of PapersTableServices by position, so their order
    // here has to follow the order declared there.
    library.setServices(PapersTableServices{
        [](const QList<Paper*>& papers, bool ignoreHeadOnly) {
            ParsingManager::shared().enqueue(papers, ignoreHeadOnly);
        },
        [](const QList<Paper*>& papers) { ParsingManager::shared().dequeue(papers); },
        [](const Paper& paper, platform::ManagedObjectContext& context) {
            detectDuplicates(paper, context);
        },
        [](const QList<Paper*>& removed, platform::ManagedObjectContext& context) {
            cleanUpDuplicates(removed, context);
        },
        [](const QList<QUrl>& files) {
            // Built at the first hand-over and kept until the program ends, so later hand-overs
            // use the same importer.
            static LibraryHandOverImporter importer;
            importer.addReferences(files);
        },
        [](const QList<QUrl>& files, bool moveToTrash, bool parse) {
            PDFImporter::shared().importPDFs(files, moveToTrash, parse);
        },
        [](Paper& paper) { appendGenesToNotes(paper); },
    });

    PapersTableCommands* commands = &library.commands();
    // The commands that act on the selection are offered only while something is selected.
    QList<QAction*> selectionCommands;
    // Connects an item to a command and notes whether it depends on the selection. A null item is
    // skipped, so a missing menu entry costs just its own command. The list is captured by
    // reference, which holds because the helper is used only while this function runs.
    const auto on = [&](QAction* item, void (PapersTableCommands::*command)(),
                        bool needsSelection) {
        if (!item) return;
        QObject::connect(item, &QAction::triggered, commands, command);
        if (needsSelection) selectionCommands << item;
    };
    // These three items already exist in the Paper menu and are found by index; the commands below
    // are appended after them.
    on(updater.paperItem(1), &PapersTableCommands::toggleRead, true);
    on(updater.paperItem(2), &PapersTableCommands::togglePriorityRead, true);
    on(updater.paperItem(3), &PapersTableCommands::toggleOpenAccess, true);
    QMenu& paper = *updater.paperMenu();
    paper.addSeparator();
    const auto add = [&](const QString& title, void (PapersTableCommands::*command)(),
                         bool needsSelection, const QKeySequence& shortcut = {}) {
        QAction* item = paper.addAction(title);
        item->setShortcut(shortcut);
        on(item, command, needsSelection);
    };
    add(texts::refreshPapersCommand(), &PapersTableCommands::refreshPapers, true,
        QKeySequence(Qt::CTRL | Qt::Key_R));
    // Registered without the selection flag, so the item stays enabled when nothing is selected
    // and the command itself has to cope with that.
    add(texts::copyWithTemplateCommand(), &PapersTableCommands::copyWithTemplate, false,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    add(texts::copyWithAlternateCommand(), &PapersTableCommands::copyWithAlternateTemplate, false,
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    add(texts::copyMarkdownCommand(), &PapersTableCommands::copyMarkdown, false);
    paper.addSeparator();
    add(texts::resetDateAddedCommand(), &PapersTableCommands::resetDateAdded, true);
    add(texts::resetPublishedCommand(), &PapersTableCommands::resetDatePublished, true);
    add(texts::reformatAuthorsCommand(), &PapersTableCommands::reformatAuthors, true);
    add(texts::extractGenesCommand(), &PapersTableCommands::extractGenesToNotes, false);
    add(texts::deleteKeywordsCommand(), &PapersTableCommands::deleteKeywords, true);
    paper.addSeparator();
    add(texts::clearTagsCommand(), &PapersTableCommands::clearTags, false);
    LibraryArrayController* papers = &library.libraryArrayController();
    // The list is captured by value because this handler outlives the function. The copy is taken
    // here, so a selection command added further down would never be switched on or off.
    const auto enableSelectionCommands = [papers, selectionCommands] {
        const bool any = !papers->selectionIndexes().isEmpty();
        for (QAction* item : selectionCommands)
            item->setEnabled(any);
    };
    // The menu is the context object: the connection ends with it, and the handler cannot run on
    // after the menu's items are gone.
    QObject::connect(papers, &platform::ArrayController::selectionDidChange, &paper,
                     enableSelectionCommands);
    // The signal reports changes only, so the first state has to be set by hand; otherwise the
    // items would stay enabled until the first selection change.
    enableSelectionCommands();

    // Edit › Copy and Delete act on the focused pane. Their keys stay with the focused widget
    // (a text field copies its own text); the table answers them itself.
    PapersTableView* table = library.libraryTableView();
    edit.addSeparator();
    QAction* copy = edit.addAction(texts::copyCommand());
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, commands, [commands, table] {
        QWidget* focused = QApplication::focusWidget();
        // No focus, the table itself or a widget inside it, such as a cell's editor, means copying
        // papers. Elsewhere the focused widget's own "copy" is called by name: a QLineEdit has
        // that slot, while a widget without one copies nothing.
        if (!focused || focused == table || (table && table->isAncestorOf(focused)))
            commands->copy();
        else
            QMetaObject::invokeMethod(focused, "copy");
    });
    QAction* remove = edit.addAction(texts::deleteCommand());
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(remove, &QAction::triggered, &library,
                     [&library] { library.removeSelectedPapers(); });
    if (table)
        QObject::connect(table, &PapersTableView::copyRequested, commands,
                         &PapersTableCommands::copy);
}

} // namespace app
