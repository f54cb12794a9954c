/*
 * Covers the path from a search string to highlighted text: splitting it into terms, finding them
 * without regard to case and accents, and marking the hits as formats in abstracts or as mark tags
 * in notes. The count and colour transformers are checked alongside. Search terms are state held
 * inside a transformer, set directly in the first tests and by a posted notification in the last
 * one. Positions are UTF-16 offsets into the unfolded text.
 */
#include "hostkit/ValueTransformers.h"
#include "hostkit/FoldedSearch.h"
#include "hostkit/TextAttributes.h"

#include "deskkit/Colors.h"
#include "platform/notify/NotificationCenter.h"

#include "TextFoldCases.h"

#include <gtest/gtest.h>

using namespace hostkit;
using basekit::AttributedString;

namespace {

// The highlighted stretches of an abstract, as text.
QStringList highlighted(const AttributedString& text) {
    QStringList parts;
    // The highlight background is what tells a hit apart; neighbouring hits count separately as
    // long as they lie in separate runs.
    for (const auto& run : text.runs())
        if (run.format.background().color() == deskkit::systemGreen()) parts << run.text;
    return parts;
}

void postSearch(const QVariantMap& userInfo) {
    platform::NotificationCenter::defaultCenter().post("Search_Term_Updated", userInfo);
}

} // namespace

