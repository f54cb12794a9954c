/*
 * Pins down what a paper derives from its stored fields and related records: the PDF to open, read
 * and priority states, tag list, description and import state. The tests build papers in the
 * fixture's context, change one thing and compare the derived value, often next to the case where
 * a field or the supplementary record is absent. The last test checks the other side of this: a
 * change to a stored key must also report the derived keys that follow it, or views bound to them
 * would keep showing old values.
 */
#include "Library.h"

#include "app/import/ParsingManager.h"
#include "app/model/ReadState.h"

#include "common/NotificationNames.h"
#include "hostkit/TextAttributes.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>

using app::Paper;
using app::PDF;

namespace {

// Fixed UTC times one day apart, so the order of the PDFs does not depend on when or where the
// test runs.
const QDateTime monday(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
const QDateTime tuesday = monday.addDays(1);
const QDateTime wednesday = monday.addDays(2);

// The notifications of the given names, in the order they were posted.
class Posted : public QObject {
public:
    // Only notifications posted after construction are seen, so an object is made just before the
    // action it watches. The handlers write through this pointer.
    explicit Posted(const QStringList& names) {
        for (const QString& name : names)
            platform::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const platform::Notification& n) { seen << n; });
    }
    QStringList names() const {
        QStringList found;
        for (const platform::Notification& n : seen)
            found << n.name;
        return found;
    }
    QList<platform::Notification> seen;
};

} // namespace

TEST_F(Library, ThePDFToOpenIsTheLatestActiveOneElseTheLatest) {
    struct Record {
        const char* label;
        // Without a value the PDF has no date at all, which ranks it below any dated one.
        std::optional<QDateTime> added;
        bool active;
    };
    struct Case {
        const char* name;
        QList<Record> records;
        const char* opened;
    };
    // Activity is weighed before date: with Monday, an active Tuesday and Wednesday, Tuesday is
    // opened although Wednesday is newer. Dates decide only among the active PDFs, or among all of
    // them when none is active.
    const Case cases[] = {
        {"an active one wins",
         {{"mon", monday, false}, {"tue", tuesday, true}, {"wed", wednesday, false}},
         "tue"},
        {"none active: the latest",
         {{"mon", monday, false}, {"tue", tuesday, false}, {"wed", wednesday, false}},
         "wed"},
        {"the latest of two active", {{"wed", wednesday, true}, {"mon", monday, true}}, "wed"},
        {"undated counts as oldest",
         {{"undated", std::nullopt, false}, {"mon", monday, false}},
         "mon"},
        {"undated but the only active one",
         {{"undated", std::nullopt, true}, {"mon", monday, false}},
         "undated"},
        {"undated and alone", {{"undated", std::nullopt, false}}, "undated"},
        {"equal dates: the later in the set",
         {{"first", monday, false}, {"second", monday, false}},
         "second"},
    };
    for (const Case& c : cases) {
        Paper* owner = paper();
        for (const Record& record : c.records) {
            auto* pdf = context->insertObject<PDF>(PDF::entityName());
            pdf->setLabel(QString::fromUtf8(record.label));
            pdf->setDateAdded(record.added);
            pdf->setActive(record.active);
            // The PDFs join the paper in the order listed. The case with equal dates relies on
            // this, as the one added later wins.
            pdf->setPaper(owner);
        }
        const PDF* opened = owner->activeOrMostRecentPDF();
        ASSERT_NE(opened, nullptr) << c.name;
        EXPECT_EQ(opened->label(), QString::fromUtf8(c.opened)) << c.name;
        // Both properties count the PDFs whether active or not, and neither holds for a paper
        // without any.
        EXPECT_EQ(owner->hasOnePDF(), c.records.size() == 1) << c.name;
        EXPECT_EQ(owner->hasMultiplePDFs(), c.records.size() > 1) << c.name;
    }
    Paper* without = paper();
    EXPECT_EQ(without->activeOrMostRecentPDF(), nullptr);
    EXPECT_FALSE(without->hasOnePDF());
    EXPECT_FALSE(without->hasMultiplePDFs());
}

