/*
 * Checks how tags derive their labels, sort, count their papers, merge, complete a prefix, get
 * looked up by label and get deleted when empty, and how a tag lists its rated papers. The tests
 * build their data through the fixture's tag() and paper(), act on the fixture's context and
 * compare the outcome with values worked out by hand or by a plainer count. Paper counts come
 * either from the relationships or from a cache tied to one context, so the order of caching,
 * saving and invalidating matters where counts are tested.
 */
#include "Library.h"

#include "app/model/TagQueries.h"
#include "app/model/TypedObjects.h"

#include "common/NotificationNames.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <algorithm>

using app::Paper;
using app::Tag;

namespace {

// Records the names of the two tag notifications in the order they arrive. Construct it after the
// set-up, so that only the step under test is recorded, and clear names between steps.
class Posted : public QObject {
public:
    Posted() {
        for (const QString& name :
             {common::notification::tagToggled(), common::notification::tagUpdated()})
            platform::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const platform::Notification& n) { names << n.name; });
    }
    QStringList names;
};

} // namespace

TEST_F(Library, DerivedTagLabels) {
    struct Case {
        // An absent label is a different case from an empty one: it has no lower-case form and is
        // described as "?", while an empty label gives empty strings.
        std::optional<QString> label;
        bool active;
        QString activeLabel;
        std::optional<QString> lowerCase;
        QString description;
        QStringList variants;
    };
    // The lower-case form also drops accents, so "Éclair" becomes "eclair", but it keeps spaces
    // and pipes. Variants are the pipe-separated parts, trimmed, with empty ones dropped: " a | b
    // |" gives "a" and "b", and the piece after the last pipe vanishes. An active tag gets the
    // check mark and a space even when it has no label to follow them.
    const Case cases[] = {
        {"Review", true, "\u2713 Review", "review", "Review", {"Review"}},
        {"Review", false, "Review", "review", "Review", {"Review"}},
        {"\u00C9clair", false, "\u00C9clair", "eclair", "\u00C9clair", {"\u00C9clair"}},
        {" a | b |", false, " a | b |", " a | b |", " a | b |", {"a", "b"}},
        {QString(""), false, "", "", "", {}},
        {std::nullopt, true, "\u2713 ", std::nullopt, "?", {}},
    };
    for (const Case& c : cases) {
        Tag* subject = tag(QString());
        subject->setLabel(c.label);
        subject->setActive(c.active);
        const std::string name = c.label.value_or("(absent)").toStdString();
        EXPECT_EQ(subject->activeLabel(), c.activeLabel) << name;
        EXPECT_EQ(subject->lowerCaseLabel(), c.lowerCase) << name;
        EXPECT_EQ(subject->description(), c.description) << name;
        EXPECT_EQ(subject->labelVariants(), c.variants) << name;
    }
}

TEST_F(Library, TagOrderPutsUnlabelledTagsLastAndKeepsCaseTiesInSetOrder) {
    // "b" stands before "B" on purpose, as the two compare equal and must leave the sort in this
    // order. The emoji's first UTF-16 unit is D83D, which is below FF41, so a comparison by units
    // would put it ahead of U+FF41.
    QList<Tag*> tags{tag("b"), tag("\U0001F600"), tag(QString()),
                     tag("B"), tag("\uFF41"),     tag("a")};
    tags[2]->setLabel(std::nullopt);
    // The sort has to be stable: std::sort could swap "b" and "B", which tagOrder does not tell
    // apart.
    std::stable_sort(tags.begin(), tags.end(), app::tagOrder);
    // U+1F600 sorts after U+FF41 by scalar value, though not by UTF-16 units.
    EXPECT_EQ(labels(tags), (QStringList{"a", "b", "B", "\uFF41", "\U0001F600", "-"}));
    // Standard sorting needs a strict order, in which no element comes before itself. The loop
    // includes the tag without a label, where a rule such as "unlabelled goes last" could easily
    // break this.
    for (const Tag* first : tags)
        EXPECT_FALSE(app::tagOrder(first, first));
}

