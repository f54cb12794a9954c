#include "LibraryModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <array>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace platform;
using namespace storetest;

namespace {

const QString Paper_ = QStringLiteral("Paper");
const QString Tag_ = QStringLiteral("Tag");

QList<ManagedObject*> all(ManagedObjectContext& context, const QString& entity) {
    return context.fetch(FetchRequest(entity));
}

// What a query of the file gives, read past the store: each column of each row as the bytes of
// its text, NULL as nothing.
using StoredRow = QList<std::optional<QByteArray>>;
QList<StoredRow> storedRows(const QString& path, const char* query) {
    QList<StoredRow> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query, -1, &row, nullptr) == SQLITE_OK) {
        while (sqlite3_step(row) == SQLITE_ROW) {
            StoredRow& columns = rows.emplace_back();
            for (int at = 0; at < sqlite3_column_count(row); ++at)
                columns << (sqlite3_column_type(row, at) == SQLITE_NULL
                                ? std::nullopt
                                : std::optional(QByteArray(
                                      reinterpret_cast<const char*>(sqlite3_column_text(row, at)),
                                      sqlite3_column_bytes(row, at))));
        }
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    return rows;
}

// New tags labelled "a", "b" and "c".
std::array<ManagedObject*, 3> threeTags(ManagedObjectContext& context) {
    return {insertTag(context, QStringLiteral("a")), insertTag(context, QStringLiteral("b")),
            insertTag(context, QStringLiteral("c"))};
}

} // namespace

