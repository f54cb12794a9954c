/*
 * Checks how papers sharing a DOI, a PubMed ID or a URL are gathered under one duplicates tag: by
 * a check of a single paper, by a rebuild over the whole library, and by a clean-up before papers
 * are removed. Each operation works in a child of the view context, and the tests wait for that
 * child before reading anything. Results are read in the view context as sorted titles, the number
 * of tags with the label and the number of toggle notifications. Table tests open a fresh library
 * for each row, so no key or tag carries over to the next.
 */
#include "Library.h"

#include "app/import/DuplicateDetector.h"

#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>

using app::Paper;

class Duplicates : public Library {
protected:
    // The observer object only serves to register the callback; the count itself is kept in
    // toggled, which tests set back to 0 just before the step they measure.
    Duplicates() {
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, common::notification::tagToggled(),
            [this](const platform::Notification&) { ++toggled; });
    }

    // A null key is left unset, while "" is stored as an empty value; the tables use both. Saving
    // is left to the caller.
    Paper* withKeys(const QString& title, const char* doi, const char* pubMedID = nullptr,
                    const char* url = nullptr) {
        Paper* made = paper(title);
        if (doi) made->supplementaryData()->setDoi(QString::fromUtf8(doi));
        if (pubMedID) made->supplementaryData()->setPubMedID(QString::fromUtf8(pubMedID));
        if (url) made->setUrl(QUrl(QString::fromUtf8(url)));
        return made;
    }

    // An empty library of its own, for the next row of a table.
    void fresh() {
        // A new UUID names a file that no earlier row has used. Papers of the earlier row belong
        // to the context dropped below, so each row must make its own.
        path = testsupport::homeFolder() + QStringLiteral("/") +
               QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite");
        context.reset();
        context = open();
    }

    // Runs a check in a child of the view context and waits for it.
    void check(Paper* subject) {
        const auto child = context->newChildContext();
        app::detectDuplicates(*subject, *child);
        // The empty block waits for the work that detectDuplicates started on this child. Without
        // it the tag could be read before the check is done.
        child->performAndWait([] {});
        QCoreApplication::processEvents(); // deliver "Tag_Toggled"
    }

    // Here the detector is called inside the block and hands back its answer through found.
    // Capturing the local by reference works because performAndWait returns only after the block
    // has run.
    bool rebuild() {
        const auto child = context->newChildContext();
        bool found = false;
        child->performAndWait([&] { found = app::detectAllDuplicates(*child); });
        QCoreApplication::processEvents();
        return found;
    }

    // The papers must still exist at this point: the clean-up is told which ones are about to go
    // and does not wait for their deletion.
    void cleanUp(const QList<Paper*>& removed) {
        const auto child = context->newChildContext();
        app::cleanUpDuplicates(removed, *child);
        child->performAndWait([] {});
        QCoreApplication::processEvents();
    }

    // The titles in the duplicates tag, sorted; "no tag" without one.
    QStringList tagged() {
        // A missing tag gives the one entry "no tag", while a tag without papers gives an empty
        // list, so a test can tell the two apart.
        app::Tag* tag = app::duplicatesTag(*context);
        if (!tag) return {QStringLiteral("no tag")};
        QStringList titles;
        for (const Paper* member : tag->paperSet())
            titles << member->title().value_or("?");
        // Sorted so that comparisons do not depend on the order in which the set yields its
        // papers.
        titles.sort();
        return titles;
    }

    // Counts by label instead of asking duplicatesTag, which yields a single tag and would hide a
    // second one with the same label.
    int tagCount() {
        return context->count(platform::FetchRequest(
            app::Tag::entityName(),
            platform::Predicate::equal(QStringLiteral("label"),
                                       common::texts::duplicatesTagLabel())));
    }

    QObject observer;
    int toggled = 0;
};

TEST_F(Duplicates, TheLabelIsTheWarningSignAndTheWord) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the D
    // of "Duplicates" is one.
    EXPECT_EQ(common::texts::duplicatesTagLabel().toUtf8(), QByteArray("\xE2\x9A\xA0\xEF\xB8\x8F"
                                                                       "Duplicates"));
}

TEST_F(Duplicates, ACheckNamesThePaperInTheLog) {
    Paper* subject = withKeys("Sleep and memory", "10.1000/abc1");
    subject->setJournal("Neuron");
    // The capture must exist before the check, or the line would be logged unseen. The expected
    // text has empty brackets behind the title and a written-out \n between its parts.
    platform::LogCapture log;
    check(subject);
    EXPECT_TRUE(log.contains(
        "Detect duplicate for paper: \"Sleep and memory ()\\nNeuron\\n10.1000/abc1\""));
}