TEST_F(Library, TaggedPaperCountsFollowActiveTagsOrTheContextsCache) {
    Tag* a = tag(QStringLiteral("A"), true);
    Tag* b = tag(QStringLiteral("B"));
    Tag* c = tag(QStringLiteral("C"));
    Paper* both = paper();
    Paper* onlyB = paper();
    Paper* onlyA = paper();
    both->addTags({a, b});
    onlyB->addTagsObject(b);
    onlyA->addTagsObject(a);

    // While A is active, B counts only papers that also carry A. That leaves the paper with both
    // tags and drops onlyB.
    EXPECT_EQ(b->numberOfTaggedPapers(), 1); // B and the active A
    EXPECT_EQ(a->numberOfTaggedPapers(), 2);
    EXPECT_EQ(c->numberOfTaggedPapers(), 0);
    // The sidebar sorts by the count, which counts inside the fetch.
    const auto byCount = context->fetch(platform::FetchRequest(
        Tag::entityName(), std::nullopt,
        {platform::SortDescriptor(QStringLiteral("numberOfTaggedPapers"), false)}));
    EXPECT_EQ(labels(app::typedObjects<Tag>(byCount)), (QStringList{"A", "B", "C"}));
    a->setActive(false);
    EXPECT_EQ(b->numberOfTaggedPapers(), 2); // no filter in force
    a->setActive(true);

    // From here the counts come from this list of two papers and the active tags no longer filter
    // them: B gets 2 although A is active, and A gets 1 because onlyA is not in the list.
    app::tagPaperCounts(*context, {onlyB, both});
    EXPECT_EQ(a->numberOfTaggedPapers(), 1);
    EXPECT_EQ(b->numberOfTaggedPapers(), 2);
    EXPECT_EQ(c->numberOfTaggedPapers(), 0); // not among the counted papers
    // Zero and nullopt differ: zero means that counts are cached and this tag is not among them,
    // nullopt that the context has no cached counts.
    EXPECT_EQ(app::cachedTagPaperCount(*context, c), 0);
    // Only A and B have entries. C's zero above is supplied by the lookup, not stored.
    EXPECT_EQ(app::cachedTagPaperCounts(*context).size(), 2);
    EXPECT_EQ(b->value(QStringLiteral("numberOfTaggedPapers")).toLongLong(), 2);

    // The counts belong to this context: another one counts in the store.
    auto other = read();
    context->save();
    EXPECT_EQ(app::cachedTagPaperCount(*other, a), std::nullopt);
    {
        // The cache must go away with its context. Otherwise a later context, which may even be
        // given the same address, could pick up the stale 99.
        auto shortLived = read();
        app::setCachedTagPaperCounts(*shortLived, {{a->objectID(), 99}});
    }
    EXPECT_EQ(app::cachedTagPaperCount(*read(), a), std::nullopt);

    // Without the cache the active filter rules again, so B falls from 2 back to 1.
    app::invalidateTagPaperCounts(*context);
    EXPECT_EQ(app::cachedTagPaperCount(*context, a), std::nullopt);
    EXPECT_TRUE(app::cachedTagPaperCounts(*context).isEmpty());
    EXPECT_EQ(b->numberOfTaggedPapers(), 1);
}

