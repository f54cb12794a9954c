/*
 * Checks where PDF files are kept, how they are added and how they reach the Trash once the
 * deletion of their record is saved. The location comes from a setting and each file's place
 * within it from the record's UUID. Adding goes through app::addPDF or app::addPDFContentsOf,
 * which differ in how they report failure. Removal takes several steps: delete the object, save
 * the context, then drain the shared deletion queue, and only after that look at the disk.
 */
#include "Library.h"

#include "app/stack/CoreDataStack.h"
#include "app/stack/PDFAdding.h"

#include "basekit/DataHelpers.h"
#include "basekit/FileError.h"
#include "basekit/StringHelpers.h"
#include "common/SettingsKeys.h"
#include "hostkit/FirstLaunchView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using app::Paper;
using app::PDF;

namespace {

QString pdfsFolder() {
    return PDF::defaultPDFsURL().toLocalFile();
}

QString trashFiles() {
    // The desktop Trash keeps its files below the data home, so the tests find there what was
    // thrown away.
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
}

// Replaces an earlier file of that name. The file is closed on return, so the caller can hand the
// path on at once with the bytes written.
QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = testsupport::homeFolder() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Deleted files are handled through a queue, so tests call this between the save and their look at
// the disk.
void drainDeletions() {
    app::CoreDataStack::shared().fileDeletionQueue().drain();
}

} // namespace

class PDFStorage : public Library {
protected:
    PDFStorage() {
        // Start without the folder: blockPDFsFolder() needs the path free, and the check for
        // emptied folders needs no other file beside its own.
        QDir(pdfsFolder()).removeRecursively();
        // Made here on the main thread, as the application makes it at launch: a child's save
        // on its own queue trashes files through it, and making it from there would wait for
        // the main thread, which waits for that save.
        app::CoreDataStack::shared();
    }

    QList<PDF*> pdfRecords() {
        QList<PDF*> found;
        for (platform::ManagedObject* object : context->fetch(PDF::fetchRequest()))
            found << static_cast<PDF*>(object);
        return found;
    }

    // Something other than a folder where the PDFs folder belongs: nothing can be stored.
    void blockPDFsFolder() {
        // The parent must exist for the rename, and the rename would not replace an existing
        // folder; the constructor has removed it. A test that calls this must remove the file
        // again.
        QDir().mkpath(QFileInfo(pdfsFolder()).path());
        writeFile(QStringLiteral("blocker"), "x");
        QFile::rename(testsupport::homeFolder() + QStringLiteral("/blocker"), pdfsFolder());
    }
};

TEST_F(PDFStorage, FolderFollowsTheLocationSettingFromTheNextLaunch) {
    const QString home = testsupport::homeFolder();
    // Read before the setting changes, to compare with at the end.
    const QUrl fixed = PDF::defaultPDFsURL();
    EXPECT_EQ(fixed.toLocalFile(), home + QStringLiteral("/Local/Lumetra/PDFs"));

    auto& defaults = platform::UserDefaults::standard();
    // "Documents" and "iCloud" are keywords, matched with case, and get a Lumetra folder; other
    // values are folders that get only PDFs below them. So "documents" is a folder under home, and
    // "./Papers/../Library" is resolved to Library under home.
    const struct {
        std::optional<QString> location;
        QString folder;
    } cases[] = {
        {std::nullopt, home + QStringLiteral("/Local/Lumetra/PDFs")},
        {QStringLiteral("Documents"), home + QStringLiteral("/Documents/Lumetra/PDFs")},
        {QStringLiteral("~/Papers"), home + QStringLiteral("/Papers/PDFs")},
        {QStringLiteral("/srv/library"), QStringLiteral("/srv/library/PDFs")},
        // Where the program was started from never matters.
        {QStringLiteral("documents"), home + QStringLiteral("/documents/PDFs")},
        {QStringLiteral("./Papers/../Library"), home + QStringLiteral("/Library/PDFs")},
        {QStringLiteral("iCloud"),
         home + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs/Lumetra/PDFs")},
    };
    platform::LogCapture log;
    for (const auto& c : cases) {
        if (c.location)
            defaults.set(common::settings::pdfLocation(), *c.location);
        else
            defaults.removeObject(common::settings::pdfLocation());
        // pdfFolderURL() follows the setting at every call, while defaultPDFsURL() keeps its value
        // for the whole run, as checked after the loop.
        EXPECT_EQ(app::pdfFolderURL().toLocalFile(), c.folder)
            << qPrintable(c.location.value_or(QStringLiteral("absent")));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("PDF location is not an absolute folder, using \"") +
                             home + QStringLiteral("/documents\"")));
    EXPECT_EQ(PDF::defaultPDFsURL(), fixed);
    // The defaults are shared by the process, so a value left here would reach later tests.
    defaults.removeObject(common::settings::pdfLocation());
}

