/*
 * Runs a search filter over a small library of papers and checks which titles come back, the text
 * of the predicate it builds and the line it logs. The table-driven test sets fields on a fresh
 * SearchPredicates, turns them into an optional predicate for a given date and compares the
 * matching titles in order. Other tests pin the order of the parts, the variant without the search
 * text and the numbers that map to a search scope. The last one runs once per time zone, because
 * the start of the year depends on the local calendar.
 */
#include "FilterLibrary.h"

#include "../basekit/ZoneTest.h"

#include "app/model/TagQueries.h"
#include "app/window/SearchPredicates.h"
#include "app/window/SearchScope.h"

#include "platform/log/Logger.h"

#include <functional>

using app::SearchPredicates;

namespace {

// What an unfiltered search is expected to return, in the order the comparisons need. Lists are
// compared element by element, so a paper added to the library must be added here at its sorted
// place.
const QStringList everyTitle = {"Ageing mice",
                                "Cancer and ageing",
                                "Cancer cells",
                                "Cytokines",
                                "Exercise physiology",
                                "Fatigue in ME/CFS",
                                "Fatigue with ageing",
                                "IL-6 after exercise",
                                "Nature of fatigue",
                                "Réseau fatigué",
                                "Sleep",
                                "Sleep twice"};

// Builds an expected list by taking titles away from everyTitle, which keeps the order. A title
// that isn't in everyTitle removes nothing and raises no error here; the mistake shows up as a
// failed comparison.
QStringList except(const QStringList& left) {
    QStringList kept = everyTitle;
    for (const QString& title : left)
        kept.removeAll(title);
    return kept;
}

// Fixed date for the tests that don't set readThisYear, so their results don't hang on the day
// they are run.
const QDateTime someDay(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

} // namespace

using SearchPredicatesTest = FilterLibrary;

// Each case changes one empty SearchPredicates through its set function and lists the titles that
// should remain. The names are printed on failure, since the loop gives no other hint of which
// case broke.
TEST_F(SearchPredicatesTest, EachFieldKeepsItsPapers) {
    app::Tag* reviewed = app::tag(*context, QStringLiteral("Reviewed"));
    ASSERT_TRUE(reviewed);
    struct Case {
        const char* name;
        std::function<void(SearchPredicates&)> set;
        QStringList expected;
    };
    // The lambdas run later, inside the loop. Those that need the tag capture it by reference,
    // which holds because reviewed lives until the end of the test.
    const Case cases[] = {
        {"nothing", [](auto&) {}, everyTitle},
        {"empty title", [](auto& p) { p.title = QString(""); }, everyTitle},
        {"blank title", [](auto& p) { p.title = QString(" "); }, except({"Cytokines", "Sleep"})},
        {"title, any case and accent",
         [](auto& p) { p.title = QString("FATIGUE"); },
         {"Fatigue in ME/CFS", "Fatigue with ageing", "Nature of fatigue", "Réseau fatigué"}},
        {"authors", [](auto& p) { p.authors = QString("nature"); }, {"Exercise physiology"}},
        {"journal is a whole name",
         [](auto& p) { p.journal = QString("Nature"); },
         {"Fatigue in ME/CFS", "IL-6 after exercise"}},
        {"any: journal, title and DOI, never authors",
         [](auto& p) { p.any = QString("Nature"); },
         {"Fatigue in ME/CFS", "IL-6 after exercise", "Nature of fatigue", "Sleep"}},
        {"abstract", [](auto& p) { p.abstract = QString("IL-6"); }, {"Cytokines"}},
        {"notes", [](auto& p) { p.notes = QString("S4ME"); }, {"Fatigue in ME/CFS"}},
        {"two fields together",
         [](auto& p) {
             // Fields are joined with AND. The title alone keeps four papers and the journal alone
             // keeps two, as the cases above show; the one paper in both lists is what remains.
             p.title = QString("fatigue");
             p.journal = QString("nature");
         },
         {"Fatigue in ME/CFS"}},
        {"to be tagged: capitals exact, other words folded, tagged left out",
         [&](auto& p) {
             // The bar separates two terms, and a paper needs just one of them: "Sleep twice" and
             // "Cancer cells" are kept without either term in their titles. "Fatigue in ME/CFS"
             // has both terms in its title, so its absence from the expected list shows the tag
             // exclusion at work.
             p.toBeTagged = QString("ME/CFS|fatigue");
             p.toBeTaggedExclusions = {reviewed};
         },
         {"Cancer cells", "Fatigue with ageing", "Nature of fatigue", "Réseau fatigué",
          "Sleep twice"}},
        {"to be tagged: a term in capitals keeps its case",
         [](auto& p) { p.toBeTagged = QString("IL-6"); },
         {"IL-6 after exercise"}},
        {"to be tagged: a lone bar is the term",
         [](auto& p) { p.toBeTagged = QString("|"); },
         {"Sleep"}},
        {"exclusions alone", [&](auto& p) { p.toBeTaggedExclusions = {reviewed}; }, everyTitle},
        {"rating 1", [](auto& p) { p.rating = 1; }, {"Fatigue in ME/CFS", "Réseau fatigué"}},
        {"rating 2",
         [](auto& p) { p.rating = 2; },
         {"Fatigue in ME/CFS", "Nature of fatigue", "Réseau fatigué", "Sleep"}},
        {"rating 3",
         [](auto& p) { p.rating = 3; },
         {"Cytokines", "Exercise physiology", "IL-6 after exercise"}},
        {"rating 0", [](auto& p) { p.rating = 0; }, everyTitle},
        {"rating -1", [](auto& p) { p.rating = -1; }, everyTitle},
        {"priority read", [](auto& p) { p.priorityRead = true; }, {"Exercise physiology"}},
        {"read", [](auto& p) { p.read = true; }, {"Fatigue in ME/CFS", "IL-6 after exercise"}},
        {"unread", [](auto& p) { p.read = false; },
         except({"Fatigue in ME/CFS", "IL-6 after exercise"})},
        {"has PDF",
         [](auto& p) { p.hasPDF = true; },
         {"Fatigue in ME/CFS", "Fatigue with ageing", "IL-6 after exercise", "Nature of fatigue"}},
        {"no PDF", [](auto& p) { p.hasPDF = false; },
         except({"Fatigue in ME/CFS", "Fatigue with ageing", "IL-6 after exercise",
                 "Nature of fatigue"})},
        {"several PDFs",
         [](auto& p) { p.hasMultiplePDFs = true; },
         {"IL-6 after exercise", "Nature of fatigue"}},
        {"no PDF and several PDFs",
         [](auto& p) {
             // The two conditions contradict each other, and both are still applied: the result is
             // empty, neither one overriding the other.
             p.hasPDF = false;
             p.hasMultiplePDFs = true;
         },
         {}},
        {"notes written",
         [](auto& p) { p.hasNotes = true; },
         {"Cancer cells", "Fatigue in ME/CFS", "IL-6 after exercise"}},
        {"no notes (an empty text counts as none)", [](auto& p) { p.hasNotes = false; },
         except({"Cancer cells", "Fatigue in ME/CFS", "IL-6 after exercise"})},
        {"forum link", [](auto& p) { p.hasS4MELink = true; }, {"Fatigue in ME/CFS"}},
        {"no journal, absent or empty",
         [](auto& p) { p.hasNoJournal = true; },
         {"Sleep", "Sleep twice"}},
        {"preprint", [](auto& p) { p.isPreprint = true; }, {"Cytokines"}},
        {"open access", [](auto& p) { p.isOpenAccess = true; }, {"Exercise physiology"}},
        {"untagged", [](auto& p) { p.isUntagged = true; },
         except({"Cancer and ageing", "Fatigue in ME/CFS", "Fatigue with ageing"})},
        {"no PubMed ID", [](auto& p) { p.hasNoPubMedID = true; }, except({"Sleep"})},
        {"no PMC ID", [](auto& p) { p.hasNoPMCID = true; }, except({"Sleep"})},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no field set by an earlier case leaks into the next.
        SearchPredicates predicates;
        c.set(predicates);
        const std::optional<platform::Predicate> predicate = predicates.predicate(someDay);
        EXPECT_EQ(matching(predicate), c.expected) << c.name;
        // isActive() has to agree with predicate() on whether there is a filter at all, also for
        // settings that filter nothing, such as an empty title or a rating of 0.
        EXPECT_EQ(predicates.isActive(), predicate.has_value()) << c.name;
    }
}

// The fields are set in the reverse of the order expected in the text, so the order must come from
// SearchPredicates and not from the assignments.
TEST_F(SearchPredicatesTest, PartsComeInAFixedOrderAndTheCountingPredicatesLeaveOutTheSearch) {
    SearchPredicates predicates;
    predicates.rating = 2;
    predicates.hasPDF = true;
    predicates.any = QStringLiteral("x");
    predicates.title = QStringLiteral("t");
    // The rating part has a lower bound as well: 2 means 1 or 2, and a paper with rating 0 stays
    // out. The brackets around the OR group keep it from mixing with the ANDs beside it.
    EXPECT_EQ(predicates.predicate(someDay)->predicateFormat(),
              "title CONTAINS[cd] \"t\" AND (title CONTAINS[cd] \"x\" OR journal CONTAINS[cd] "
              "\"x\" OR supplementaryData.abstract CONTAINS[cd] \"x\" OR "
              "supplementaryData.keywords CONTAINS[cd] \"x\" OR supplementaryData.doi "
              "CONTAINS[cd] \"x\" OR supplementaryData.notes CONTAINS[cd] \"x\") AND pdfs.@count "
              "> 0 AND (supplementaryData.rating <= 2 AND supplementaryData.rating > 0)");
    // The title and the free text both count as search and drop out here; the PDF and rating parts
    // stay, in the same order.
    EXPECT_EQ(predicates.predicateExcludingSearch(someDay)->predicateFormat(),
              "pdfs.@count > 0 AND (supplementaryData.rating <= 2 AND supplementaryData.rating > "
              "0)");
    EXPECT_EQ(predicates.ratingPredicate()->predicateFormat(),
              "supplementaryData.rating <= 2 AND supplementaryData.rating > 0");

    // With nothing but search text set, the other two methods return no predicate at all, which
    // callers must tell apart from a predicate that matches nothing.
    SearchPredicates searchOnly;
    searchOnly.title = QStringLiteral("t");
    EXPECT_FALSE(searchOnly.predicateExcludingSearch(someDay));
    EXPECT_FALSE(searchOnly.ratingPredicate());
    EXPECT_EQ(searchOnly.predicate(someDay)->predicateFormat(), "title CONTAINS[cd] \"t\"");
}

// Checks both ends of the valid range and the first number beyond each: 0 and 6 give a scope, -1
// and 7 give an empty optional.
TEST(SearchScope, MadeOnlyFromTheSevenMenuTags) {
    EXPECT_EQ(app::searchScope(0), app::SearchScope::title);
    EXPECT_EQ(app::searchScope(6), app::SearchScope::untagged);
    EXPECT_FALSE(app::searchScope(7));
    EXPECT_FALSE(app::searchScope(-1));
}

class ReadThisYear : public UsZoneTest {};

// The filter keeps papers read since the start of this year, or of last year in January,
// by the local calendar: 31 December 12:00 UTC is already the new year in Auckland.
TEST_P(ReadThisYear, CountsFromTheLocalNewYearAndLogsIt) {
    // The zone fixture is already the base class of this test, so the library is held as a local
    // object instead. TestBody is pure virtual in testing::Test and needs an empty body before the
    // struct can be created. GoogleTest doesn't call SetUp on such an object.
    struct Library : FilterLibrary {
        void TestBody() override {}
    } library;
    // Zones other than UTC are taken to be Auckland, so adding a further zone to the runs would
    // need a new expectation here.
    const bool auckland = std::string(GetParam()) != "UTC";
    struct Case {
        QDateTime now;
        QStringList expected;
        QString logged;
    };
    // On 15 January 2026 the count starts at 1 January 2025, and both read papers pass. Half an
    // hour into 1 February it starts at 1 January 2026. The paper read on 31 December at 12:00 UTC
    // was read at 01:00 on 1 January in Auckland, 13 hours ahead, so it passes there but not in
    // UTC.
    const Case cases[] = {
        {local(2026, 1, 15, 12), {"Fatigue in ME/CFS", "IL-6 after exercise"}, "1/1/25"},
        {local(2026, 2, 1, 0, 30), auckland ? QStringList{"IL-6 after exercise"} : QStringList{},
         "1/1/26"},
    };
    for (const Case& c : cases) {
        SearchPredicates predicates;
        predicates.readThisYear = true;
        // Has to exist before predicate() is called, since the log line is written while the
        // predicate is built.
        platform::LogCapture capture;
        const auto predicate = predicates.predicate(c.now);
        EXPECT_EQ(library.matching(predicate), c.expected) << c.logged.toStdString();
        EXPECT_TRUE(
            capture.texts(QStringLiteral("UI"))
                .contains(QStringLiteral("Set read predicate start date to \"") + c.logged + u'"'))
            << capture.texts(QStringLiteral("UI")).join(u'|').toStdString();
        // Drops the line just checked, so the emptiness test below sees just what
        // predicateExcludingSearch() logs. That call must stay silent, or the same date would be
        // logged twice for one search.
        capture.clear();
        predicates.predicateExcludingSearch(c.now);
        EXPECT_TRUE(capture.texts(QStringLiteral("UI")).isEmpty());
    }
}

LUMETRA_IN_EACH_ZONE(ReadThisYear);