// A long list is counted on several threads: the counts must be a paper-by-paper count's, with
// unsaved inserts, edits and a deleted tag, and in a child that reads most sets through its
// parent while holding its own edits of others.
TEST_F(Library, CountsOfALongListAgreeWithAPaperByPaperCount) {
    // The reference result: it walks each paper's tags in turn and counts by object ID. A tag that
    // no paper carries gets no entry at all, and the function under test must match that too.
    const auto countOneByOne = [](const QList<platform::ManagedObject*>& papers) {
        app::TagPaperCounts counts;
        for (const platform::ManagedObject* paper : papers)
            for (const platform::ManagedObject* member : paper->objects(QStringLiteral("tags")))
                ++counts[member->objectID()];
        return counts;
    };
    QList<Tag*> tags;
    for (int i = 0; i < 40; ++i)
        tags << tag(QString::number(i));
    QList<platform::ManagedObject*> papers;
    // Start and step vary with i so that the tag sets differ in size and content. Paper 0 takes
    // tags 0, 3, 6 and so on up to 39, while paper 10 starts at 3 with step 13 and takes 3, 16 and
    // 29.
    for (int i = 0; i < 2500; ++i) {
        Paper* made = paper();
        for (int t = i % 7; t < tags.size(); t += 3 + i % 11)
            made->addTagsObject(tags[t]);
        papers << made;
    }
    // Saving here splits the data: the first 2500 papers are in the store, and the 500 made next
    // exist only as unsaved inserts.
    context->save();
    for (int i = 0; i < 500; ++i) {
        Paper* made = paper();
        made->addTagsObject(tags[i % 3]);
        papers << made;
    }
    // Some of these removals change a set and some find nothing to take out: paper 0 carries tag 0
    // and loses it, but paper 7 carries 0, 10, 20 and 30, not tag 7.
    for (int i = 0; i < papers.size(); i += 7)
        tags[i % 40]->removePapersObject(static_cast<Paper*>(papers[i]));
    for (int i = 1; i < papers.size(); i += 9)
        static_cast<Paper*>(papers[i])->addTagsObject(tags[39]);
    context->deleteObject(tags[5]);
    const app::TagPaperCounts expected = countOneByOne(papers);
    // Of the 40 tags only the deleted one may be missing. This also proves that the data reaches
    // each of the others before the two counts are compared.
    ASSERT_EQ(expected.size(), 39);
    EXPECT_EQ(app::countTagPapers(*context, papers), expected);

    auto child = context->newChildContext();
    child->performAndWait([&] {
        QList<platform::ManagedObject*> inChild;
        // Managed objects belong to one context, so the child needs its own instances, found by
        // object ID. This includes papers that the parent has not saved yet.
        for (const platform::ManagedObject* paper : papers)
            inChild << child->existingObject(paper->objectID());
        auto* added = static_cast<Tag*>(child->existingObject(tags[38]->objectID()));
        // Only every fifth paper is edited in the child; the sets of the others still have to come
        // from the parent.
        for (int i = 0; i < inChild.size(); i += 5)
            static_cast<Paper*>(inChild[i])->addTagsObject(added);
        const app::TagPaperCounts inChildExpected = countOneByOne(inChild);
        // Makes sure the child's edits changed the totals. If they had not, a count that ignored
        // them would still pass the next check.
        ASSERT_NE(inChildExpected, expected);
        EXPECT_EQ(app::countTagPapers(*child, inChild), inChildExpected);
    });
}

TEST_F(Library, RenamingToAnExistingLabelMergesTheTags) {
    Tag* alpha = tag(QStringLiteral("alpha"), true);
    Tag* beta = tag(QStringLiteral("beta"), true);
    Paper* first = paper();
    Paper* second = paper();
    Paper* inBeta = paper();
    first->addTagsObject(alpha);
    second->addTags({alpha, beta});
    inBeta->addTagsObject(beta);
    // Fills the cache so that the nullopt after the rename shows that merging discards it.
    app::tagPaperCounts(*context, {first});

    Posted posted;
    alpha->rename(QStringLiteral("beta"));
    EXPECT_EQ(posted.names, (QStringList{"Tag_Toggled", "Tag_Updated"}));
    EXPECT_TRUE(alpha->paperSet().isEmpty());
    // The second paper carried both tags and still appears just once after the merge.
    EXPECT_EQ(beta->paperSet(), (QList<Paper*>{first, second, inBeta}));
    EXPECT_FALSE(alpha->active());
    EXPECT_FALSE(beta->active());
    EXPECT_EQ(alpha->label(), QStringLiteral("alpha")); // left for housekeeping
    EXPECT_EQ(app::cachedTagPaperCount(*context, beta), std::nullopt);

    posted.names.clear();
    // No other tag is called "gamma", so this is a plain rename: the label changes and only the
    // update is posted.
    alpha->rename(QStringLiteral("gamma"));
    EXPECT_EQ(posted.names, QStringList{"Tag_Updated"});
    EXPECT_EQ(alpha->label(), QStringLiteral("gamma"));

    // Its own label: the merge path with itself keeps the papers and switches it off.
    posted.names.clear();
    // The first merge switched beta off. It has to be on again for the final check on active() to
    // show anything.
    beta->setActive(true);
    beta->rename(QStringLiteral("beta"));
    EXPECT_EQ(posted.names, (QStringList{"Tag_Toggled", "Tag_Updated"}));
    EXPECT_EQ(beta->paperSet().size(), 3);
    EXPECT_FALSE(beta->active());

    // A target without a label takes nothing.
    posted.names.clear();
    Tag* unlabelled = tag(QString());
    unlabelled->setLabel(std::nullopt);
    app::mergeTag(*context, beta, unlabelled);
    EXPECT_TRUE(posted.names.isEmpty());
    EXPECT_EQ(beta->paperSet().size(), 3);
}