// The setup window writes the location that the PDFs folder is read from.
TEST_F(PDFStorage, TheSetupChoiceChoosesTheFolder) {
    const QString home = testsupport::homeFolder();
    // The function stands in for the folder dialog and answers at once with a fixed folder.
    hostkit::FirstLaunchView view([&](QWidget*) { return home + QStringLiteral("/Papers"); });
    view.chooseDocumentsFolder();
    EXPECT_EQ(app::pdfFolderURL().toLocalFile(), home + QStringLiteral("/Documents/Lumetra/PDFs"));
    view.chooseCustomLocation();
    // A folder of the user's own gets PDFs directly below it, without the Lumetra level that
    // Documents has.
    EXPECT_EQ(app::pdfFolderURL().toLocalFile(), home + QStringLiteral("/Papers/PDFs"));
    platform::UserDefaults::standard().removeObject(common::settings::pdfLocation());
}

TEST_F(PDFStorage, FileLocationComesFromTheUuid) {
    auto* pdf = context->insertObject<PDF>(PDF::entityName());
    EXPECT_TRUE(pdf->dateAdded());
    pdf->setUuid(QUuid(QStringLiteral("1234ABCD-0000-0000-0000-000000000000")));
    // The first eight digits of the UUID, taken in pairs, make four nested folders: 1234ABCD
    // becomes 12/34/AB/CD.
    EXPECT_EQ(pdf->fileURL()->toLocalFile(),
              pdfsFolder() +
                  QStringLiteral("/12/34/AB/CD/1234ABCD-0000-0000-0000-000000000000.pdf"));
    EXPECT_EQ(pdf->description(), QStringLiteral("12/34/AB/CD"));
    EXPECT_FALSE(pdf->fileExists());
    // fileURL() only computes the place; existingFileURL() also wants a file there.
    EXPECT_FALSE(pdf->existingFileURL());

    pdf->setUuid(std::nullopt);
    // No UUID means no place, so callers must check the result before using it.
    EXPECT_FALSE(pdf->fileURL());
    EXPECT_EQ(pdf->description(), QStringLiteral("?"));
}

TEST_F(PDFStorage, AddedFileGoesToTheTrashWithItsEmptiedFoldersWhenTheRecordIsDeleted) {
    Paper* owner = paper();
    const QString source = writeFile(QStringLiteral("paper.pdf"), "%PDF-1.4 one");
    app::addPDF(*owner, source, true);

    ASSERT_EQ(owner->pdfsArray().size(), 1);
    PDF* pdf = owner->pdfsArray().first();
    const QString file = pdf->fileURL()->toLocalFile();
    const QString uuid = basekit::uuidString(*pdf->uuid());
    EXPECT_EQ(file, pdfsFolder() + u'/' + basekit::folderPathFromUUID(uuid, false) + u'/' + uuid +
                        QStringLiteral(".pdf"));
    EXPECT_EQ(pdf->existingFileURL(), pdf->fileURL());
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("%PDF-1.4 one"));
    EXPECT_FALSE(QFileInfo::exists(source));
    // The Trash adds a part in parentheses to the name, hence the pattern. One match shows that
    // the source was moved there and not simply deleted.
    EXPECT_EQ(QDir(trashFiles()).entryList({QStringLiteral("paper (*).pdf")}).size(), 1);
    // Saved first, so that the deletion below concerns a record already in the store; the unsaved
    // case has its own test.
    context->save();

    platform::LogCapture log;
    context->deleteObject(pdf);
    context->save();
    drainDeletions();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(trashFiles()).entryList({uuid + QStringLiteral(" (*).pdf")}).size(), 1);
    // This was the only file, so its four nested folders go with it, from the innermost up to the
    // one named by the first two digits. The PDFs folder itself has to stay.
    EXPECT_FALSE(QFileInfo::exists(pdfsFolder() + u'/' + uuid.left(2)));
    EXPECT_TRUE(QFileInfo(pdfsFolder()).isDir());
    EXPECT_TRUE(log.contains(
        QStringLiteral("Move to trash: ") +
        platform::quotedForLog(QUrl::fromLocalFile(file).toString(), platform::logQuoteLength)
            .text()));
}

