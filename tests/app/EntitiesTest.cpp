/*
 * Checks what inserting a paper creates, which writes to its Supplementary record are refused or
 * have side effects, and how a paper is found from a second context. Records are made in the
 * fixture's context; where stored values matter, save() comes first and a context from read() is
 * then asked for them. Tests of one rule run a table of cases, each on a newly made record, so no
 * case inherits state from the one before. Log captures show whether a change is reported or
 * passes silently.
 */
#include "Library.h"

#include "basekit/DateFormatting.h"
#include "platform/log/Logger.h"

using app::Paper;
using app::Supplementary;

TEST_F(Library, AnInsertedPaperComesWithItsFurtherDataAndModelDefaults) {
    platform::LogCapture capture;
    // The insertion time is bracketed by two clock readings instead of compared with a fixed one.
    // Both bounds are inclusive, as the readings can fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Paper* made = paper();
    ASSERT_TRUE(made->dateAdded());
    EXPECT_GE(*made->dateAdded(), before);
    EXPECT_LE(*made->dateAdded(), QDateTime::currentDateTimeUtc());
    ASSERT_NE(made->supplementaryData(), nullptr);
    EXPECT_EQ(made->supplementaryData()->paper(), made);
    // Only one paper was asked for, so the second pending object is the Supplementary record that
    // its insertion brought along, before any save.
    EXPECT_EQ(context->insertedObjects().size(), 2);
    EXPECT_EQ(capture.texts(QStringLiteral("Core Data")),
              QStringList{"Creating supplementary object via insert"});
    context->save();

    auto reopened = read();
    const QList<platform::ManagedObject*> papers = reopened->fetch(Paper::fetchRequest());
    ASSERT_EQ(papers.size(), 1);
    const auto* stored = dynamic_cast<Paper*>(papers[0]);
    ASSERT_NE(stored, nullptr);
    // The test sets none of these values, so what is read here are the defaults after a round trip
    // through the store.
    EXPECT_FALSE(stored->read());
    const Supplementary* data = stored->supplementaryData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->priorityRead());
    EXPECT_FALSE(data->openAccess());
    EXPECT_EQ(data->rating(), 0);
    // Still one record: loading a stored paper must not create further data a second time, as
    // inserting it does.
    EXPECT_EQ(reopened->count(Supplementary::fetchRequest()), 1);
}

TEST_F(Library, KeywordsOfMoreThanThreeHundredCharactersAreRefusedSilently) {
    // A family emoji is five code points (eight UTF-16 units) but one character.
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        const char* name;
        std::optional<QString> before;
        std::optional<QString> written;
        std::optional<QString> after;
    };
    const QString ascii300 = QString(300, QLatin1Char('k'));
    const QString ascii301 = QString(301, QLatin1Char('k'));
    // 300 of these are 2400 UTF-16 units and must still be accepted, so a limit on QString::size()
    // would fail this case.
    const QString emoji300 = family.repeated(300);
    const QString emoji301 = family.repeated(301);
    const Case cases[] = {
        {"300 characters", std::nullopt, ascii300, ascii300},
        {"301 characters over a value", QStringLiteral("old"), ascii301, QStringLiteral("old")},
        {"301 characters over nothing", std::nullopt, ascii301, std::nullopt},
        {"300 emoji", std::nullopt, emoji300, emoji300},
        {"301 emoji", QStringLiteral("old"), emoji301, QStringLiteral("old")},
        {"absent clears", QStringLiteral("old"), std::nullopt, std::nullopt},
    };
    platform::LogCapture capture;
    for (const Case& c : cases) {
        Supplementary* data = paper()->supplementaryData();
        data->setKeywords(c.before);
        // Saving here resets hasChanges(), so that afterwards it reflects only the write under
        // test and not the starting value.
        context->save();
        data->setKeywords(c.written);
        EXPECT_EQ(data->keywords(), c.after) << c.name;
        // A refused write leaves the record unchanged.
        EXPECT_EQ(data->hasChanges(), c.before != c.after) << c.name;
    }
    EXPECT_FALSE(capture.contains(QStringLiteral("keywords")));
}