TEST_F(Library, TwoTagsOfTheTargetLabelMakeTheMergeCreateAThird) {
    Tag* source = tag(QStringLiteral("source"));
    tag(QStringLiteral("twin"));
    Tag* twin = tag(QStringLiteral("twin"));
    Paper* moved = paper();
    moved->addTagsObject(source);
    // Two tags share the label, so looking it up settles on neither. The paper ends up with one
    // new tag named "twin" in place of the source.
    app::mergeTag(*context, source, twin);
    const QList<Tag*> carried = moved->tagSet();
    ASSERT_EQ(carried.size(), 1);
    EXPECT_EQ(carried[0]->label(), QStringLiteral("twin"));
    EXPECT_NE(carried[0], twin);
    // A rename to a label that two tags carry is a plain rename.
    source->rename(QStringLiteral("twin"));
    EXPECT_EQ(source->label(), QStringLiteral("twin"));
}

TEST_F(Library, CompletionsForAPrefixAreMostUsedFirstThenByLabel) {
    const auto withPapers = [this](const QString& label, int count) {
        Tag* made = tag(label);
        for (int i = 0; i < count; ++i)
            made->addPapersObject(paper());
    };
    withPapers(QStringLiteral("caf\u00E9"), 2);
    withPapers(QStringLiteral("Cancer"), 10);
    withPapers(QStringLiteral("\u00C7alm"), 1);
    withPapers(QStringLiteral("Cat"), 2);
    // The most used tag of all lacks the prefix, so its absence shows that use only ranks the
    // matches.
    withPapers(QStringLiteral("Dog"), 20);
    withPapers(QStringLiteral("CAT2"), 2);
    // The prefix ignores case and accents, so "ca" finds "Çalm". The three tags with 2 papers are
    // then ordered by exact characters: "CAT2" precedes "Cat" because "A" sorts before "a", and
    // "café" follows since "C" sorts before "c".
    EXPECT_EQ(labels(app::tagsWithLabelPrefix(*context, QStringLiteral("ca"))),
              (QStringList{"Cancer", "CAT2", "Cat", "caf\u00E9", "\u00C7alm"}));
    EXPECT_TRUE(app::tagsWithLabelPrefix(*context, QStringLiteral("x")).isEmpty());
}

TEST_F(Library, TagsForPipeSeparatedLabels) {
    Tag* a = tag(QStringLiteral("a"));
    Tag* b = tag(QStringLiteral("b"));
    Tag* whole = tag(QStringLiteral("a | b"));
    tag(QStringLiteral("twin"));
    tag(QStringLiteral("twin"));
    // The parts come first, in the order written, and then the tag whose label equals the entire
    // text.
    EXPECT_EQ(app::tags(*context, QStringLiteral("a | b")), (QList<Tag*>{a, b, whole}));
    EXPECT_EQ(app::tags(*context, QStringLiteral(" a ")), QList<Tag*>{a});
    // A repeated part gives its tag again and an unknown part is skipped.
    EXPECT_EQ(app::tags(*context, QStringLiteral("a|a|missing")), (QList<Tag*>{a, a}));
    EXPECT_TRUE(app::tags(*context, QStringLiteral("twin")).isEmpty());
    EXPECT_TRUE(app::tags(*context, QStringLiteral(" | ")).isEmpty());
    EXPECT_TRUE(app::tags(*context, QString()).isEmpty());
    EXPECT_EQ(app::tag(*context, QStringLiteral("A")), nullptr); // exact label only
    EXPECT_EQ(app::tag(*context, QStringLiteral("a")), a);
}

