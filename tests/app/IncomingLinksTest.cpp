#include "Library.h"
#include "ShellFakes.h"

#include "app/shell/IncomingLinks.h"
#include "app/text/PaperLinks.h"

#include "common/URLScheme.h"
#include "deskkit/ModifierKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using app::IncomingLinks;
using shelltest::FakeWindow;
using shelltest::RecordingImporter;
using shelltest::RecordingOpener;

namespace {

// Papers with awkward DOIs, each with a stored PDF file, and the shell's partners recording
// into one journal.
class IncomingLinksTest : public Library {
protected:
    IncomingLinksTest() {
        // No key held unless a test says so, whatever earlier tests left in Qt's keyboard state.
        deskkit::setModifierSource([] { return Qt::KeyboardModifiers(); });
        for (const auto& [title, doi] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"Plain", "10.1000/plain"},
                 {"Parens", "10.1000/a(1)b"},
                 {"Plus", "10.1000/a+b"},
                 {"Percent", "10.1000/50%"},
                 {"Dot", "10.1000/x.y"},
             })
            withPDF(paperWithDOI(QString::fromUtf8(title), QString::fromUtf8(doi)));
    }
    ~IncomingLinksTest() override {
        deskkit::resetModifierSource();
        for (const QString& file : files)
            QFile::remove(file);
    }

    app::Paper* paperWithDOI(const QString& title, const QString& doi) {
        app::Paper* made = paper(title);
        made->supplementaryData()->setDoi(doi);
        return made;
    }

    app::Paper* withPDF(app::Paper* owner, bool fileOnDisk = true) {
        auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
        pdf->setPaper(owner);
        if (fileOnDisk) {
            const QString path = pdf->fileURL()->toLocalFile();
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
            files << path;
        }
        return owner;
    }

    app::Paper* titled(const QString& title) {
        for (auto* object : context->fetch(app::Paper::fetchRequest()))
            if (static_cast<app::Paper*>(object)->title() == title)
                return static_cast<app::Paper*>(object);
        return nullptr;
    }

    // Handles the links, then lets the deferred selections run.
    QStringList handle(const QStringList& links) {
        QList<QUrl> urls;
        for (const QString& link : links)
            urls << QUrl(link);
        incoming.handleIncomingURLs(urls);
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return std::exchange(journal, {});
    }

    static QString pdfName(app::Paper* paper) {
        return paper->activeOrMostRecentPDF()->fileURL()->fileName();
    }

    QStringList journal;
    QStringList files;
    RecordingOpener opener{&journal};
    RecordingImporter importer{&journal};
    FakeWindow window{&journal};
    bool hasWindow = true;
    IncomingLinks incoming{*context, opener, importer,
                           [this] { return hasWindow ? &window : nullptr; }};
};

TEST_F(IncomingLinksTest, ADOILinkNamesThePaperWhoseDOIIsExactlyItsValue) {
    const QString ownLink = *app::internalURL(*titled(QStringLiteral("Parens")), true, true);
    const struct {
        QString link;
        QString selected; // empty: nothing
    } cases[] = {
        {QStringLiteral("lumetra://?doi=10.1000/plain"), QStringLiteral("Plain")},
        {QStringLiteral("lumetra://?doi=10.1000%2Fplain"), QStringLiteral("Plain")},
        {QStringLiteral("lumetra://?doi=10.1000/PLAIN"), {}},
        {ownLink, QStringLiteral("Parens")}, // "(" and ")" escaped by our own links
        {QStringLiteral("lumetra://?doi=10.1000/a(1)b"), QStringLiteral("Parens")},
        {QStringLiteral("lumetra://?doi=10.1000/a+b"), QStringLiteral("Plus")}, // not a space
        {QStringLiteral("lumetra://?doi=10.1000/a%2Bb"), QStringLiteral("Plus")},
        {QStringLiteral("lumetra://?doi=10.1000/50%25"), QStringLiteral("Percent")},
        // A stray "%" is read as itself: still an exact value, never a pattern.
        {QStringLiteral("lumetra://?doi=10.1000/50%"), QStringLiteral("Percent")},
        {QStringLiteral("lumetra://?doi=10.1000/x.y"), QStringLiteral("Dot")},
        {QStringLiteral("lumetra://?doi=10.1000/xzy"), {}},
        {QStringLiteral("lumetra://?doi=.*"), {}},
        {QStringLiteral("lumetra://?doi=10.1000/.*"), {}},
        {QStringLiteral("lumetra://?doi=10.1000/a(1"), {}},
        {QStringLiteral("lumetra://?doi=10.1000/["), {}},
        {QStringLiteral("lumetra://?doi="), {}},
        {QStringLiteral("lumetra://?title=Plain"), {}},
        {QStringLiteral("lumetra:?doi=10.1000/plain"), {}}, // a paper link has an empty host
    };
    for (const auto& c : cases) {
        const QStringList expected =
            c.selected.isEmpty()
                ? QStringList{QStringLiteral("import []")}
                : QStringList{QStringLiteral("import []"), QStringLiteral("select ") + c.selected};
        EXPECT_EQ(handle({c.link}), expected) << c.link.toStdString();
    }
}

