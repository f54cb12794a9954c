#include "app/shell/PapersTableWiring.h"

#include "app/detail/GeneLinks.h"
#include "app/import/DuplicateDetector.h"
#include "app/import/LibraryHandOverImporter.h"
#include "app/import/PDFImporter.h"
#include "app/import/ParsingManager.h"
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
            static LibraryHandOverImporter importer;
            importer.addReferences(files);
        },
        [](const QList<QUrl>& files, bool moveToTrash, bool parse) {
            PDFImporter::shared().importPDFs(files, moveToTrash, parse);
        },
        [](Paper& paper) { appendGenesToNotes(paper); },
    });

    PapersTableCommands* commands = &library.commands();
    const auto on = [commands](QAction* item, void (PapersTableCommands::*command)()) {
        if (item) QObject::connect(item, &QAction::triggered, commands, command);
    };
    on(updater.paperItem(1), &PapersTableCommands::toggleRead);
    on(updater.paperItem(2), &PapersTableCommands::togglePriorityRead);
    on(updater.paperItem(3), &PapersTableCommands::toggleOpenAccess);
    QMenu& paper = *updater.paperMenu();
    paper.addSeparator();
    const auto add = [&](const QString& title, void (PapersTableCommands::*command)(),
                         const QKeySequence& shortcut = {}) {
        QAction* item = paper.addAction(title);
        item->setShortcut(shortcut);
        on(item, command);
    };
    add(texts::refreshPapersCommand(), &PapersTableCommands::refreshPapers,
        QKeySequence(Qt::CTRL | Qt::Key_R));
    add(texts::copyWithTemplateCommand(), &PapersTableCommands::copyWithTemplate,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    add(texts::copyWithAlternateCommand(), &PapersTableCommands::copyWithAlternateTemplate,
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    add(texts::copyMarkdownCommand(), &PapersTableCommands::copyMarkdown);
    paper.addSeparator();
    add(texts::resetDateAddedCommand(), &PapersTableCommands::resetDateAdded);
    add(texts::resetPublishedCommand(), &PapersTableCommands::resetDatePublished);
    add(texts::reformatAuthorsCommand(), &PapersTableCommands::reformatAuthors);
    add(texts::extractGenesCommand(), &PapersTableCommands::extractGenesToNotes);
    add(texts::deleteKeywordsCommand(), &PapersTableCommands::deleteKeywords);
    paper.addSeparator();
    add(texts::clearTagsCommand(), &PapersTableCommands::clearTags);

    // Edit › Copy and Delete act on the focused pane. Their keys stay with the focused widget
    // (a text field copies its own text); the table answers them itself.
    PapersTableView* table = library.libraryTableView();
    edit.addSeparator();
    QAction* copy = edit.addAction(texts::copyCommand());
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, commands, [commands, table] {
        QWidget* focused = QApplication::focusWidget();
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