TEST_F(Library, DeleteEmptyTagsKeepsEveryTagThatAPaperCarries) {
    Tag* kept = tag(QStringLiteral("kept"));
    tag(QStringLiteral("empty"));
    Tag* unlabelled = tag(QString());
    unlabelled->setLabel(std::nullopt);
    kept->addPapersObject(paper());
    // Clears the pending changes, so that hasChanges() at the end can only be due to the deletion.
    context->save();
    platform::LogCapture capture;
    app::deleteEmptyTags(*context);
    EXPECT_EQ(
        capture.texts(QStringLiteral("Core Data")),
        (QStringList{"Delete empty tags", "Will delete tag \"empty\"", "Will delete tag \"nil\""}));
    // The count already leaves out the deleted tags although nothing has been saved since.
    EXPECT_EQ(context->count(Tag::fetchRequest()), 1);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_TRUE(context->hasChanges()); // the caller saves
}

// Thousands of empty tags make a few lines: the first ten named, the rest counted.
TEST_F(Library, DeleteEmptyTagsNamesTheFirstFewAndCountsTheRest) {
    for (int i = 0; i < 1000; ++i)
        tag(QStringLiteral("empty %1").arg(i, 4, 10, QLatin1Char('0')));
    context->save();
    platform::LogCapture capture;
    app::deleteEmptyTags(*context);
    const QStringList lines = capture.texts(QStringLiteral("Core Data"));
    // One heading, ten named tags and one summary line make 12, and 1000 - 10 leaves the 990 in
    // the summary. The assertion stops the test before the lines are indexed.
    ASSERT_EQ(lines.size(), 12) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith("Will delete tag \"empty ")) << lines[1].toStdString();
    EXPECT_EQ(lines.last(), "Will delete tag: 990 more");
    EXPECT_EQ(context->count(Tag::fetchRequest()), 0);
}

TEST_F(Library, PapersRatedThreeOrMoreComeUndatedFirstThenNewestFirst) {
    Tag* subject = tag(QStringLiteral("rated"));
    struct Entry {
        const char* title;
        int rating; // -1: no further data
        std::optional<int> year;
    };
    // Ratings 0, 1 and 2 drop out, but a paper with no further data stays, so "bare" is listed and
    // "unrated" is not. The dated ones then run 2022, 2015, 2010, 2001.
    const Entry entries[] = {
        {"old 5", 5, 2001}, {"unrated", 0, 2020}, {"one", 1, 2020},
        {"two", 2, 2020},   {"undated 3", 3, {}}, {"new 4", 4, 2022},
        {"bare", -1, 2010}, {"mid 3", 3, 2015},   {"undated bare", -1, {}},
    };
    for (const Entry& entry : entries) {
        Paper* made = paper(QString::fromUtf8(entry.title));
        if (entry.rating < 0)
            context->deleteObject(made->supplementaryData());
        else
            made->supplementaryData()->setRating(qint16(entry.rating));
        if (entry.year) made->setPublicationDate(QDateTime(QDate(*entry.year, 1, 1), QTime(0, 0)));
        subject->addPapersObject(made);
    }
    QStringList titles;
    for (const Paper* kept : subject->papersRatedThreeOrMore())
        titles << kept->title().value_or(QString());
    EXPECT_EQ(titles,
              (QStringList{"undated 3", "undated bare", "new 4", "mid 3", "bare", "old 5"}));
}
