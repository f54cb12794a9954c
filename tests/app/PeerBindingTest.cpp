/*
 * Runs the missing media manager over a fixture library and real files, from both sides: it lists
 * PDF records whose file is absent and stores what arrives for them, and it answers requests for
 * files the library holds. A test of receiving calls load() to build the list, then
 * nextMissingMediaData() to open a request, and only then hands a file to receiveResource(). The
 * outcome comes through callbacks, so these tests run the event loop and count successes and
 * failures. Requests go straight to receiveData(), with PeerAnswers noting the reply.
 */
#include "Library.h"
#include "PeerAnswers.h"

#include "app/peer/LumetraMissingMediaManager.h"

#include "basekit/DataHelpers.h"
#include "basekit/StringHelpers.h"
#include "peerkit/MediaMessage.h"
#include "platform/log/Logger.h"
#include "platform/store/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

// A PDFs folder on a file system without hard links, as FAT, exFAT or many network shares.
class WithoutHardLinks : public app::LumetraMissingMediaManager {
public:
    using LumetraMissingMediaManager::LumetraMissingMediaManager;

protected:
    // Fails with the error link() gives on such a file system, so the manager has to store the
    // file in its other way.
    bool linkFile(const QByteArray&, const QByteArray&) override {
        errno = EPERM;
        return false;
    }
};

// The library's side of the transfer over a fixture library and the test home's PDFs folder.
class PeerBinding : public Library {
protected:
    // The PDFs folder lies outside the temporary folder `incoming`, so its files are removed one
    // by one. A path noted twice or never written does no harm: QFile::remove() just returns
    // false.
    ~PeerBinding() override {
        for (const QString& file : made)
            QFile::remove(file);
    }

    // The path is noted even without a file, because the manager may store one there during the
    // test.
    app::PDF* pdf(app::Paper* owner, bool withFile) {
        auto* record = context->insertObject<app::PDF>(app::PDF::entityName());
        record->setPaper(owner);
        if (withFile) write(record->fileURL()->toLocalFile(), "%PDF");
        made << record->fileURL()->toLocalFile();
        return record;
    }

