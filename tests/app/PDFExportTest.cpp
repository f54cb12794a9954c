#include "Library.h"
#include "TestPdf.h"
#include "TextPdf.h"

#include "app/exchange/ExchangeCommands.h"
#include "app/exchange/PDFExport.h"

#include "platform/log/Logger.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

using benchsupport::textPdf;

class PDFExport : public Library {
protected:
    // A PDF record of a new paper with the title, its file holding the bytes (none: no file).
    app::PDF* record(const std::optional<QString>& title, const std::optional<QByteArray>& bytes) {
        app::Paper* owner = paper();
        owner->setTitle(title);
        return pdfWithFile(owner, bytes);
    }

    // Runs the export to its end and answers the failures it presented, in order.
    QStringList run(void (*exportFunction)(platform::ManagedObjectContext&, const QList<app::PDF*>&,
                                           const QString&, app::PDFExportHooks),
                    const QList<app::PDF*>& records, const QString& destination) {
        QStringList failures;
        auto done = std::make_shared<std::atomic<bool>>(false);
        exportFunction(*context, records, destination,
                       {.completion = [done] { *done = true; },
                        .presentFailures =
                            [&failures](const QList<app::FailedCopy>& failed) {
                                for (const app::FailedCopy& failure : failed)
                                    failures << failure.name;
                            }});
        EXPECT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 30'000));
        QCoreApplication::sendPostedEvents();
        return failures;
    }

    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    // Runs the export with the program's own alerts and answers the message and the informative
    // text of each alert shown, closing them. The alerts hold up nothing: while the export runs
    // no alert is modal, and every turn of the loop comes back here.
    QStringList alertsAfter(void (*exportFunction)(platform::ManagedObjectContext&,
                                                   const QList<app::PDF*>&, const QString&,
                                                   app::PDFExportHooks),
                            const QList<app::PDF*>& records) {
        QStringList shown;
        int turns = 0;
        bool modal = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            ++turns;
            modal = modal || QApplication::activeModalWidget();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible()) {
                    shown << alert->text() << alert->informativeText();
                    alert->close();
                }
        });
        poll.start(5);
        auto done = std::make_shared<std::atomic<bool>>(false);
        exportFunction(*context, records, folder.path(), {{}, [done] { *done = true; }});
        EXPECT_TRUE(QTest::qWaitFor([&] { return done->load() && !shown.isEmpty(); }, 60'000));
        // Nothing more comes.
        const int seen = turns;
        EXPECT_TRUE(QTest::qWaitFor([&] { return turns > seen + 10; }, 30'000));
        poll.stop();
        EXPECT_FALSE(modal);
        return shown;
    }

    static QString utf16(const QByteArray& bytes) {
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    }

    QTemporaryDir folder;
    platform::LogCapture log;
};

TEST_F(PDFExport, NamesEachCopyAfterItsPaperAndNeverReplacesAFile) {
    ASSERT_TRUE(testsupport::writeFile(folder.filePath("Kept.pdf"), "old"));
    const struct {
        std::optional<QString> title;
        QString expected;
    } cases[] = {
        {"Fatigue and exercise intolerance in adults with long illness",
         "Fatigue and exercise intolerance in.pdf"},
        {"Pneumonoultramicroscopicsilicovolcanoconiosis is long",
         "Pneumonoultramicroscopicsilicovolcanoconiosis is long.pdf"},
        {"Cells/tissues", "Cells-tissues.pdf"},
        {std::nullopt, "Untitled.pdf"},
        {std::nullopt, "Untitled (2).pdf"},
        {"Same", "Same.pdf"},
        {"Same", "Same (2).pdf"},
        {"Same", "Same (3).pdf"},
        {"Kept", "Kept (2).pdf"},
    };
    QList<app::PDF*> records;
    for (int i = 0; i < int(std::size(cases)); ++i)
        records << record(cases[i].title, "%PDF-copy " + QByteArray::number(i));

    // Records that give no file: no uuid, no paper.
    app::PDF* anonymous = record(QStringLiteral("Anonymous"), "%PDF");
    anonymous->setUuid(std::nullopt);
    app::PDF* orphan = record(QStringLiteral("Orphan"), "%PDF");
    orphan->setPaper(nullptr);
    records << anonymous << orphan;

    EXPECT_TRUE(run(app::exportPDFs, records, folder.path()).isEmpty());

    QStringList expected{"Kept.pdf"};
    for (const auto& one : cases)
        expected << one.expected;
    expected.sort();
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(contents(folder.filePath("Kept.pdf")), "old");
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(contents(folder.filePath(cases[i].expected)),
                  "%PDF-copy " + QByteArray::number(i))
            << cases[i].expected.toStdString();
}

// The menu command: the folder panel, then the selection's PDFs into the chosen folder.
TEST_F(PDFExport, TheCommandExportsIntoTheChosenFolderOrNowhere) {
    app::Paper* with = paper(QStringLiteral("With a PDF"));
    pdfWithFile(with, QByteArray("%PDF-with"));
    app::Paper* without = paper(QStringLiteral("Without"));
    for (const bool choose : {false, true}) {
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel || answered) return;
            answered = true;
            panel->setDirectory(folder.path());
            QMetaObject::invokeMethod(panel, choose ? "accept" : "reject");
        });
        poll.start(10);
        app::exportSelectedPapers(*context, {with, without}, false);
        poll.stop();
        EXPECT_TRUE(answered);
    }
    // The copy's name is created empty before its bytes arrive: wait for the bytes, or the
    // folder goes away under a copy still running and its failure alert outlives the test.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return contents(folder.filePath("With a PDF.pdf")) == "%PDF-with"; }, 30'000));
    EXPECT_EQ(files(), QStringList{"With a PDF.pdf"});
    int logged = 0;
    for (const platform::LogRecord& record : log.records())
        logged += record.text.startsWith(QStringLiteral("Export current selection as PDF to "));
    EXPECT_EQ(logged, 1);
}