TEST(ObjectStore, EveryAttributeTypeSurvivesASaveAndAReopen) {
    LibraryFile file;
    const QDateTime published(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    const QUuid id = QUuid::createUuid();
    {
        auto context = file.open();
        ManagedObject* paper = insertPaper(*context, QStringLiteral("Ünïcode title"));
        paper->setText(QStringLiteral("authors"), QString(""));
        paper->setDate(QStringLiteral("publicationDate"), published);
        paper->setUrl(QStringLiteral("url"), QUrl(QStringLiteral("https://example.org/a?b=c d")));
        paper->setBoolean(QStringLiteral("read"), true);
        ManagedObject* supplementary = paper->object(QStringLiteral("supplementaryData"));
        supplementary->setInteger16(QStringLiteral("rating"), -32768);
        ManagedObject* pdf = context->insertObject(QStringLiteral("PDF"));
        pdf->setUuid(QStringLiteral("uuid"), id);
        pdf->setObject(QStringLiteral("paper"), paper);
        context->save();
        EXPECT_FALSE(context->hasChanges());
    }
    auto context = file.open();
    const auto papers = all(*context, Paper_);
    ASSERT_EQ(papers.size(), 1);
    ManagedObject* paper = papers[0];
    EXPECT_EQ(paper->text(QStringLiteral("title")), QStringLiteral("Ünïcode title"));
    EXPECT_EQ(paper->text(QStringLiteral("authors")), QString("")); // empty is not absent
    EXPECT_EQ(paper->text(QStringLiteral("journal")), std::nullopt);
    EXPECT_EQ(paper->date(QStringLiteral("publicationDate")), published);
    EXPECT_EQ(paper->url(QStringLiteral("url")),
              QUrl(QStringLiteral("https://example.org/a?b=c d")));
    EXPECT_EQ(paper->url(QStringLiteral("pdfURL")), std::nullopt);
    EXPECT_TRUE(paper->boolean(QStringLiteral("read")));
    EXPECT_EQ(
        paper->object(QStringLiteral("supplementaryData"))->integer16(QStringLiteral("rating")),
        -32768);
    EXPECT_EQ(paper->object(QStringLiteral("supplementaryData"))->object(QStringLiteral("paper")),
              paper);
    ASSERT_EQ(paper->objectCount(QStringLiteral("pdfs")), 1);
    EXPECT_EQ(paper->objects(QStringLiteral("pdfs"))[0]->uuid(QStringLiteral("uuid")), id);
    EXPECT_FALSE(context->hasChanges());
}

// Texts, URLs and UUIDs are bound as UTF-8 from buffers the save keeps: the file must
// hold the bytes QString::toUtf8 gives (lone surrogates included), NULL for a null text, an
// empty text for an empty URL (as the store has always written it), and a short text after a
// long one in the same column must not keep the long one's tail.
TEST(ObjectStore, TextsAreStoredAsTheirUtf8Bytes) {
    LibraryFile file;
    const QString highAtEnd = QStringLiteral("end ") + QChar(0xD83D);
    const QString lowInside = QStringLiteral("in ") + QChar(0xDE00) + QStringLiteral(" side");
    const QList<QString> titles = {QStringLiteral("long ").repeated(1000),
                                   QStringLiteral("short"),
                                   QString(""),
                                   QString(),
                                   QStringLiteral("Emoji 😀 and 漢字"),
                                   highAtEnd,
                                   lowInside};
    const QUuid id = QUuid::createUuid();
    {
        auto context = file.open();
        for (const QString& title : titles) {
            const QUrl url =
                title.isNull() ? QUrl() : QUrl(QStringLiteral("https://a.example/é?q=") + title);
            insertPaper(*context, title)->setUrl(QStringLiteral("url"), url);
            // as a restore writes it: the encoded form, held as bytes
            insertPaper(*context, title)
                ->setCompactText(QStringLiteral("url"),
                                 *CompactText::fromUtf8(url.toEncoded(), nullptr,
                                                        CompactText::Kind::EncodedUrl));
        }
        ManagedObject* pdf = context->insertObject(QStringLiteral("PDF"));
        pdf->setUuid(QStringLiteral("uuid"), id);
        context->save();
    }
    const QList<StoredRow> rows =
        storedRows(file.path(), "SELECT title, url FROM Paper ORDER BY Z_PK");
    ASSERT_EQ(rows.size(), titles.size() * 2);
    for (qsizetype at = 0; at < rows.size(); ++at) {
        const QString& title = titles[at / 2]; // written twice
        const std::optional<QByteArray> expected =
            title.isNull() ? std::nullopt : std::optional(title.toUtf8());
        EXPECT_EQ(rows[at][0], expected) << title.toStdString();
        const QByteArray url =
            title.isNull() ? QByteArray()
                           : QUrl(QStringLiteral("https://a.example/é?q=") + title).toEncoded();
        EXPECT_EQ(rows[at][1], url) << title.toStdString();
    }
    EXPECT_EQ(storedRows(file.path(), "SELECT uuid FROM PDF"),
              QList<StoredRow>{{id.toString(QUuid::WithoutBraces).toUpper().toUtf8()}});
}

// A large save converts its rows a run at a time ahead of the statements, into buffers that are
// reused run after run: every kind of text, held as UTF-16 or as Latin-1 bytes, short or longer
// than all before it, must reach the file as toUtf8 spells it, in its own row.
TEST(ObjectStore, ALargeSaveStoresEveryKindOfTextAsItsUtf8Bytes) {
    LibraryFile file;
    struct Kind {
        QString text; // a number follows, unless it is null
        bool compact; // held as Latin-1 bytes
    };
    const QList<Kind> kinds = {{QStringLiteral("ascii "), false},
                               {QStringLiteral("Café "), false},
                               {QStringLiteral("Emoji 😀 and 漢字 "), false},
                               {QStringLiteral("lone ") + QChar(0xD83D), false},
                               {QString(), false},
                               {QStringLiteral("long ").repeated(3000), false},
                               {QStringLiteral("held ascii "), true},
                               {QStringLiteral("held Café "), true},
                               {QString(""), true}};
    const int count = 1500; // with their supplementary records, a dozen runs
    QList<std::optional<QString>> titles;
    QList<QByteArray> urls;
    {
        auto context = file.open();
        for (int i = 0; i < count; ++i) {
            const Kind& kind = kinds[i % kinds.size()];
            const std::optional<QString> title =
                kind.text.isNull() ? std::nullopt : std::optional(kind.text + QString::number(i));
            ManagedObject* paper = insertPaper(*context, QString());
            if (kind.compact)
                paper->setCompactText(QStringLiteral("title"),
                                      *CompactText::fromUtf8(title->toUtf8()));
            else
                paper->setText(QStringLiteral("title"), title);
            const QUrl url =
                i % 4 == 0 ? QUrl() : QUrl(QStringLiteral("https://a.example/é?q=%1").arg(i));
            paper->setUrl(QStringLiteral("url"), url);
            titles << title;
            urls << url.toEncoded();
        }
        context->save();
    }
    const QList<StoredRow> rows =
        storedRows(file.path(), "SELECT title, url FROM Paper ORDER BY Z_PK");
    ASSERT_EQ(rows.size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i][0], titles[i] ? std::optional(titles[i]->toUtf8()) : std::nullopt)
            << "row " << i;
        EXPECT_EQ(rows[i][1], urls[i]) << "row " << i;
    }
}

