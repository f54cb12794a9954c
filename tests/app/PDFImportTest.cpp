/*
 * Runs whole batches through the importer and checks what comes out: papers and their fields,
 * notifications, log lines, alerts and what is left on disk. The fixture's import() starts a
 * batch, waits for it and delivers queued events, so the checks after it see a finished state. The
 * importer's callback records the titles it is given in queued, which shows whether a batch was
 * handed on for parsing and in what order. The last test needs no library and checks only how
 * keywords are joined.
 */
#include "FailureAlerts.h"
#include "PDFImportFixture.h"

#include "app/import/PDFImporter.h"
#include "app/model/Supplementary.h"

#include <gtest/gtest.h>

using app::PDFImporter;

namespace {

class PDFImport : public PDFImportLibrary {
protected:
    QUrl file(const QString& name, const QByteArray& data) {
        const QString path = testsupport::homeFolder() + "/" + name;
        EXPECT_TRUE(testsupport::writeFile(path, data));
        return QUrl::fromLocalFile(path);
    }

    // The papers the view context holds, by title ("-" without one).
    QMap<QString, app::Paper*> papers() {
        // Papers with equal titles collapse into one entry, so this suits only tests whose titles
        // differ. The keys come out sorted, with "-" before the letters.
        QMap<QString, app::Paper*> found;
        for (auto* object : context->fetch(app::Paper::fetchRequest())) {
            auto* paper = static_cast<app::Paper*>(object);
            found.insert(paper->title().value_or("-"), paper);
        }
        return found;
    }

    void import(const QList<QUrl>& urls, bool moveToTrash, bool parse) {
        closeAlerts(); // another test's alert is not this import's
        importer.importPDFs(urls, moveToTrash, parse);
        // Wait first, then flush: events queued for this thread while the work ran would otherwise
        // still be pending when the test looks.
        importer.waitForDone();
        flush();
    }

    // The user is told, once for the batch, which files gave no paper.
    static void expectOneAlertNaming(const QString& name) {
        // A failed ASSERT leaves only this helper, with the alerts still open; the next import()
        // closes them.
        ASSERT_EQ(shownAlerts(), QStringList{"Unable to Import PDFs"});
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible()) {
                // The leading newline makes the name a whole line, the last of the text, and not
                // just the tail of a longer name.
                EXPECT_TRUE(alert->informativeText().endsWith(u'\n' + name))
                    << alert->informativeText().toStdString();
            }
        closeAlerts();
    }

    QList<QStringList> queued;
    // Declared after queued because the callback writes to it: the importer is then built later
    // and destroyed earlier than the list.
    PDFImporter importer{context, [this](const QList<app::Paper*>& papers) {
                             QStringList titles;
                             for (auto* paper : papers)
                                 titles << paper->title().value_or("-");
                             // One entry for each call, so the size of queued counts calls, and a
                             // call without papers still shows as an empty list.
                             queued << titles;
                         }};
};