TEST_F(Library, ReadAndPriorityStatesOfAListAreAllNoneOrMixed) {
    Paper* read1 = paper();
    Paper* read2 = paper();
    Paper* unread1 = paper();
    Paper* unread2 = paper();
    read1->setRead(true);
    read2->setRead(true);
    // A state without a value means the papers disagree. An empty list is not mixed: it counts as
    // false.
    const app::TriState mixed = std::nullopt;
    EXPECT_EQ(app::readState({}), false);
    EXPECT_EQ(app::readState({read1, read2}), true);
    EXPECT_EQ(app::readState({read1, unread1}), mixed);
    EXPECT_EQ(app::readState({unread1, unread2}), false);

    read1->supplementaryData()->setPriorityRead(true);
    // The accessor gives null once the record is deleted. The state must cope with that and not
    // read through the pointer.
    context->deleteObject(unread2->supplementaryData());
    ASSERT_EQ(unread2->supplementaryData(), nullptr);
    EXPECT_EQ(app::priorityReadState({read1}), true);
    EXPECT_EQ(app::priorityReadState({read1, read2}), mixed);
    EXPECT_EQ(app::priorityReadState({unread2}), false); // no further data: not marked
    EXPECT_EQ(app::priorityReadState({}), false);
}

TEST_F(Library, ReadTogglesKeepTheReadDateInStep) {
    Paper* subject = paper();
    app::Supplementary* data = subject->supplementaryData();
    data->setPriorityRead(true);

    // setRead() changes only the flag. The call to toggleReadStatus() that follows brings the rest
    // in step: it clears the priority mark and sets the read date.
    subject->setRead(true);
    subject->toggleReadStatus(true);
    EXPECT_FALSE(data->priorityRead());
    ASSERT_TRUE(data->readDate());
    const QDateTime first = *data->readDate();
    // Saving gives a context without changes, so the hasChanges() check below can show that the
    // repeated call wrote nothing.
    context->save();
    subject->toggleReadStatus(true); // read again: first date kept, nothing dirtied
    EXPECT_EQ(data->readDate(), first);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(subject->effectiveReadDate(), first);

    subject->setRead(false);
    subject->toggleReadStatus(false);
    EXPECT_EQ(data->readDate(), std::nullopt);
    EXPECT_EQ(subject->effectiveReadDate(), std::nullopt);

    // Switching priority on for a read paper makes it unread.
    subject->setRead(true);
    subject->toggleReadStatus(true);
    Posted posted({common::notification::deferRefreshLibrary()});
    // Switching priority off leaves the paper read and posts nothing. Only switching it on, in the
    // next step, clears the read flag and date and asks for a refresh.
    subject->togglePriorityReadStatus(false);
    EXPECT_TRUE(subject->read());
    EXPECT_TRUE(posted.seen.isEmpty());
    subject->togglePriorityReadStatus(true);
    EXPECT_FALSE(subject->read());
    EXPECT_EQ(data->readDate(), std::nullopt);
    EXPECT_EQ(posted.names(), QStringList{common::notification::deferRefreshLibrary()});

    Paper* bare = paper();
    bare->setRead(true);
    context->deleteObject(bare->supplementaryData());
    // With no supplementary record there is no stored read date, so a read paper falls back to the
    // date it was added. An unread paper has no effective date, as checked above.
    EXPECT_EQ(bare->effectiveReadDate(), bare->dateAdded());
    platform::LogCapture capture;
    // There is nowhere to store a date, so the call logs the problem and returns.
    bare->toggleReadStatus(true);
    EXPECT_EQ(capture.texts(QStringLiteral("UI")),
              QStringList{"Unable to get supplementaryData when toggling read status"});
}