// A load writes its texts one after another into shared blocks: texts larger than a block,
// texts that end a block and texts that do not fit Latin-1 (which leave their room unused)
// must all come back as written.
TEST(ObjectStore, TextsOfEverySizeAndScriptSurviveALoad) {
    LibraryFile file;
    QStringList titles;
    for (int i = 0; i < 90; ++i) {
        const QString piece = i % 3 == 0   ? QStringLiteral("Café ")
                              : i % 3 == 1 ? QStringLiteral("Ελληνικά 漢字 ")
                                           : QStringLiteral("plain ");
        titles << piece.repeated(i % 7 == 0 ? 60000 : 1 + i * 37) + QString::number(i);
    }
    titles << QStringLiteral("");
    {
        auto context = file.open();
        for (const QString& title : titles)
            insertPaper(*context, title);
        context->save();
    }
    auto context = file.open();
    EXPECT_EQ(texts(all(*context, Paper_), QStringLiteral("title")), titles);
}

// Blocks are whole huge pages (2 MB): texts of several blocks, one that leaves a block nearly
// full and the small ones after them each come back as written.
TEST(ObjectStore, TextsLargerThanABlockSurviveALoad) {
    LibraryFile file;
    const QStringList titles = {
        QStringLiteral("first"),
        QStringLiteral("plain ").repeated(400000),         // 2.4 MB, past one block
        QStringLiteral("Café ").repeated(1000000),         // 5 MB as Latin-1
        QStringLiteral("x").repeated(2 * 1024 * 1024 - 3), // fills a block but three bytes
        QStringLiteral("tail"),
        QStringLiteral("Ελληνικά"),
        QStringLiteral("last")};
    {
        auto context = file.open();
        for (const QString& title : titles)
            insertPaper(*context, title);
        context->save();
    }
    auto context = file.open();
    const QList<ManagedObject*> papers = all(*context, Paper_);
    EXPECT_EQ(texts(papers, QStringLiteral("title")), titles);
    // A search reads each text to its last byte, at the end of its block too.
    const auto containing = [&](const char* term) {
        return context
            ->filtered(papers, Predicate::compare(
                                   QStringLiteral("title"), Predicate::Operator::Contains,
                                   QString::fromUtf8(term),
                                   Predicate::CaseInsensitive | Predicate::DiacriticInsensitive))
            .size();
    };
    EXPECT_EQ(containing("xz"), 0);
    EXPECT_EQ(containing("XXX"), 1);
    EXPECT_EQ(containing("cafe"), 1);
}

// A save past the log's checkpoint threshold leaves the copy into the file to a thread of the
// store's own: it must still happen while the store is open, not block the next save or a
// reader, and the store must close with everything in the file and no log left.
TEST(ObjectStore, LargeSavesAreCheckpointedWithoutTheCaller) {
    LibraryFile file;
    const QString wal = file.path() + QStringLiteral("-wal");
    constexpr int papers = 3000; // about 6 KB each: 18 MB, 1,100 pages of 16 KB and more
    {
        auto context = file.open();
        for (int i = 0; i < papers; ++i)
            insertPaper(*context, QStringLiteral("%1 ").arg(i, 5).repeated(1000));
        context->save();
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo(file.path()).size() < 18'000'000 && waited.elapsed() < 60'000)
            QThread::msleep(20);
        EXPECT_GE(QFileInfo(file.path()).size(), 18'000'000) << "no checkpoint while open";

        for (ManagedObject* paper : all(*context, Paper_))
            paper->setText(QStringLiteral("journal"), QStringLiteral("second"));
        context->save(); // may meet the checkpoint of its own log
        auto reader = ManagedObjectContext::create(
            PersistentStore::open(file.path(), libraryModel(), SqliteDatabase::Mode::ReadOnly));
        const QList<ManagedObject*> read = all(*reader, Paper_);
        ASSERT_EQ(read.size(), papers);
        EXPECT_EQ(read.last()->text(QStringLiteral("journal")), QStringLiteral("second"));
    }
    EXPECT_FALSE(QFile::exists(wal));
    auto context = file.open();
    const QList<ManagedObject*> read = all(*context, Paper_);
    ASSERT_EQ(read.size(), papers);
    EXPECT_EQ(read.first()->text(QStringLiteral("title")),
              QStringLiteral("%1 ").arg(0, 5).repeated(1000));
}

