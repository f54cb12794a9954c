/*
 * Checks the JSON export of papers from the single record up to the dialog. Planted papers are
 * turned into records for a chosen set of fields, picked by scope, and written to a file whose
 * exact bytes are compared. The user's choices live in an options object that the dialog both
 * edits and follows, so the dialog tests act on one side and read the other. The record and file
 * tests pass their papers and fields directly and need no options object.
 */
#include "BackupFixture.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/JSONExportOptions.h"
#include "app/exchange/JSONExportOptionsSheet.h"
#include "app/exchange/PaperJSONExport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

namespace {

using app::JSONExportField;
using Fields = QSet<JSONExportField>;

// The two iterators come from two separate calls, so allJSONExportFields() has to hand out the
// same container each time, not a fresh copy.
Fields allFields() {
    return {app::allJSONExportFields().begin(), app::allJSONExportFields().end()};
}

// QJsonObject keeps its keys sorted, so expected texts list them alphabetically whatever order the
// field set has.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

class JSONExport : public BackupFixture {};

TEST_F(JSONExport, RecordsHoldTheChosenFieldsThatHaveValues) {
    plantFixture();
    // The cases pick papers by index and so depend on this order; the size check stops the test
    // before an index could run past the end.
    const QList<app::Paper*> papers = app::papersToBackUp(*context); // full, bare, lost
    ASSERT_EQ(papers.size(), 3);
    app::Paper* full = papers[0];
    app::Paper* bare = papers[1];
    app::Paper* lost = papers[2];
    struct Case {
        const char* name;
        app::Paper* paper;
        Fields fields;
        QByteArray expected;
    };
    // A missing text value drops its key, but an empty tag list is written as [] and a missing
    // rating as 0. Keys such as rating and openAccess go away altogether for the paper without
    // further data, while the bare paper still has them with 0 and false.
    const QList<Case> cases = {
        {"untitled, title", bare, {JSONExportField::title}, "{}"},
        {"untagged, tags", bare, {JSONExportField::tags}, R"({"tags":[]})"},
        {"unrated, rating", bare, {JSONExportField::rating}, R"({"rating":0})"},
        {"nothing chosen", full, {}, "{}"},
        {"labelled tags sorted", full, {JSONExportField::tags}, R"({"tags":["Alpha","Zeta"]})"},
        {"no further data, all fields", lost, allFields(),
         R"({"dateAdded":"2020-01-01T00:00:00Z","read":false,"tags":[],"title":"Lost its further data"})"},
        {"bare, all fields", bare, allFields(),
         R"({"openAccess":false,"priorityRead":false,"rating":0,"read":false,"tags":[]})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compact(app::PaperJSONExport(*c.paper, c.fields).toJson()), c.expected) << c.name;
    const QJsonObject everything = app::PaperJSONExport(*full, allFields()).toJson();
    // The full paper has a value for each of the 20 fields the sheet offers, so a smaller count
    // means that one was dropped.
    EXPECT_EQ(everything.size(), 20);
    EXPECT_EQ(everything["dateAdded"], "2024-03-05T10:20:30Z");
    EXPECT_EQ(everything["rating"], -3);
    EXPECT_EQ(everything["url"], "https://example.org/articles/10.1000/xyz?x=1");
}

TEST_F(JSONExport, FileIsAnArrayInListOrderReplacedOnlyWhenComplete) {
    plantFixture();
    QList<app::Paper*> papers = app::papersToBackUp(*context);
    // Reversed to lost, bare, full, so the file shows that the writer keeps the caller's order
    // instead of fetching or sorting again.
    std::reverse(papers.begin(), papers.end());
    const QString target = folder.filePath("export.json");
    // The result counts papers, not filled records: the bare paper has neither title nor URL, is
    // written as {} and still counts towards the 3.
    EXPECT_EQ(app::exportPapersAsJSON(*context, papers,
                                      {JSONExportField::title, JSONExportField::url}, target),
              3);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The layout is part of the check: four spaces of indent, escaped quotes, plain slashes and no
    // newline after the last bracket.
    EXPECT_EQ(file.readAll().toStdString(),
              "[\n    {\n        \"title\": \"Lost its further data\"\n    },\n    {}"
              ",\n    {\n        \"title\": \"Full \\\"quoted\\\" title/with slash\",\n"
              "        \"url\": \"https://example.org/articles/10.1000/xyz?x=1\"\n    }\n]");
    // The target is a plain file by now, so a path below it cannot be created and the export has
    // to throw.
    EXPECT_THROW(
        app::exportPapersAsJSON(*context, papers, allFields(), target + "/under-a-file.json"),
        app::ExchangeError);
}

TEST_F(JSONExport, ScopesNamesAndVocabulary) {
    plantFixture();
    const QList<app::Paper*> all = app::papersToBackUp(*context);
    // Deliberately not in library order, to show that the displayed papers are exported as the
    // table lists them.
    const QList<platform::ManagedObject*> shown = {all[2], all[0]};
    const QList<platform::ManagedObject*> mixed = {all[0], all[0]->supplementaryData()};
    using app::JSONExportScope;
    // The whole-database scope takes its papers from the context, so the two empty lists make no
    // difference.
    EXPECT_EQ(app::jsonExportPapers(JSONExportScope::entireDatabase, *context, {}, {}).size(), 3);
    EXPECT_EQ(app::jsonExportPapers(JSONExportScope::displayedPapers, *context, shown, {}),
              QList<app::Paper*>({all[2], all[0]}));
    // One object that is not a paper empties the result: the paper beside it is not kept, and the
    // displayed papers do not step in.
    EXPECT_EQ(app::jsonExportPapers(JSONExportScope::selectedPapers, *context, shown, mixed),
              QList<app::Paper*>());
    // The name takes the UTC date: 00:30 on 13 December at one hour ahead of UTC is still 23:30 on
    // 12 December.
    EXPECT_EQ(
        app::jsonExportFileName(QDateTime(QDate(2026, 12, 13), QTime(0, 30), QTimeZone(3600))),
        "Lumetra Export 2026-12-12.json");
    // Fields are looked up by their identifier and scopes by their visible label; the other form
    // gives no value.
    EXPECT_EQ(app::jsonExportField("pmcID"), JSONExportField::pmcID);
    EXPECT_EQ(app::jsonExportField("PMC ID"), std::nullopt);
    EXPECT_EQ(app::jsonExportScope("Displayed Papers"), JSONExportScope::displayedPapers);
    EXPECT_EQ(app::jsonExportScope("displayedPapers"), std::nullopt);
}

TEST(JSONExportOptions, SignalOnlyRealChanges) {
    app::JSONExportOptions options;
    QSignalSpy scope(&options, &app::JSONExportOptions::scopeChanged);
    QSignalSpy fields(&options, &app::JSONExportOptions::selectedFieldsChanged);
    QSignalSpy selection(&options, &app::JSONExportOptions::hasSelectionChanged);
    EXPECT_EQ(options.scope(), app::JSONExportScope::entireDatabase);
    EXPECT_EQ(options.selectedFields(), allFields());
    EXPECT_FALSE(options.hasSelection());
    // These three calls repeat the defaults checked just above, so no signal may come.
    options.setScope(app::JSONExportScope::entireDatabase);
    options.setSelectedFields(allFields());
    options.setHasSelection(false);
    EXPECT_EQ(scope.size() + fields.size() + selection.size(), 0);
    options.setScope(app::JSONExportScope::displayedPapers);
    options.setSelectedFields({JSONExportField::doi});
    // The same set again is no change, which keeps the count below at 1.
    options.setSelectedFields({JSONExportField::doi});
    options.setHasSelection(true);
    EXPECT_EQ(scope.size(), 1);
    EXPECT_EQ(fields.size(), 1);
    EXPECT_EQ(selection.size(), 1);
}

class Sheet : public ::testing::Test {
protected:
    // findChild() matches the object name, not the visible text, and gives null when nothing has
    // that name.
    QRadioButton* scopeRow(const char* text) { return sheet.findChild<QRadioButton*>(text); }
    QCheckBox* fieldRow(const char* text) { return sheet.findChild<QCheckBox*>(text); }
    QPushButton* button(const QString& text) { return sheet.findChild<QPushButton*>(text); }
    QPushButton* exportButton() { return button(QStringLiteral("Export\u2026")); }

    app::JSONExportOptions options;
    // Declared after the options because it is built on them: members are created in this order
    // and destroyed in reverse.
    app::JSONExportOptionsSheet sheet{options};
};

TEST_F(Sheet, LayoutAndScopeRows) {
    // Showing the sheet runs its layout; the width and the column positions below mean nothing
    // before that.
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Export as JSON");
    EXPECT_EQ(sheet.width(), 400);
    QStringList left, right;
    // Half of the 400 pixel width separates the columns, and within each the rows come in the
    // order they were added to the sheet.
    for (QCheckBox* row : sheet.findChildren<QCheckBox*>())
        (row->x() < 200 ? left : right) << row->text();
    EXPECT_EQ(left, QStringList({"Abstract", "Authors", "DOI", "Journal", "Keywords", "Notes",
                                 "Open Access", "PDF URL", "PMC ID", "Priority Read"}));
    EXPECT_EQ(right, QStringList({"PubMed ID", "Rating", "Read", "Tags", "Title", "URL",
                                  "Date Added", "Last Opened", "Publication Date", "Read Date"}));
    for (QCheckBox* row : sheet.findChildren<QCheckBox*>())
        EXPECT_TRUE(row->isChecked());

    EXPECT_TRUE(scopeRow("All Papers")->isChecked());
    EXPECT_FALSE(scopeRow("Selected Papers")->isEnabled());
    // The row is disabled while nothing is selected, so the click must leave the scope alone.
    QTest::mouseClick(scopeRow("Selected Papers"), Qt::LeftButton);
    EXPECT_EQ(options.scope(), app::JSONExportScope::entireDatabase);
    QTest::mouseClick(scopeRow("Displayed Papers"), Qt::LeftButton);
    EXPECT_EQ(options.scope(), app::JSONExportScope::displayedPapers);
    QTest::mouseClick(scopeRow("Displayed Papers"), Qt::LeftButton); // already chosen
    EXPECT_TRUE(scopeRow("Displayed Papers")->isChecked());
    options.setHasSelection(true);
    QTest::mouseClick(scopeRow("Selected Papers"), Qt::LeftButton);
    EXPECT_EQ(options.scope(), app::JSONExportScope::selectedPapers);
    options.setScope(app::JSONExportScope::entireDatabase); // the rows follow the options
    EXPECT_TRUE(scopeRow("All Papers")->isChecked());
    EXPECT_FALSE(scopeRow("Selected Papers")->isChecked());
}

TEST_F(Sheet, FieldRowsAllNoneAndTheExportButton) {
    sheet.show();
    QTest::mouseClick(button("None"), Qt::LeftButton);
    EXPECT_TRUE(options.selectedFields().isEmpty());
    EXPECT_FALSE(fieldRow("Title")->isChecked());
    EXPECT_FALSE(exportButton()->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Return); // nothing to export: Return does nothing
    EXPECT_TRUE(sheet.isVisible());
    QTest::mouseClick(fieldRow("Read Date"), Qt::LeftButton);
    EXPECT_EQ(options.selectedFields(), Fields({JSONExportField::readDate}));
    EXPECT_TRUE(exportButton()->isEnabled());
    // One click adds the title and the next removes it, which leaves the set as it was.
    QTest::mouseClick(fieldRow("Title"), Qt::LeftButton);
    QTest::mouseClick(fieldRow("Title"), Qt::LeftButton);
    EXPECT_EQ(options.selectedFields(), Fields({JSONExportField::readDate}));
    QTest::mouseClick(button("All"), Qt::LeftButton);
    EXPECT_EQ(options.selectedFields(), allFields());
    // Watching starts when all fields are already chosen, so a second press of All has nothing to
    // change.
    QSignalSpy changes(&options, &app::JSONExportOptions::selectedFieldsChanged);
    QTest::mouseClick(button("All"), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 0);
    options.setSelectedFields({JSONExportField::doi}); // the rows follow the options
    EXPECT_TRUE(fieldRow("DOI")->isChecked());
    EXPECT_FALSE(fieldRow("Abstract")->isChecked());
}

TEST_F(Sheet, ExecAnswersOneForExportAndZeroOtherwise) {
    // The timer is set first because exec() blocks until the dialog closes; its callback runs
    // inside that call, while the captured action is still alive. The same sheet is used for all
    // five runs.
    const auto execWith = [&](const std::function<void()>& action) {
        QTimer::singleShot(0, &sheet, [&] {
            QTest::mouseClick(button("All"), Qt::LeftButton); // focus away from the buttons
            action();
        });
        return sheet.exec();
    };
    // 1 and 0 are QDialog's accepted and rejected results.
    EXPECT_EQ(execWith([&] { QTest::keyClick(&sheet, Qt::Key_Return); }), 1);
    EXPECT_EQ(execWith([&] { QTest::keyClick(&sheet, Qt::Key_Escape); }), 0);
    EXPECT_EQ(execWith([&] { exportButton()->click(); }), 1);
    EXPECT_EQ(execWith([&] { button("Cancel")->click(); }), 0);
    EXPECT_EQ(execWith([&] { sheet.close(); }), 0); // the title bar's close button
}

} // namespace
