/*
 * Builds the shared data model, the hook-recording entity classes and the throwaway database files
 * that the store tests run on. One model is made on first use and handed to every store opened
 * here, so a file reopened in the same test meets the same entities. A test takes a library file,
 * opens a context over it, inserts and saves, then opens again to see what reached the disk. The
 * hooks leave their traces in static members that live as long as the process, so a test that
 * counts them must reset them or compare against an earlier value.
 */
#include "LibraryModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace platform;

namespace storetest {

std::atomic<int> Paper::insertHooks = 0;
QStringList PDF::trashed;
int PDF::fetchHooks = 0;
QStringList PDF::willSaveSeen;
bool PDF::stampsPaper = false;

// Each inserted paper brings a second object with it, its own Supplementary, so counts of inserted
// objects in a context rise by two per paper. The hook runs ahead of any value the caller sets.
void Paper::awakeFromInsert() {
    ++insertHooks;
    setDate(QStringLiteral("dateAdded"), QDateTime::currentDateTimeUtc());
    setObject(QStringLiteral("supplementaryData"),
              managedObjectContext()->insertObject(QStringLiteral("Supplementary")));
}

void PDF::awakeFromFetch() {
    ++fetchHooks;
    // A fetch hook that writes must not make the object look changed.
    setBoolean(QStringLiteral("active"), boolean(QStringLiteral("active")));
    setUuid(QStringLiteral("uuid"), uuid(QStringLiteral("uuid")));
}

// Records one entry per call, with "?" for a record without a label, so a kept record labelled "a"
// adds "a:kept".
void PDF::willSave() {
    willSaveSeen << text(QStringLiteral("label")).value_or(QStringLiteral("?")) +
                        (isDeleted() ? QStringLiteral(":deleted") : QStringLiteral(":kept"));
    // The paper is looked up before the flag is tested, so the relationship is read even when
    // stamping is off. A deleted record never stamps, nor does one without a paper.
    if (ManagedObject* paper = object(QStringLiteral("paper"));
        stampsPaper && paper && !isDeleted())
        paper->setText(QStringLiteral("title"), QStringLiteral("stamped"));
}

// An absent label is recorded as an empty string here, not as the "?" used on saving, so the list
// still grows by one for each call.
void PDF::prepareForDeletion() {
    trashed << text(QStringLiteral("label")).value_or(QString());
}

// The static local is initialised once even when several threads ask at the same time, and callers
// share the one const model.
std::shared_ptr<const ManagedObjectModel> libraryModel() {
    static const std::shared_ptr<const ManagedObjectModel> model = [] {
        auto made = std::make_shared<ManagedObjectModel>();
        using T = AttributeType;
        // This and the next helper differ only in the third field, true here for an attribute that
        // may be left without a value.
        const auto optional = [](const char* name, T type) {
            return AttributeDescription{QString::fromLatin1(name), type, true, {}};
        };
        const auto required = [](const char* name, T type) {
            return AttributeDescription{QString::fromLatin1(name), type, false, {}};
        };
        // Destination and inverse are given by name, so both sides must agree: Paper's "pdfs"
        // names "paper" as its inverse, and PDF's "paper" names "pdfs". Unless a rule is passed,
        // deletion only clears the link; Paper passes Cascade for what belongs to it alone, but
        // not for tags, which other papers may share.
        const auto relation = [](const char* name, const char* destination, const char* inverse,
                                 bool toMany, DeleteRule rule = DeleteRule::Nullify) {
            return RelationshipDescription{QString::fromLatin1(name),
                                           QString::fromLatin1(destination),
                                           QString::fromLatin1(inverse), toMany, rule};
        };
        made->addEntity(QStringLiteral("Paper"))
            .addAttribute(optional("title", T::Text))
            .addAttribute(optional("authors", T::Text))
            .addAttribute(optional("journal", T::Text))
            .addAttribute(optional("publicationDate", T::Date))
            .addAttribute(optional("dateAdded", T::Date))
            .addAttribute(optional("url", T::URL))
            .addAttribute(optional("pdfURL", T::URL))
            .addAttribute(required("read", T::Boolean))
            .addRelationship(
                relation("supplementaryData", "Supplementary", "paper", false, DeleteRule::Cascade))
            .addRelationship(relation("pdfs", "PDF", "paper", true, DeleteRule::Cascade))
            .addRelationship(relation("tags", "Tag", "papers", true))
            .addDerivedKey({QStringLiteral("hasNotes"),
                            [](const ManagedObject& object) {
                                // Presence is what counts, not length: notes holding an empty
                                // string still give true, while a paper without supplementary data
                                // gives false. The key path listed after the function names the
                                // value it reads and has to follow any change to it.
                                const ManagedObject* data =
                                    object.object(QStringLiteral("supplementaryData"));
                                return QVariant(data && data->text(QStringLiteral("notes")));
                            },
                            {QStringLiteral("supplementaryData.notes")}})
            .addDerivedKey({QStringLiteral("tagLabels"),
                            [](const ManagedObject& object) {
                                // A tag without a label shows as "-", so labels "a" and none give
                                // "a|-". No tags give an empty string.
                                return QVariant(texts(object.objects(QStringLiteral("tags")),
                                                      QStringLiteral("label"))
                                                    .join(u'|'));
                            },
                            {QStringLiteral("tags.label")}})
            .setClass<Paper>();
        made->addEntity(QStringLiteral("Supplementary"))
            .addAttribute(optional("abstract", T::Text))
            .addAttribute(optional("doi", T::Text))
            .addAttribute(optional("keywords", T::Text))
            .addAttribute(optional("notes", T::Text))
            .addAttribute(optional("pmcID", T::Text))
            .addAttribute(optional("pubMedID", T::Text))
            .addAttribute(optional("lastOpened", T::Date))
            .addAttribute(optional("readDate", T::Date))
            .addAttribute(optional("taggedForDeletionDate", T::Date))
            .addAttribute(required("priorityRead", T::Boolean))
            .addAttribute(required("openAccess", T::Boolean))
            .addAttribute(required("rating", T::Integer16))
            .addRelationship(relation("paper", "Paper", "supplementaryData", false))
            .addDerivedKey({QStringLiteral("doiIsInvalid"),
                            [](const ManagedObject& object) {
                                // An absent or empty DOI is not counted as invalid. "10.1000/x"
                                // gives false, "doi:10.1000/x" gives true.
                                const auto doi = object.text(QStringLiteral("doi"));
                                return QVariant(doi && !doi->isEmpty() &&
                                                !doi->startsWith(QStringLiteral("10.")));
                            },
                            {QStringLiteral("doi")}})
            .setClass<Supplementary>();
        // The index on uuid is what the indexed fetch tests rely on: they look for it in the saved
        // file and compare its answers with a full scan.
        made->addEntity(QStringLiteral("PDF"))
            .addAttribute(optional("uuid", T::UUID))
            .addAttribute(optional("label", T::Text))
            .addAttribute(optional("dateAdded", T::Date))
            .addAttribute(required("active", T::Boolean))
            .addRelationship(relation("paper", "Paper", "pdfs", false))
            .addIndex(QStringLiteral("uuid"))
            .setClass<PDF>();
        made->addEntity(QStringLiteral("Tag"))
            .addAttribute(optional("label", T::Text))
            .addAttribute(required("active", T::Boolean))
            .addRelationship(relation("papers", "Paper", "tags", true))
            .addDerivedKey({QStringLiteral("numberOfTaggedPapers"),
                            [](const ManagedObject& object) {
                                return QVariant(int(object.objectCount(QStringLiteral("papers"))));
                            },
                            {QStringLiteral("papers")}})
            .addDerivedKey({QStringLiteral("lowerCaseLabel"),
                            [](const ManagedObject& object) {
                                // A tag without a label yields an invalid variant rather than an
                                // empty string, so the two cases stay distinct.
                                const auto label = object.text(QStringLiteral("label"));
                                return label ? QVariant(label->toLower()) : QVariant();
                            },
                            {QStringLiteral("label")}})
            .addDerivedKey({QStringLiteral("notedPaperCount"),
                            [](const ManagedObject& object) {
                                // Builds on Paper's derived hasNotes, adding 1 for true and 0 for
                                // false: three papers, two with notes, give 2. The key path below
                                // reaches through to the stored notes rather than stopping at
                                // hasNotes.
                                int count = 0;
                                for (const ManagedObject* paper :
                                     object.objects(QStringLiteral("papers")))
                                    count += paper->value(QStringLiteral("hasNotes")).toBool();
                                return QVariant(count);
                            },
                            {QStringLiteral("papers.supplementaryData.notes")}});
        made->addEntity(QStringLiteral("Recipient"))
            .addAttribute(optional("email", T::Text))
            .addAttribute(optional("label", T::Text));
        // Comes after the last entity because relationships name entities added later, as Paper
        // does with Supplementary, PDF and Tag.
        made->finish();
        return made;
    }();
    return model;
}

// A fresh UUID in the folder name keeps tests, and parallel runs, off each other's files. The
// folder must exist first, since SQLite creates a database file but not its parent folders; the
// file itself appears only on opening.
LibraryFile::LibraryFile() {
    folder_ = testsupport::homeFolder() + QStringLiteral("/stores/") +
              QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder_);
    path_ = folder_ + QStringLiteral("/Library.sqlite");
}