TEST_F(Library, TagListShowsInactiveLabelsInOrderOrAMark) {
    using Runs = QList<basekit::TextRun>;
    Paper* untagged = paper();
    EXPECT_EQ(untagged->tagList().runs(), (Runs{{"Untagged", hostkit::untagged()}}));
    EXPECT_FALSE(untagged->hasTags());

    Paper* filtered = paper();
    // A paper whose tags are all active gets a check mark instead of labels, which keeps it
    // distinct from an untagged one.
    filtered->addTagsObject(tag(QStringLiteral("on"), true));
    EXPECT_EQ(filtered->tagList().runs(), (Runs{{"\u2713", hostkit::activeTag()}}));

    Paper* listed = paper();
    listed->addTags({tag(QStringLiteral("b")), tag(QStringLiteral("A")), tag(QStringLiteral("c")),
                     tag(QStringLiteral("on too"), true)});
    listed->addTagsObject(context->insertObject<app::Tag>(app::Tag::entityName())); // no label
    const basekit::TextRun separator{" | ", hostkit::greySeparator()};
    // The active tag and the one without a label are left out, and they leave no stray separator
    // behind.
    EXPECT_EQ(listed->tagList().runs(), (Runs{{"A", hostkit::inactiveTag()},
                                              separator,
                                              {"b", hostkit::inactiveTag()},
                                              separator,
                                              {"c", hostkit::inactiveTag()}}));
    // Unlike the list above, the sorted labels include active tags. The tag without a label is
    // missing here too.
    EXPECT_EQ(listed->sortedTagLabels(), (QStringList{"A", "b", "c", "on too"}));
}

TEST_F(Library, TextPropertiesOfAPaper) {
    struct Case {
        std::optional<QString> authors;
        QString count;
    };
    // The count is the number of semicolons plus one, and empty parts are counted: "A;;C" has two
    // semicolons and gives 3. An empty string still gives 1, and only absent authors give an empty
    // text.
    const Case cases[] = {{std::nullopt, ""}, {QString(""), "1"}, {"A; B; C", "3"}, {"A;;C", "3"}};
    for (const Case& c : cases) {
        Paper* subject = paper();
        subject->setAuthors(c.authors);
        EXPECT_EQ(subject->authorCount(), c.count) << c.authors.value_or("(absent)").toStdString();
    }

    Paper* titled = paper(QStringLiteral("Only a title"));
    // The layout is fixed: title and year, journal, DOI. Missing parts leave their place empty, so
    // a bare title ends in "()" and two line breaks.
    EXPECT_EQ(titled->description(), QStringLiteral("Only a title ()\n\n"));
    EXPECT_EQ(titled->journalOrDOI(), std::nullopt);
    titled->supplementaryData()->setDoi(QStringLiteral("10.1234/x"));
    // Noon in the middle of the year, so no time zone can move the date out of 2019.
    titled->setPublicationDate(QDateTime(QDate(2019, 6, 1), QTime(12, 0)));
    titled->setJournal(QStringLiteral("Journal"));
    EXPECT_EQ(titled->description(), QStringLiteral("Only a title (2019)\nJournal\n10.1234/x"));
    EXPECT_EQ(titled->journalOrDOI(), QStringLiteral("Journal"));
    titled->setJournal(QString(""));
    EXPECT_EQ(titled->journalOrDOI(), QString("")); // an empty journal is kept
    titled->setJournal(std::nullopt);
    EXPECT_EQ(titled->journalOrDOI(), QStringLiteral("10.1234/x"));

    app::Supplementary* data = titled->supplementaryData();
    EXPECT_FALSE(titled->hasNotes());
    // Notes are not trimmed: a single space is enough to count as notes.
    data->setNotes(QStringLiteral(" "));
    EXPECT_TRUE(titled->hasNotes());
    EXPECT_FALSE(titled->hasS4MELink());
    data->setNotes(QStringLiteral("See https://www.s4me.info/threads/x.123/"));
    EXPECT_TRUE(titled->hasS4MELink());
    // The address is matched with regard to case, so the same link in capitals is not recognised.
    data->setNotes(QStringLiteral("See https://www.S4ME.info/threads/x.123/"));
    EXPECT_FALSE(titled->hasS4MELink());

    EXPECT_EQ(data->abstractDetailsHTML(), std::nullopt);
    // The abstract is plain text placed into HTML, so its special characters must be escaped: "a <
    // b" becomes "a &lt; b".
    data->setAbstract(QStringLiteral("a < b"));
    EXPECT_EQ(
        data->abstractDetailsHTML(),
        QStringLiteral(
            "<details><summary>Abstract</summary><abstract><br>a &lt; b</abstract></details>"));
}