// SQLite removes the log when its last connection closes; a reader still open (another process
// reading the library) stops that, and the log of a large save stayed beside the file at full
// size. A clean close empties it all the same, and leaves every reader its data: an idle one
// reads the new rows, one in the middle of a read keeps the rows it began with.
TEST(ObjectStore, ACleanCloseLeavesNoLargeLogBesideOtherReaders) {
    LibraryFile file;
    const QString wal = file.path() + QStringLiteral("-wal");
    constexpr int papers = 2000; // about 6 KB each: 12 MB of log
    file.open();
    auto idle = ManagedObjectContext::create(
        PersistentStore::open(file.path(), libraryModel(), SqliteDatabase::Mode::ReadOnly));
    sqlite3* reading = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file.path()).constData(), &reading,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const auto count = [&] {
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(reading, "SELECT count(*) FROM Paper", -1, &row, nullptr);
        const int rows = sqlite3_step(row) == SQLITE_ROW ? sqlite3_column_int(row, 0) : -1;
        sqlite3_finalize(row);
        return rows;
    };
    const auto closeAfterALargeSave = [&](const QString& journal) {
        auto context = file.open();
        for (int i = 0; i < papers; ++i)
            insertPaper(*context, QStringLiteral("%1 ").arg(i, 5).repeated(1000));
        context->save();
        for (ManagedObject* paper : all(*context, Paper_))
            paper->setText(QStringLiteral("journal"), journal);
        context->save();
        EXPECT_GT(QFileInfo(wal).size(), 10'000'000);
    };

    ASSERT_EQ(sqlite3_exec(reading, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(count(), 0);
    closeAfterALargeSave(QStringLiteral("first"));
    EXPECT_EQ(count(), 0) << "the read in progress lost its rows";
    ASSERT_EQ(sqlite3_exec(reading, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(count(), papers);

    closeAfterALargeSave(QStringLiteral("second"));
    EXPECT_EQ(QFileInfo(wal).size(), 0) << "absent or empty";
    EXPECT_EQ(count(), 2 * papers);
    const QList<ManagedObject*> read = all(*idle, Paper_);
    ASSERT_EQ(read.size(), 2 * papers);
    EXPECT_EQ(read.last()->text(QStringLiteral("journal")), QStringLiteral("second"));
    sqlite3_close(reading);
}

// New files get large pages; a file made before keeps its own, since SQLite cannot change the
// page size of a file in WAL mode, and still takes saves.
TEST(ObjectStore, NewFilesGetLargePagesAndOlderFilesKeepTheirs) {
    const auto pageSize = [](const QString& path) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &row, nullptr);
        const int size = sqlite3_step(row) == SQLITE_ROW ? sqlite3_column_int(row, 0) : 0;
        sqlite3_finalize(row);
        sqlite3_close(db);
        return size;
    };
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older file" : "new file");
        LibraryFile file;
        if (older) { // as this program made them before: 4 KB pages, layout 1
            file.open().reset();
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                                   "PRAGMA journal_mode=DELETE; PRAGMA page_size=4096; VACUUM; "
                                   "PRAGMA journal_mode=WAL",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
            ASSERT_EQ(pageSize(file.path()), 4096);
        }
        {
            auto context = file.open();
            for (int i = 0; i < 200; ++i)
                insertPaper(*context, QStringLiteral("paper %1 ").arg(i).repeated(100));
            context->save();
        }
        EXPECT_EQ(pageSize(file.path()), older ? 4096 : 16384);
        auto context = file.open();
        const QList<ManagedObject*> read = all(*context, Paper_);
        ASSERT_EQ(read.size(), 200);
        EXPECT_EQ(read.last()->text(QStringLiteral("title")),
                  QStringLiteral("paper %1 ").arg(199).repeated(100));
    }
}