TEST_F(IncomingLinksTest, PercentDecodingIsStrict) {
    const struct {
        QString value;
        std::optional<QString> decoded;
    } cases[] = {
        {QStringLiteral("10.1000%2Fa"), QStringLiteral("10.1000/a")},
        {QStringLiteral("a+b"), QStringLiteral("a+b")},
        {QStringLiteral("%C3%A9"), QStringLiteral("é")},
        {QStringLiteral("50%"), std::nullopt},
        {QStringLiteral("50%2"), std::nullopt},
        {QStringLiteral("%zz"), std::nullopt},
        {QStringLiteral("%C3"), std::nullopt}, // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncomingLinks::strictlyPercentDecoded(c.value), c.decoded)
            << c.value.toStdString();
}

TEST_F(IncomingLinksTest, ThreePassesRunInOrderObjectLinksThenDOILinksThenHandOvers) {
    deskkit::setModifierSource([] { return Qt::ControlModifier; }); // Ctrl opens the PDFs
    app::Paper* plain = titled(QStringLiteral("Plain"));
    app::Paper* dot = titled(QStringLiteral("Dot"));
    const QString objectLink =
        common::objectLink(QUrl(dot->objectID().uriRepresentation())).toString();
    const QStringList journal = handle({
        QStringLiteral("lumetra://localhost?action=import&url=https%3A%2F%2Fa.org%2Fp"),
        QStringLiteral("lumetra://?doi=10.1000/plain"), objectLink,
        QStringLiteral("https://example.org/?doi=10.1000/plain"), // not ours: dropped
    });
    EXPECT_EQ(journal,
              (QStringList{
                  QStringLiteral("default ") + pdfName(dot),
                  QStringLiteral("default ") + pdfName(plain),
                  QStringLiteral("import [lumetra://localhost?url=https%3A%2F%2Fa.org%2Fp]"),
                  // The selections run on the next turn, the last one winning.
                  QStringLiteral("select Dot"),
                  QStringLiteral("select Plain"),
              }));
}

TEST_F(IncomingLinksTest, APDFOpensForActionOpenOrCtrlAndRecordsTheOpening) {
    app::Paper* plain = titled(QStringLiteral("Plain"));
    EXPECT_EQ(handle({QStringLiteral("lumetra://?doi=10.1000/plain")}),
              (QStringList{QStringLiteral("import []"), QStringLiteral("select Plain")}));
    EXPECT_FALSE(plain->supplementaryData()->lastOpened());

    EXPECT_EQ(handle({QStringLiteral("lumetra://?doi=10.1000/plain&action=open")}),
              (QStringList{QStringLiteral("default ") + pdfName(plain), QStringLiteral("import []"),
                           QStringLiteral("select Plain")}));
    EXPECT_TRUE(plain->supplementaryData()->lastOpened());

    // Only "open" itself asks for the PDF.
    EXPECT_EQ(handle({QStringLiteral("lumetra://?doi=10.1000/plain&action=Open")}),
              (QStringList{QStringLiteral("import []"), QStringLiteral("select Plain")}));

    deskkit::setModifierSource([] { return Qt::ControlModifier; });
    EXPECT_EQ(handle({QStringLiteral("lumetra://?doi=10.1000/plain")}),
              (QStringList{QStringLiteral("default ") + pdfName(plain), QStringLiteral("import []"),
                           QStringLiteral("select Plain")}));
}

TEST_F(IncomingLinksTest, AMissingFileOrWindowSkipsOnlyThatStep) {
    withPDF(paperWithDOI(QStringLiteral("No file"), QStringLiteral("10.1000/nofile")), false);
    EXPECT_EQ(handle({QStringLiteral("lumetra://?doi=10.1000/nofile&action=open")}),
              (QStringList{QStringLiteral("import []"), QStringLiteral("select No file")}));
    EXPECT_FALSE(titled(QStringLiteral("No file"))->supplementaryData()->lastOpened());

    hasWindow = false;
    app::Paper* plain = titled(QStringLiteral("Plain"));
    EXPECT_EQ(
        handle({QStringLiteral("lumetra://?doi=10.1000/plain&action=open")}),
        (QStringList{QStringLiteral("default ") + pdfName(plain), QStringLiteral("import []")}));
}

TEST_F(IncomingLinksTest, AnObjectLinkToSomethingElseOrNothingIsSkipped) {
    app::Paper* plain = titled(QStringLiteral("Plain"));
    const QString tagLink =
        common::objectLink(QUrl(tag(QStringLiteral("T"))->objectID().uriRepresentation()))
            .toString();
    QString missing = common::objectLink(QUrl(plain->objectID().uriRepresentation())).toString();
    missing.replace(QRegularExpression(QStringLiteral("/p\\d+")), QStringLiteral("/p999999"));
    EXPECT_EQ(handle({tagLink, missing, QStringLiteral("lumetra://?action=open&source=core-data")}),
              QStringList{QStringLiteral("import []")});
}

} // namespace