TEST_F(PDFStorage, DeletionSavedThroughAChildAndItsParentTrashesOnce) {
    PDF* pdf = app::addPDF(*context, paper(), QByteArray("bytes"));
    ASSERT_NE(pdf, nullptr);
    context->save();
    const QString file = pdf->fileURL()->toLocalFile();
    const QString uuid = basekit::uuidString(*pdf->uuid());

    platform::LogCapture log;
    const auto child = context->newChildContext();
    // The child's objects are used only on its own queue, and the record is looked up there by ID
    // because an object belongs to one context.
    child->performAndWait([&] {
        child->deleteObject(child->existingObject(pdf->objectID()));
        child->save();
    });
    // The child's save only reaches this context; this one takes the deletion on to the store.
    context->save();
    drainDeletions();
    EXPECT_FALSE(QFileInfo::exists(file));
    // Two lines are logged over the two saves, yet one copy lies in the Trash, so asking twice for
    // the same file must do no harm.
    EXPECT_EQ(log.texts(QStringLiteral("Filing")).filter(QStringLiteral("Move to trash: ")).size(),
              2);
    EXPECT_EQ(QDir(trashFiles()).entryList({uuid + QStringLiteral(" (*).pdf")}).size(), 1);
    EXPECT_TRUE(QFileInfo(pdfsFolder()).isDir());
}

// A paper deleted before any save had its PDF record inserted and deleted in the same save: the
// record is written as nothing, and its file stayed behind in the PDFs folder.
TEST_F(PDFStorage, APaperDeletedBeforeItWasEverSavedSendsItsFileToTheTrash) {
    struct Case {
        const char* name;
        bool addedInAChild; // as a download or an import adds it
    };
    for (const Case c : {Case{"added here", false}, Case{"added in a child", true}}) {
        SCOPED_TRACE(c.name);
        Paper* owner = paper();
        PDF* pdf = nullptr;
        if (c.addedInAChild) {
            const auto child = context->newChildContext();
            platform::ManagedObjectID id;
            child->performAndWait([&] {
                auto* copy = static_cast<Paper*>(child->existingObject(owner->objectID()));
                // Only the ID leaves the block, as the record belongs to the child. Taken before
                // the save, it still finds the record in the parent afterwards.
                id = app::addPDF(*child, copy, QByteArray("bytes"))->objectID();
                child->save();
            });
            pdf = static_cast<PDF*>(context->existingObject(id));
        } else {
            pdf = app::addPDF(*context, owner, QByteArray("bytes"));
        }
        ASSERT_NE(pdf, nullptr);
        const QString file = pdf->fileURL()->toLocalFile();
        const QString uuid = basekit::uuidString(*pdf->uuid());
        ASSERT_TRUE(QFileInfo::exists(file));

        // Only the paper is deleted; its PDF record goes with it, and the file must follow.
        context->deleteObject(owner);
        context->save();
        drainDeletions();
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(QDir(trashFiles()).entryList({uuid + QStringLiteral(" (*).pdf")}).size(), 1);
    }
}

TEST_F(PDFStorage, FailedStoreLeavesNoRecordAndTheSourceInPlace) {
    blockPDFsFolder();
    Paper* owner = paper();
    const QString source = writeFile(QStringLiteral("keep.pdf"), "%PDF");
    platform::LogCapture log;

    // The three ways of adding report failure differently: from a path it throws, from bytes it
    // returns null, and addPDFContentsOf() returns normally. The checks below hold for all three.
    EXPECT_THROW(app::addPDF(*owner, source, true), basekit::FileError);
    EXPECT_EQ(app::addPDF(*owner, QByteArray("%PDF")), nullptr);
    // The size is logged even though the write fails: "%PDF" is 4 bytes.
    EXPECT_TRUE(log.contains(QStringLiteral("Add PDF: 4 bytes")));
    EXPECT_FALSE(log.texts(QStringLiteral("Filing"))
                     .filter(QStringLiteral("Unable to write data: "))
                     .isEmpty());
    app::AddedFilesLog added;
    app::addPDFContentsOf(*owner, source, true, added);

    EXPECT_TRUE(pdfRecords().isEmpty());
    EXPECT_TRUE(owner->pdfsArray().isEmpty());
    // Trashing the source was asked for, but it waits for a successful store, so the user's only
    // copy is kept.
    EXPECT_TRUE(QFileInfo::exists(source));
    // The blocker is a plain file, which the constructor's removeRecursively() would not remove,
    // and later tests could store nothing.
    QFile::remove(pdfsFolder());
}