// Keys must match exactly and be usable: a DOI in another letter case, with only three digits
// after "10." or with the resolver's prefix forms no group, nor does an empty PubMed ID.
TEST_F(Duplicates, CheckingOnePaperTagsTheGroupsItBelongsTo) {
    const struct {
        const char* name;
        std::function<Paper*()> fill; // returns the paper to check
        QStringList tagged;
    } cases[] = {
        {"same DOI",
         [&] {
             withKeys("b", "10.1000/abc1");
             return withKeys("a", "10.1000/abc1");
         },
         {"a", "b"}},
        {"DOI in another letter case",
         [&] {
             withKeys("b", "10.1000/ABC1");
             return withKeys("a", "10.1000/abc1");
         },
         {"no tag"}},
        {"three digits after 10.",
         [&] {
             withKeys("b", "10.123/x");
             return withKeys("a", "10.123/x");
         },
         {"no tag"}},
        {"DOI with the resolver's prefix",
         [&] {
             withKeys("b", "https://doi.org/10.1000/x1");
             return withKeys("a", "https://doi.org/10.1000/x1");
         },
         {"no tag"}},
        {"same PubMed ID",
         [&] {
             withKeys("b", nullptr, "123");
             return withKeys("a", nullptr, "123");
         },
         {"a", "b"}},
        {"empty PubMed IDs",
         [&] {
             withKeys("b", nullptr, "");
             return withKeys("a", nullptr, "");
         },
         {"no tag"}},
        {"three papers, one URL",
         [&] {
             withKeys("b", nullptr, nullptr, "https://j.example.org/1");
             withKeys("c", nullptr, nullptr, "https://j.example.org/1");
             return withKeys("a", nullptr, nullptr, "https://j.example.org/1");
         },
         {"a", "b", "c"}},
        {"without further data only the URL counts",
         [&] {
             withKeys("b", "10.1000/same", nullptr, "https://j.example.org/2");
             Paper* bare = withKeys("a", nullptr, nullptr, "https://j.example.org/2");
             // Leaves the paper without a supplementary record, so the check has to cope with its
             // absence and still find the match by URL.
             context->deleteObject(bare->supplementaryData());
             return bare;
         },
         {"a", "b"}},
        {"each key its own group",
         [&] {
             withKeys("b", "10.1000/k1");
             withKeys("c", nullptr, "77");
             // The checked paper shares its DOI with b and its PubMed ID with c. Those two have
             // nothing in common, yet all three end up in the one tag.
             return withKeys("a", "10.1000/k1", "77");
         },
         {"a", "b", "c"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fresh();
        Paper* subject = row.fill();
        context->save();
        toggled = 0;
        check(subject);
        EXPECT_EQ(tagged(), row.tagged);
        // One notification for each check, even in the rows that end without a tag.
        EXPECT_EQ(toggled, 1);
        if (app::Tag* tag = app::duplicatesTag(*context)) {
            // A single check leaves the tag inactive, whereas a rebuild makes it active.
            EXPECT_FALSE(tag->active());
        }
    }
}

TEST_F(Duplicates, ACheckUntagsOnlyThePaperThatNoLongerSharesAKey) {
    Paper* edited = withKeys("a", "10.1000/abc1");
    withKeys("b", "10.1000/abc1");
    context->save();
    check(edited);
    ASSERT_EQ(tagged(), (QStringList{"a", "b"}));
    edited->supplementaryData()->setDoi(QStringLiteral("10.1000/other"));
    context->save();
    check(edited);
    // Now b is alone in the tag and still stays: a check takes out only the paper it was given.
    // The clean-up before a removal is what deals with a lone survivor.
    EXPECT_EQ(tagged(), QStringList{"b"});
}

TEST_F(Duplicates, TwoChecksStartedTogetherShareOneTag) {
    Paper* first = withKeys("a", "10.1000/abc1");
    Paper* second = withKeys("b", "10.1000/abc1");
    context->save();
    // The first round has to create the tag, and the later ones find the saved tag and must reuse
    // it.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const auto one = context->newChildContext();
        const auto two = context->newChildContext();
        // Both checks are started before either is waited for, so they can overlap. The check
        // helper would run them one after the other.
        app::detectDuplicates(*first, *one);
        app::detectDuplicates(*second, *two);
        one->performAndWait([] {});
        two->performAndWait([] {});
        EXPECT_EQ(tagCount(), 1);
        EXPECT_EQ(tagged(), (QStringList{"a", "b"}));
        context->save();
    }
}

TEST_F(Duplicates, ARebuildMakesOneActiveTagFromEveryRunOfEqualKeys) {
    const struct {
        const char* name;
        std::function<void()> fill;
        QStringList tagged;
    } cases[] = {
        {"no duplicates: the old tag goes",
         [&] {
             // The tag exists beforehand with one paper in it, so the rebuild has to remove it and
             // not merely refrain from making one.
             withKeys("a", "10.1000/abc1")->tag(common::texts::duplicatesTagLabel());
             withKeys("b", "10.1000/abc2");
         },
         {"no tag"}},
        {"DOI, PubMed ID and URL runs",
         [&] {
             withKeys("a", "10.1000/abc1");
             withKeys("b", "10.1000/abc1");
             withKeys("c", "10.1000/ABC1"); // another letter case
             withKeys("d", nullptr, "5");
             withKeys("e", nullptr, "5");
             withKeys("f", nullptr, "");
             withKeys("g", nullptr, "");
             withKeys("h", nullptr, nullptr, "https://j.example.org/1");
             withKeys("i", nullptr, nullptr, "https://j.example.org/1");
             withKeys("j", nullptr, nullptr, "https://j.example.org/1");
             withKeys("k", "10.123/x");
             withKeys("l", "10.123/x");
         },
         {"a", "b", "d", "e", "h", "i", "j"}},
        {"a record without a paper between two equal DOIs",
         [&] {
             withKeys("a", "10.1000/mid1");
             // This record has the same DOI but no paper. It must neither be tagged nor split the
             // run that joins a and b.
             auto* orphan =
                 context->insertObject<app::Supplementary>(app::Supplementary::entityName());
             orphan->setDoi(QStringLiteral("10.1000/mid1"));
             withKeys("b", "10.1000/mid1");
         },
         {"a", "b"}},
        {"two tags carrying the label become one",
         [&] {
             Paper* a = withKeys("a", "10.1000/two1");
             Paper* b = withKeys("b", "10.1000/two1");
             // Gives each paper a tag of its own with the same label, so the rebuild starts from
             // two tags and must end with one.
             for (Paper* member : {a, b}) {
                 app::Tag* own = tag(common::texts::duplicatesTagLabel());
                 own->addPapersObject(member);
             }
         },
         {"a", "b"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fresh();
        row.fill();
        context->save();
        const bool found = rebuild();
        // The return value must agree with the library: true exactly when a duplicates tag is
        // there afterwards.
        EXPECT_EQ(found, row.tagged != QStringList{"no tag"});
        EXPECT_EQ(tagged(), row.tagged);
        // At most one, because the row without duplicates leaves none.
        EXPECT_LE(tagCount(), 1);
        if (app::Tag* tag = app::duplicatesTag(*context)) {
            EXPECT_TRUE(tag->active());
        }
    }
}

// Only a lone survivor is untagged. Removing p0 of two leaves p1 alone, so p1 loses the tag while
// p0 keeps it until its deletion. Removing p0 of three leaves p1 and p2 as a pair, so nothing
// changes and no notification is sent.
TEST_F(Duplicates, RemovingPapersLeavesNoPaperAloneInTheTag) {
    const struct {
        const char* name;
        int members;
        QList<int> removed;
        QStringList tagged; // before the removed papers are deleted
        int toggles;
    } cases[] = {
        {"one of two", 2, {0}, {"p0"}, 1},
        {"one of three", 3, {0}, {"p0", "p1", "p2"}, 0},
        {"both", 2, {0, 1}, {"p0", "p1"}, 0},
        {"none tagged", 0, {}, {"no tag"}, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fresh();
        QList<Paper*> members;
        for (int i = 0; i < row.members; ++i)
            members << withKeys(QStringLiteral("p%1").arg(i), "10.1000/rm1");
        // Checking one paper tags them all, since they share one DOI. The row without members must
        // skip this, as first() needs a list that is not empty.
        if (row.members) check(members.first());
        context->save();
        QList<Paper*> removed;
        for (int index : row.removed)
            removed << members[index];
        // The check above sends a notification of its own, which must not count towards the
        // clean-up.
        toggled = 0;
        cleanUp(removed);
        EXPECT_EQ(toggled, row.toggles);
        EXPECT_EQ(tagged(), row.tagged);
    }
}