// Removes the whole folder, as SQLite can keep "-wal" and "-shm" files beside the database.
LibraryFile::~LibraryFile() {
    QDir(folder_).removeRecursively();
}

// Each call makes a new store and context, so unsaved changes in an earlier context are not seen.
// A test that wants to write after reopening must let go of the earlier context first. Errors
// other than the lock reach the caller.
std::shared_ptr<ManagedObjectContext> LibraryFile::open() {
    try {
        return ManagedObjectContext::create(PersistentStore::open(path_, libraryModel()));
    } catch (const StoreError& error) {
        // One writer per file: while an earlier context of the test still has it, a reopened one
        // reads what was saved.
        if (error.code() != StoreError::Code::Locked) throw;
        return ManagedObjectContext::create(
            PersistentStore::open(path_, libraryModel(), SqliteDatabase::Mode::ReadOnly));
    }
}

// Leaves the paper unsaved; the returned pointer is to an object of the given context, which must
// outlive its use.
ManagedObject* insertPaper(ManagedObjectContext& context, const QString& title) {
    ManagedObject* paper = context.insertObject(QStringLiteral("Paper"));
    paper->setText(QStringLiteral("title"), title);
    return paper;
}

ManagedObject* insertTag(ManagedObjectContext& context, const QString& label) {
    ManagedObject* tag = context.insertObject(QStringLiteral("Tag"));
    tag->setText(QStringLiteral("label"), label);
    return tag;
}

