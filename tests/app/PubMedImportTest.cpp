#include "Library.h"

#include "app/import/PubMedAccessoryView.h"
#include "app/import/PubMedCSV.h"
#include "app/import/PubMedImportCommand.h"
#include "app/import/PubMedImporter.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"

#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using app::PubMedImporter;

namespace {

// Header, then lines for: a (identifiers and journal), b (date and PMC ID), c ("2015a"),
// d (DOI in another letter case), e (an empty PubMed ID), f (11 fields), g (13 fields),
// an empty DOI, a DOI the library lacks; Windows and missing final line breaks.
const QByteArray fixture =
    "Journal Title,ISSN,eISSN,Year,Volume,Issue,Page,DOI,PMCID,PMID,Manuscript Id,Release Date\n"
    "J One,1,2,2011,1,1,1,10.1/a,PMC7654321,555,,live\n"
    "J Two,1,2,2015,1,1,1,10.1/b,PMC1234567,,,live\r\n"
    "J Three,1,2,2015a,1,1,1,10.1/c,,,,live\n"
    "J Four,1,2,2015,1,1,1,10.1/d,PMC1,1,,live\n"
    "J Five,1,2,2015,1,1,1,10.1/e,,777,,live\n"
    "J Six,1,2,2015,1,1,10.1/f,PMC2,2,,live\n"
    "\"J, Seven\",1,2,2015,1,1,1,10.1/g,PMC3,3,,live\n"
    "J Eight,1,2,2015,1,1,1,,PMC4,4,,live\n"
    "\n"
    "J Nine,1,2,2015,1,1,1,10.1/zzz,PMC5,5,,live\n"
    "J Ten,1,2,2016,1,1,1,10.1/h,,66,,live\n"
    "garbage line\n"
    ",,,,,,,,,,,\n"
    "J Eleven,1,2,2017,1,1,1,10.1/i,PMC8,,,live";

class PubMedImport : public Library {
protected:
    PubMedImport() {
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, common::notification::updateProgress(),
            [this](const platform::Notification& n) {
                labels << n.userInfo.value("Label", "-").toString();
            });
        a = made("10.1/a");
        a->supplementaryData()->setPmcID("999");
        a->setPublicationDate(QDateTime(QDate(2001, 1, 1), QTime(), Qt::UTC));
        b = made("10.1/b");
        c = made("10.1/c");
        d = made("10.1/D");
        e = made("10.1/e");
        e->supplementaryData()->setPubMedID("");
        e->supplementaryData()->setPmcID("1");
        e->setJournal("Known");
        e->setPublicationDate(QDateTime(QDate(2001, 1, 1), QTime(), Qt::UTC));
        f = made("10.1/f");
        g = made("10.1/g");
        context->save();
        path = folder.filePath("PMC-ids.csv");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fixture);
    }

    app::Paper* made(const QString& doi) {
        app::Paper* result = paper(doi);
        result->supplementaryData()->setDoi(doi);
        return result;
    }

    void run(bool dryRun) {
        PubMedImporter(path, context).run(dryRun);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QStringList tagged() {
        QStringList dois;
        if (app::Tag* found = app::tag(*context, common::texts::willUpdateTagLabel()))
            for (app::Paper* paper : found->paperSet())
                dois << *paper->title();
        dois.sort();
        return dois;
    }

    QObject observer;
    QStringList labels;
    QTemporaryDir folder;
    QString path;
    platform::LogCapture log;
    app::Paper *a, *b, *c, *d, *e, *f, *g;
};