TEST(ObjectStore, RelationshipsKeepTheirInversesInStep) {
    LibraryFile file;
    auto context = file.open();
    ManagedObject* first = insertPaper(*context, QStringLiteral("first"));
    ManagedObject* second = insertPaper(*context, QStringLiteral("second"));
    ManagedObject* tag = insertTag(*context, QStringLiteral("t"));
    ManagedObject* pdf = context->insertObject(QStringLiteral("PDF"));

    tag->addObject(QStringLiteral("papers"), first); // from the tag's side
    second->addObject(QStringLiteral("tags"), tag);  // from the paper's side
    EXPECT_EQ(tag->objects(QStringLiteral("papers")), (QList<ManagedObject*>{first, second}));
    EXPECT_TRUE(first->containsObject(QStringLiteral("tags"), tag));

    pdf->setObject(QStringLiteral("paper"), first);
    EXPECT_EQ(first->objects(QStringLiteral("pdfs")), QList<ManagedObject*>{pdf});
    second->addObject(QStringLiteral("pdfs"), pdf); // moves it: a PDF has one paper
    EXPECT_EQ(pdf->object(QStringLiteral("paper")), second);
    EXPECT_EQ(first->objectCount(QStringLiteral("pdfs")), 0);

    // A one-to-one taken by another paper leaves the first without one.
    ManagedObject* supplementary = first->object(QStringLiteral("supplementaryData"));
    second->setObject(QStringLiteral("supplementaryData"), supplementary);
    EXPECT_EQ(first->object(QStringLiteral("supplementaryData")), nullptr);
    EXPECT_EQ(supplementary->object(QStringLiteral("paper")), second);

    tag->removeObject(QStringLiteral("papers"), first);
    EXPECT_FALSE(first->containsObject(QStringLiteral("tags"), tag));
    context->save();

    auto reopened = file.open();
    ManagedObject* storedTag = all(*reopened, Tag_)[0];
    EXPECT_EQ(texts(storedTag->objects(QStringLiteral("papers")), QStringLiteral("title")),
              QStringList{QStringLiteral("second")});
    const auto papers = all(*reopened, Paper_);
    EXPECT_EQ(papers[0]->object(QStringLiteral("supplementaryData")), nullptr);
    EXPECT_EQ(papers[1]->objectCount(QStringLiteral("pdfs")), 1);
}

// The join table's rows of a save go in after its other rows: one save that deletes a tag,
// changes a saved paper's tags and tags a new paper leaves each set as the context had it.
TEST(ObjectStore, ManyToManyChangesOfOneSaveSurviveAReopen) {
    LibraryFile file;
    const QString tags = QStringLiteral("tags");
    auto context = file.open();
    ManagedObject* kept = insertPaper(*context, QStringLiteral("kept"));
    const auto [a, b, c] = threeTags(*context);
    kept->addObjects(tags, {a, b});
    context->save();

    context->deleteObject(a);
    kept->removeObject(tags, b);
    kept->addObject(tags, c);
    ManagedObject* added = insertPaper(*context, QStringLiteral("added"));
    added->addObjects(tags, {b, c});
    context->save();

    auto reopened = file.open();
    const auto labels = [&](int paper) {
        return texts(all(*reopened, Paper_)[paper]->objects(tags), QStringLiteral("label"));
    };
    EXPECT_EQ(labels(0), list({"c"}));
    EXPECT_EQ(labels(1), list({"b", "c"}));
    EXPECT_EQ(texts(all(*reopened, Tag_), QStringLiteral("label")), list({"b", "c"}));
}

// An update writes the columns and members written since the last save and nothing else: a drop
// of every paper on a tag writes one member of each, not each paper's row and tags again. What
// was written past the store shows it; a paper whose row is gone still fails the save when only
// its tags changed.
TEST(ObjectStore, AnUpdateWritesOnlyWhatChanged) {
    LibraryFile file;
    const QString tags = QStringLiteral("tags");
    auto context = file.open();
    ManagedObject* paper = insertPaper(*context, QStringLiteral("first"));
    ManagedObject* other = insertPaper(*context, QStringLiteral("other"));
    const auto [a, b, c] = threeTags(*context);
    paper->addObject(tags, a);
    context->save();
    const QByteArray key = QByteArray::number(paper->objectID().key());
    writeBehind(file.path(), "UPDATE Paper SET authors = 'outside' WHERE Z_PK = " + key +
                                 "; INSERT INTO Paper_tags VALUES (" + key + ", " +
                                 QByteArray::number(b->objectID().key()) + ")");
    const QByteArray read = "SELECT authors, read FROM Paper WHERE Z_PK = " + key;
    const QByteArray labels = "SELECT label FROM Tag JOIN Paper_tags ON Tag.Z_PK = destination "
                              "WHERE source = " +
                              key + " ORDER BY label";

    paper->setBoolean(QStringLiteral("read"), true);
    paper->addObject(tags, c);
    context->save();
    EXPECT_EQ(storedRows(file.path(), read.constData()),
              QList<StoredRow>({{QByteArray("outside"), QByteArray("1")}}));
    EXPECT_EQ(storedRows(file.path(), labels.constData()),
              QList<StoredRow>({{QByteArray("a")}, {QByteArray("b")}, {QByteArray("c")}}));

    paper->removeObject(tags, a);
    context->save();
    EXPECT_EQ(storedRows(file.path(), labels.constData()),
              QList<StoredRow>({{QByteArray("b")}, {QByteArray("c")}}));

    writeBehind(file.path(),
                "DELETE FROM Paper WHERE Z_PK = " + QByteArray::number(other->objectID().key()));
    other->addObject(tags, a);
    try {
        context->save();
        ADD_FAILURE() << "saved the tags of a paper that is gone";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("no longer in the store")))
            << error.message().toStdString();
    }
}