TEST(CountAndColourTransformers, ValuesAndNothing) {
    const AbbreviatedCountTransformer count;
    // Thousands are cut off, not rounded, so 1999 gives 1K and 12345 gives 12K. Values below 1000,
    // negative ones included, are written in full, and text is not converted even when it looks
    // like a number.
    const struct {
        QVariant value;
        QVariant expected;
    } cases[] = {
        {999, "999"},
        {1000, "1K"},
        {1999, "1K"},
        {12345, "12K"},
        {qint64(-5000), "-5000"},
        {"12", QVariant()},
        {QVariant(), QVariant()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count.transformedValue(c.value), c.expected) << c.value.toString().toStdString();

    const ActiveColorTransformer colour;
    EXPECT_EQ(colour.transformedValue(true), QVariant(deskkit::labelColor()));
    EXPECT_EQ(colour.transformedValue(false), QVariant(deskkit::secondaryLabelColor()));
    EXPECT_FALSE(colour.transformedValue(QVariant()).isValid());
    // Only a real boolean is accepted; the word gives an invalid value, not the colour for true.
    EXPECT_FALSE(colour.transformedValue("true").isValid());
}

TEST(SearchTerms, PipeSeparatedComponents) {
    EXPECT_EQ(pipeSeparatedComponents("fatigue | PEM"), QStringList({"fatigue", "PEM"}));
    // Pieces that are blank after trimming are dropped, so a string of separators yields no terms
    // at all.
    EXPECT_EQ(pipeSeparatedComponents(" | |\t| "), QStringList());
    EXPECT_EQ(pipeSeparatedComponents("\tchronic fatigue "), QStringList({"chronic fatigue"}));
    // Trimming takes off spaces and tabs but not line breaks, so the newline stays part of the
    // term.
    EXPECT_EQ(pipeSeparatedComponents("a\n|b"), QStringList({"a\n", "b"}));
}

TEST(FoldedSearch, MatchesMapBackToExactUtf16Positions) {
    // Folding can change the length, so hits must be mapped back. The two emoji take two units
    // each and the space one, which puts Müller at 5. The sharp s folds to two letters, yet the
    // range in Straße is 6 long, not 7. A search from 1 in "ME and me" skips the hit at 0 and
    // finds the one at 7.
    const struct {
        QString text, term;
        qsizetype from;
        std::optional<TextRange> expected;
    } cases[] = {
        {"Café society", "CAFE", 0, TextRange{0, 4}},
        {QString::fromUtf8("Cafe\u0301 au lait"), "cafe", 0, TextRange{0, 5}}, // mark included
        {QString::fromUtf8("😀🧬 Müller"), "muller", 0, TextRange{5, 6}},
        {QString::fromUtf8("Straße"), "STRASSE", 0, TextRange{0, 6}},
        {"end of text ME", "me", 0, TextRange{12, 2}},
        {"ME and me", "me", 1, TextRange{7, 2}},
        {"fatigue", QString::fromUtf8("\u0301"), 0, std::nullopt}, // folds to nothing
        {"fatigue", "pain", 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldedText(c.text).find(c.term, c.from), c.expected) << c.text.toStdString();
}

TEST(FoldedSearch, FindsWhatTheSharedTableFindsIgnoringCaseAndDiacritics) {
    // This checks only whether a term is found; the positions are covered by the test above.
    for (const testsupport::TextFoldCase& fold : testsupport::textFoldCases)
        EXPECT_EQ(
            FoldedText(QString::fromUtf8(fold.text)).find(QString::fromUtf8(fold.term)).has_value(),
            fold.cd)
            << fold.term << " in " << fold.text;
}

TEST(AbstractTransformer, HighlightsEveryOccurrenceWhateverCaseOrAccents) {
    AbstractTransformer transformer;
    const QString abstract = QString::fromUtf8("Fatigue 😀 fatigue and FATIGUÉ; fatigue");
    const AttributedString plain = transformer.transformedAbstractAttributedString(abstract);
    ASSERT_EQ(plain.runs().size(), 1);
    EXPECT_EQ(plain.runs()[0].format, abstractText());

    // The empty term must match nothing. The other two overlap in "fatigue and", where "fatigue"
    // and "tigue a" join into the single stretch "fatigue a".
    transformer.setSearchTerms({"fatigue", "", "tigue a"});
    const AttributedString marked = transformer.transformedAbstractAttributedString(abstract);
    EXPECT_EQ(marked.string(), abstract);
    EXPECT_EQ(highlighted(marked),
              QStringList({"Fatigue", "fatigue a", QString::fromUtf8("FATIGUÉ"), "fatigue"}));
    // Index 7 is the space right after the first hit, which covers 0 to 6, so the highlight must
    // end exactly there.
    EXPECT_EQ(marked.formatAt(7), abstractText());
    EXPECT_EQ(marked.formatAt(0).foreground().color(), QColor(Qt::white));

    const QVariant value = transformer.transformedValue(abstract);
    EXPECT_EQ(transformer.reverseTransformedValue(value), abstract);
    EXPECT_FALSE(transformer.transformedValue(42).isValid());
    // The way back takes the attributed value only; a plain string is not passed through.
    EXPECT_FALSE(transformer.reverseTransformedValue(abstract).isValid());
}

TEST(NotesSearchHighlightTransformer, MarksOutsideLinkTargetsAndKeepsTheFirstOfOverlaps) {
    NotesSearchHighlightTransformer transformer;
    // Text in round brackets stays unmarked, even where no link label comes before it. For
    // overlapping hits the earliest start wins, whatever the order of the terms: "chronic fatigue"
    // beats "fatigue". When two start at the same place the term listed first wins, so "chronic"
    // beats "chronic fatigue" if it is named first.
    const struct {
        QString terms, notes, expected;
    } cases[] = {
        {"", "fatigue notes", "fatigue notes"},
        {"fatigue", "[fatigue](https://x.org/fatigue) and (fatigue) and Fatigue",
         "[<mark>fatigue</mark>](https://x.org/fatigue) and (fatigue) and <mark>Fatigue</mark>"},
        {"x.org", "[link](x.org/a)", "[link](x.org/a)"},
        {"fatigue | chronic fatigue", "chronic fatigue", "<mark>chronic fatigue</mark>"},
        {"chronic | chronic fatigue", "chronic fatigue", "<mark>chronic</mark> fatigue"},
        {"chronic fatigue | fatigue", "chronic fatigue, fatigue",
         "<mark>chronic fatigue</mark>, <mark>fatigue</mark>"},
        {"muller", QString::fromUtf8("Dr Müller 🧬 and MULLER"),
         QString::fromUtf8("Dr <mark>Müller</mark> 🧬 and <mark>MULLER</mark>")},
        {"pem", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transformer.transformedNotes(c.notes, c.terms), c.expected)
            << c.notes.toStdString();

    // Leaves terms behind in the transformer, so that the next call shows an explicit nullopt
    // dropping them.
    transformer.transformedNotes("x", QString("fatigue"));
    EXPECT_EQ(transformer.transformedNotes("fatigue", std::nullopt), "fatigue");
    EXPECT_EQ(transformer.transformedNotes("fatigue"), "fatigue"); // the cleared terms stay
    EXPECT_FALSE(transformer.transformedValue(3).isValid());
}

TEST(ValueTransformers, SearchNotificationsReachBothRegisteredHighlighters) {
    registerValueTransformers();
    using platform::ValueTransformer;
    for (const QString& name :
         {AbbreviatedCountTransformer::name(), AbstractTransformer::name(),
          ActiveColorTransformer::name(), NotesSearchHighlightTransformer::name()})
        EXPECT_TRUE(ValueTransformer::valueTransformer(name)) << name.toStdString();
    // These are the registered instances, fetched once and kept through all the posts below. Each
    // new result therefore shows that a notification reaches the existing objects.
    const auto abstracts = ValueTransformer::valueTransformer("AbstractTransformer");
    const auto notes = ValueTransformer::valueTransformer("NotesSearchHighlightTransformer");
    const QString text = "alpha beta gamma";

    postSearch({{"Search_String", "alpha | gamma"}});
    EXPECT_EQ(notes->transformedValue(text), "<mark>alpha</mark> beta <mark>gamma</mark>");
    EXPECT_EQ(highlighted(abstracts->transformedValue(text).value<AttributedString>()),
              QStringList({"alpha", "gamma"}));

    // A new search replaces the earlier terms and does not add to them: alpha and gamma lose their
    // marks.
    postSearch({{"Search_String", "beta"}});
    EXPECT_EQ(notes->transformedValue(text), "alpha <mark>beta</mark> gamma");
    EXPECT_EQ(highlighted(abstracts->transformedValue(text).value<AttributedString>()),
              QStringList({"beta"}));

    // A notification without a search string clears the highlights in both transformers.
    postSearch({});
    EXPECT_EQ(notes->transformedValue(text), text);
    EXPECT_TRUE(highlighted(abstracts->transformedValue(text).value<AttributedString>()).isEmpty());
    postSearch({{"Search_String", 7}});
    EXPECT_EQ(notes->transformedValue(text), text);
}
