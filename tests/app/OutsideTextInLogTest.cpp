#include "Library.h"

#include "app/stack/PDFAdding.h"
#include "app/window/Sharing.h"
#include "citekit/JournalHTMLParser.h"
#include "platform/log/Logger.h"

#include <functional>

// A title or a file name can hold a line break and a quote: the lines that write one write it
// quoted, on one line, so it cannot end its quotes or forge a line of its own.
TEST_F(Library, LinesWithOutsideTextWriteItQuotedOnOneLine) {
    const QString forged = QStringLiteral("Real title\" \nForged: line");
    const QString escaped = QStringLiteral("Real title\\\" \\nForged: line");
    const QString missingFile = testsupport::homeFolder() + u'/' + forged + QStringLiteral(".pdf");
    const struct {
        const char* name;
        std::function<void()> run;
        const char* category;
        const char* start; // of the line that writes the outside text
    } cases[] = {
        {"a shared paper",
         [&] {
             app::Paper* shared = paper(forged);
             shared->setUrl(QUrl("https://example.org/a"));
             app::sharingItems({shared}, false);
         },
         "UI", "Will share [\""},
        {"a paper updated from its page",
         [&] {
             paper(forged)->update(citekit::JournalHTMLParser::fromData(
                 "<html><head></head><body></body></html>", QUrl("https://example.org/b")));
         },
         "Core Data", "Updated: \""},
        {"a PDF file that cannot be read",
         [&] {
             app::AddedFilesLog added;
             app::addPDFContentsOf(*paper(), missingFile, false, added);
         },
         "Filing", "Unable to import PDF at URL: \""},
    };
    for (const auto& c : cases) {
        platform::LogCapture log;
        c.run();
        const QStringList lines = log.texts(c.category);
        EXPECT_EQ(lines.filter(c.start).size(), 1)
            << c.name << ": " << lines.join('|').toStdString();
        EXPECT_EQ(lines.filter(escaped).size(), 1)
            << c.name << ": " << lines.join('|').toStdString();
        for (const platform::LogRecord& record : log.records())
            EXPECT_FALSE(record.text.contains(u'\n'))
                << c.name << ": " << record.text.toStdString();
    }
}
