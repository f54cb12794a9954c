/*
 * Runs the parser over a folder of saved pages and compares eleven fields of each with the values
 * in a JSON file of the same name. The JSON also holds the page's web address, whose scheme and
 * host go to the parser beside the local HTML file. Fields are compared as text, with "null" for
 * an absent value.
 */
#include "PageHelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace citekit;
using namespace citekit::testing;

namespace {

// JSON null becomes "null", but a missing field is undefined rather than null and gives an empty
// string.
QString expectedText(const QJsonObject& expected, const char* field) {
    const QJsonValue value = expected.value(field);
    return value.isNull() ? QString("null") : value.toString();
}

} // namespace

// Each fixture page is read like a capture of the browser extension: from its file, with the
// scheme and host of the page address its JSON names.
TEST(FixtureTableTest, EveryPageGivesItsExpectedFields) {
    const QDir folder(LUMETRA_TEST_FIXTURES);
    const QStringList names = folder.entryList({"*.json"}, QDir::Files, QDir::Name);
    // Without a minimum, a wrong or empty folder would pass with the loop never run.
    ASSERT_GE(names.size(), 18);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
        const QUrl pageURL(fixture.value("page").toString());
        const QJsonObject expected = fixture.value("expected").toObject();
        // The count matches the rows of fields below, so a new field needs a change in both
        // places. JSON that fails to parse gives zero and stops here.
        ASSERT_EQ(expected.size(), 11);

        // replace() changes the string in place, so it works on a copy of the name.
        const QString htmlPath = folder.filePath(QString(name).replace(".json", ".html"));
        const JournalHTMLParser parser = JournalHTMLParser::fromFile(
            QUrl::fromLocalFile(htmlPath), pageURL.scheme(), pageURL.host());
        const std::pair<const char*, QString> fields[] = {
            {"title", shown(parser.title())},
            {"journal", shown(parser.journal())},
            {"authors", shown(parser.authors(false))},
            {"abbreviatedAuthors", shown(parser.authors())},
            {"publicationDate", shown(parser.publicationDate(referenceDate()))},
            {"abstract", shown(parser.abstract())},
            {"doi", shown(parser.doi())},
            {"pubMedID", shown(parser.pubMedID())},
            {"keywords", shown(parser.keywords())},
            {"canonicalURL", shown(parser.canonicalURL())},
            {"pdfURL", shown(parser.pdfURL())},
        };
        for (const auto& [field, actual] : fields)
            EXPECT_EQ(actual.toStdString(), expectedText(expected, field).toStdString()) << field;
    }
}