    // Creates the folders on the way and replaces an existing file. The file is closed on return,
    // so its content is on disk before the manager looks at it.
    void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        made << path;
    }

    // A file as the transport delivers it.
    QString received(const QByteArray& content) {
        // A fresh random name keeps deliveries apart and says nothing of the record they are meant
        // for.
        const QString path = incoming.filePath(QUuid::createUuid().toString(QUuid::Id128));
        write(path, content);
        return path;
    }

    void load() { load(manager); }
    // Returns once the manager has reported the list as complete, or fails after 10 s. Tests with
    // a manager of their own pass it here; the others use the fixture's.
    void load(app::LumetraMissingMediaManager& loading) {
        bool done = false;
        loading.getMissingMedia([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    // The record must have a UUID, as the optional is dereferenced unchecked.
    static QString id(const app::PDF* record) { return basekit::uuidString(*record->uuid()); }

    // Has to stay above `manager`: members are initialized in the order of their declaration, and
    // the manager is built from this path.
    const QString base = app::PDF::defaultPDFsURL().toLocalFile();
    app::LumetraMissingMediaManager manager{context.get(), base};
    QTemporaryDir incoming;
    QStringList made;
};

TEST_F(PeerBinding, ListsRecordsWithoutTheirFileInLibraryOrder) {
    load();
    EXPECT_TRUE(manager.missingMediaArray().isEmpty());
    EXPECT_EQ(manager.initialNumberOfMissingFiles(), 0);

    app::Paper* older = paper(QStringLiteral("Older"));
    // Dated two days back so that this paper sorts ahead of the newer one. Its missing PDF is
    // created after the newer paper's, which shows that the list does not follow the order of
    // creation.
    older->setDateAdded(QDateTime::currentDateTime().addDays(-2));
    app::Paper* newer = paper(QStringLiteral("Newer"));
    app::PDF* present = pdf(older, true);
    app::PDF* second = pdf(newer, false);
    app::PDF* first = pdf(older, false);
    app::PDF* anonymous = pdf(newer, false);
    anonymous->setUuid(std::nullopt);
    Q_UNUSED(present);
    load();
    // Counted, but a record without a UUID has nothing to ask for.
    EXPECT_EQ(manager.initialNumberOfMissingFiles(), 3);
    EXPECT_EQ(manager.missingMediaArray(),
              (QList<peerkit::MissingMedia>{{id(first), QStringLiteral("pdf")},
                                            {id(second), QStringLiteral("pdf")}}));
    // Three files were counted and two are left to ask for, so one of three counts as transferred.
    EXPECT_FLOAT_EQ(manager.fractionTransferred(), 1.0f / 3.0f);
}

// After a library was restored without its files (150,000 missing), opening the transfer window
// logs the count, the first few titles as before, and how many titles it left out.
TEST_F(PeerBinding, LogsTheFirstMissingTitlesAndCountsTheRest) {
    for (int i = 0; i < 300; ++i)
        pdf(paper(QStringLiteral("Paper %1 of a/b").arg(i)), false);
    platform::LogCapture log;
    load();
    const QStringList lines = log.texts(QStringLiteral("Filing"));
    // One line for the count, ten titles and one for the rest: 1 + 10 + 1 = 12, and 300 - 10
    // leaves the 290 named last.
    ASSERT_EQ(lines.size(), 12) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.first(), "300 missing media items");
    // The slash of the title is logged as a hyphen. Any paper number matches, so which ten titles
    // appear is left open.
    static const QRegularExpression title(QStringLiteral("^\"Paper \\d+ of a-b\"$"));
    for (const QString& line : lines.mid(1, 10))
        EXPECT_TRUE(title.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(lines.last(), "Missing media titles: 290 more");
}

TEST_F(PeerBinding, StoresTheRequestedFileAtItsRecordsPath) {
    app::PDF* wanted = pdf(paper(), false);
    load();
    // Only one record lacks its file, so the open request can only be for `wanted`.
    ASSERT_TRUE(manager.nextMissingMediaData());
    const QString incomingFile = received("%PDF-1.7 content");
    int successes = 0, failures = 0;
    manager.receiveResource(
        id(wanted), incomingFile, [&] { ++successes; }, [&] { ++failures; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes + failures > 0; }, 5000));
    // The wait above ends at the first callback; this pause lets a second one show up, as exactly
    // one is allowed.
    QTest::qWait(20);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    QFile stored(wanted->fileURL()->toLocalFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "%PDF-1.7 content");
    EXPECT_FALSE(QFile::exists(incomingFile));
    // No temporary copy is left beside it.
    EXPECT_EQ(QDir(QFileInfo(stored).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PeerBinding, StoresNothingUnderANameNotAskedFor) {
    app::PDF* wanted = pdf(paper(), false);
    app::PDF* other = pdf(paper(), false);
    load();
    // Either record may be asked for first, so requests are opened until the one for `wanted` is.
    while (manager.openRequest() != id(wanted))
        ASSERT_TRUE(manager.nextMissingMediaData());
    int calls = 0;
    const struct {
        const char* name;
        QString resource;
    } cases[] = {
        {"another record", id(other)},
        {"no record", QStringLiteral("00000000-0000-4000-8000-000000000000")},
        {"a path", QStringLiteral("../../escape")},
    };
    for (const auto& c : cases) {
        const QString file = received("x");
        manager.receiveResource(
            c.resource, file, [&] { ++calls; }, [&] { ++calls; });
        // No callback is expected, so there is nothing to wait for but a fixed time in which a
        // wrong one could arrive.
        QTest::qWait(20);
        EXPECT_FALSE(QFile::exists(file)) << c.name;
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(other->fileExists());
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/../escape.pdf")));
    // Deliveries under other names are deleted but leave the request open, so the wanted file can
    // still come.
    EXPECT_EQ(manager.openRequest(), id(wanted));
}

TEST_F(PeerBinding, NeverOverwritesAndReportsTheFailure) {
    app::PDF* wanted = pdf(paper(), false);
    load();
    ASSERT_TRUE(manager.nextMissingMediaData());
    // The file turned up meanwhile, by another way.
    write(wanted->fileURL()->toLocalFile(), "already here");
    const QString incomingFile = received("from the peer");
    int successes = 0, failures = 0;
    manager.receiveResource(
        id(wanted), incomingFile, [&] { ++successes; }, [&] { ++failures; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes + failures > 0; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    QFile kept(wanted->fileURL()->toLocalFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "already here");
    EXPECT_FALSE(QFile::exists(incomingFile));
    EXPECT_EQ(QDir(QFileInfo(kept).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PeerBinding, ServesOnlyTheFilesOfItsPDFRecords) {
    app::PDF* held = pdf(paper(), true);
    const QString heldFile = held->fileURL()->toLocalFile();
    // A UUID no record has, with files put exactly where a record of that UUID would keep them:
    // being in the right place is not enough to be served.
    const QString stray = basekit::uuidString(QUuid::createUuid());
    const QString strayFolder = base + u'/' + basekit::folderPathFromUUID(stray, false);
    // Files in the PDFs folder that no record names as its PDF.
    write(strayFolder + u'/' + stray + QStringLiteral(".sqlite"), "SQLite format 3");
    write(strayFolder + u'/' + stray + QStringLiteral(".pdf"), "%PDF stray");
    // Shares folder and UUID with the record's PDF and differs only in the extension, so that has
    // to be compared too.
    write(QFileInfo(heldFile).path() + u'/' + id(held) + QStringLiteral(".sqlite"), "SQLite");
    const struct {
        const char* name;
        QString uuid;
        QString extension;
        bool served;
    } cases[] = {
        {"the record's PDF", id(held), QStringLiteral("pdf"), true},
        {"a file no record names", stray, QStringLiteral("sqlite"), false},
        {"a PDF no record names", stray, QStringLiteral("pdf"), false},
        {"another kind beside a record's PDF", id(held), QStringLiteral("sqlite"), false},
    };
    const platform::peer::PeerID asker(QStringLiteral("Asker"));
    for (const auto& c : cases) {
        // New for each row, so both counts start at zero; a request gets either one file or one
        // refusal.
        PeerAnswers answers;
        manager.receiveData(
            peerkit::mediamessage::encode({{QStringLiteral("UUID"), c.uuid},
                                           {QStringLiteral("File_Extension"), c.extension}}),
            answers, asker, [] {});
        EXPECT_EQ(answers.files.size(), c.served ? 1 : 0) << c.name;
        EXPECT_EQ(answers.refusals, c.served ? 0 : 1) << c.name;
    }
}

// A peer asks by UUID as often as it likes: the record is found through the file's index on
// the PDF records' UUID, with what the view context holds unsaved taken into account.
TEST_F(PeerBinding, HoldsMediaByTheRecordsUUIDThroughAnIndex) {
    app::PDF* kept = pdf(paper(), false);
    app::PDF* renamed = pdf(paper(), false);
    app::PDF* deleted = pdf(paper(), false);
    // Puts the three records into the store. What follows is changed in the context only, so store
    // and context disagree about the renamed and the deleted record.
    context->save();
    // Read before the change below, as the record does not keep its former UUID.
    const QString before = id(renamed);
    renamed->setUuid(QUuid::createUuid());
    const QString gone = id(deleted);
    context->deleteObject(deleted);
    app::PDF* unsaved = pdf(paper(), false);
    const struct {
        const char* name;
        QString uuid;
        QString extension;
        bool held;
    } cases[] = {
        {"a saved record", id(kept), QStringLiteral("pdf"), true},
        {"a record not saved yet", id(unsaved), QStringLiteral("pdf"), true},
        {"a record's new UUID", id(renamed), QStringLiteral("pdf"), true},
        {"a record's former UUID", before, QStringLiteral("pdf"), false},
        {"a deleted record", gone, QStringLiteral("pdf"), false},
        {"no record", basekit::uuidString(QUuid::createUuid()), QStringLiteral("pdf"), false},
        {"the library's own UUID", basekit::uuidString(context->persistentStore().identifier()),
         QStringLiteral("pdf"), false},
        {"another kind", id(kept), QStringLiteral("sqlite"), false},
        {"not a UUID", QStringLiteral("PDF"), QStringLiteral("pdf"), false},
    };
    // None of these records has a file on disk, so the answer goes by the record and the extension
    // alone.
    for (const auto& c : cases)
        EXPECT_EQ(manager.holdsMedia(c.uuid, c.extension), c.held) << c.name;

    // Opens the library file a second time, read-only, to read the indexes from its schema.
    platform::SqliteDatabase file(path, platform::SqliteDatabase::Mode::ReadOnly);
    platform::SqliteStatement indexes(
        file.handle(), QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND "
                                      "tbl_name = ?"));
    indexes.bind(1, app::PDF::entityName());
    QStringList found;
    while (indexes.step())
        found << indexes.text(0);
    // Matches an index on the UUID column alone; one over several columns would not contain this
    // text.
    EXPECT_EQ(found.filter(QStringLiteral("(\"uuid\")")).size(), 1)
        << found.join(u'\n').toStdString();
}

TEST_F(PeerBinding, StoresWithoutHardLinksAndStillNeverOverwrites) {
    WithoutHardLinks plain{context.get(), base};
    app::PDF* wanted = pdf(paper(), false);
    app::PDF* present = pdf(paper(), false);
    load(plain);
    int successes = 0, failures = 0;
    // Two files are missing and their order is left open, so each turn looks up which one was
    // asked for. Successes and failures add up over both turns: the first waits for a sum of 1,
    // the second for 2.
    for (int asked = 0; asked < 2; ++asked) {
        ASSERT_TRUE(plain.nextMissingMediaData());
        const QString name = *plain.openRequest();
        // One of them turned up meanwhile, by another way.
        if (name == id(present)) write(present->fileURL()->toLocalFile(), "already here");
        plain.receiveResource(
            name, received("from the peer"), [&] { ++successes; }, [&] { ++failures; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return successes + failures > asked; }, 5000));
    }
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 1);
    // Empty when the file cannot be opened, so a missing file fails the comparisons below.
    const auto content = [](const app::PDF* record) {
        QFile file(record->fileURL()->toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(content(wanted), "from the peer");
    EXPECT_EQ(content(present), "already here");
    // Storing without links must not leave a temporary copy behind either, whether it succeeded or
    // failed.
    for (const app::PDF* record : {wanted, present})
        EXPECT_EQ(QDir(QFileInfo(record->fileURL()->toLocalFile()).path())
                      .entryList(QDir::Files | QDir::Hidden)
                      .size(),
                  1);
}

} // namespace