TEST_F(PubMedImport, ADryRunOnlyTagsWhatARealRunFills) {
    run(true);
    EXPECT_EQ(tagged(), (QStringList{"10.1/a", "10.1/b", "10.1/c"}));
    EXPECT_TRUE(app::tag(*context, common::texts::willUpdateTagLabel())->active());
    EXPECT_FALSE(a->supplementaryData()->pubMedID());
    EXPECT_FALSE(a->journal());
    EXPECT_FALSE(b->publicationDate());
    EXPECT_EQ(labels, (QStringList{"Preparing", "Processing", "-"}));
    EXPECT_TRUE(log.contains("Evaluating database against PubMed CSV [DRYRUN]"));

    run(false);
    EXPECT_FALSE(app::tag(*context, common::texts::willUpdateTagLabel()));
    EXPECT_EQ(a->supplementaryData()->pubMedID(), "555");
    EXPECT_EQ(a->supplementaryData()->pmcID(), "999");
    EXPECT_EQ(a->journal(), "J One");
    EXPECT_EQ(a->publicationDate(), QDateTime(QDate(2001, 1, 1), QTime(), Qt::UTC));
    EXPECT_EQ(b->publicationDate(), QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(b->supplementaryData()->pmcID(), "1234567");
    EXPECT_TRUE(log.contains("\"10.1/b\": \"PMC1234567\""));
    EXPECT_FALSE(c->publicationDate());
    EXPECT_EQ(c->journal(), "J Three");
    for (app::Paper* untouched : {d, f, g}) {
        EXPECT_FALSE(untouched->journal());
        EXPECT_FALSE(untouched->supplementaryData()->pubMedID());
    }
    EXPECT_EQ(e->supplementaryData()->pubMedID(), "");
}

TEST_F(PubMedImport, AnUnreadableFileSavesNothing) {
    path = folder.filePath("missing.csv");
    EXPECT_THROW(PubMedImporter(path, context).run(false), std::exception);
    EXPECT_FALSE(a->journal());
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(PubMedImport, IdentifiersOfAnotherFormAreLeftOutAndTheRestOfTheLineTaken) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("J One,1,2,2011,1,1,1,10.1/a,PMCX1,55a,,live\n"
               "J Two,1,2,2015,1,1,1,10.1/b,1234567," +
               QByteArray(13, '7') +
               ",,live\n"
               "J Three,1,2,2015,1,1,1,10.1/c,PMC" +
               QByteArray(100'000, '9') + ",12,,live\n");
    file.close();
    run(false);
    EXPECT_FALSE(a->supplementaryData()->pubMedID());
    EXPECT_EQ(a->supplementaryData()->pmcID(), "999");
    EXPECT_EQ(a->journal(), "J One");
    EXPECT_FALSE(b->supplementaryData()->pmcID());
    EXPECT_FALSE(b->supplementaryData()->pubMedID());
    EXPECT_FALSE(c->supplementaryData()->pmcID());
    EXPECT_EQ(c->supplementaryData()->pubMedID(), "12");
    EXPECT_TRUE(log.contains("\"10.1/a\": skipped a PubMed ID that is not digits"));
}

TEST_F(PubMedImport, AFileWithoutOneLineOfItsFormFailsAndSavesNothing) {
    const QByteArray header =
        "Journal Title,ISSN,eISSN,Year,Volume,Issue,Page,DOI,PMCID,PMID,Manuscript Id,Release "
        "Date\n";
    const QByteArray junk("\x7f"
                          "ELF\x02\x01\x01\0\0\0,\n\xff\xfe",
                          14);
    for (const QByteArray& contents : {QByteArray(), header, junk, junk.repeated(10'000)}) {
        SCOPED_TRACE(contents.left(20).toHex().toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        EXPECT_THROW(PubMedImporter(path, context).run(false), std::runtime_error);
        EXPECT_FALSE(context->hasChanges());
    }
}

TEST_F(PubMedImport, ReportsProgressEveryHalfMillionRows) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray row = "J,,,2015,,,,10.9/x,,,,\n";
    file.write(row.repeated(1'000'000));
    file.close();
    run(false);
    EXPECT_EQ(labels,
              (QStringList{"Preparing", "Processing", "Processed 500K", "Processed 1.0M", "-"}));
}

TEST_F(PubMedImport, AFileOfManyMegabytesIsReadLineByLineInItsOrder) {
    // Long enough to be read in several parts; every line names b, so a dry run logs each one:
    // a line lost, read twice or out of order where one part meets the next shows in the log.
    constexpr int lines = 20'000;
    const QByteArray padding(900, 'x');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += "J" + QByteArray::number(i) + ',' + padding + ",,2015x,,,,10.1/b,,,,";
        text += i % 3 == 0 ? "\r\n" : "\n";
    }
    text.chop(1); // the last line without its break
    file.write(text);
    file.close();
    log.clear();
    run(true);
    const QStringList logged = log.texts(QStringLiteral("Core Data")).filter("\"10.1/b\": \"J");
    ASSERT_EQ(logged.size(), lines);
    for (int i = 0; i < lines; ++i)
        if (logged[i] != QStringLiteral("\"10.1/b\": \"J%1\"").arg(i)) {
            ADD_FAILURE() << "line " << i << " logged as " << logged[i].toStdString();
            break;
        }
    EXPECT_EQ(tagged(), QStringList{"10.1/b"});
}

TEST_F(PubMedImport, EveryDOIOfALargerLibraryIsFoundAndNoOther) {
    // Enough papers for the DOI table to grow several times, and twice as many lines it lacks.
    QList<app::Paper*> papers;
    for (int i = 0; i < 300; ++i)
        papers << made(QStringLiteral("10.2/%1").arg(i));
    app::Paper* absent = made("10.2/absent");
    context->save();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 599; i >= 0; --i)
        file.write(QStringLiteral("J%1,,,2015,,,,10.2/%2,PMC%1,%1,,\n")
                       .arg(i)
                       .arg(i < 300 ? QString::number(i) : QStringLiteral("other%1").arg(i))
                       .toUtf8());
    file.close();
    run(false);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(papers[i]->journal(), QStringLiteral("J%1").arg(i));
        EXPECT_EQ(papers[i]->supplementaryData()->pmcID(), QString::number(i));
    }
    EXPECT_FALSE(absent->journal());
}

TEST(PubMedImportFields, YearsAndCounts) {
    EXPECT_EQ(app::pubmedcsv::year("2015"), 2015);
    EXPECT_EQ(app::pubmedcsv::year("+2015"), 2015);
    EXPECT_EQ(app::pubmedcsv::year("-5"), -5);
    for (const char* wrong : {"", "2015a", " 2015", "+", "20 15", "99999999999"})
        EXPECT_FALSE(app::pubmedcsv::year(wrong)) << wrong;
    EXPECT_EQ(app::pubmedcsv::countText(500'000), "500K");
    EXPECT_EQ(app::pubmedcsv::countText(1'000'000), "1.0M");
    EXPECT_EQ(app::pubmedcsv::countText(1'500'000), "1.5M");
    const auto start = app::pubmedcsv::startOfYear(2015);
    EXPECT_EQ(start->toSecsSinceEpoch(), 1420070400);
    EXPECT_EQ(start->offsetFromUtc(), 0);
}

TEST(PubMedImportFields, LinesCrossBlocksAndFieldsSplitAtEveryComma) {
    // Lines longer than the scan's sixteen-byte steps, breaks and commas on every side of a
    // block's edge, a quoted title with a comma (a thirteenth field: not the file's shape).
    const QByteArray text = "first line\r\n\nthird,,\n"
                            "J,,,2015,,,,10.9/x,PMC1,1,,\r\n"
                            "A longer journal title,1234-5678,8765-4321,2015,1,2,e3,10.9/long,"
                            "PMC77,88,,live\n"
                            "\"J, A\",,,2015,,,,10.9/x,PMC1,1,,\n"
                            "J,,,2015,,,,10.9/x,PMC1,1,\n"
                            "last,,,,,,,10.9/y,,,,without break";
    const QList<QByteArray> expectedLines{
        "first line\r",
        "",
        "third,,",
        "J,,,2015,,,,10.9/x,PMC1,1,,\r",
        "A longer journal title,1234-5678,8765-4321,2015,1,2,e3,10.9/long,PMC77,88,,live",
        "\"J, A\",,,2015,,,,10.9/x,PMC1,1,,",
        "J,,,2015,,,,10.9/x,PMC1,1,",
        "last,,,,,,,10.9/y,,,,without break"};
    const QList<QList<QByteArray>> expectedFields{
        {},
        {},
        {},
        {"J", "", "", "2015", "", "", "", "10.9/x", "PMC1", "1", "", ""},
        {"A longer journal title", "1234-5678", "8765-4321", "2015", "1", "2", "e3", "10.9/long",
         "PMC77", "88", "", "live"},
        {},
        {},
        {"last", "", "", "", "", "", "", "10.9/y", "", "", "", "without break"}};
    for (const qint64 blockSize : {1, 3, 7, 16, 17, 1 << 20}) {
        QBuffer device;
        device.setData(text);
        device.open(QIODevice::ReadOnly);
        QList<QByteArray> lines;
        QList<QList<QByteArray>> fields;
        EXPECT_TRUE(app::pubmedcsv::readRows(
            device, blockSize, [&](std::string_view line, const app::pubmedcsv::Fields* split) {
                lines.append(QByteArray(line.data(), qsizetype(line.size())));
                QList<QByteArray> parts;
                if (split)
                    for (std::string_view field : *split)
                        parts.append(QByteArray(field.data(), qsizetype(field.size())));
                fields.append(parts);
            }));
        EXPECT_EQ(lines, expectedLines) << blockSize;
        EXPECT_EQ(fields, expectedFields) << blockSize;
    }
}

TEST_F(PubMedImport, TheCommandRunsTheChosenFileAndTellsTheTagsAfterADryRun) {
    int toggles = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, common::notification::tagToggled(),
        [&](const platform::Notification&) { ++toggles; });
    std::optional<QString> chosen;
    bool tickDryRun = true;
    app::PubMedImportCommand command({[this] { return context; },
                                      [&](QWidget*, app::PubMedAccessoryView& accessory) {
                                          if (tickDryRun) accessory.dryRunBox().click();
                                          return chosen;
                                      }});
    const auto runCommand = [&] {
        QEventLoop loop;
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        command.run(nullptr, [&] { loop.quit(); });
        loop.exec();
    };

    // Cancelled: nothing runs.
    command.run(nullptr, [] { ADD_FAILURE() << "a cancelled panel started a run"; });
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    chosen = path;
    runCommand();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(tagged(), (QStringList{"10.1/a", "10.1/b", "10.1/c"}));

    tickDryRun = false;
    runCommand();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(a->journal(), "J One");

    chosen = folder.filePath("missing.csv");
    runCommand();
    const QStringList lines = log.texts("Core Data");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return line.startsWith("PubMed import failed: \"Unable to read " + *chosen);
    })) << lines.join('\n').toStdString();
    EXPECT_EQ(toggles, 1);
}

TEST(PubMedAccessory, TheButtonOpensNCBIsFolderAndTheBoxTellsItsState) {
    QList<QUrl> opened;
    app::PubMedAccessoryView view([&](const QUrl& url) { return opened << url, true; });
    view.toggleDryRun(true); // nobody listening yet
    QList<bool> told;
    view.completion = [&](bool on) { told << on; };
    view.dryRunBox().click();
    view.dryRunBox().click();
    EXPECT_EQ(told, (QList<bool>{true, false}));
    view.findChild<QPushButton*>()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://ftp.ncbi.nlm.nih.gov/pub/pmc/")});
}

} // namespace