// A save of more rows than one run makes its rows ready on a thread of their own, which also
// gathers the join rows: each paper keeps its own tags, new or changed, and one without keeps
// none.
TEST(ObjectStore, TheTagsOfALargeSaveSurviveAReopen) {
    LibraryFile file;
    const QString tags = QStringLiteral("tags");
    constexpr int papers = 700;
    {
        auto context = file.open();
        const QList<ManagedObject*> labels = {insertTag(*context, QStringLiteral("a")),
                                              insertTag(*context, QStringLiteral("b")),
                                              insertTag(*context, QStringLiteral("c"))};
        for (int at = 0; at < papers; ++at) {
            ManagedObject* paper = insertPaper(*context, QString::number(at));
            for (int label = 0; label < 3; ++label)
                if (at % (label + 2) == 0) paper->addObject(tags, labels[label]);
        }
        context->save();
        const QList<ManagedObject*> saved = all(*context, Paper_);
        for (int at = 0; at < papers; at += 7) {
            saved[at]->removeObjects(tags, saved[at]->objects(tags));
            saved[at]->addObject(tags, labels[2]);
        }
        context->save();
    }
    auto reopened = file.open();
    const QList<ManagedObject*> read = all(*reopened, Paper_);
    ASSERT_EQ(read.size(), papers);
    for (int at = 0; at < papers; ++at) {
        QStringList expected;
        if (at % 7 == 0)
            expected = {QStringLiteral("c")};
        else
            for (int label = 0; label < 3; ++label)
                if (at % (label + 2) == 0) expected << QString(QChar(u'a' + label));
        ASSERT_EQ(texts(read[at]->objects(tags), QStringLiteral("label")), expected) << at;
    }
}

// An object that only a save hook changes is saved with the rest.
TEST(ObjectStore, WhatASaveHookChangesIsSaved) {
    LibraryFile file;
    {
        auto context = file.open();
        ManagedObject* paper = insertPaper(*context, QStringLiteral("plain"));
        ManagedObject* pdf = context->insertObject(QStringLiteral("PDF"));
        pdf->setObject(QStringLiteral("paper"), paper);
        context->save();
        pdf->setText(QStringLiteral("label"), QStringLiteral("renamed.pdf"));
        PDF::stampsPaper = true;
        context->save();
        PDF::stampsPaper = false;
        EXPECT_FALSE(context->hasChanges());
    }
    auto reopened = file.open();
    EXPECT_EQ(texts(all(*reopened, Paper_), QStringLiteral("title")),
              QStringList{QStringLiteral("stamped")});
}

