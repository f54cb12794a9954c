/*
 * Covers the library's upkeep and the helpers around it. The housekeeping tests give a stack its
 * own folder and a fixed clock, start a run, pump events until it ends and then read the result
 * through the view context. The others check fetching papers by tag, PDFs by file presence and
 * recipients by label, and the guard that switches undo registration off while a function runs.
 */
#include "Library.h"

#include "app/model/LibraryQueries.h"
#include "app/model/Recipient.h"
#include "app/model/TagQueries.h"
#include "app/model/TypedObjects.h"
#include "app/stack/CoreDataStack.h"

#include "basekit/DateFormatting.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

using app::CoreDataStack;
using app::Paper;
using app::PDF;
using app::Supplementary;

namespace {

const QDateTime now(QDate(2024, 6, 12), QTime(10, 0));

// Pumps events rather than sleeping, so that work posted to this thread can finish. After ten
// seconds it gives up without failing, so a test that depends on the end should check
// isHousekeeping itself.
void waitForHousekeeping(const CoreDataStack& stack) {
    QDeadlineTimer deadline(10'000);
    while (stack.isHousekeeping() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

class Housekeeping : public ::testing::Test {
protected:
    Housekeeping()
        : stack(testsupport::homeFolder() + QStringLiteral("/housekeeping-") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces),
                [] { return now; })
        , context(stack.persistentContainer().viewContext()) {}
    // The setting lives in the process-wide defaults and would otherwise carry over into later
    // tests.
    ~Housekeeping() override {
        platform::UserDefaults::standard().removeObject(
            common::settings::purgeOrphansInBackground());
    }

    // Makes a Supplementary that belongs to no paper. Without a tombstone it has not yet been
    // marked for deletion.
    Supplementary* orphan(std::optional<QDateTime> tombstone) {
        auto* made = context.insertObject<Supplementary>(Supplementary::entityName());
        made->setTaggedForDeletionDate(tombstone);
        return made;
    }

    QStringList tagLabels() {
        QStringList labels;
        for (auto* tag : app::typedObjects<app::Tag>(context.fetch(app::Tag::fetchRequest())))
            labels << tag->label().value_or(QString());
        return labels;
    }

    // Must stay declared before context, which refers to the view context inside this stack.
    CoreDataStack stack;
    platform::ManagedObjectContext& context;
};

TEST_F(Housekeeping, DeletesEmptyTagsAndRetiresOrphansByTheirAge) {
    platform::UserDefaults::standard().set(common::settings::purgeOrphansInBackground(), true);
    auto* paper = context.insertObject<Paper>(Paper::entityName());
    paper->tag(QStringLiteral("kept"));
    context.insertObject<app::Tag>(app::Tag::entityName())->setLabel(QStringLiteral("empty"));
    Supplementary* fresh = orphan(std::nullopt);
    Supplementary* days27 = orphan(now.addDays(-27));
    // The cutoff is four weeks before now, 15 May 2024 at 10:00. The 27-day tombstone (16 May) is
    // too young, this one falls exactly on the cutoff and also stays, and the 29-day one (14 May)
    // is deleted.
    Supplementary* atCutoff = orphan(basekit::addingWeeks(now, -4));
    Supplementary* days29 = orphan(now.addDays(-29));
    // Taken beforehand, so that the later check can look the object up by ID without touching a
    // pointer to a deleted object.
    const platform::ManagedObjectID deletedID = days29->objectID();
    stack.saveMainContext();

    platform::LogCapture log;
    stack.performHousekeeping();
    // Called again before any events have run, so the first run still counts as in progress and
    // this one is skipped.
    stack.performHousekeeping();
    EXPECT_TRUE(log.contains(QStringLiteral("Housekeeping already in progress, skipping")));
    waitForHousekeeping(stack);
    ASSERT_FALSE(stack.isHousekeeping());

    EXPECT_TRUE(log.contains(QStringLiteral("Perform housekeeping")));
    // The newly marked orphan is fresh and the deleted one is days29; days27 and atCutoff count in
    // neither number.
    EXPECT_TRUE(
        log.contains(QStringLiteral("Orphaned Supplementary objects: tombstoned 1, deleted 1")));
    EXPECT_EQ(tagLabels(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(fresh->taggedForDeletionDate(), now);
    EXPECT_EQ(days27->taggedForDeletionDate(), now.addDays(-27));
    EXPECT_FALSE(atCutoff->isDeleted());
    EXPECT_EQ(context.existingObject(deletedID), nullptr);
    // Marking does not end being an orphan: fresh, days27 and atCutoff remain.
    EXPECT_EQ(app::fetchOrphanedSupplementaries(context).size(), 3);

    // The next run is not skipped, and a fresh tombstone does not go in the same run it was set.
    log.clear();
    stack.performHousekeeping();
    waitForHousekeeping(stack);
    EXPECT_FALSE(log.contains(QStringLiteral("Housekeeping already in progress, skipping")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Orphaned Supplementary objects: tombstoned 0, deleted 0")));
}

// The purge setting is left unset here, which must count as off. Empty tags are removed
// regardless.
TEST_F(Housekeeping, LeavesOrphansAloneUnlessPurgingIsAllowed) {
    context.insertObject<app::Tag>(app::Tag::entityName())->setLabel(QStringLiteral("empty"));
    // Well past the four-week cutoff, so nothing but the setting keeps it.
    Supplementary* old = orphan(now.addDays(-60));
    Supplementary* fresh = orphan(std::nullopt);
    platform::LogCapture log;
    stack.performHousekeeping();
    waitForHousekeeping(stack);
    EXPECT_TRUE(tagLabels().isEmpty());
    EXPECT_FALSE(old->isDeleted());
    EXPECT_FALSE(fresh->taggedForDeletionDate());
    EXPECT_TRUE(log.texts(QStringLiteral("Core Data"))
                    .filter(QStringLiteral("Orphaned Supplementary objects"))
                    .isEmpty());
}

using LibraryQueries = Library;

TEST_F(LibraryQueries, PapersTaggedWithAllTags) {
    Paper* both = paper(QStringLiteral("both"));
    Paper* one = paper(QStringLiteral("one"));
    both->tag(QStringLiteral("a"));
    both->tag(QStringLiteral("b"));
    one->tag(QStringLiteral("a"));
    app::Tag* a = app::tag(*context, QStringLiteral("a"));
    app::Tag* b = app::tag(*context, QStringLiteral("b"));

    // An empty tag list gives no value at all, rather than every paper.
    EXPECT_FALSE(app::papers(*context, {}));
    EXPECT_EQ(app::papers(*context, {a, b}), QList<Paper*>{both});
    EXPECT_EQ(app::papers(*context, {a})->size(), 2);
}

TEST_F(LibraryQueries, PDFsByFilePresenceOldestPaperFirst) {
    const auto pdfOf = [&](Paper* owner) {
        auto* pdf = context->insertObject<PDF>(PDF::entityName());
        pdf->setPaper(owner);
        return pdf;
    };
    Paper* newer = paper();
    newer->setDateAdded(now);
    Paper* older = paper();
    older->setDateAdded(now.addDays(-3));
    PDF* ofNewer = pdfOf(newer);
    PDF* ofOlder = pdfOf(older);
    PDF* orphaned = pdfOf(nullptr);
    PDF* noUuid = pdfOf(older);
    // Without a uuid the PDF must be listed among those with no file.
    noUuid->setUuid(std::nullopt);
    PDF* present = pdfOf(newer);
    QDir().mkpath(QFileInfo(present->fileURL()->toLocalFile()).path());
    // Opening for writing creates an empty file, which is enough to count as present.
    QFile(present->fileURL()->toLocalFile()).open(QIODevice::WriteOnly);

    // A PDF without a paper comes before the dated ones. The two of the older paper follow in the
    // order they were inserted, then the one of the newer paper.
    EXPECT_EQ(app::pdfs(*context, false), (QList<PDF*>{orphaned, ofOlder, noUuid, ofNewer}));
    EXPECT_EQ(app::pdfs(*context, true), QList<PDF*>{present});
    EXPECT_EQ(app::pdfObjectIDs(*context, true),
              QList<platform::ManagedObjectID>{present->objectID()});
    QFile::remove(present->fileURL()->toLocalFile());
}

TEST_F(LibraryQueries, RecipientsByLabelCapitalsFirst) {
    for (const char* label : std::initializer_list<const char*>{"a", "B", nullptr, "Ab"}) {
        auto* recipient = context->insertObject<app::Recipient>(app::Recipient::entityName());
        if (label) recipient->setLabel(QString::fromUtf8(label));
    }
    QStringList order;
    for (const app::Recipient* recipient : app::recipientsSortedByLabel(*context))
        order << recipient->label().value_or(QStringLiteral("-"));
    // Order goes by character code: "Ab" and "B" come before "a" because capitals have lower
    // codes, and the recipient without a label, shown as "-", comes first.
    EXPECT_EQ(order, (QStringList{"-", "Ab", "B", "a"}));
}

TEST(WithoutUndoRegistration, RestoresTheStateItFoundAlsoWhenTheBodyThrows) {
    // Starting with registration already off matters: the guard must put back what it found, not
    // simply switch registration on.
    for (const bool enabled : {true, false}) {
        platform::UndoManager manager;
        if (!enabled) manager.disableUndoRegistration();
        EXPECT_EQ(app::withoutUndoRegistration(manager,
                                               [&] {
                                                   EXPECT_FALSE(
                                                       manager.isUndoRegistrationEnabled());
                                                   return 7;
                                               }),
                  7);
        EXPECT_EQ(manager.isUndoRegistrationEnabled(), enabled);
        // The exception has to reach the caller, with the earlier state restored on the way out.
        EXPECT_THROW(
            app::withoutUndoRegistration(manager, []() -> int { throw std::runtime_error("x"); }),
            std::runtime_error);
        EXPECT_EQ(manager.isUndoRegistrationEnabled(), enabled);
    }
}
