/*
 * Puts a library view controller over the context of a test library and gives it services that
 * write their arguments into lists. An observer adds each listed notification to another list as
 * it is posted. Tests arrange and select papers through select(), run a command, then read these
 * lists, the clipboard or the papers themselves. A test can also pretend that Alt is held.
 */
#pragma once

#include "Library.h"

#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/PapersTableServices.h"

#include "common/NotificationNames.h"
#include "deskkit/ModifierKeys.h"
#include "platform/notify/NotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

// The papers table over a fresh library, with every service it calls recorded, the posts of
// the named notifications counted in order and Alt held on request.
class PapersTable : public Library {
protected:
    // The services are matched by position, so the lambdas have to follow the order in which
    // PapersTableServices takes them.
    PapersTable() {
        library = std::make_unique<app::LibraryViewController>(context);
        library->setServices(app::PapersTableServices{
            [this](const QList<app::Paper*>& papers, bool ignoreHeadOnly) {
                // One entry per call, so the size counts calls and the flag at the same index
                // belongs to the same call.
                enqueued << papers;
                headOnlyIgnored << ignoreHeadOnly;
            },
            [this](const QList<app::Paper*>& papers) { dequeued << papers; },
            [this](const app::Paper& paper, platform::ManagedObjectContext&) {
                duplicatesSearched << &paper;
            },
            [this](const QList<app::Paper*>& removed, platform::ManagedObjectContext&) {
                cleanedUp << removed;
            },
            [this](const QList<QUrl>& files) { referencesAdded << files; },
            [this](const QList<QUrl>& files, bool moveToTrash, bool parse) {
                pdfsImported << files;
                importFlags << std::pair(moveToTrash, parse);
            },
            [this](app::Paper& paper) { genesExtracted << &paper; },
        });
        namespace n = common::notification;
        // A notification left out of this list is not counted, and postsOf() gives 0 for it.
        for (const QString& name :
             {n::deferRefreshLibrary(), n::tagToggled(), n::tagUpdated(), n::notesUpdated(),
              n::paperDeleted(), n::finishedAnHTMLDownload(), n::updatedPDFs()})
            platform::NotificationCenter::defaultCenter().addObserver(
                &observer, name, [this, name](const auto&) { posts << name; });
    }
    // The controller is destroyed by hand: as the member declared first it would otherwise go
    // last, after the lists its services write to. The modifier source is not part of the fixture
    // and would stay in force for later tests.
    ~PapersTable() override {
        deskkit::resetModifierSource();
        library.reset();
    }

    static void holdAlt(bool held) {
        if (held)
            deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
        else
            deskkit::resetModifierSource();
    }

    app::LibraryArrayController& array() { return library->libraryArrayController(); }

    // The papers shown, made afresh: the array controller follows the context's insertions.
    void select(const QList<app::Paper*>& papers) {
        // Pending insertions must reach the controller before it arranges its rows, and the
        // selection comes last so that it applies to the new arrangement.
        context->processPendingChanges();
        array().updateTags();
        array().rearrangeObjects();
        QList<platform::ManagedObject*> objects(papers.begin(), papers.end());
        array().setSelectedObjects(objects);
    }

    // Gives -1 for a paper that the table does not show.
    int row(const app::Paper* paper) { return array().arrangedObjects().indexOf(paper); }

    app::Paper* paperWithDOI(const QString& title, const QString& doi) {
        app::Paper* made = paper(title);
        made->supplementaryData()->setDoi(doi);
        return made;
    }

    qsizetype postsOf(const QString& name) const { return posts.count(name); }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    static QStringList clipboardFormats() {
        // The clipboard may hand out a null pointer here, which reads as no formats.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    }

    std::unique_ptr<app::LibraryViewController> library;
    QObject observer;
    QStringList posts;
    QList<QList<app::Paper*>> enqueued, dequeued, cleanedUp;
    QList<bool> headOnlyIgnored;
    QList<const app::Paper*> duplicatesSearched;
    QList<QList<QUrl>> referencesAdded, pdfsImported;
    QList<std::pair<bool, bool>> importFlags;
    QList<app::Paper*> genesExtracted;
};