TEST(ObjectStore, HooksRunOnInsertFetchSaveAndDelete) {
    LibraryFile file;
    Paper::insertHooks = 0;
    PDF::fetchHooks = 0;
    PDF::trashed.clear();
    PDF::willSaveSeen.clear();
    {
        auto context = file.open();
        ManagedObject* paper = insertPaper(*context, QStringLiteral("p"));
        EXPECT_EQ(Paper::insertHooks, 1);
        ASSERT_NE(paper->object(QStringLiteral("supplementaryData")), nullptr);
        EXPECT_TRUE(paper->date(QStringLiteral("dateAdded")).has_value());
        for (const char* label : {"a.pdf", "b.pdf"}) {
            ManagedObject* pdf = context->insertObject(QStringLiteral("PDF"));
            pdf->setText(QStringLiteral("label"), QString::fromLatin1(label));
            pdf->setObject(QStringLiteral("paper"), paper);
        }
        context->save();
        EXPECT_EQ(PDF::willSaveSeen,
                  (QStringList{QStringLiteral("a.pdf:kept"), QStringLiteral("b.pdf:kept")}));
    }
    auto context = file.open();
    ManagedObject* paper = all(*context, Paper_)[0];
    const auto pdfs = paper->objects(QStringLiteral("pdfs"));
    EXPECT_EQ(PDF::fetchHooks, 2);
    EXPECT_FALSE(context->hasChanges()); // the fetch hook's writes do not count as changes
    EXPECT_EQ(Paper::insertHooks, 1);

    ManagedObject* tag = insertTag(*context, QStringLiteral("kept"));
    tag->addObject(QStringLiteral("papers"), paper);
    context->save();
    PDF::willSaveSeen.clear();
    context->deleteObject(paper);
    EXPECT_EQ(PDF::trashed, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    EXPECT_TRUE(pdfs[0]->isDeleted());
    EXPECT_EQ(tag->objectCount(QStringLiteral("papers")), 0);
    context->save();
    EXPECT_EQ(PDF::willSaveSeen,
              (QStringList{QStringLiteral("a.pdf:deleted"), QStringLiteral("b.pdf:deleted")}));

    auto reopened = file.open();
    EXPECT_EQ(reopened->count(FetchRequest(Paper_)), 0);
    EXPECT_EQ(reopened->count(FetchRequest(QStringLiteral("PDF"))), 0);
    EXPECT_EQ(reopened->count(FetchRequest(QStringLiteral("Supplementary"))), 0);
    EXPECT_EQ(texts(all(*reopened, Tag_), QStringLiteral("label")),
              QStringList{QStringLiteral("kept")});
}

TEST(ObjectStore, ObjectsAreFoundAgainByTheirURIAfterAReopen) {
    LibraryFile file;
    QString kept;
    QString removed;
    {
        auto context = file.open();
        ManagedObject* a = insertPaper(*context, QStringLiteral("a"));
        ManagedObject* b = insertPaper(*context, QStringLiteral("b"));
        kept = a->objectID().uriRepresentation();
        removed = b->objectID().uriRepresentation();
        EXPECT_TRUE(kept.startsWith(
            QStringLiteral("x-coredata://") +
            context->persistentStore().identifier().toString(QUuid::WithoutBraces).toUpper() +
            QStringLiteral("/Paper/p")));
        context->save();
        context->deleteObject(b);
        context->save();
    }
    auto context = file.open();
    const auto keptID = context->objectIDForURI(kept);
    ASSERT_TRUE(keptID);
    ManagedObject* found = context->existingObject(*keptID);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text(QStringLiteral("title")), QStringLiteral("a"));
    EXPECT_EQ(found->objectID(), *keptID);
    EXPECT_EQ(context->existingObject(*context->objectIDForURI(removed)), nullptr);
    // Lower-case UUIDs are the same store.
    EXPECT_TRUE(context->objectIDForURI(
        kept.toLower().replace(QStringLiteral("/paper/"), QStringLiteral("/Paper/"))));

    const QString store = context->persistentStore().identifier().toString(QUuid::WithoutBraces);
    for (const QString& uri : {
             QStringLiteral("x-coredata://%1/Paper/p").arg(store),
             QStringLiteral("x-coredata://%1/Paper/1").arg(store),
             QStringLiteral("x-coredata://%1/Paper/p-1").arg(store),
             QStringLiteral("x-coredata://%1/Paper/p0").arg(store),
             QStringLiteral("x-coredata://%1/Paper/p99999999999999999999").arg(store),
             QStringLiteral("x-coredata://%1/Journal/p1").arg(store),
             QStringLiteral("x-coredata://%1/Paper/p1/x").arg(store),
             QStringLiteral("x-coredata://%1/Paper/p1").arg(QUuid::createUuid().toString()),
             QStringLiteral("https://%1/Paper/p1").arg(store),
             QStringLiteral("x-coredata://not-a-uuid/Paper/p1"),
             QString(),
         })
        EXPECT_FALSE(context->objectIDForURI(uri)) << uri.toStdString();
    // An ID of the right form that names nothing gives no object.
    EXPECT_EQ(context->existingObject(*context->objectIDForURI(
                  QStringLiteral("x-coredata://%1/Paper/p777").arg(store))),
              nullptr);
}

TEST(ObjectStore, KeysAreNeverReusedAfterDeletes) {
    LibraryFile file;
    qint64 highest = 0;
    {
        auto context = file.open();
        for (int i = 0; i < 3; ++i)
            insertPaper(*context, QString::number(i));
        context->save();
        const auto papers = all(*context, Paper_);
        highest = papers.last()->objectID().key();
        for (ManagedObject* paper : papers)
            context->deleteObject(paper);
        context->save();
        EXPECT_GT(insertPaper(*context, QStringLiteral("after"))->objectID().key(), highest);
        context->rollback();
    }
    auto context = file.open(); // the high-water mark survives an empty table
    ManagedObject* paper = insertPaper(*context, QStringLiteral("after reopen"));
    EXPECT_GT(paper->objectID().key(), highest);
}

