/*
 * Checks the backup form end to end: a library is written as JSON, read back and restored. The
 * first tests compare written bytes with a golden file and readings of differently laid out
 * documents with each other; then come dates and writes that fail half way. The Restore tests
 * start from a small saved library, feed it documents, and look at the counts returned, the
 * objects fetched and, for refused documents, the fault and what stays behind. Restores within one
 * test act on the same context, so an earlier one decides what a later one skips.
 */
#include "BackupFixture.h"

#include "app/exchange/AtomicFile.h"
#include "app/exchange/ExchangeError.h"
#include "app/exchange/ExchangeValues.h"
#include "app/exchange/JsonWriter.h"
#include "app/exchange/LibraryBackupReader.h"
#include "app/exchange/LibraryRestore.h"

#include "app/model/TypedObjects.h"
#include "platform/log/LogText.h"
#include "platform/log/Logger.h"
#include "platform/store/StoreError.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <sqlite3.h>

namespace {

const QDateTime backupMoment = QDateTime::fromString("2024-05-06T07:08:09Z", Qt::ISODate);

// EXPECT is used because gtest's fatal assertions need a function that returns nothing. If the
// file cannot be opened, the returned bytes are empty and the caller's comparison fails as well.
QByteArray golden() {
    QFile file(QStringLiteral(LUMETRA_TEST_FIXTURES "/backup/library.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The records as a restore can give them back: PDF records without uuid are not restored.
QList<app::PaperBackup> restorable(QList<app::PaperBackup> papers) {
    for (app::PaperBackup& paper : papers)
        paper.pdfs.removeIf([](const app::PDFBackup& pdf) { return !pdf.uuid; });
    return papers;
}

using BackupFormat = BackupFixture;

TEST_F(BackupFormat, FixtureLibraryWritesTheGoldenFileAndRestoresUnchanged) {
    plantFixture();
    const QByteArray written = backupBytes(*context, backupMoment);
    EXPECT_EQ(written.toStdString(), golden().toStdString());
    // Read back from the file, the texts and URLs are the store's bytes, written as they are.
    EXPECT_EQ(backupBytes(*read(), backupMoment).toStdString(), golden().toStdString());

    // The paper without further data gets fresh defaults from insertion; the others come back
    // exactly, minus what the form does not carry (the fraction, the unlabelled tag, the PDF
    // record without uuid).
    auto restored = emptyLibrary();
    EXPECT_EQ(app::restoreLibraryBackup(*restored, written), (app::RestoreResult{3, 0, 1}));
    const app::LibraryBackup before = app::readLibraryBackup(written);
    app::LibraryBackup after = app::readLibraryBackup(backupBytes(*restored, backupMoment));
    ASSERT_EQ(after.papers.size(), 3);
    // The third paper had no further data in the backup, yet has some after the restore, because
    // insertion makes it. It must hold nothing but defaults; dropping it then makes the two lists
    // comparable as a whole. The size is asserted first, since index 2 is used here.
    EXPECT_EQ(after.papers[2].supplementaryData, app::SupplementaryBackup());
    after.papers[2].supplementaryData.reset();
    EXPECT_EQ(after.papers, restorable(before.papers));
}

TEST_F(BackupFormat, EmptyLibraryAndOddTextsRoundTrip) {
    // Fixes the layout for a library without papers: four spaces of indent, keys in alphabetical
    // order, the empty array on one line and no line break at the end.
    EXPECT_EQ(backupBytes(*context, backupMoment).toStdString(),
              "{\n    \"date\": \"2024-05-06T07:08:09Z\",\n    \"papers\": [],\n"
              "    \"version\": 1\n}");
    const QString odd = QStringLiteral("\"\\/\u0001\u001f\u2028\U0001F600 end") + QChar(0xDC00);
    EXPECT_EQ(QJsonDocument::fromJson("[" + app::JsonWriter::toJson(odd) + "]").array()[0], odd);
    EXPECT_EQ(app::JsonWriter::toJson(QStringLiteral("a/b")), "\"a/b\"");
    // A text that starts with a byte order mark keeps it through the parser.
    const QString marked = QChar(0xFEFF) + QStringLiteral("Lost \u1615");
    EXPECT_EQ(QJsonDocument::fromJson("[" + app::JsonWriter::toJson(marked) + "]").array()[0],
              marked);
}

// The reader takes large documents record by record, on several threads; how a document is
// laid out, and how many records it holds, must not change what is read or which fault is named.
TEST_F(BackupFormat, LayoutAndSizeChangeNeitherTheRecordsNorTheFault) {
    // The second tag holds a quote, a bracket and a brace, so a search for a record's end that
    // ignores strings or their escapes would stop too early.
    QJsonArray papers;
    for (int i = 0; i < 4500; ++i)
        papers.append(record({{"title", QStringLiteral("Paper %1").arg(i)},
                              {"tags", QJsonArray{"a", "b\"]}"}},
                              {"supplementaryData", supplementary({{"rating", i % 6}})}}));
    const QByteArray indented = document(papers);
    const app::LibraryBackup expected = app::readLibraryBackup(indented);
    ASSERT_EQ(expected.papers.size(), 4500);
    EXPECT_EQ(expected.papers[4321].title, QStringLiteral("Paper 4321"));
    EXPECT_EQ(expected.papers[4321].tags, (QStringList{"a", "b\"]}"}));

    // Qt's JSON object keeps its keys sorted, so date comes first and the text {"date" stands at
    // the very start; dateAdded in a record does not match it because of the closing quote. The
    // replacements below count on that.
    const QByteArray compact =
        QJsonDocument(QJsonDocument::fromJson(indented).object()).toJson(QJsonDocument::Compact);
    // Puts whitespace before the document and an unknown key before the known ones. That key's
    // value holds brackets, an escaped quote and an escaped backslash inside strings, all of which
    // a scan for the papers has to step over.
    QByteArray spaced = compact;
    spaced.replace("{\"date\"",
                   "\r\n\t{ \"note\" : {\"x\": [\"]}\\\"\\\\\", {\"y\": [1, 2]}]},\t\"date\"");
    QByteArray escapedKey = compact;
    escapedKey.replace("\"papers\"", "\"pap\\u0065rs\"");
    for (const QByteArray& layout : {compact, spaced, escapedKey}) {
        const app::LibraryBackup read = app::readLibraryBackup(layout);
        EXPECT_EQ(read.papers, expected.papers) << layout.left(60).toStdString();
        EXPECT_EQ(read.date, expected.date);
    }

    // A fault deep in the records is named by its place; a document that is not JSON further
    // on says so first, as a reader of the whole text would.
    QJsonArray bad = papers;
    // toObject returns a copy, so the changed record has to be put back into the array. Its rating
    // of 40000 lies above 32767, the largest 16-bit value.
    QJsonObject late = bad[4000].toObject();
    late["supplementaryData"] = supplementary({{"rating", 40000}});
    bad[4000] = late;
    const auto fault = [](const QByteArray& data) {
        try {
            app::readLibraryBackup(data);
        } catch (const app::ExchangeError& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(
        fault(document(bad)),
        QStringLiteral("papers[4000].supplementaryData.rating: 40000 is not a 16-bit integer"));
    EXPECT_TRUE(fault(document(bad).chopped(3)).startsWith("The file is not JSON: "));
    // Without parsing the whole text, each fault is named as that parse names it, at the same
    // byte: a record that is not JSON, one further on than a value's fault or the top level's.
    const auto wholeParse = [](const QByteArray& data) {
        // Takes the error text and offset from Qt's own parse of the whole document, so the
        // expected message follows the Qt in use. It is meant for broken documents: for a valid
        // one it would describe no error.
        QJsonParseError error;
        QJsonDocument::fromJson(data, &error);
        return QStringLiteral("The file is not JSON: %1 at byte %2.")
            .arg(error.errorString())
            .arg(error.offset);
    };
    // Puts text right after a quoted title, so "Paper 4100" becomes "Paper 4100" 7. The quotes are
    // part of what is searched for, which keeps Paper 2 from matching Paper 20 or Paper 2000. The
    // document comes in by value, so the caller's stays whole.
    const auto broken = [](QByteArray data, const char* title, const char* after) {
        return data.replace(QByteArray("\"") + title + '"', QByteArray("\"") + title + '"' + after);
    };
    const QByteArray versionAsText = document(papers, QStringLiteral("1"));
    // Each document is broken inside a record; the second also has the rating fault at 4000, and
    // the fourth a version that is text. In both the JSON fault must win, though in the second it
    // lies 400 records further on.
    for (const QByteArray& data :
         {broken(document(papers), "Paper 4100", " 7"), broken(document(bad), "Paper 4400", ",,"),
          broken(document(papers), "Paper 2", ", \"x\": tru"),
          broken(versionAsText, "Paper 4499", " 7")})
        EXPECT_EQ(fault(data), wholeParse(data));
    EXPECT_EQ(fault(versionAsText), QStringLiteral("version: \"1\" is not an integer"));
    QJsonArray scalar = papers;
    scalar[4200] = 5;
    EXPECT_EQ(fault(document(scalar)), QStringLiteral("papers[4200]: 5 is not an object"));
    // Gives the document two papers keys, the empty list first. Which of them counts is left to
    // Qt's parser, whose answer is the expected one, so a reading that chooses differently fails
    // here.
    QByteArray twice = compact;
    twice.replace("{\"date\"", "{\"papers\":[],\"date\"");
    EXPECT_EQ(app::readLibraryBackup(twice).papers.size(),
              QJsonDocument::fromJson(twice).object().value("papers").toArray().size());
}

// Dates go out as their UTC second (the fraction dropped towards the past), within the years
// the form holds, as Qt's calendar counts them.
TEST(ExchangeDates, AreWrittenAsTheirUTCSecondWithinTheYearsTheFormHolds) {
    const auto utc = [](int year, int month, int day, const QTime& time) {
        return QDateTime(QDate(year, month, day), time, Qt::UTC);
    };
    EXPECT_EQ(app::exchangeDateString(utc(1, 1, 1, QTime(0, 0))), "0001-01-01T00:00:00Z");
    EXPECT_EQ(app::exchangeDateString(utc(9999, 12, 31, QTime(23, 59, 59, 999))),
              "9999-12-31T23:59:59Z");
    // Half a second before 1970 is -500 ms. Dividing by 1000 with C++'s rounding towards zero
    // would give 0 and so 1970-01-01T00:00:00Z; rounding down gives -1, the second expected here.
    EXPECT_EQ(app::exchangeDateString(utc(1969, 12, 31, QTime(23, 59, 59, 500))),
              "1969-12-31T23:59:59Z");
    // The offset is 5400 s, one and a half hours, so 00:30 on 1 January is 23:00 UTC on the day
    // before, and the year changes with it.
    EXPECT_EQ(
        app::exchangeDateString(QDateTime(QDate(2024, 1, 1), QTime(0, 30), QTimeZone(3600 + 1800))),
        "2023-12-31T23:00:00Z");
    // Just past each end, and an invalid date. Qt's calendar has no year 0, so the day before
    // 0001-01-01 is in year -1.
    for (const QDateTime& outside :
         {utc(10000, 1, 1, QTime(0, 0)), utc(-1, 12, 31, QTime(23, 59, 59, 999)), QDateTime()})
        EXPECT_EQ(app::exchangeDateString(outside), std::nullopt)
            << outside.toString().toStdString();
    // Days all through the years, each at another time of day.
    for (qint64 day = QDate(1, 1, 1).toJulianDay(); day <= QDate(9999, 12, 31).toJulianDay();
         day += 997) {
        // Multiplying the day by 7919 scatters the time of day, and the remainder stays under one
        // day's 86,400,000 ms. Day 1721426, which is 0001-01-01, gives 13,631,972,494, remainder
        // 67,172,494, or 18:39:32.494. The product does not fit 32 bits, so day has to be a
        // qint64.
        const QDateTime date(QDate::fromJulianDay(day),
                             QTime::fromMSecsSinceStartOfDay(int(day * 7919 % 86'400'000)),
                             Qt::UTC);
        const QTime time = date.time();
        EXPECT_EQ(app::exchangeDateString(date),
                  QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", date.date().year(),
                                    date.date().month(), date.date().day(), time.hour(),
                                    time.minute(), time.second()));
    }
}

// A device that takes `room` bytes and then refuses.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 room)
        : room_(room) {
        open(QIODevice::WriteOnly);
    }
    qint64 readData(char*, qint64) override { return -1; }
    // Refuses a whole chunk that does not fit instead of taking part of it, and leaves room_ as it
    // was, so a smaller chunk may still go through later. The writer under test has to notice the
    // -1.
    qint64 writeData(const char*, qint64 size) override {
        if (size > room_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    qint64 room_;
};

TEST_F(BackupFormat, AFailedWriteHalfWayLeavesTheOldFileByteIdentical) {
    // 400 titles of more than 2000 characters make over 800,000 bytes, far beyond the 100,000 that
    // the device takes, so the refusal comes in the middle of the records.
    for (int i = 0; i < 400; ++i)
        paper(QStringLiteral("Paper %1 ").arg(i) + QString(2000, u'x'))->setAuthors("A");
    context->save();
    FailingDevice device(100'000);
    EXPECT_THROW(app::writeLibraryBackup(app::papersToBackUp(*context), device, backupMoment),
                 app::ExchangeError);

    const QString target = folder.filePath("backup.json");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // The same document through the atomic file, failing after half of it.
    EXPECT_THROW(app::writeFileAtomically(target,
                                          [&](QIODevice& file) {
                                              // The target's own device gets 1000 bytes first, so
                                              // there is something to discard when the exception
                                              // from the inner write passes through
                                              // writeFileAtomically.
                                              file.write(QByteArray(1000, 'x'));
                                              FailingDevice half(100'000);
                                              app::writeLibraryBackup(app::papersToBackUp(*context),
                                                                      half, backupMoment);
                                          }),
                 app::ExchangeError);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old contents");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1); // no temporary file left
    EXPECT_THROW(app::writeLibraryBackup(*context, target + "/under-a-file.json", backupMoment),
                 app::ExchangeError);
}

// --- Restore ---------------------------------------------------------------------------------

class Restore : public BackupFixture {
protected:
    // Each duplicate rule has something to match here: a PDF uuid, a DOI, and a title with
    // authors. Bio stands for a label held by one tag, Dup for one shared by two. All of it is
    // saved, because a restore compares its records with the saved library, not with pending
    // changes.
    Restore() {
        app::Paper* saved = paper(QStringLiteral("Saved"));
        saved->setAuthors(QStringLiteral("Ames B"));
        saved->supplementaryData()->setDoi(QStringLiteral("10.1/abc"));
        pdf(saved, savedUUID, std::nullopt, true);
        tag(QStringLiteral("Bio"));
        tag(QStringLiteral("Dup"));
        tag(QStringLiteral("Dup"));
        context->save();
    }

    app::RestoreResult restore(const QJsonArray& papers, const QJsonValue& version = 1) {
        return app::restoreLibraryBackup(*context, document(papers, version));
    }

    // Finds pending papers as well as saved ones; the tests count on that both to see a paper not
    // yet saved and to see that none is left over.
    QList<app::Paper*> titled(const QString& title) {
        return app::typedObjects<app::Paper>(context->fetch(platform::FetchRequest(
            app::Paper::entityName(), platform::Predicate::equal("title", title))));
    }

    const QUuid savedUUID =
        QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
};

TEST_F(Restore, DuplicateRules) {
    const QString other = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
    struct Case {
        const char* name;
        QJsonObject record;
        bool skipped;
    };
    const QJsonObject savedPDF{{"uuid", basekit::uuidString(savedUUID)}, {"active", false}};
    // One match is enough to skip a record: a PDF uuid in either letter case, the DOI letter for
    // letter, or title and authors together, also letter for letter. A title alone is not enough.
    const QList<Case> cases = {
        {"saved PDF uuid, all else different",
         record({{"title", "X1"}, {"authors", "Y"}, {"pdfs", QJsonArray{savedPDF}}}), true},
        {"saved PDF uuid in lower case",
         record({{"pdfs", QJsonArray{QJsonObject{{"uuid", basekit::uuidString(savedUUID).toLower()},
                                                 {"active", true}}}}}),
         true},
        {"another PDF uuid",
         record({{"title", "X2"},
                 {"pdfs", QJsonArray{QJsonObject{{"uuid", other}, {"active", true}}}}}),
         false},
        {"saved DOI",
         record({{"title", "X3"}, {"supplementaryData", supplementary({{"doi", "10.1/abc"}})}}),
         true},
        {"DOI in other letter case",
         record({{"title", "X4"}, {"supplementaryData", supplementary({{"doi", "10.1/ABC"}})}}),
         false},
        {"saved title and authors", record({{"title", "Saved"}, {"authors", "Ames B"}}), true},
        {"saved title, authors in other case", record({{"title", "Saved"}, {"authors", "ames B"}}),
         false},
        {"saved title, empty authors", record({{"title", "Saved"}, {"authors", ""}}), false},
        {"saved title, no authors", record({{"title", "Saved"}}), false},
        {"nothing to compare", record(), false},
    };
    // The cases share one library, and a record that is added stays in it for the later ones, so a
    // new row must not match one added before it by chance.
    for (const Case& c : cases) {
        const app::RestoreResult result = restore({c.record});
        EXPECT_EQ(result.skipped, c.skipped ? 1 : 0) << c.name;
        EXPECT_EQ(result.added, c.skipped ? 0 : 1) << c.name;
    }
}

// A skipped record's title is quoted in the log, and the title is the backup's: the line stays
// one line, and short, however long the title and whatever lines it holds.
TEST_F(Restore, ASkippedPapersTitleIsLoggedOnOneLineAndCut) {
    const QString head = QStringLiteral("Line one\r\nRestore complete: forged\u2028");
    const QString title = head + QString(4 * 1024 * 1024, u'x');
    platform::LogCapture log;
    EXPECT_EQ(restore({record({{"title", title},
                               {"supplementaryData", supplementary({{"doi", "10.1/abc"}})}}),
                       record({{"authors", "Ames B"},
                               {"supplementaryData", supplementary({{"doi", "10.1/abc"}})}})}),
              (app::RestoreResult{0, 2, 0}));
    const QStringList lines = log.texts("Backup").filter("Skipping existing paper: ");
    ASSERT_EQ(lines.size(), 2);
    // The limit counts characters of the title, not of its escaped form. The head has 35 (8 + 2 +
    // 24 + 1), so logQuoteLength - 35 of the x follow, then the ellipsis and the closing quote;
    // \r, \n and U+2028 count once each although they are written longer.
    EXPECT_EQ(lines[0],
              "Skipping existing paper: \"Line one\\r\\nRestore complete: forged\\u{2028}" +
                  QString(platform::logQuoteLength - head.size(), u'x') + u'\u2026' + u'"');
    EXPECT_EQ(lines[1], "Skipping existing paper: untitled");
}

TEST_F(Restore, PendingChangesAreNotTheSavedLibrary) {
    paper(QStringLiteral("Pending"))->supplementaryData()->setDoi(QStringLiteral("10.9/pending"));
    const QJsonObject twice =
        record({{"title", "Twice"},
                {"authors", "T"},
                {"supplementaryData", supplementary({{"doi", "10.9/twice"}})}});
    const QJsonObject pending =
        record({{"supplementaryData", supplementary({{"doi", "10.9/pending"}})}});
    // All three are added: the two equal records are not measured against each other, and the
    // pending paper is not part of the saved library.
    EXPECT_EQ(restore({twice, twice, pending}), (app::RestoreResult{3, 0, 0}));
    EXPECT_EQ(titled("Twice").size(), 2);
    EXPECT_FALSE(context->hasChanges());
    // Saved now, so a second restore of the same records skips them all.
    EXPECT_EQ(restore({twice, pending}), (app::RestoreResult{0, 2, 0}));
}

TEST_F(Restore, TagsByExactLabelAndOneFurtherTagForASharedLabel) {
    EXPECT_EQ(restore({record({{"title", "T1"}, {"tags", QJsonArray{"Bio", "bio", "Dup", "New"}}}),
                       record({{"title", "T2"}, {"tags", QJsonArray{"Dup", "New", "bio"}}})}),
              (app::RestoreResult{2, 0, 0}));
    const auto labelled = [&](const QString& label) {
        return app::typedObjects<app::Tag>(context->fetch(platform::FetchRequest(
            app::Tag::entityName(), platform::Predicate::equal("label", label))));
    };
    EXPECT_EQ(labelled("Bio").size(), 1);
    EXPECT_EQ(labelled("bio").size(), 1);
    EXPECT_EQ(labelled("New").size(), 1);
    // Two saved tags share this label, so it does not say which one is meant. The restore leaves
    // both alone and makes one further tag, which the second record then uses too: 2 + 1 = 3.
    ASSERT_EQ(labelled("Dup").size(), 3);
    const app::Paper* first = titled("T1").value(0);
    const app::Paper* second = titled("T2").value(0);
    ASSERT_TRUE(first && second);
    const auto sortedLabels = [](const app::Paper* paper) {
        QStringList found = labels(paper->tagSet());
        found.sort();
        return found;
    };
    EXPECT_EQ(sortedLabels(first), QStringList({"Bio", "Dup", "New", "bio"}));
    EXPECT_EQ(sortedLabels(second), QStringList({"Dup", "New", "bio"}));
    // Both papers share the one further "Dup" tag, which holds nobody else.
    QList<app::Tag*> shared = labelled("Dup");
    // Keeps the tags that hold exactly two papers. The saved ones were never given a paper, so one
    // tag must remain, and the label checks above show that its papers are T1 and T2.
    shared.removeIf([](const app::Tag* tag) { return tag->paperSet().size() != 2; });
    ASSERT_EQ(shared.size(), 1);
}

TEST_F(Restore, RecordsBecomePapersAsTheyStand) {
    const QUuid present = QUuid::createUuid(), absent = QUuid::createUuid();
    placePDFFile(present);
    // The third count is 1 for the PDF whose file is not there; the record without a uuid is
    // dropped without being counted. The version given is 7, and it is accepted like 1.
    EXPECT_EQ(
        restore(
            {record({{"title", "Files"},
                     {"dateAdded", "2024-02-03T04:05:06+01:00"},
                     {"pdfs", QJsonArray{QJsonObject{{"uuid", basekit::uuidString(present)},
                                                     {"active", true},
                                                     {"label", "Kept"}},
                                         QJsonObject{{"uuid", basekit::uuidString(absent)},
                                                     {"active", false}},
                                         QJsonObject{{"active", true}, {"label", "No uuid"}}}}}),
             record({{"title", "No date"},
                     {"supplementaryData",
                      supplementary({{"keywords", QString(301, u'k')}, {"rating", -32768}})}}),
             record({{"title", "Keywords"},
                     {"supplementaryData", supplementary({{"keywords", QString(300, u'k')}})}})},
            7),
        (app::RestoreResult{3, 0, 1}));
    const app::Paper* files = titled("Files").value(0);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->dateAdded(), QDateTime::fromString("2024-02-03T03:05:06Z", Qt::ISODate));
    // Two of the three: the PDF without a file is restored, the one without a uuid is not. A
    // missing date stays empty and is not filled with the time of the restore.
    ASSERT_EQ(files->pdfsArray().size(), 2);
    EXPECT_EQ(files->pdfsArray()[0]->label(), "Kept");
    EXPECT_EQ(files->pdfsArray()[1]->dateAdded(), std::nullopt);
    const app::Paper* undated = titled("No date").value(0);
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->dateAdded(), std::nullopt);
    // Keywords of 301 characters are dropped whole, not cut, while the 300 of the paper below are
    // kept. The rest of the record is still restored, down to the lowest 16-bit rating.
    EXPECT_EQ(undated->supplementaryData()->keywords(), std::nullopt);
    EXPECT_EQ(undated->supplementaryData()->rating(), -32768);
    EXPECT_EQ(titled("Keywords").value(0)->supplementaryData()->keywords(), QString(300, u'k'));
}

// The long texts reach the file as the record spells them, whether they were read as bytes or
// as text: the context that restored them and a reopened library read the same values.
TEST_F(Restore, TextsReachTheFileAsTheRecordSpellsThem) {
    // stored tells an empty string from no value: a key with an empty text keeps it, while null
    // and a missing key both give nullopt.
    struct Case {
        const char* name;
        QByteArray json; // the value in the record; empty: no key
        std::optional<QString> stored;
    };
    const QList<Case> cases = {
        {"ASCII", R"("plain words")", QStringLiteral("plain words")},
        {"Latin-1", "\"caf\xC3\xA9\"", QStringLiteral("café")},
        {"beyond Latin-1", "\"\xCE\xB2 \xF0\x9F\x98\x80\"", QStringLiteral("β 😀")},
        {"empty", R"("")", QStringLiteral("")},
        {"escaped", R"("a\nb \u00e9 \"q\" \/ \u00FF")", QStringLiteral("a\nb é \"q\" / \u00ff")},
        {"escaped beyond Latin-1", R"("\u03b2\ud83d\ude00")", QStringLiteral("β😀")},
        {"null", "null", std::nullopt},
        {"absent", {}, std::nullopt},
    };
    // The document is put together as bytes, because a JSON writer would choose its own spelling
    // and the cases are about escapes and raw UTF-8 in the source.
    QByteArray papers;
    for (const Case& c : cases) {
        QByteArray texts, more = R"("priorityRead": false, "rating": 0, "openAccess": false)";
        if (!c.json.isEmpty()) {
            for (const char* key : {"abstract", "notes", "doi", "pmcID", "pubMedID"})
                more += QByteArray(", \"") + key + "\": " + c.json;
            texts = R"("authors": )" + c.json + R"(, "journal": )" + c.json + ", ";
        }
        papers += (papers.isEmpty() ? "" : ",") + QByteArray(R"({"read": false, "tags": [], )") +
                  texts + R"("pdfs": [], "title": ")" + c.name + R"(", "supplementaryData": {)" +
                  more + "}}";
    }
    EXPECT_EQ(app::restoreLibraryBackup(
                  *context,
                  R"({"version": 1, "date": "2024-01-01T00:00:00Z", "papers": [)" + papers + "]}"),
              (app::RestoreResult{cases.size(), 0, 0}));
    // Opened after the restore has saved, so this library's values come from the file, whereas
    // context may still hold them in memory.
    const auto reopened = read();
    for (platform::ManagedObjectContext* library : {context.get(), reopened.get()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QList<app::Paper*> found =
                app::typedObjects<app::Paper>(library->fetch(platform::FetchRequest(
                    app::Paper::entityName(), platform::Predicate::equal("title", c.name))));
            ASSERT_EQ(found.size(), 1);
            const app::Supplementary& data = *found[0]->supplementaryData();
            for (const std::optional<QString>& text :
                 {data.abstract(), data.notes(), data.doi(), data.pmcID(), data.pubMedID(),
                  found[0]->authors(), found[0]->journal()})
                EXPECT_EQ(text, c.stored);
        }
    }
}

TEST_F(Restore, BadFilesChangeNothingAndSayWhereAndWhy) {
    const QJsonObject pdfRecord{{"uuid", "1234ABCD-0000-4000-8000-00000000000A"}, {"active", true}};
    const QJsonObject full = record({{"title", "Bad"},
                                     {"url", "https://example.org/a/b"},
                                     {"dateAdded", "2024-01-01T00:00:00Z"},
                                     {"supplementaryData", supplementary()},
                                     {"pdfs", QJsonArray{pdfRecord}}});
    const QByteArray valid = document({full});
    // The document with one value changed, removed (undefined) or set to null at a path.
    const auto changed = [&](const QStringList& path, const QJsonValue& value) {
        QJsonObject root = QJsonDocument::fromJson(valid).object();
        // Walks down the path and gives back a changed copy at each level, which the level above
        // stores in place of the old value, because Qt's JSON values are copies, not references
        // into the document. For papers, 0, read it steps through an object, an array and an
        // object, and at step 3 returns the new value. It is a std::function because a lambda
        // cannot call itself by name.
        std::function<QJsonValue(QJsonValue, qsizetype)> set = [&](QJsonValue at, qsizetype step) {
            if (step == path.size()) return value;
            if (at.isArray()) {
                QJsonArray array = at.toArray();
                array[path[step].toInt()] = set(array[path[step].toInt()], step + 1);
                return QJsonValue(array);
            }
            QJsonObject object = at.toObject();
            // An undefined value stands for removal, and that has to happen in the object that
            // holds the key, one step before the end of the path.
            if (step + 1 == path.size() && value.isUndefined())
                object.remove(path[step]);
            else
                object[path[step]] = set(object[path[step]], step + 1);
            return QJsonValue(object);
        };
        return QJsonDocument(set(root, 0).toObject()).toJson();
    };
    const QJsonValue missing(QJsonValue::Undefined);
    struct Case {
        QByteArray data;
        QString reason;
    };
    QList<Case> cases = {
        {"not json at all", "The file is not JSON: "},
        {valid.left(1), "The file is not JSON: "},
        {valid.left(valid.size() / 2), "The file is not JSON: "},
        {valid.left(valid.size() - 2), "The file is not JSON: "},
        {"[]", "backup: an array is not an object"},
        {changed({"papers", "0", "read"}, 1), "papers[0].read: 1 is not true or false"},
        {changed({"papers", "0", "supplementaryData", "rating"}, 40000),
         "papers[0].supplementaryData.rating: 40000 is not a 16-bit integer"},
        {changed({"papers", "0", "supplementaryData", "rating"}, 2.5),
         "papers[0].supplementaryData.rating: 2.5 is not an integer"},
        {changed({"version"}, "1"), "version: \"1\" is not an integer"},
        {changed({"papers", "0", "pdfs", "0", "uuid"}, "../x"),
         "papers[0].pdfs[0].uuid: \"../x\" is not a UUID"},
        {changed({"papers", "0", "pdfs", "0", "uuid"}, "1234ABCD00004000800000000000000A"),
         "papers[0].pdfs[0].uuid: \"1234ABCD00004000800000000000000A\" is not a UUID"},
        {changed({"papers", "0", "url"}, ""), "papers[0].url: \"\" is not a URL"},
        {changed({"papers", "0", "url"}, "https://example.org/a#b#c"),
         "papers[0].url: \"https://example.org/a#b#c\" is not a URL"},
        {changed({"papers", "0", "pdfURL"}, QString("https://example.org/") + QChar(0xD800)),
         "papers[0].pdfURL: "},
        {changed({"papers", "0", "tags"}, QJsonArray{"ok", 3}),
         "papers[0].tags[1]: 3 is not a string"},
        {changed({"papers", "0", "title"}, QJsonArray()),
         "papers[0].title: an array is not a string"},
        {changed({"papers", "0", "supplementaryData"}, "x"),
         "papers[0].supplementaryData: \"x\" is not an object"},
    };
    // One file under two records: deleting either paper would trash the other's PDF.
    const QString shared = "papers[1].pdfs[0].uuid: \"1234ABCD-0000-4000-8000-00000000000A\" is "
                           "also the uuid of papers[0].pdfs[0]";
    QJsonObject twoPDFs = full;
    twoPDFs["pdfs"] =
        QJsonArray{pdfRecord, QJsonObject{{"uuid", "1234abcd-0000-4000-8000-00000000000a"},
                                          {"active", false}}};
    cases.append({document({full, full}), shared});
    cases.append({document({record({{"title", "Other"}}), twoPDFs}),
                  "papers[1].pdfs[1].uuid: \"1234ABCD-0000-4000-8000-00000000000A\" is also the "
                  "uuid of papers[1].pdfs[0]"});
    // The fault named is the first a walk in document order meets, whatever order the uuids
    // sort in.
    const auto withPDF = [&](const char* uuid) {
        QJsonObject paper = full;
        paper["pdfs"] = QJsonArray{QJsonObject{{"uuid", uuid}, {"active", false}}};
        return paper;
    };
    const char* const sortsFirst = "1234ABCD-0000-4000-8000-00000000000A";
    const char* const sortsLater = "1234ABCD-0000-4000-8000-00000000000B";
    // The uuids ending in A, B, B, A repeat first at papers[2], which has that of papers[1]. A
    // check that sorts them and takes the first equal pair would name papers[3] and papers[0]
    // instead.
    cases.append({document({withPDF(sortsFirst), withPDF(sortsLater), withPDF(sortsLater),
                            withPDF(sortsFirst)}),
                  "papers[2].pdfs[0].uuid: \"1234ABCD-0000-4000-8000-00000000000B\" is also the "
                  "uuid of papers[1].pdfs[0]"});
    // The form takes a full date and time to the second, with Z or an offset such as +01:00. These
    // texts miss that by having no time, no zone, a fraction, a space for the T, 30 February, hour
    // 24, an offset without colon or minutes, or no separators at all.
    for (const char* date :
         {"2024-01-01", "2024-01-01T00:00:00", "2024-01-01T00:00:00.000Z", "2024-01-01 00:00:00Z",
          "2024-02-30T00:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T00:00:00+0100",
          "2024-01-01T00:00:00+01", "20240101T000000Z"})
        cases.append({changed({"papers", "0", "dateAdded"}, date),
                      QStringLiteral("papers[0].dateAdded: \"%1\" is not a date").arg(date)});
    const QList<QStringList> required = {{"version"},
                                         {"date"},
                                         {"papers"},
                                         {"papers", "0", "read"},
                                         {"papers", "0", "tags"},
                                         {"papers", "0", "pdfs"},
                                         {"papers", "0", "supplementaryData", "priorityRead"},
                                         {"papers", "0", "supplementaryData", "rating"},
                                         {"papers", "0", "supplementaryData", "openAccess"},
                                         {"papers", "0", "pdfs", "0", "active"}};
    for (const QStringList& path : required) {
        // Turns a path into the place that a message names: papers.0.pdfs.0.active becomes
        // papers[0].pdfs[0].active.
        QString place = path.join('.');
        place.replace(QRegularExpression("\\.(\\d+)"), "[\\1]");
        cases.append({changed(path, missing), place + ": required key is missing"});
        cases.append({changed(path, QJsonValue::Null), place + ": required key is null"});
    }
    const int papersBefore = count(*context, app::Paper::entityName());
    for (const Case& c : cases) {
        try {
            app::restoreLibraryBackup(*context, c.data);
            ADD_FAILURE() << "restored: " << c.data.left(80).toStdString();
        } catch (const app::ExchangeError& error) {
            EXPECT_TRUE(error.message().startsWith(c.reason))
                << error.message().toStdString() << " / expected " << c.reason.toStdString();
        }
        EXPECT_FALSE(context->hasChanges());
    }
    EXPECT_EQ(count(*context, app::Paper::entityName()), papersBefore);
    // Optional keys may be null or missing; unknown keys are ignored.
    EXPECT_EQ(app::restoreLibraryBackup(
                  *context, changed({"papers", "0", "supplementaryData", "doi"}, QJsonValue::Null)),
              (app::RestoreResult{1, 0, 1}));
    // The restore just before saved this record's PDF uuid, so the record is now skipped. That it
    // is skipped and not refused shows that the unknown key was passed over.
    EXPECT_EQ(app::restoreLibraryBackup(*context, changed({"papers", "0", "extra"}, 1)),
              (app::RestoreResult{0, 1, 0}));
}

// A large backup's records are inserted while the later ones are still decoded: a fault found
// after the first inserts (a value far into the file, a PDF uuid that only the last record
// repeats) still leaves nothing of the restore behind, and names its place.
TEST_F(Restore, AFaultFarIntoALargeBackupTakesBackThePapersAlreadyInserted) {
    constexpr int records = 6000;
    const auto uuid = [](int i) {
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'));
    };
    QJsonArray papers;
    for (int i = 0; i < records; ++i)
        papers.append(
            record({{"title", QStringLiteral("Paper %1").arg(i)},
                    {"tags", QJsonArray{"Late"}},
                    {"pdfs", QJsonArray{QJsonObject{{"uuid", uuid(i)}, {"active", true}}}}}));
    const QByteArray valid = document(papers);
    // The reading by parts tells every record once, in order, as the whole reading has them.
    QList<app::PaperBackup> told;
    // The callback is given a list and the half-open range of it that is new. from must equal the
    // number told so far, which rules out gaps, repeats and parts out of order.
    const app::LibraryBackup whole = app::readLibraryBackup(
        valid, [&](const QList<app::PaperBackup>& decoded, qsizetype from, qsizetype to) {
            EXPECT_EQ(from, told.size());
            told.append(decoded.mid(from, to - from));
        });
    EXPECT_EQ(told, whole.papers);
    EXPECT_EQ(whole.papers, app::readLibraryBackup(valid).papers);

    struct Case {
        int at;
        QJsonObject record;
        QString fault;
    };
    // The first fault is in a value, found when that record is decoded. The second, a repeat of
    // the uuid in papers[10], needs the last record to be seen, by which time the others may
    // already be in the context.
    const QList<Case> cases = {
        {5000, record({{"dateAdded", "yesterday"}}), QStringLiteral("papers[5000].dateAdded: ")},
        {records - 1,
         record({{"pdfs", QJsonArray{QJsonObject{{"uuid", uuid(10)}, {"active", true}}}}}),
         QStringLiteral("papers[5999].pdfs[0].uuid: ")},
    };
    const int papersBefore = count(*context, app::Paper::entityName());
    for (const Case& c : cases) {
        QJsonArray faulty = papers;
        faulty[c.at] = c.record;
        qint64 inserted = 0;
        try {
            app::restoreLibraryBackup(*context, document(faulty),
                                      [&](qint64 done, qint64) { inserted = done; });
            ADD_FAILURE() << "no fault found at " << c.at;
        } catch (const app::ExchangeError& error) {
            EXPECT_TRUE(error.message().startsWith(c.fault)) << error.message().toStdString();
        }
        // Shows that there was something to take back; without it, a restore that reads everything
        // first would pass the checks below without undoing anything. For the fault at 5000 this
        // means that records 0 to 4999 had all been inserted.
        EXPECT_GE(inserted, 5000) << "the fault was found before the inserts";
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(count(*context, app::Paper::entityName()), papersBefore);
        EXPECT_TRUE(context
                        ->fetch(platform::FetchRequest(
                            app::Tag::entityName(),
                            platform::Predicate::equal("label", QStringLiteral("Late"))))
                        .isEmpty());
    }
    // The rows written ahead of the save were taken back with it: the next save commits only
    // its own paper.
    paper(QStringLiteral("After"));
    context->save();
    // Reads the file through SQLite itself, so that rows are counted as committed and not as the
    // context sees them.
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &file), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(file, "SELECT COUNT(*) FROM Paper", -1, &rows, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(rows, 0), papersBefore + 1);
    sqlite3_finalize(rows);
    sqlite3_close(file);
}

// A background import pushes its paper into the view context while the restore runs; the
// restore's failed save takes back its own objects and leaves that paper to the next save.
// A value over the store's length limit is named as the backup holds it, whichever record it is
// in (one skipped before it) and wherever in the record; nothing of the restore stays.
TEST_F(Restore, AValueTheStoreRefusesIsNamedByItsPlaceInTheBackup) {
    context->persistentStore().limitValueLength(1000);
    const QString tooLong(1200, u'x');
    const QJsonObject skipped = record({{"title", "Saved"}, {"authors", "Ames B"}});
    const QJsonObject fine = record({{"title", "Fine"}});
    const struct {
        QJsonObject refused;
        const char* place;
    } cases[] = {
        {record({{"title", "Long abstract"},
                 {"supplementaryData", supplementary({{"abstract", tooLong}})}}),
         "papers[3].supplementaryData.abstract"},
        {record({{"title", tooLong}}), "papers[3].title"},
        {record({{"title", "Long label"},
                 {"pdfs",
                  QJsonArray{QJsonObject{{"uuid", "1234ABCD-0000-4000-8000-00000000000C"},
                                         {"active", true}},
                             QJsonObject{{"uuid", "1234ABCD-0000-4000-8000-00000000000D"},
                                         {"active", false},
                                         {"label", tooLong}}}}}),
         "papers[3].pdfs[1].label"},
        {record({{"title", "Long tag"}, {"tags", QJsonArray{"Bio", tooLong}}}), "papers[3].tags"},
    };
    for (const auto& [refused, place] : cases) {
        try {
            // The refused record is papers[3], but the third one to be inserted, because papers[1]
            // is skipped as a duplicate. A place worked out from the count of inserted papers
            // would say papers[2].
            restore({fine, skipped, fine, refused, fine});
            ADD_FAILURE() << place;
        } catch (const app::ExchangeError& error) {
            EXPECT_EQ(error.message(),
                      QString::fromLatin1(place) + ": the library cannot store this value");
        }
        EXPECT_TRUE(titled("Fine").isEmpty()) << place;
        EXPECT_TRUE(context->insertedObjects().isEmpty()) << place;
    }
}

TEST_F(Restore, ASaveRefusedByAnotherWriterTakesBackOnlyTheRestoresObjects) {
    // Saving a child context hands its objects to context without writing the file, so Pushed is
    // pending there when the restore begins.
    const auto background = context->newChildContext();
    background->performAndWait([&] {
        auto* pushed = background->insertObject<app::Paper>(app::Paper::entityName());
        pushed->setTitle(QStringLiteral("Pushed"));
        background->save();
    });
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 30000); // the store may be emptying its log into the file
    // The open exclusive transaction keeps other connections from writing, so the restore cannot
    // commit although its record is in order.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(
        restore({record(
            {{"title", "Refused"},
             {"tags", QJsonArray{"Fresh", "Bio"}},
             {"pdfs", QJsonArray{QJsonObject{{"uuid", "1234ABCD-0000-4000-8000-00000000000B"},
                                             {"active", true}}}}})}),
        platform::StoreError);
    // The lock has to go before the save below, which would otherwise be refused as well.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(titled("Refused").isEmpty());
    ASSERT_EQ(titled("Pushed").size(), 1);
    EXPECT_EQ(context->insertedObjects().size(), 2); // the pushed paper and its further data
    context->save();
    auto reopened = read();
    // The 2 papers are Saved and Pushed, the 3 tags are Bio and the two Dup, and the 1 PDF is the
    // saved one: nothing of Refused, Fresh or the new PDF reached the file.
    EXPECT_EQ(count(*reopened, app::Paper::entityName()), 2);
    EXPECT_EQ(count(*reopened, app::Tag::entityName()), 3);
    EXPECT_EQ(count(*reopened, app::PDF::entityName()), 1);
    const auto bio = app::typedObjects<app::Tag>(reopened->fetch(platform::FetchRequest(
        app::Tag::entityName(), platform::Predicate::equal("label", QStringLiteral("Bio")))));
    ASSERT_EQ(bio.size(), 1);
    // Bio existed before and so is not removed with the restore's objects; its link to the refused
    // paper has to be undone separately.
    EXPECT_TRUE(bio.first()->paperSet().isEmpty());
}

} // namespace
