/*
 * Checks how a paper's PDF is copied out under a readable file name made from the paper's title.
 * The fixture makes papers whose PDF record has a stored file or lacks one; the tests then look at
 * the returned URLs, the bytes behind them, the folder permissions and the "Filing" log. A copy
 * that cannot be made comes back as an absent value or a shorter list, so each test tells success
 * from failure by the result itself.
 */
#include "Library.h"
#include "TestPdf.h"

#include "app/window/TemporaryCopies.h"

#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class TemporaryCopies : public Library {
protected:
    // A paper with the title and a PDF whose stored file holds the bytes (none: no file).
    app::Paper* paperWithPDF(const std::optional<QString>& title,
                             const std::optional<QByteArray>& bytes) {
        app::Paper* owner = paper();
        owner->setTitle(title);
        pdfWithFile(owner, bytes);
        return owner;
    }

    // The marker keeps a file that cannot be opened apart from an empty one, and makes a failed
    // comparison say why.
    static QByteArray contents(const QUrl& url) {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(TemporaryCopies, NamesFollowTheShortenedTitle) {
    // A slash would separate folders, so it becomes a hyphen. The long title is cut between words:
    // 34 characters stay, and "many patients" goes whole. An absent title and an empty one both
    // fall back to the same name.
    const struct {
        std::optional<QString> title;
        QString name;
    } cases[] = {
        {QStringLiteral("Short"), QStringLiteral("Short.pdf")},
        {QStringLiteral("Either/or in ME/CFS"), QStringLiteral("Either-or in ME-CFS.pdf")},
        {QStringLiteral("A very long title about fatigue in many patients"),
         QStringLiteral("A very long title about fatigue in.pdf")},
        {std::nullopt, QStringLiteral("Untitled.pdf")},
        {QString(), QStringLiteral("Untitled.pdf")},
    };
    for (const auto& c : cases) {
        app::Paper* owner = paper();
        owner->setTitle(c.title);
        EXPECT_EQ(app::temporaryCopyName(*owner), c.name)
            << c.title.value_or("<none>").toStdString();
    }
}

TEST_F(TemporaryCopies, EqualTitlesGetTwoFilesInPrivateFolders) {
    app::Paper* first = paperWithPDF(QStringLiteral("Same title"), "first");
    app::Paper* missing = paperWithPDF(QStringLiteral("No file"), std::nullopt);
    app::Paper* none = paper(QStringLiteral("No PDF"));
    app::Paper* second = paperWithPDF(QStringLiteral("Same title"), "second");

    // The two papers without a file stand between the good ones, so the result shows that gaps are
    // dropped and the order is kept.
    const QList<QUrl> copies = app::temporaryPDFCopies({first, missing, none, second});

    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].fileName(), QStringLiteral("Same title.pdf"));
    EXPECT_EQ(copies[1].fileName(), QStringLiteral("Same title.pdf"));
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(contents(copies[0]), "first");
    EXPECT_EQ(contents(copies[1]), "second");
    // Both lie two levels below one run folder that only the user can enter.
    const QFileInfo runFolder(
        QFileInfo(QFileInfo(copies[0].toLocalFile()).absolutePath()).absolutePath());
    EXPECT_EQ(QFileInfo(QFileInfo(copies[1].toLocalFile()).absolutePath()).absolutePath(),
              runFolder.absoluteFilePath());
    // The mask leaves just the rights of group and others: mode 0700 gives the empty set, while
    // 0750 would leave ReadGroup and ExeGroup.
    EXPECT_EQ(runFolder.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(TemporaryCopies, APDFWithoutPaperOrFileGivesNothing) {
    // This PDF is never given a paper, so there is no title to name a copy after.
    auto* orphan = context->insertObject<app::PDF>(app::PDF::entityName());
    EXPECT_FALSE(app::temporaryCopy(*orphan));
    app::Paper* owner = paperWithPDF(QStringLiteral("Gone"), std::nullopt);
    EXPECT_FALSE(app::temporaryCopy(*owner->activeOrMostRecentPDF()));
}

TEST_F(TemporaryCopies, ALoggedCopyNamesItsTargetFirstAndAFailureItsReason) {
    platform::LogCapture log;
    app::Paper* kept = paperWithPDF(QStringLiteral("Sleep study"), QByteArray("kept"));
    const std::optional<QUrl> copy = app::temporaryCopy(*kept->activeOrMostRecentPDF(), true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(log.texts("Filing"),
              QStringList{"Copy PDF to \"" + copy->toString(QUrl::FullyEncoded) + '"'});
    EXPECT_TRUE(log.texts("Filing").first().endsWith("/Sleep%20study.pdf\""));

    log.clear();
    app::Paper* gone = paperWithPDF(QStringLiteral("Gone"), std::nullopt);
    EXPECT_FALSE(app::temporaryCopy(*gone->activeOrMostRecentPDF(), true));
    // The target is logged before the copy is tried, so it appears for a failure too. The last
    // line's wording is left open, and it just has to say something.
    const QStringList lines = log.texts("Filing");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Copy PDF to \"file://")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("/Gone.pdf\""));
    EXPECT_EQ(lines[1], "Unable to copy temporary PDF");
    EXPECT_FALSE(lines[2].isEmpty());
}

} // namespace
