#include "AdvancedFindLibrary.h"

#include "app/find/LumetraAdvancedFindPredicateAdapter.h"

#include "advancedfind/CompoundRule.h"

#include <limits>

namespace {

using advancedfind::CompoundRule;
using advancedfind::CompoundType;
using advancedfind::Operator;
using advancedfind::RuleValue;
using F = app::AdvancedFindField;
using O = Operator;

// The predicate text of a date argument.
QString cast(const QDateTime& date) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return QStringLiteral("CAST(%1, \"NSDate\")").arg(reference.msecsTo(date) / 1000.0, 0, 'f', 6);
}

class AdvancedFindPredicateTest : public AdvancedFindLibrary {
protected:
    std::optional<platform::Predicate> build(CompoundRule compound) {
        return compound.predicate(app::LumetraAdvancedFindPredicateAdapter(), [] { return now(); });
    }
};

struct Case {
    F field;
    O op;
    RuleValue value;
    QString format; // empty: the rule is dropped
    QStringList titles;
};

// One rule at a time: every operator of every field type, with its text and its papers. "-"
// is the paper without a title. A rule's own AND or OR shows in brackets: the rule set wraps
// even a single rule.
TEST_F(AdvancedFindPredicateTest, EachRuleGivesItsPredicateAndItsPapers) {
    const QString a = QStringLiteral("Müller and fatigue");
    const QString b = QStringLiteral("MULLER review");
    const QString c = QStringLiteral("-");
    const QDateTime dstDay = london(2026, 3, 29, 23, 59);
    const QDateTime march30 = london(2026, 3, 30, 0, 0);
    const Case cases[] = {
        // Texts ignore case and accents: "muller" finds both Müller and MULLER.
        {F::title,
         O::Contains,
         QStringLiteral("muller"),
         QStringLiteral("title CONTAINS[cd] \"muller\""),
         {b, a}},
        // An absent title does not contain it either: the store inverts the false comparison.
        {F::title,
         O::DoesNotContain,
         QStringLiteral("muller"),
         QStringLiteral("NOT title CONTAINS[cd] \"muller\""),
         {c}},
        {F::title,
         O::Equals,
         QStringLiteral("müller review"),
         QStringLiteral("title ==[cd] \"müller review\""),
         {b}},
        {F::title,
         O::BeginsWith,
         QStringLiteral("MÜL"),
         QStringLiteral("title BEGINSWITH[cd] \"MÜL\""),
         {b, a}},
        {F::title,
         O::EndsWith,
         QStringLiteral("FATIGUE"),
         QStringLiteral("title ENDSWITH[cd] \"FATIGUE\""),
         {a}},
        {F::authors,
         O::Contains,
         QStringLiteral(" "),
         QStringLiteral("authors CONTAINS[cd] \" \""),
         {b, a}},
        {F::title, O::IsEmpty, {}, QStringLiteral("(title == nil OR title.length == 0)"), {c}},
        {F::abstract,
         O::IsEmpty,
         QStringLiteral("ignored"),
         QStringLiteral(
             "(supplementaryData.abstract == nil OR supplementaryData.abstract.length == 0)"),
         {c, b}},
        {F::journal,
         O::IsNotEmpty,
         {},
         QStringLiteral("(journal != nil AND journal.length > 0)"),
         {a}},
        {F::keywords,
         O::Contains,
         QStringLiteral("me/cfs"),
         QStringLiteral("supplementaryData.keywords CONTAINS[cd] \"me/cfs\""),
         {a}},
        {F::doi,
         O::Equals,
         QStringLiteral("10.1/A"),
         QStringLiteral("supplementaryData.doi ==[cd] \"10.1/A\""),
         {a}},
        {F::pubMedID,
         O::BeginsWith,
         QStringLiteral("11"),
         QStringLiteral("supplementaryData.pubMedID BEGINSWITH[cd] \"11\""),
         {a}},
        {F::pmcID,
         O::EndsWith,
         QStringLiteral("c1"),
         QStringLiteral("supplementaryData.pmcID ENDSWITH[cd] \"c1\""),
         {a}},
        {F::notes,
         O::Contains,
         QStringLiteral("ALSO"),
         QStringLiteral("supplementaryData.notes CONTAINS[cd] \"ALSO\""),
         {a}},
        // A text rule needs a text of one character or more.
        {F::title, O::Contains, QString(), {}, {}},
        {F::title, O::Contains, {}, {}, {}},
        {F::title, O::Contains, qint16(4), {}, {}},
        // An operator of another field type is no text rule.
        {F::title, O::GreaterThanOrEqual, qint16(4), {}, {}},

        // Tags: the whole label, case and accents ignored; no partial match.
        {F::tag,
         O::ContainsTag,
         QStringLiteral("covid"),
         QStringLiteral("SUBQUERY(tags, $x, $x.label ==[cd] \"covid\").@count != 0"),
         {a}},
        {F::tag,
         O::ContainsTag,
         QStringLiteral("cov"),
         QStringLiteral("SUBQUERY(tags, $x, $x.label ==[cd] \"cov\").@count != 0"),
         {}},
        {F::tag,
         O::DoesNotContainTag,
         QStringLiteral("covid"),
         QStringLiteral("NOT SUBQUERY(tags, $x, $x.label ==[cd] \"covid\").@count != 0"),
         {c, b}},
        {F::tag, O::ContainsTag, QString(), {}, {}},
        {F::tag, O::Contains, QStringLiteral("covid"), {}, {}},

        // Stored flags; the value is ignored.
        {F::read, O::IsTrue, QStringLiteral("x"), QStringLiteral("read == 1"), {a}},
        {F::read, O::IsFalse, {}, QStringLiteral("read == 0"), {c, b}},
        {F::priorityRead,
         O::IsTrue,
         {},
         QStringLiteral("supplementaryData.priorityRead == 1"),
         {a}},
        {F::openAccess, O::IsTrue, {}, QStringLiteral("supplementaryData.openAccess == 1"), {b}},
        {F::read, O::Contains, QStringLiteral("x"), {}, {}},

        // Questions: PDF records counted, notes measured (a single space counts as notes).
        {F::hasPDF, O::IsTrue, {}, QStringLiteral("pdfs.@count > 0"), {a}},
        {F::hasPDF, O::IsFalse, {}, QStringLiteral("pdfs.@count == 0"), {c, b}},
        {F::hasNotes, O::IsTrue, {}, QStringLiteral("supplementaryData.notes.length > 0"), {b, a}},
        {F::hasNotes,
         O::IsFalse,
         {},
         QStringLiteral("(supplementaryData.notes == nil OR supplementaryData.notes.length == 0)"),
         {c}},

        // Ratings are 16-bit: the same number as a 64-bit integer is no rating.
        {F::rating,
         O::GreaterThanOrEqual,
         qint16(4),
         QStringLiteral("supplementaryData.rating >= 4"),
         {a}},
        {F::rating, O::GreaterThanOrEqual, qint64(4), {}, {}},
        {F::rating, O::GreaterThan, qint16(3), QStringLiteral("supplementaryData.rating > 3"), {a}},
        {F::rating,
         O::NumericEquals,
         qint16(3),
         QStringLiteral("supplementaryData.rating == 3"),
         {b}},
        {F::rating,
         O::LessThanOrEqual,
         qint16(3),
         QStringLiteral("supplementaryData.rating <= 3"),
         {c, b}},
        {F::rating, O::LessThan, qint16(3), QStringLiteral("supplementaryData.rating < 3"), {c}},
        {F::rating, O::NumericEquals, {}, {}, {}},

        // "Is on" 23:59 on the 23-hour day: from its midnight (GMT) to the next one (BST).
        {F::publicationDate,
         O::IsOn,
         dstDay,
         QStringLiteral("(publicationDate >= %1 AND publicationDate < %2)")
             .arg(cast(london(2026, 3, 29, 0, 0)), cast(march30)),
         {a}},
        {F::publicationDate,
         O::IsBefore,
         march30,
         QStringLiteral("publicationDate < %1").arg(cast(march30)),
         {a}},
        {F::publicationDate,
         O::IsAfter,
         march30,
         QStringLiteral("publicationDate > %1").arg(cast(march30)),
         {b}},
        {F::readDate,
         O::IsBefore,
         now(),
         QStringLiteral("supplementaryData.readDate < %1").arg(cast(now())),
         {a}},
        {F::publicationDate, O::IsOn, QStringLiteral("29 March"), {}, {}},
        // The last N days end now and start N calendar days back at the same time of day.
        {F::dateAdded,
         O::IsInTheLastNDays,
         qint64(7),
         QStringLiteral("dateAdded >= %1").arg(cast(london(2026, 6, 8, 15, 30))),
         {a}},
        {F::lastOpened,
         O::IsInTheLastNDays,
         qint64(1),
         QStringLiteral("supplementaryData.lastOpened >= %1")
             .arg(cast(london(2026, 6, 14, 15, 30))),
         {a}},
        {F::dateAdded, O::IsInTheLastNDays, qint64(0), {}, {}},
        {F::dateAdded, O::IsInTheLastNDays, qint64(-3), {}, {}},
        {F::dateAdded, O::IsInTheLastNDays, qint16(7), {}, {}},
        // Beyond what the calendar's day arithmetic takes: no cutoff, no rule.
        {F::dateAdded, O::IsInTheLastNDays, qint64(4'000'000'000), {}, {}},
        {F::dateAdded, O::IsInTheLastNDays, std::numeric_limits<qint64>::max(), {}, {}},
    };
    for (const Case& row : cases) {
        const QString label = app::rawValue(row.field) + u' ' + advancedfind::label(row.op);
        for (const CompoundType type : {CompoundType::And, CompoundType::Or}) {
            const auto predicate = build({type, {rule(row.field, row.op, row.value)}});
            if (row.format.isEmpty()) {
                EXPECT_FALSE(predicate) << label.toStdString() << " gave "
                                        << predicate->predicateFormat().toStdString();
                continue;
            }
            ASSERT_TRUE(predicate) << label.toStdString();
            EXPECT_EQ(predicate->predicateFormat(), row.format) << label.toStdString();
            EXPECT_EQ(matching(*predicate), row.titles) << label.toStdString();
        }
    }
}

TEST_F(AdvancedFindPredicateTest, CompoundKeepsTheRulesThatBuildAndNeverMatchesAllForNone) {
    const auto muller = rule(F::title, O::Contains, QStringLiteral("muller"));
    const auto rated = rule(F::rating, O::GreaterThanOrEqual, qint16(4));
    const auto empty = rule(F::title, O::Contains, QString());
    const auto noNotes = rule(F::hasNotes, O::IsFalse);

    const auto all = build({CompoundType::And, {muller, empty, rated}});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->predicateFormat(),
              QStringLiteral("title CONTAINS[cd] \"muller\" AND supplementaryData.rating >= 4"));
    EXPECT_EQ(matching(*all), QStringList{QStringLiteral("Müller and fatigue")});

    const auto any = build({CompoundType::Or, {rated, noNotes}});
    ASSERT_TRUE(any);
    EXPECT_EQ(matching(*any),
              (QStringList{QStringLiteral("-"), QStringLiteral("Müller and fatigue")}));

    // Nothing to search by is no predicate at all, never one that matches every paper.
    EXPECT_FALSE(build({CompoundType::And, {}}));
    EXPECT_FALSE(build({CompoundType::Or, {}}));
    EXPECT_FALSE(build({CompoundType::And, {empty, rule(F::rating, O::LessThan, qint64(2))}}));
    EXPECT_FALSE(build({CompoundType::Or, {empty}}));
}

TEST(AdvancedFindRuleModel, RawValuesLabelsAndOperatorLists) {
    EXPECT_EQ(advancedfind::compoundTypeFromRawValue(1), CompoundType::Or);
    EXPECT_FALSE(advancedfind::compoundTypeFromRawValue(2));
    EXPECT_EQ(advancedfind::label(CompoundType::And), QStringLiteral("All"));
    EXPECT_EQ(advancedfind::operatorFromRawValue(19), O::DoesNotContainTag);
    EXPECT_FALSE(advancedfind::operatorFromRawValue(20));
    EXPECT_FALSE(advancedfind::operatorFromRawValue(-1));
    EXPECT_EQ(advancedfind::allOperators().size(), 20);
    for (const O op : advancedfind::allOperators())
        EXPECT_EQ(advancedfind::requiresValue(op),
                  op != O::IsEmpty && op != O::IsNotEmpty && op != O::IsTrue && op != O::IsFalse);
    // The numeric list starts with "is at least".
    EXPECT_EQ(
        advancedfind::label(advancedfind::operators(advancedfind::FieldType::Numeric).first()),
        QStringLiteral("is at least"));
    EXPECT_EQ(advancedfind::operators(advancedfind::FieldType::BooleanExact),
              (QList<O>{O::IsTrue, O::IsFalse}));
    // Field IDs match exactly.
    EXPECT_EQ(app::advancedFindFieldFromRawValue(QStringLiteral("pubMedID")), F::pubMedID);
    EXPECT_FALSE(app::advancedFindFieldFromRawValue(QStringLiteral("PubMedID")));
    EXPECT_EQ(app::descriptor(F::hasNotes)->keyPath(), QStringLiteral("supplementaryData.notes"));
}

} // namespace