TEST_F(PDFExport, AMissingSourceIsPresentedOnceLeavesNothingAndTheRestGoOn) {
    const QList<app::PDF*> records{record(QStringLiteral("Gone"), std::nullopt),
                                   record(QStringLiteral("Here"), "%PDF-here")};
    EXPECT_EQ(run(app::exportPDFs, records, folder.path()), QStringList{"Gone"});
    EXPECT_EQ(files(), QStringList{"Here.pdf"});
    EXPECT_TRUE(log.texts("Filing").filter("Unable to copy item: ").size() == 1);
}

TEST_F(PDFExport, AFolderThatIsAFileTakesNoCopyAndSaysSo) {
    const QString notAFolder = folder.filePath("file");
    ASSERT_TRUE(testsupport::writeFile(notAFolder, "x"));
    EXPECT_EQ(run(app::exportPDFs, {record(QStringLiteral("One"), "%PDF")}, notAFolder),
              QStringList{"One"});
    EXPECT_EQ(contents(notAFolder), "x");
}

TEST_F(PDFExport, TextIsFoldedJoinedAtLineEndHyphensAndWrittenAsUTF16LE) {
    const QByteArray pdf =
        textPdf({{"An inter-", "national caf\xe9 na\xefve M\xfcller"}, {"second page"}});
    EXPECT_TRUE(
        run(app::exportPDFText, {record(QStringLiteral("Text"), pdf)}, folder.path()).isEmpty());
    const QByteArray written = contents(folder.filePath("Text.txt"));
    ASSERT_TRUE(written.startsWith("\xff\xfe"));
    const QString text = utf16(written);
    // A page's text ends with its line's break and pages are joined with one more: each
    // break is a space of its own.
    EXPECT_TRUE(text.contains("An international cafe naive Muller  second page"))
        << text.toStdString();
    EXPECT_FALSE(text.contains(u'\n'));
    EXPECT_TRUE(log.texts("Filing").filter("Exported ").size() == 1);
}