TEST_F(Library, TaggingByLabelUsesTheOneTagOfThatLabel) {
    Paper* subject = paper();
    subject->tag(QStringLiteral("new"));
    subject->tag(QStringLiteral("new")); // the same tag again
    EXPECT_EQ(labels(subject->tagSet()), QStringList{"new"});
    EXPECT_EQ(context->count(app::Tag::fetchRequest()), 1);

    // Tags made directly may share a label, as nothing here stops a second one. unTag() then takes
    // the paper out of the first only.
    app::Tag* first = tag(QStringLiteral("twin"));
    app::Tag* second = tag(QStringLiteral("twin"));
    first->addPapersObject(subject);
    second->addPapersObject(subject);
    subject->unTag(QStringLiteral("twin"));
    EXPECT_FALSE(first->paperSet().contains(subject));
    EXPECT_TRUE(second->paperSet().contains(subject));
    // Nothing is expected here except that an unknown label does no harm.
    subject->unTag(QStringLiteral("no such tag"));

    // Two tags of a label are no match: a third one is made.
    subject->tag(QStringLiteral("twin"));
    // The three are the two twins made above and the one that tag() has just added.
    EXPECT_EQ(context->count(platform::FetchRequest(
                  app::Tag::entityName(),
                  platform::Predicate::equal(QStringLiteral("label"), QStringLiteral("twin")))),
              3);
}

TEST_F(Library, AQueuedPaperIsPendingUntilDequeued) {
    app::ParsingManager queue(context, &QDateTime::currentDateTimeUtc, {},
                              std::chrono::milliseconds(0), {});
    Paper* waiting = paper(QStringLiteral("waiting"));
    Paper* other = paper(QStringLiteral("other"));
    Posted posted({common::notification::startedAnHTMLDownload()});

    // The paper is passed twice to show how duplicates are treated: one notification is posted,
    // and its count is 2, the length of the list as given.
    queue.enqueue({waiting, waiting}, true);
    // The flag follows the second argument at once, while the papers themselves wait for the event
    // loop.
    EXPECT_TRUE(queue.ignoreHeadOnly());
    EXPECT_FALSE(waiting->importIsPending()); // queued in a later turn
    QCoreApplication::processEvents();
    EXPECT_TRUE(waiting->importIsPending());
    EXPECT_FALSE(other->importIsPending());
    // Queuing sets this date, and importIsPending follows it, as the test of the binding
    // properties below shows.
    EXPECT_TRUE(waiting->supplementaryData()->lastOpened());
    ASSERT_EQ(posted.seen.size(), 1);
    EXPECT_EQ(posted.seen[0].userInfo.value(QStringLiteral("count")).toInt(), 2);

    platform::LogCapture capture;
    // One mention is enough to clear a paper that was queued twice: the queue is empty afterwards.
    queue.dequeue({waiting});
    EXPECT_FALSE(waiting->importIsPending());
    EXPECT_TRUE(queue.queuedPaperIDs().isEmpty());
    // The description contains line breaks, so the expected text is built with the same quoting
    // and length limit as the log uses.
    EXPECT_EQ(capture.texts(QStringLiteral("Importing")),
              QStringList{
                  QStringLiteral("Remove from parsing queue: [") +
                  platform::quotedForLog(waiting->description(), platform::logQuoteLength).text() +
                  QStringLiteral("]")});
}