// Gives exactly one entry per object, so positions match the input list. A stored text of "-"
// looks the same as an absent one.
QStringList texts(const QList<ManagedObject*>& objects, const QString& key) {
    QStringList values;
    for (const ManagedObject* object : objects)
        values << object->text(key).value_or(QStringLiteral("-"));
    return values;
}

// Reads through its own context, so pending changes elsewhere do not show. That context ends on
// return, which is why strings are handed back and not objects.
QStringList storedTitles(const QString& path) {
    auto context = ManagedObjectContext::create(
        PersistentStore::open(path, libraryModel(), SqliteDatabase::Mode::ReadOnly));
    return texts(context->fetch(FetchRequest(QStringLiteral("Paper"), std::nullopt,
                                             {SortDescriptor(QStringLiteral("title"))})),
                 QStringLiteral("title"));
}

void writeBehind(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    // SQLite creates a missing file on opening, so a mistyped name in an existing folder fails
    // later, at the statement, not here. A failed ASSERT leaves only this function; the calling
    // test carries on.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000); // the store may be emptying its log into the file
    // EXPECT rather than ASSERT lets the close below run after a failure, and the message is read
    // while the connection is still open. The text may hold several statements; execution stops at
    // the first that fails.
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

QStringList list(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items)
        result << QString::fromUtf8(item);
    return result;
}

} // namespace storetest