TEST_F(PDFExport, WhatHasNoTextOrNoPlaceGivesNoTextFile) {
    const QByteArray imageOnly = textPdf({{}});
    const QList<app::PDF*> records{record(QStringLiteral("Image"), imageOnly),
                                   record(QStringLiteral("Plain"), "not a PDF at all")};
    EXPECT_TRUE(run(app::exportPDFText, records, folder.path()).isEmpty());
    EXPECT_TRUE(files().isEmpty());

    // A destination under a file is only logged.
    const QString notAFolder = folder.filePath("file");
    ASSERT_TRUE(testsupport::writeFile(notAFolder, "x"));
    EXPECT_TRUE(
        run(app::exportPDFText, {record(QStringLiteral("One"), textPdf({{"words"}}))}, notAFolder)
            .isEmpty());
    EXPECT_EQ(files(), QStringList{"file"});
    EXPECT_EQ(log.texts("Filing").filter("Unable to export text: ").size(), 1);
}

// The text export names, in one alert shown as written, the papers whose PDF file is missing:
// at most twenty of them, then how many more.
TEST_F(PDFExport, TheTextExportNamesTheFilesNotFoundInOneAlert) {
    QList<app::PDF*> records{record(QStringLiteral("Here"), textPdf({{"words"}}))};
    records << record(QStringLiteral("<b>Gone 1"), std::nullopt);
    for (int i = 2; i <= 22; ++i)
        records << record(QStringLiteral("Gone %1").arg(i), std::nullopt);
    const QStringList shown = alertsAfter(app::exportPDFText, records);

    QStringList names{"The PDF files of these papers were not found, so their text was not "
                      "exported:",
                      "", "<b>Gone 1"};
    for (int i = 2; i <= 20; ++i)
        names << QStringLiteral("Gone %1").arg(i);
    names << "and 2 more";
    EXPECT_EQ(shown, (QStringList{"PDF Files Not Found", names.join(u'\n')}));
    EXPECT_EQ(files(), QStringList{"Here.txt"});
}

// 1,000 papers whose files are missing: one alert at the end names the first twenty with their
// reason, then how many more; the window's loop runs throughout, with no alert holding it. The log
// names the first few files and counts the rest, as it would for a whole library.
TEST_F(PDFExport, ThePDFExportNamesTheFailedCopiesInOneAlertAtTheEnd) {
    QList<app::PDF*> records;
    for (int i = 1; i <= 1000; ++i)
        records << record(QStringLiteral("Gone %1").arg(i), std::nullopt);
    log.clear();
    const QStringList shown = alertsAfter(app::exportPDFs, records);
    QStringList logged;
    for (const platform::LogRecord& line : log.records())
        logged << line.category + ": " + line.text;
    EXPECT_LT(logged.size(), 50) << logged.join(u'\n').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("UI: Export ")).size(), 10);
    EXPECT_TRUE(logged.contains(QStringLiteral("UI: Export: 990 more")));
    EXPECT_EQ(logged.filter(QStringLiteral("Filing: Unable to copy item: \"")).size(), 10);
    EXPECT_TRUE(logged.contains(QStringLiteral("Filing: Unable to copy item: 990 more")));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], "Failed PDF Export");
    QStringList lines = shown[1].split(u'\n');
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[0], "The PDF files of these papers could not be exported:");
    EXPECT_TRUE(lines[2].startsWith("Gone 1: ")) << lines[2].toStdString();
    EXPECT_GT(lines[2].size(), QStringLiteral("Gone 1: ").size());
    EXPECT_TRUE(lines[21].startsWith("Gone 20: ")) << lines[21].toStdString();
    EXPECT_EQ(lines[22], "and 980 more");
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