TEST_F(PDFStorage, FailedCopyOfAMissingSourceLeavesNoRecord) {
    // The blocked folder fails on the writing side, this one on the reading side; neither may
    // leave a record without a file.
    EXPECT_THROW(
        app::addPDF(*paper(), testsupport::homeFolder() + QStringLiteral("/none.pdf"), false),
        basekit::FileError);
    EXPECT_TRUE(pdfRecords().isEmpty());
}

TEST_F(PDFStorage, ContentsOfAFileAreAddedAndTheSourceTrashed) {
    Paper* owner = paper();
    const QString source = writeFile(QStringLiteral("read.pdf"), "");
    platform::LogCapture log;
    app::AddedFilesLog added;
    app::addPDFContentsOf(*owner, source, true, added);
    ASSERT_EQ(owner->pdfsArray().size(), 1);
    // An empty file is stored like any other and its source trashed; only a source that cannot be
    // read counts as a failure.
    EXPECT_EQ(QFileInfo(owner->pdfsArray().first()->fileURL()->toLocalFile()).size(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Add PDF: 0 bytes")));
    EXPECT_FALSE(QFileInfo::exists(source));

    const QString missing = testsupport::homeFolder() + QStringLiteral("/missing.pdf");
    app::addPDFContentsOf(*owner, missing, true, added);
    // Still the one from before: the missing file is logged and passed over without an exception.
    EXPECT_EQ(owner->pdfsArray().size(), 1);
    const QStringList failures =
        log.texts(QStringLiteral("Filing")).filter(QStringLiteral("Unable to import PDF at URL: "));
    ASSERT_EQ(failures.size(), 1);
    // The reason follows the path in parentheses, and the paper comes after it.
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("Unable to import PDF at URL: \"") +
                                            missing + QStringLiteral("\" (")));
    // The paper it was for, on the same line.
    EXPECT_TRUE(failures.first().contains(QStringLiteral(") for \"")));
}

TEST_F(PDFStorage, AddingFromTheMainThreadLeavesNothingToUndo) {
    context->setUndoManager(std::make_unique<platform::UndoManager>());
    Paper* owner = paper();
    // Inserting the paper is itself undoable. Processing it now registers it, so the next line can
    // clear it; left pending, it would be taken for a trace of addPDF().
    context->processPendingChanges();
    context->undoManager()->removeAllActions();
    app::addPDF(*owner, QByteArray("x"));
    // Gives a change made by addPDF() the chance to register, without which canUndo() would prove
    // nothing.
    context->processPendingChanges();
    EXPECT_FALSE(context->undoManager()->canUndo());
    // Registration left switched off would also satisfy the check above, but would lose the user's
    // later undo steps.
    EXPECT_TRUE(context->undoManager()->isUndoRegistrationEnabled());
}

TEST_F(PDFStorage, UntitledLabelIsClearedWhenFetched) {
    const QStringList labels = {QStringLiteral("Untitled"), QStringLiteral("untitled"),
                                QStringLiteral("Main text")};
    for (const QString& label : labels)
        context->insertObject<PDF>(PDF::entityName())->setLabel(label);
    context->insertObject<PDF>(PDF::entityName());
    context->save();

    // Closing and reopening makes the records come from the store, as the label is cleared on
    // fetching and not on setting.
    context.reset();
    context = open();
    QStringList fetched;
    for (PDF* pdf : pdfRecords())
        fetched << pdf->label().value_or(QStringLiteral("-"));
    // Only the exact "Untitled" is cleared; "untitled" stays. The last "-" is the record that
    // never had a label.
    EXPECT_EQ(fetched, (QStringList{"-", "untitled", "Main text", "-"}));
    // Clearing must not mark the record as changed, or merely opening a library would leave
    // something to save.
    EXPECT_FALSE(context->hasChanges());
}
