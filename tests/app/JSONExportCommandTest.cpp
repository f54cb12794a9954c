#include "Library.h"

#include "app/exchange/JSONExportCommand.h"
#include "app/exchange/JSONExportOptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

using app::JSONExportField;
using app::JSONExportScope;

// The command with the sheet, the save panel and the alert played by the test.
class ExportAsJSON : public Library {
protected:
    void run() {
        app::exportAsJSON({
            [this]() -> platform::ManagedObjectContext& { return *context; },
            [this] { return arranged; },
            [this] { return selected; },
            [this](app::JSONExportOptions& options) {
                hadSelection = options.hasSelection();
                options.setScope(scope);
                options.setSelectedFields(fields);
                return exportChosen;
            },
            [this](const QString& proposed) -> std::optional<QString> {
                proposals << proposed;
                return destination;
            },
            [this](const QString& message, const QString&) { alerts << message; },
            [] { return QDateTime(QDate(2026, 12, 13), QTime(0, 30), QTimeZone(3600)); },
        });
    }
    QJsonArray written() const {
        QFile file(destination);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                              : QJsonArray();
    }

    QList<platform::ManagedObject*> arranged, selected;
    JSONExportScope scope = JSONExportScope::entireDatabase;
    QSet<JSONExportField> fields;
    QString destination = testsupport::homeFolder() + QStringLiteral("/json-export.json");
    QStringList proposals, alerts;
    bool exportChosen = true; // false: the sheet's Cancel
    bool hadSelection = false;
};

TEST_F(ExportAsJSON, ChosenFieldsOnlySortedAndTheTablesOrder) {
    app::Paper* first = paper(QStringLiteral("First"));
    first->setUrl(QUrl(QStringLiteral("https://example.org/a/b")));
    first->setRead(true);
    app::Paper* second = paper(QStringLiteral("Second"));
    context->save();
    arranged = {second, first};
    scope = JSONExportScope::displayedPapers;
    fields = {JSONExportField::url, JSONExportField::title, JSONExportField::read};
    run();
    EXPECT_EQ(proposals, QStringList{"Lumetra Export 2026-12-12.json"}); // the UTC date
    const QJsonArray records = written();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject().keys(), QStringList({"read", "title"}));
    EXPECT_EQ(records[1].toObject().keys(), QStringList({"read", "title", "url"}));
    EXPECT_EQ(records[0].toObject()["title"], "Second");
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"https://example.org/a/b\"")); // "/" not escaped
    EXPECT_TRUE(alerts.isEmpty());
    QFile::remove(destination);
}

TEST_F(ExportAsJSON, TheSelectionIsExportedAndACancelledSheetAsksForNoFile) {
    app::Paper* first = paper(QStringLiteral("First"));
    app::Paper* second = paper(QStringLiteral("Second"));
    context->save();
    arranged = {second, first};
    selected = {second};
    fields = {JSONExportField::title};
    exportChosen = false;
    run();
    EXPECT_TRUE(hadSelection);
    EXPECT_TRUE(proposals.isEmpty());

    exportChosen = true;
    scope = JSONExportScope::selectedPapers;
    run();
    const QJsonArray records = written();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].toObject()["title"], "Second");
    QFile::remove(destination);
}

TEST_F(ExportAsJSON, NothingToExportAsksForNoFile) {
    paper(QStringLiteral("Shown"));
    const struct {
        const char* name;
        JSONExportScope scope;
        QSet<JSONExportField> fields;
    } cases[] = {
        {"empty selection", JSONExportScope::selectedPapers, {JSONExportField::title}},
        {"no rows shown", JSONExportScope::displayedPapers, {JSONExportField::title}},
        {"no fields", JSONExportScope::entireDatabase, {}},
    };
    for (const auto& c : cases) {
        scope = c.scope;
        fields = c.fields;
        run();
        EXPECT_TRUE(proposals.isEmpty()) << c.name;
    }
}

TEST_F(ExportAsJSON, AnUnwritablePlaceSaysExportFailedAndChangesNothing) {
    paper(QStringLiteral("Any"));
    const QString blocker = testsupport::homeFolder() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    destination = blocker + QStringLiteral("/export.json"); // the parent is a file
    fields = {JSONExportField::title};
    run();
    EXPECT_EQ(alerts, QStringList{"Export Failed"});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    file.close();
    QFile::remove(blocker);
}

} // namespace