TEST_F(PDFImport, TheDocumentsInfoAndTextFillThePaper) {
    const QList<QUrl> urls{
        file("subject.pdf", testsupport::makePdf({{"Title", "(From the subject)"},
                                                  {"Author", "(Ann Lee, Bo Chan)"},
                                                  {"Subject", "(See doi:10.1234/abc.5 here)"},
                                                  {"Keywords", "(\"a\"; b)"},
                                                  {"CreationDate", "(D:20190203040506Z)"},
                                                  {"ModDate", "(D:20200101000000Z)"}},
                                                 {"doi:10.9999/never.read"})),
        file("modified.pdf", testsupport::makePdf(
                                 {{"Title", "(Modified only)"}, {"ModDate", "(D:20200101000000Z)"}},
                                 {"text https://doi.org/10.5555/from.text"})),
        file("upper.pdf",
             testsupport::makePdf({{"Title", "(Upper case)"}}, {"DOI: 10.5555/not.found"})),
        file("bare.pdf", testsupport::makePdf({}, {"No info at all"})),
        file("junk.pdf", "<html>not a pdf</html>"),
    };
    import(urls, false, true);
    expectOneAlertNaming("junk.pdf");

    const auto made = papers();
    ASSERT_EQ(made.keys(), (QStringList{"-", "From the subject", "Modified only", "Upper case"}));
    const app::Paper* subject = made["From the subject"];
    EXPECT_EQ(subject->authors(), "Ann Lee, Bo Chan");
    EXPECT_EQ(subject->supplementaryData()->abstract(), "See doi:10.1234/abc.5 here");
    // The DOI in the subject wins over the 10.9999/never.read in the page text.
    EXPECT_EQ(subject->supplementaryData()->doi(), "10.1234/abc.5");
    EXPECT_EQ(subject->supplementaryData()->keywords(), "a; b");
    // CreationDate is used although ModDate is there too: 20190203040506Z reads as 3 February
    // 2019, 04:05:06 UTC.
    EXPECT_EQ(subject->publicationDate(), QDateTime(QDate(2019, 2, 3), QTime(4, 5, 6), Qt::UTC));
    EXPECT_EQ(storedBytes(*subject).left(8), "%PDF-1.4");

    const app::Paper* modified = made["Modified only"];
    // Without a CreationDate the ModDate fills in.
    EXPECT_EQ(modified->publicationDate(), QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    // No subject here, so the DOI comes from the doi.org link in the page text.
    EXPECT_EQ(modified->supplementaryData()->doi(), "10.5555/from.text");
    EXPECT_FALSE(modified->supplementaryData()->abstract());
    // "DOI: " in capitals and with a space is not recognised, unlike "doi:" in the subject above.
    EXPECT_FALSE(made["Upper case"]->supplementaryData()->doi());

    const app::Paper* bare = made["-"];
    EXPECT_FALSE(bare->authors());
    EXPECT_FALSE(bare->publicationDate());
    EXPECT_FALSE(bare->url());
    EXPECT_EQ(bare->pdfsArray().size(), 1);

    // All five starts come before the first finish, and the unreadable file has its pair as well.
    EXPECT_EQ(posted, (QStringList{"started", "started", "started", "started", "started",
                                   "finished", "finished", "finished", "finished", "finished"}));
    EXPECT_TRUE(log.contains("Unable to parse PDF"));
    // The papers handed to parsing are named as people read them.
    EXPECT_TRUE(log.texts("Importing")
                    .first()
                    .startsWith("Parse [\"From the subject (2019)\\n\\n10.1234/abc.5\", "));
    // One call for the whole batch, in the order of the URLs and without junk.pdf.
    EXPECT_EQ(queued,
              (QList<QStringList>{{"From the subject", "Modified only", "Upper case", "-"}}));
    EXPECT_FALSE(context->fetch(app::Paper::fetchRequest()).isEmpty());
    EXPECT_TRUE(QFile::exists(urls[0].toLocalFile())); // not moved without moveToTrash
    EXPECT_TRUE(QFile::exists(urls[4].toLocalFile()));
}

TEST_F(PDFImport, MovesStoredSourcesToTheTrashAndQueuesOnlyWhenAsked) {
    const QUrl stored = file("t.pdf", testsupport::makePdf({{"Title", "(Trashed)"}}, {"x"}));
    const QUrl junk = file("j.pdf", "junk");
    import({stored, junk}, true, false);
    EXPECT_EQ(papers().keys(), QStringList{"Trashed"});
    EXPECT_FALSE(QFile::exists(stored.toLocalFile()));
    EXPECT_TRUE(QFile::exists(junk.toLocalFile())); // unreadable: left where it is
    // parse was false, so the callback did not run at all, although a paper was made.
    EXPECT_TRUE(queued.isEmpty());
    expectOneAlertNaming("j.pdf");
    import({}, false, true);
    // Two files gave two starts and two finishes; the empty batch adds none.
    EXPECT_EQ(posted.size(), 4);
    // An empty batch with parse set still calls back once, with no papers.
    EXPECT_EQ(queued, QList<QStringList>{{}});
}

TEST_F(PDFImport, AWebLinkIsDownloadedImportedAndItsCopyRemoved) {
    const QByteArray pdf = testsupport::makePdf({{"Title", "(On the web)"}}, {"body"});
    server.setReply("/article.pdf", {200, {}, pdf});
    server.setReply("/gone.pdf", {404, {}, "no"});
    import({server.url("/article.pdf"), server.url("/gone.pdf")}, false, false);
    const auto made = papers();
    ASSERT_EQ(made.keys(), QStringList{"On the web"});
    EXPECT_EQ(storedBytes(*made.first()), pdf);
    // The paper does not take the address it was downloaded from as its URL.
    EXPECT_FALSE(made.first()->url());
    EXPECT_TRUE(leftDownloads().isEmpty());
    // The 404 counts as finished too, so starts and finishes stay paired.
    EXPECT_EQ(posted.count("finished"), 2);
    // Each address is named once, not again as its downloaded copy.
    EXPECT_EQ(log.texts("Filing").filter("Import "),
              (QStringList{"Import \"" + server.url("/article.pdf").toString() + '"',
                           "Import \"" + server.url("/gone.pdf").toString() + '"'}));
    expectOneAlertNaming(server.url("/gone.pdf").toString());
}

// An import of a thousand files, half of them no PDF, moved to the Trash: the log names the first
// few of each kind of line and counts the rest, a few dozen lines in all.
TEST_F(PDFImport, AThousandFilesLogAFewDozenLines) {
    const QByteArray pdf = testsupport::makePdf({{"Title", "(Many)"}}, {"x"});
    QList<QUrl> urls;
    for (int i = 0; i < 1000; ++i)
        urls << (i % 2 == 0 ? file(QStringLiteral("many-%1.pdf").arg(i), pdf)
                            : file(QStringLiteral("junk-%1.pdf").arg(i), "junk"));
    // Drops what was logged while the thousand files were written, so only the import's lines are
    // counted.
    log.clear();
    import(urls, true, true);
    ASSERT_EQ(queued.size(), 1);
    // Counted here and not through papers(), where 500 papers titled "Many" would be a single
    // entry.
    EXPECT_EQ(queued.first().size(), 500);
    QStringList lines;
    for (const platform::LogRecord& record : log.records())
        lines << record.category + ": " + record.text;
    EXPECT_LT(lines.size(), 50) << lines.join(u'\n').toStdString();
    // Five lines of a kind are written out before counting: 1000 imports leave 995 more, and the
    // 500 files of either sort leave 495. The inserts are given as one total.
    for (const char* counted : {"Filing: Import: 995 more", "Filing: Unable to parse PDF: 495 more",
                                "Filing: Add PDF: 495 more", "Filing: Move to trash: 495 more",
                                "Filing: Move to the Trash: 495 more",
                                "Core Data: Creating supplementary object via insert: 500 objects"})
        EXPECT_TRUE(lines.contains(QLatin1String(counted))) << counted;
    closeAlerts();
}

// Both commas and semicolons separate, quotes are stripped and empty parts dropped before joining
// with "; ". So "a; b" and a quoted "c" give "a; b; c", while a lone pair of quotes gives an empty
// text.
TEST(PDFImportKeywords, AListBecomesOneText) {
    const struct {
        QStringList keywords;
        QString text;
    } cases[] = {
        {{"cancer"}, "cancer"}, // a single keyword is kept, not emptied
        {{"a; b", "\"c\""}, "a; b; c"}, {{"a, b"}, "a; b"}, {{"a;b;c"}, "a; b; c"},
        {{"\"x\"", "\"\"", ""}, "x"},   {{}, ""},           {{"\"\""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PDFImporter::keywordsText(c.keywords), c.text)
            << c.keywords.join("|").toStdString();
}

} // namespace