TEST_F(Library, BindingPropertiesAreReportedChangedWithTheKeysTheyFollow) {
    Paper* subject = paper();
    app::Supplementary* data = subject->supplementaryData();
    app::Tag* label = tag(QStringLiteral("label"));
    subject->addTagsObject(label);
    // The saved state is what each case starts from and what rollback() returns to. Processing the
    // pending changes here keeps the set-up out of the first recorded change.
    context->save();
    context->processPendingChanges();
    const QHash<platform::ManagedObject*, QString> names{{subject, QStringLiteral("paper")},
                                                         {data, QStringLiteral("data")},
                                                         {label, QStringLiteral("tag")}};
    std::vector<platform::ObjectsChange> changes;
    // A direct connection records the change while processPendingChanges() is still running, so
    // the list can be read right after the call.
    const QMetaObject::Connection recording = QObject::connect(
        context.get(), &platform::ManagedObjectContext::objectsDidChange, context.get(),
        [&](const platform::ObjectsChange& change) { changes.push_back(change); },
        Qt::DirectConnection);
    const struct {
        const char* name;
        std::function<void()> change;
        // Only updated objects are listed. The tag made in the "tags" case and the PDF in the
        // "PDF" case are inserted, not updated, so just the paper appears there.
        QStringList reported; // "object: keys"
    } cases[] = {
        {"notes",
         [&] { data->setNotes(QStringLiteral("x")); },
         {"data: notes", "paper: hasNotes hasS4MELink"}},
        {"DOI",
         [&] { data->setDoi(QStringLiteral("10.1234/x")); },
         {"data: doi doiIsInvalid", "paper: journalOrDOI"}},
        {"queued for import",
         [&] { data->setLastOpened(QDateTime::currentDateTimeUtc()); },
         {"data: lastOpened", "paper: importIsPending"}},
        {"journal",
         [&] { subject->setJournal(QStringLiteral("J")); },
         {"paper: journal journalOrDOI"}},
        {"authors",
         [&] { subject->setAuthors(QStringLiteral("A")); },
         {"paper: authorCount authors"}},
        {"tags", [&] { subject->tag(QStringLiteral("new")); }, {"paper: hasTags tagList tags"}},
        {"untagged",
         [&] { label->removePapersObject(subject); },
         {"paper: hasTags tagList tags", "tag: numberOfTaggedPapers papers"}},
        {"PDF",
         [&] { context->insertObject<PDF>(PDF::entityName())->setPaper(subject); },
         {"paper: hasMultiplePDFs hasOnePDF pdfs"}},
        {"tag switched on", [&] { label->setActive(true); }, {"tag: active activeLabel"}},
        {"tag label",
         [&] { label->setLabel(QStringLiteral("Élan")); },
         {"tag: activeLabel label lowerCaseLabel"}},
    };
    for (const auto& c : cases) {
        changes.clear();
        c.change();
        context->processPendingChanges();
        // All effects of one case must arrive in a single change, the derived keys together with
        // the stored ones.
        ASSERT_EQ(changes.size(), 1u) << c.name;
        QStringList reported;
        for (platform::ManagedObject* object : changes[0].updated)
            reported << names.value(object) + QStringLiteral(": ") +
                            changes[0].changedKeys.value(object).join(u' ');
        // The updated objects come in no order the test relies on, so the lines are sorted. The
        // keys within a line are not, and have to arrive in order already.
        reported.sort();
        EXPECT_EQ(reported, c.reported) << c.name;
        // Undoes the case so the next one starts from the saved paper. Whatever the rollback
        // reports is dropped by the clear() at the top of the loop.
        context->rollback();
    }
    // The recorder refers to a local list, while the context belongs to the fixture and lives on
    // after this function, so the connection has to end here.
    QObject::disconnect(recording);
}