TEST(ObjectStore, IDsAreEqualAndHashAlikeAcrossContexts) {
    LibraryFile file;
    auto store = PersistentStore::open(file.path(), libraryModel());
    auto first = ManagedObjectContext::create(store);
    auto second = ManagedObjectContext::create(store);
    ManagedObject* paper = insertPaper(*first, QStringLiteral("p"));
    first->save();
    ManagedObject* same = second->existingObject(paper->objectID());
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same, paper);
    EXPECT_EQ(same->objectID(), paper->objectID());
    EXPECT_EQ(qHash(same->objectID()), qHash(paper->objectID()));
    EXPECT_TRUE(ObjectIDSet{paper->objectID()}.contains(same->objectID()));
}

TEST(ObjectStore, ADerivedKeyOnAPathThatLeadsNowhereIsRefused) {
    for (const char* path : {"missing", "title.length", "pages.title", "pages.nothing"}) {
        ManagedObjectModel model;
        model.addEntity(QStringLiteral("Book"))
            .addAttribute({QStringLiteral("title"), AttributeType::Text, true, {}})
            .addRelationship({QStringLiteral("pages"), QStringLiteral("Page"),
                              QStringLiteral("book"), true, DeleteRule::Nullify})
            .addDerivedKey({QStringLiteral("derived"),
                            [](const ManagedObject&) { return QVariant(); },
                            {QString::fromLatin1(path)}});
        model.addEntity(QStringLiteral("Page"))
            .addAttribute({QStringLiteral("text"), AttributeType::Text, true, {}})
            .addRelationship({QStringLiteral("book"), QStringLiteral("Book"),
                              QStringLiteral("pages"), false, DeleteRule::Nullify});
        EXPECT_THROW(model.finish(), StoreError) << path;
    }
}

// A full load builds every to-many set at once from the rows of the relationship; each set must
// hold exactly what a load of its one object finds, on both sides of a many-to-many and for a
// one-to-many, members in ID order.
TEST(ObjectStore, AFullLoadGivesTheSameSetsAsALoadOfEachObject) {
    LibraryFile file;
    QList<ManagedObjectID> paperIDs;
    QList<ManagedObjectID> tagIDs;
    {
        auto context = file.open();
        QList<ManagedObject*> papers;
        QList<ManagedObject*> tags;
        for (int i = 0; i < 7; ++i)
            tags << insertTag(*context, QString::number(i));
        for (int i = 0; i < 12; ++i) {
            ManagedObject* paper = insertPaper(*context, QString::number(i));
            for (int t = 0; t < tags.size(); ++t)
                if ((i + 1) % (t + 1) == 0)
                    tags[(t * 5) % tags.size()]->addObject(QStringLiteral("papers"), paper);
            for (int p = 0; p < i % 3; ++p)
                context->insertObject(QStringLiteral("PDF"))
                    ->setObject(QStringLiteral("paper"), paper);
            papers << paper;
        }
        context->save();
        for (ManagedObject* paper : papers)
            paperIDs << paper->objectID();
        for (ManagedObject* tag : tags)
            tagIDs << tag->objectID();
    }
    const auto keys = [](const QList<ManagedObject*>& objects) {
        QList<qint64> result;
        for (const ManagedObject* object : objects)
            result << object->objectID().key();
        return result;
    };
    auto whole = file.open();
    all(*whole, Paper_);
    qsizetype members = 0;
    for (ManagedObject* tag : all(*whole, Tag_))
        members += tag->objectCount(QStringLiteral("papers"));
    EXPECT_EQ(members, 12 + 6 + 4 + 3 + 2 + 2 + 1); // tag t holds every (t + 1)th paper
    for (const auto& [ids, relationships] :
         {std::pair{paperIDs, list({"tags", "pdfs"})}, std::pair{tagIDs, list({"papers"})}})
        for (const ManagedObjectID& id : ids) {
            auto single = file.open(); // nothing loaded: the object is read alone
            for (const QString& key : relationships)
                EXPECT_EQ(keys(whole->existingObject(id)->objects(key)),
                          keys(single->existingObject(id)->objects(key)))
                    << id.entityName().toStdString() << id.key() << key.toStdString();
        }
}