TEST_F(Library, LinkingAnOrphanToAPaperLiftsItsTombstone) {
    const QDateTime tombstone(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    struct Case {
        const char* name;
        bool tombstoned;
        bool linkToPaper;
        bool logged;
        bool tombstoneAfter;
    };
    const Case cases[] = {
        {"tombstoned, linked", true, true, true, false},
        {"tombstoned, unlinked", true, false, false, true},
        {"no tombstone, linked", false, true, false, false},
    };
    for (const Case& c : cases) {
        // Inserted directly and not through paper(), so the record starts without an owner.
        auto* orphan = context->insertObject<Supplementary>(Supplementary::entityName());
        orphan->setDoi(QStringLiteral("10.1234/orphan"));
        if (c.tombstoned) orphan->setTaggedForDeletionDate(tombstone);
        Paper* owner = c.linkToPaper ? paper() : nullptr;
        // The capture starts after paper(), because inserting a paper logs to the same category
        // and would spoil the exact comparison below.
        platform::LogCapture capture;
        orphan->setPaper(owner);
        EXPECT_EQ(orphan->paper(), owner) << c.name;
        if (owner) {
            // The new paper already had a Supplementary record of its own; linking must put the
            // orphan in its place and set both ends of the relationship.
            EXPECT_EQ(owner->supplementaryData(), orphan) << c.name;
        }
        EXPECT_EQ(orphan->taggedForDeletionDate().has_value(), c.tombstoneAfter) << c.name;
        const QStringList log = capture.texts(QStringLiteral("Core Data"));
        if (c.logged) {
            // The message quotes the description as it was before the date was lifted. Its line
            // breaks appear as a backslash and an n, since the text is logged in quoted form.
            EXPECT_EQ(log, QStringList{QStringLiteral("Setting paper relationship \"DOI: "
                                                      "10.1234/orphan,\\nPubMed: nil / nil\\n"
                                                      "Tagged for expiry: ") +
                                       basekit::longDateAndTimeString(tombstone) +
                                       QStringLiteral("\": taggedForDeletionDate should be nil")})
                << c.name;
        } else {
            EXPECT_TRUE(log.isEmpty()) << c.name;
        }
    }
}

TEST_F(Library, DoiValidityFollowsTheDoiPattern) {
    struct Case {
        std::optional<QString> doi;
        bool invalid;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {QString(""), false},
        {QStringLiteral("10.1234/ABC-1"), false},
        {QStringLiteral("10.1234/abc-1"), false},
        {QStringLiteral("10x1234/abc"), false}, // any character may follow the 10
        {QStringLiteral("10.123/abc"), true},   // three digits
        {QStringLiteral("doi:10.1234/abc"), true},
        {QStringLiteral("10.1234/a bc"), true},
        {QStringLiteral("10.1234/abc\n"), true}, // the whole text must match
    };
    for (const Case& c : cases) {
        Supplementary* data = paper()->supplementaryData();
        data->setDoi(c.doi);
        EXPECT_EQ(data->doiIsInvalid(), c.invalid) << c.doi.value_or("(absent)").toStdString();
        // The same answer must come through look-up by property name, not just through the typed
        // getter.
        EXPECT_EQ(data->value(QStringLiteral("doiIsInvalid")).toBool(), c.invalid);
    }
    auto* orphan = context->insertObject<Supplementary>(Supplementary::entityName());
    orphan->setDoi(QStringLiteral("not a doi"));
    EXPECT_FALSE(orphan->doiIsInvalid()); // no paper, no DOI to test
}

TEST_F(Library, DescriptionOfAnEmptyRecordFillsInPlaceholders) {
    auto* data = context->insertObject<Supplementary>(Supplementary::entityName());
    EXPECT_EQ(data->description(),
              QStringLiteral("DOI: nil,\nPubMed: nil / nil\nTagged for expiry: N/A"));
}

TEST_F(Library, APaperIsFoundInAnotherContextByItsID) {
    Paper* original = paper(QStringLiteral("stored"));
    Paper* doomed = paper(QStringLiteral("doomed"));
    app::Tag* label = tag(QStringLiteral("not a paper"));
    context->save();

    auto other = read();
    Paper* mapped = original->paper(*other);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->title(), QStringLiteral("stored"));

    mapped->setTitle(QStringLiteral("unsaved edit"));
    // Looking the paper up again goes back to the stored title, so an edit in the other context
    // must be saved before the next look-up or it is lost.
    EXPECT_EQ(original->paper(*other)->title(), QStringLiteral("stored")); // edit dropped

    context->deleteObject(doomed);
    context->save();
    // The context is opened after the deletion was saved, so the ID no longer leads to a record
    // and the result is null.
    EXPECT_EQ(doomed->paper(*read()), nullptr);
    // An ID of another entity gives null as well, not a tag passed off as a paper.
    EXPECT_EQ(app::paper(*other, label->objectID()), nullptr);
}
