/*
 * Checks how predicates select objects, both in fetches against a store file and on single values
 * held in memory. The fixture saves five papers once, and its tests reopen that file in contexts
 * of their own and only read from it. A table of cases runs through a root context and a child of
 * it, comparing the fetched texts and the count with what is expected. The folding tests take no
 * fixture: they set the Contains operator against a table of cases or against a plain search of
 * fully folded texts. The rest covers logging of a bad pattern, the text form of predicates and
 * the errors for unknown names.
 */
#include "LibraryModel.h"

#include "platform/log/Logger.h"
#include "platform/text/TextFold.h"

#include "TextFoldCases.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

using Op = Predicate::Operator;
// These three are also used as bit masks further down, where options & c and options & d turn a
// predicate's options into those of TextFold. For cd both tests hold, so both fold flags are set.
constexpr Predicate::Options c = Predicate::CaseInsensitive;
constexpr Predicate::Options d = Predicate::DiacriticInsensitive;
constexpr Predicate::Options cd = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;

// Stored on the fixture's PDF and compared against in the UUID cases, so both sides start from one
// value.
const QUuid pdfUuid = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// Five papers, saved and read back from a reopened file:
//   Alpha   by "Anna Müller; Bo Li", Nature,  2020, read, tags biology+chemistry, doi 10.1234/abc,
//   rating 4 Beta    by "MULLER, J",          Science, 2021, unread, tag biology, url
//   https://b.org/x, one PDF Gamma   by "Ng",                 Cell,    2019, unread, no tags, doi
//   "doi:10.1/x" (none)  by no one,               no journal, unread, no tags, no supplementary
//   record Épsilon by "Zoë",                Nätüre,  no date, unread, tag physics
class PredicateTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, and the saved file is shared by those that
    // follow. A test of this fixture that saved a change would alter what later ones find, so
    // tests that write make a LibraryFile of their own.
    static void SetUpTestSuite() {
        file = new LibraryFile;
        auto context = file->open();
        ManagedObject* biology = insertTag(*context, QStringLiteral("Biology"));
        ManagedObject* chemistry = insertTag(*context, QStringLiteral("chemistry"));
        ManagedObject* physics = insertTag(*context, QStringLiteral("Physics"));
        // No paper gets this tag, which makes it the one result of the case that asks for
        // numberOfTaggedPapers equal to 0. The other three tags have at least one paper each.
        insertTag(*context, QStringLiteral("unused"));
        // A null pointer leaves the attribute unset, and year 0 leaves the date unset. These gaps
        // are what the nil, not-equal and absent-path cases select on, so giving a paper a value
        // here changes the expected lists of several cases.
        const auto paper = [&](const char* title, const char* authors, const char* journal,
                               int year) {
            ManagedObject* made =
                insertPaper(*context, title ? QString::fromUtf8(title) : QString());
            // Set to nil outright, because an empty title counts as present and would not be found
            // by the nil test.
            if (!title) made->setText(QStringLiteral("title"), std::nullopt);
            if (authors) made->setText(QStringLiteral("authors"), QString::fromUtf8(authors));
            if (journal) made->setText(QStringLiteral("journal"), QString::fromUtf8(journal));
            // Midnight UTC on 1 June, built the same way as mid2020 in the table test. Alpha, with
            // year 2020, therefore falls exactly on the compared instant.
            if (year)
                made->setDate(QStringLiteral("publicationDate"),
                              QDateTime(QDate(year, 6, 1), QTime(0, 0), Qt::UTC));
            return made;
        };
        // Alpha, Beta, Gamma, the untitled paper and Épsilon are inserted in this order, and the
        // expected lists name their titles in the same order. Moving an insertion means reordering
        // those lists.
        ManagedObject* alpha = paper("Alpha", "Anna Müller; Bo Li", "Nature", 2020);
        alpha->setBoolean(QStringLiteral("read"), true);
        alpha->addObjects(QStringLiteral("tags"), {biology, chemistry});
        // The record is used without being inserted here, so this relies on insertPaper giving a
        // new paper its supplementary record.
        alpha->object(QStringLiteral("supplementaryData"))
            ->setText(QStringLiteral("doi"), QStringLiteral("10.1234/abc"));
        alpha->object(QStringLiteral("supplementaryData"))
            ->setInteger16(QStringLiteral("rating"), 4);
        ManagedObject* beta = paper("Beta", "MULLER, J", "Science", 2021);
        beta->addObject(QStringLiteral("tags"), biology);
        beta->setUrl(QStringLiteral("url"), QUrl(QStringLiteral("https://b.org/x")));
        // The link is set from the PDF's side, and the case on pdfs.@count then reads it from the
        // paper's side. The PDF gets no label, which is why the UUID cases, listing labels, expect
        // "-".
        ManagedObject* pdf = context->insertObject(QStringLiteral("PDF"));
        pdf->setUuid(QStringLiteral("uuid"), pdfUuid);
        pdf->setObject(QStringLiteral("paper"), beta);
        ManagedObject* gamma = paper("Gamma", "Ng", "Cell", 2019);
        gamma->object(QStringLiteral("supplementaryData"))
            ->setText(QStringLiteral("doi"), QStringLiteral("doi:10.1/x"));
        ManagedObject* untitled = paper(nullptr, nullptr, nullptr, 0);
        // Leaves this paper with no supplementary record at all, whereas Beta and Épsilon have one
        // without a DOI. A path to supplementaryData.doi must come out as nil in both situations.
        context->deleteObject(untitled->object(QStringLiteral("supplementaryData")));
        ManagedObject* epsilon = paper("Épsilon", "Zoë", "Nätüre", 0);
        epsilon->addObject(QStringLiteral("tags"), physics);
        context->save();
    }
    // Contexts are locals of the tests, so none is left when the file goes away.
    static void TearDownTestSuite() {
        delete file;
        file = nullptr;
    }

    static LibraryFile* file;
};

// Null until SetUpTestSuite has run, so tests outside this fixture cannot use it.
LibraryFile* PredicateTest::file = nullptr;

// One row of the table: a predicate and the texts it must select.
struct Case {
    const char* name;
    // A function rather than a finished predicate, because some cases name a managed object. That
    // object has to come from the context being asked, so the predicate is built again for the
    // root and for the child.
    std::function<Predicate(ManagedObjectContext&)> predicate;
    QStringList expected; // titles in key order; "-" for the untitled paper
    // Rows about tags or PDFs override this and the key below, so the result is listed by label
    // instead of title.
    const char* entity = "Paper";
    const char* key = "title";
};

// Shortens the table rows. Keys go through Latin-1, which suits the ASCII keys used here, while
// values are passed as QString so that accents survive.
Predicate compare(const char* key, Op op, const QVariant& value, Predicate::Options options = {}) {
    return Predicate::compare(QString::fromLatin1(key), op, value, options);
}

// The label must exist and is matched with its case, as in "Biology", since the first result is
// taken without a check. The tag returned belongs to the given context and must not be mixed into
// a predicate for another one.
ManagedObject* tagNamed(ManagedObjectContext& context, const char* label) {
    return context.fetch(
        FetchRequest(QStringLiteral("Tag"),
                     Predicate::equal(QStringLiteral("label"), QString::fromLatin1(label))))[0];
}

} // namespace

// Passing a row takes four agreements: the fetched texts and the count, in the root and in the
// child.
TEST_F(PredicateTest, EveryFormSelectsTheExpectedObjects) {
    // Equals Alpha's date to the instant, so the two date cases pin the boundary: "after" leaves
    // Alpha out and finds Beta (2021), while "at or before" includes it beside Gamma (2019). The
    // papers without a date appear in neither.
    const QDateTime mid2020(QDate(2020, 6, 1), QTime(0, 0), Qt::UTC);
    // The rows fix how absent values behave. A comparison with nil is false, even NotEqual, so
    // title != "Alpha" skips the untitled paper. Negating title == "Alpha" turns that paper's
    // false into true and includes it. For text order, "Épsilon" sorts after "Gamma", because É
    // lies beyond the ASCII letters and is not reduced to E without the diacritic option.
    const std::vector<Case> cases = {
        {"equal", [](auto&) { return compare("title", Op::Equal, QStringLiteral("Alpha")); },
         list({"Alpha"})},
        {"equal is case-sensitive",
         [](auto&) { return compare("title", Op::Equal, QStringLiteral("alpha")); },
         {}},
        {"equal [c]", [](auto&) { return compare("title", Op::Equal, QStringLiteral("ALPHA"), c); },
         list({"Alpha"})},
        {"equal [cd] of the journal",
         [](auto&) { return compare("journal", Op::Equal, QStringLiteral("nature"), cd); },
         list({"Alpha", "Épsilon"})},
        {"not equal skips absent",
         [](auto&) { return compare("title", Op::NotEqual, QStringLiteral("Alpha")); },
         list({"Beta", "Gamma", "Épsilon"})},
        {"NOT inverts the whole result",
         [](auto&) { return !compare("title", Op::Equal, QStringLiteral("Alpha")); },
         list({"Beta", "Gamma", "-", "Épsilon"})},
        {"nil", [](auto&) { return Predicate::isNil(QStringLiteral("title")); }, list({"-"})},
        {"equal to nothing is the nil test",
         [](auto&) { return compare("journal", Op::Equal, QVariant()); }, list({"-"})},
        {"not nil", [](auto&) { return Predicate::isNotNil(QStringLiteral("journal")); },
         list({"Alpha", "Beta", "Gamma", "Épsilon"})},
        {"less than text", [](auto&) { return compare("title", Op::Less, QStringLiteral("C")); },
         list({"Alpha", "Beta"})},
        {"greater or equal [c]",
         [](auto&) { return compare("title", Op::GreaterOrEqual, QStringLiteral("gamma"), c); },
         list({"Gamma", "Épsilon"})},
        {"date after", [=](auto&) { return compare("publicationDate", Op::Greater, mid2020); },
         list({"Beta"})},
        {"date at or before",
         [=](auto&) { return compare("publicationDate", Op::LessOrEqual, mid2020); },
         list({"Alpha", "Gamma"})},
        {"Boolean", [](auto&) { return compare("read", Op::Equal, true); }, list({"Alpha"})},
        {"Boolean false", [](auto&) { return compare("read", Op::Equal, false); },
         list({"Beta", "Gamma", "-", "Épsilon"})},
        {"CONTAINS [cd] Müller/MULLER",
         [](auto&) { return compare("authors", Op::Contains, QStringLiteral("muller"), cd); },
         list({"Alpha", "Beta"})},
        {"CONTAINS [cd] folds the argument too",
         [](auto&) { return compare("authors", Op::Contains, QStringLiteral("MÜLLER"), cd); },
         list({"Alpha", "Beta"})},
        {"CONTAINS [c] keeps accents",
         [](auto&) { return compare("authors", Op::Contains, QStringLiteral("muller"), c); },
         list({"Beta"})},
        {"CONTAINS [d] keeps case",
         [](auto&) { return compare("authors", Op::Contains, QStringLiteral("Muller"), d); },
         list({"Alpha"})},
        {"CONTAINS plain",
         [](auto&) { return compare("authors", Op::Contains, QStringLiteral("Müller")); },
         list({"Alpha"})},
        {"BEGINSWITH [cd]",
         [](auto&) { return compare("title", Op::BeginsWith, QStringLiteral("eps"), cd); },
         list({"Épsilon"})},
        {"ENDSWITH", [](auto&) { return compare("title", Op::EndsWith, QStringLiteral("ta")); },
         list({"Beta"})},
        {"MATCHES the whole text",
         [](auto&) { return compare("title", Op::Matches, QStringLiteral("lph")); },
         {}},
        {"MATCHES",
         [](auto&) { return compare("title", Op::Matches, QStringLiteral("[AB]\\w+a")); },
         list({"Alpha", "Beta"})},
        {"MATCHES [c] through a to-one",
         [](auto&) {
             // The class lists capitals only, so the case option is what lets "10.1234/abc"
             // through. Gamma's "doi:10.1/x" fails because it does not begin with 10, and papers
             // without a DOI fail as absent.
             return compare("supplementaryData.doi", Op::Matches,
                            QStringLiteral("^10.\\d{4,9}/[-._;()/:A-Z0-9]+$"), c);
         },
         list({"Alpha"})},
        {"MATCHES an invalid pattern matches nothing",
         [](auto&) { return compare("title", Op::Matches, QStringLiteral("([")); },
         {}},
        {"IN a list",
         [](auto&) {
             // No paper is called "Zeta": a list element without a match adds nothing and does no
             // harm.
             return compare("title", Op::In,
                            QVariantList{QStringLiteral("Beta"), QStringLiteral("Gamma"),
                                         QStringLiteral("Zeta")});
         },
         list({"Beta", "Gamma"})},
        {"IN [c]",
         [](auto&) {
             // The option applies to the elements of the list as well. "CELL" comes first in it,
             // yet Beta, in Science, is listed before Gamma, in Cell: the result follows the key
             // order of the papers, not the order of the list.
             return compare("journal", Op::In,
                            QVariantList{QStringLiteral("CELL"), QStringLiteral("science")}, c);
         },
         list({"Beta", "Gamma"})},
        {"AND",
         [](auto&) {
             // Alpha's "Müller" satisfies the second half too, but Alpha is read, so the first
             // half removes it and leaves Beta.
             return compare("read", Op::Equal, false) &&
                    compare("authors", Op::Contains, QStringLiteral("mull"), cd);
         },
         list({"Beta"})},
        {"OR",
         [](auto&) {
             // For the untitled paper the first half is false, as its title is absent, and the nil
             // test alone brings it in.
             return compare("title", Op::Equal, QStringLiteral("Alpha")) ||
                    Predicate::isNil(QStringLiteral("title"));
         },
         list({"Alpha", "-"})},
        {"empty AND matches everything", [](auto&) { return Predicate::all({}); },
         list({"Alpha", "Beta", "Gamma", "-", "Épsilon"})},
        {"object IN a to-many",
         [](auto& context) {
             // The tag is fetched from the context the predicate will run in, here the root or the
             // child in turn.
             return Predicate::objectIn(tagNamed(context, "Biology"), QStringLiteral("tags"));
         },
         list({"Alpha", "Beta"})},
        {"NOT object IN a to-many",
         [](auto& context) {
             // Gamma and the untitled paper have no tags. Membership in an empty relationship is
             // plainly false rather than absent, so the negation accepts them along with Épsilon,
             // which has another tag.
             return !Predicate::objectIn(tagNamed(context, "Biology"), QStringLiteral("tags"));
         },
         list({"Gamma", "-", "Épsilon"})},
        {"@count", [](auto&) { return compare("tags.@count", Op::Equal, 0); },
         list({"Gamma", "-"})},
        {"@count greater", [](auto&) { return compare("tags.@count", Op::Greater, 1); },
         list({"Alpha"})},
        {".length", [](auto&) { return compare("title.length", Op::Equal, 5); },
         list({"Alpha", "Gamma"})},
        {".length of absent is absent",
         [](auto&) { return compare("title.length", Op::Less, 100); },
         list({"Alpha", "Beta", "Gamma", "Épsilon"})},
        {"ANY over a to-many",
         [](auto&) {
             // Keys of the inner predicate start at the tag, hence "label" and not "tags.label".
             // One matching tag is enough: Alpha passes through "chemistry" although its "Biology"
             // does not match.
             return Predicate::any(QStringLiteral("tags"),
                                   compare("label", Op::BeginsWith, QStringLiteral("CHEM"), c));
         },
         list({"Alpha"})},
        {"ANY with a derived key",
         [](auto&) {
             // Nothing in the fixture sets lowerCaseLabel. It follows from the label "Physics", so
             // plain lower-case text finds it without the case option.
             return Predicate::any(QStringLiteral("tags"),
                                   compare("lowerCaseLabel", Op::Equal, QStringLiteral("physics")));
         },
         list({"Épsilon"})},
        {"a path through an absent to-one is absent",
         [](auto&) { return Predicate::isNil(QStringLiteral("supplementaryData.doi")); },
         list({"Beta", "-", "Épsilon"})},
        {"absent through a to-one compares false",
         [](auto&) { return compare("supplementaryData.doi", Op::NotEqual, QStringLiteral("x")); },
         list({"Alpha", "Gamma"})},
        {"16-bit integer",
         [](auto&) { return compare("supplementaryData.rating", Op::GreaterOrEqual, 3); },
         list({"Alpha"})},
        {"URL with a URL",
         [](auto&) { return compare("url", Op::Equal, QUrl(QStringLiteral("https://b.org/x"))); },
         list({"Beta"})},
        {"URL with text",
         [](auto&) { return compare("url", Op::Equal, QStringLiteral("https://b.org/x")); },
         list({"Beta"})},
        {"URL CONTAINS",
         [](auto&) { return compare("url", Op::Contains, QStringLiteral("b.org")); },
         list({"Beta"})},
        {"UUID with lower-case text",
         [](auto&) {
             // The stored value is a QUuid and the argument is text without braces, so a match
             // needs the text read as a UUID. The list case further down passes the form with
             // braces, and text that is no UUID matches nothing instead of raising an error.
             return compare("uuid", Op::Equal, pdfUuid.toString(QUuid::WithoutBraces).toLower());
         },
         list({"-"}), "PDF", "label"},
        {"UUID with a UUID", [](auto&) { return compare("uuid", Op::Equal, pdfUuid); }, list({"-"}),
         "PDF", "label"},
        {"UUID with unparseable text",
         [](auto&) { return compare("uuid", Op::Equal, QStringLiteral("nope")); },
         {},
         "PDF",
         "label"},
        {"UUID IN", [](auto&) { return compare("uuid", Op::In, QVariantList{pdfUuid.toString()}); },
         list({"-"}), "PDF", "label"},
        {"derived count", [](auto&) { return compare("numberOfTaggedPapers", Op::Equal, 0); },
         list({"unused"}), "Tag", "label"},
        {"derived text",
         [](auto&) { return compare("lowerCaseLabel", Op::BeginsWith, QStringLiteral("ch")); },
         list({"chemistry"}), "Tag", "label"},
        {"self IN a list of objects",
         [](auto& context) {
             // "self" stands for the object under test, so the list holds objects, wrapped in a
             // QVariant, rather than attribute values.
             return compare("self", Op::In,
                            QVariantList{QVariant::fromValue(tagNamed(context, "Physics"))});
         },
         list({"Physics"}), "Tag", "label"},
        {"to-one equal to an object",
         [](auto& context) {
             // The fixture saves exactly one PDF, so the first result is the one linked to Beta.
             ManagedObject* pdf = context.fetch(FetchRequest(QStringLiteral("PDF")))[0];
             // Both halves read the paper's to-many "pdfs". Beta has one PDF and the other papers
             // have none, so each half selects Beta by itself, and the case fails if either stops
             // doing so.
             return compare("pdfs.@count", Op::Equal, 1) &&
                    Predicate::objectIn(pdf, QStringLiteral("pdfs"));
         },
         list({"Beta"})},
    };

    auto context = file->open();
    // A main-queue child can be asked directly from the test's thread, without a performAndWait
    // around each fetch.
    auto child = context->newChildContext(ManagedObjectContext::ConcurrencyType::MainQueue);
    // One row searches with an invalid pattern, which gets logged, so the capture is in place
    // before the loop starts. Its content is examined in AnInvalidPatternIsLogged, not here.
    LogCapture log;
    for (const Case& test : cases) {
        for (ManagedObjectContext* where : {context.get(), child.get()}) {
            const QString entity = QString::fromLatin1(test.entity);
            // Built for this very context, because rows such as "object IN a to-many" fetch their
            // tag from it.
            const auto found = where->fetch(FetchRequest(entity, test.predicate(*where)));
            EXPECT_EQ(texts(found, QString::fromLatin1(test.key)), test.expected)
                << test.name << (where == child.get() ? " (child)" : "");
            // The count is asked for separately and must equal the number of expected texts, so a
            // way of counting that skips part of the predicate would show up here.
            EXPECT_EQ(where->count(FetchRequest(entity, test.predicate(*where))),
                      test.expected.size())
                << test.name;
        }
    }
}

// The capture has to exist before the fetch, since the message is written when the pattern is
// first used.
TEST_F(PredicateTest, AnInvalidPatternIsLogged) {
    LogCapture log;
    auto context = file->open();
    // A compiled pattern, failed or not, is kept for the process and logged once: a pattern no
    // other run has asked for keeps the test independent of what ran before it.
    const QString pattern = QStringLiteral("(unclosed ") + QUuid::createUuid().toString();
    // A pattern that cannot be compiled selects nothing and does not throw, so the caller sees an
    // ordinary empty result.
    EXPECT_TRUE(
        context->fetch(FetchRequest(QStringLiteral("Paper"), compare("title", Op::Matches, pattern)))
            .isEmpty());
    // Checks that something was logged, not its wording, so the message can change freely.
    EXPECT_FALSE(log.records().isEmpty());
}

// Evaluates a predicate on a bare value with no store or object behind it: with the key "self" the
// value itself is matched.
TEST_F(PredicateTest, SelfMatchesAPlainText) {
    const Predicate doi = Predicate::compare(QStringLiteral("self"), Op::Matches,
                                             QStringLiteral("^10.\\d{4,9}/[-._;()/:A-Z0-9]+$"), c);
    EXPECT_TRUE(doi.evaluateWithValue(QStringLiteral("10.1234/abc-1")));
    // The dot after 10 is not escaped in the pattern and takes any character, so an x passes
    // there.
    EXPECT_TRUE(doi.evaluateWithValue(QStringLiteral("10x1234/abc")));
    // Three digits before the slash, where the pattern asks for four to nine.
    EXPECT_FALSE(doi.evaluateWithValue(QStringLiteral("10.123/abc")));
    // The DOI inside would match, but the pattern has to cover the text from its first character.
    EXPECT_FALSE(doi.evaluateWithValue(QStringLiteral("doi:10.1234/abc")));
    // A null value counts as absent, so the match is false rather than an error.
    EXPECT_FALSE(doi.evaluateWithValue(QVariant()));
}

// Expected answers come from the table itself, not from TextFold as in the tests that follow. An
// error shared by TextFold and the search would pass those tests but can fail here.
TEST(PredicateFolding, ContainsAgreesWithTheSharedTable) {
    for (const testsupport::TextFoldCase& fold : testsupport::textFoldCases) {
        const QString text = QString::fromUtf8(fold.text);
        const QString term = QString::fromUtf8(fold.term);
        for (const auto& [options, expected] :
             {std::pair{c, fold.c}, std::pair{d, fold.d}, std::pair{cd, fold.cd}}) {
            const Predicate contains =
                Predicate::compare(QStringLiteral("self"), Op::Contains, term, options);
            EXPECT_EQ(contains.evaluateWithValue(text), expected)
                << contains.predicateFormat().toStdString() << " in " << fold.text;
        }
    }
}

// The search skips folding where it can; placed at every offset of long ASCII texts (so both
// its eight-unit steps and its tail see them), each text must give what folding gives.
TEST(PredicateFolding, QuickSearchAgreesWithFolding) {
    // The added pairs cover what a shortcut could get wrong: a non-ASCII sign that folds to an
    // ASCII letter, a difference in case alone, a term longer than its text, a match across a
    // space and a one-letter term.
    std::vector<std::pair<QString, QString>> pairs;
    for (const testsupport::TextFoldCase& fold : testsupport::textFoldCases)
        pairs.emplace_back(QString::fromUtf8(fold.text), QString::fromUtf8(fold.term));
    for (const auto& [text, term] : std::initializer_list<std::pair<const char*, const char*>>{
             {"\u212Aelvin", "kelvin"}, // the Kelvin sign folds to an ASCII k
             {"ABC", "abc"},
             {"abc", "ABC"},
             {"doi 10.1234/X", "10.1234/x"},
             {"short", "longer than the text"},
             {"Mol Gen", "l g"},
             {"caf\u00e9 CAFE", "cafe"},
             {"x", "x"}})
        pairs.emplace_back(QString::fromUtf8(text), QString::fromUtf8(term));
    // ASCII with mixed case, 27 units long, so that the largest cut below, 23, still gives the
    // full length.
    const QString filler = QStringLiteral("Lorem IPSUM dolor sit amet ");
    for (const auto& [text, term] : pairs) {
        // 7, 8 and 9 put the text just before, on and just after an eight-unit boundary, and 23 is
        // one short of the third. The lengths after it vary how much is left for the tail.
        for (int before : {0, 1, 7, 8, 9, 23}) {
            for (int after : {0, 3, 8, 17}) {
                const QString padded = filler.left(before) + text + filler.right(after);
                // Besides the term itself, two more are searched for. The term followed by " Lo"
                // can begin to match and then break off. "rem I" lies in the filler, and the
                // leading part contains it once seven units of it are used.
                for (const QString& wanted :
                     {term, term + u' ' + filler.left(2), filler.mid(2, 5)}) {
                    for (const Predicate::Options options : {c, d, cd}) {
                        // Predicate and TextFold have separate option types, so the flags are
                        // carried over one by one. Both sides of the comparison must fold alike
                        // for the expected answer to mean anything.
                        TextFold::Options fold;
                        if (options & c) fold |= TextFold::CaseInsensitive;
                        if (options & d) fold |= TextFold::DiacriticInsensitive;
                        // The slow way, folding both strings whole and then searching, serves as
                        // the reference.
                        const bool expected =
                            TextFold::folded(padded, fold).contains(TextFold::folded(wanted, fold));
                        const Predicate contains = Predicate::compare(
                            QStringLiteral("self"), Op::Contains, wanted, options);
                        EXPECT_EQ(contains.evaluateWithValue(padded), expected)
                            << contains.predicateFormat().toStdString() << " in \""
                            << padded.toStdString() << '"';
                    }
                }
            }
        }
    }
}

// Texts read back from the file are held compactly where they fit Latin-1 and searched as
// held: each must read back as written and give what folding gives, at every offset of the
// sixteen-byte steps and the tail of the search.
TEST(PredicateFolding, TextsReadFromTheFileAgreeWithFolding) {
    // The added pairs mix accents inside Latin-1 with terms beyond it. A Greek mu must be found in
    // a title that holds the micro sign, and a capital Ÿ in one that holds ÿ.
    std::vector<std::pair<QString, QString>> pairs;
    for (const testsupport::TextFoldCase& fold : testsupport::textFoldCases)
        pairs.emplace_back(QString::fromUtf8(fold.text), QString::fromUtf8(fold.term));
    for (const auto& [text, term] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Nätüre ends in é", "ure ends in e"},
             {"ÿ and ÿ", "Ÿ"}, // ÿ has its capital beyond Latin-1
             {"µm", "μm"},     // the micro sign folds to a Greek mu
             {"Mol Gen", "l g"},
             {"x", "x"}})
        pairs.emplace_back(QString::fromUtf8(text), QString::fromUtf8(term));
    // 40 units long, so that a cut of 31 is not shortened. The offsets 15, 16 and 17 surround a
    // sixteen-byte boundary, and 31 is one short of the second.
    const QString filler = QStringLiteral("Lorem IPSUM dolor sit amet, consectetur ");
    QStringList titles;
    QStringList terms;
    for (const auto& [text, term] : pairs)
        for (int before : {0, 1, 15, 16, 17, 31})
            for (int after : {0, 3, 16}) {
                // Both lists grow together, so titles[i] and terms[i] belong to one pair. The
                // checks below depend on that.
                titles << filler.left(before) + text + filler.right(after);
                terms << term;
            }
    LibraryFile library;
    {
        // The writer ends with this block, before the file is opened again, so the titles below
        // come from the file and not from the objects just written.
        auto writer = library.open();
        for (const QString& title : titles)
            insertPaper(*writer, title);
        writer->save();
    }
    auto context = library.open();
    const QList<ManagedObject*> papers = context->fetch(FetchRequest(QStringLiteral("Paper")));
    // Shows that the texts survive the round trip and that the papers come back in the order
    // written. It is an ASSERT because the loop uses a paper's position as the index into titles
    // and terms, and would compare the wrong texts if the order differed.
    ASSERT_EQ(texts(papers, QStringLiteral("title")), titles);
    for (qsizetype i = 0; i < papers.size(); ++i) {
        for (const QString& wanted :
             {terms[i], terms[i] + u' ' + filler.left(2), filler.mid(2, 5)}) {
            for (const Predicate::Options options : {c, d, cd}) {
                TextFold::Options fold;
                if (options & c) fold |= TextFold::CaseInsensitive;
                if (options & d) fold |= TextFold::DiacriticInsensitive;
                const bool expected =
                    TextFold::folded(titles[i], fold).contains(TextFold::folded(wanted, fold));
                const Predicate contains =
                    Predicate::compare(QStringLiteral("title"), Op::Contains, wanted, options);
                // Evaluated on the object directly, without a fetch, so the search runs over the
                // title as the object holds it.
                EXPECT_EQ(contains.evaluate(*papers[i]), expected)
                    << contains.predicateFormat().toStdString() << " in \""
                    << titles[i].toStdString() << '"';
            }
        }
        // Equality must fold like the search does. Upper-casing ÿ gives Ÿ, which lies beyond
        // Latin-1, so a title held compactly is compared with an argument that cannot be.
        EXPECT_TRUE(
            Predicate::equal(QStringLiteral("title"), titles[i].toUpper(), c).evaluate(*papers[i]))
            << titles[i].toStdString();
    }
}

// Texts written and saved in memory (held as written, where a reopen reads them compactly) must
// read, compare, search and roll back exactly as written.
TEST(PredicateFolding, TextsSavedInMemoryAgreeWithFolding) {
    // The empty title is paired with the term "x", which it cannot contain, and the plain one with
    // "ascii", found once case is ignored.
    QStringList titles{QStringLiteral(""), QStringLiteral("Plain ASCII title")};
    for (const testsupport::TextFoldCase& fold : testsupport::textFoldCases)
        titles << QStringLiteral("On ") + QString::fromUtf8(fold.text) + QStringLiteral(" again");
    QStringList terms{QStringLiteral("x"), QStringLiteral("ascii")};
    // Goes through the table in the same order as the titles above, after two leading entries in
    // both lists, so one index serves both.
    for (const testsupport::TextFoldCase& fold : testsupport::textFoldCases)
        terms << QString::fromUtf8(fold.term);
    LibraryFile library;
    // This context stays open to the end and the file is not reopened, so the texts checked are
    // those kept from writing.
    auto context = library.open();
    QList<ManagedObject*> papers;
    for (const QString& title : titles)
        papers << insertPaper(*context, title);
    // Saved under another title first, so that this paper goes through an update as well as an
    // insertion. The rest are only inserted.
    papers[1]->setText(QStringLiteral("title"), QStringLiteral("first written"));
    context->save();
    papers[1]->setText(QStringLiteral("title"), titles[1]); // an update, saved as well
    context->save();
    for (qsizetype i = 0; i < papers.size(); ++i) {
        // Stops at the first title that reads back wrongly, since the searches after it would then
        // say nothing about folding.
        ASSERT_EQ(papers[i]->text(QStringLiteral("title")), titles[i]) << i;
        EXPECT_TRUE(Predicate::equal(QStringLiteral("title"), titles[i]).evaluate(*papers[i]))
            << titles[i].toStdString();
        for (const Predicate::Options options : {c, d, cd}) {
            TextFold::Options fold;
            if (options & c) fold |= TextFold::CaseInsensitive;
            if (options & d) fold |= TextFold::DiacriticInsensitive;
            const bool expected =
                TextFold::folded(titles[i], fold).contains(TextFold::folded(terms[i], fold));
            const Predicate contains =
                Predicate::compare(QStringLiteral("title"), Op::Contains, terms[i], options);
            EXPECT_EQ(contains.evaluate(*papers[i]), expected)
                << contains.predicateFormat().toStdString() << " in \"" << titles[i].toStdString()
                << '"';
        }
        // Left unsaved on purpose and done after the checks of this paper, so the rollback has a
        // change to undo on each one.
        papers[i]->setText(QStringLiteral("title"), QStringLiteral("changed"));
    }
    // Returns to the last save, not the first: papers[1] must read "Plain ASCII title" again and
    // not "first written".
    context->rollback();
    for (qsizetype i = 0; i < papers.size(); ++i)
        EXPECT_EQ(papers[i]->text(QStringLiteral("title")), titles[i]) << i;
}

// Pins the exact text: quotes inside a value are escaped, true is written as 1, and options follow
// the operator in brackets. Parentheses appear where an OR sits inside an AND, and NOT binds to
// its comparison without them. ANY is written as a SUBQUERY whose count is not 0. Formatting asks
// no entity, so keys such as "a" and "b" need not exist.
TEST_F(PredicateTest, TextFormForLogLines) {
    auto context = file->open();
    ManagedObject* tag = tagNamed(*context, "Biology");
    // Taken from the object rather than written out, so the test does not depend on how the store
    // forms its identifiers.
    const QString uri = tag->objectID().uriRepresentation();
    const std::vector<std::pair<Predicate, QString>> cases = {
        {Predicate::equal(QStringLiteral("label"), QStringLiteral("x")),
         QStringLiteral("label == \"x\"")},
        {compare("title", Op::Contains, QStringLiteral("say \"hi\""), cd),
         QStringLiteral("title CONTAINS[cd] \"say \\\"hi\\\"\"")},
        {compare("doi", Op::Matches, QStringLiteral("^10"), c),
         QStringLiteral("doi MATCHES[c] \"^10\"")},
        {compare("read", Op::Equal, true), QStringLiteral("read == 1")},
        {compare("tags.@count", Op::Greater, 2), QStringLiteral("tags.@count > 2")},
        {Predicate::isNil(QStringLiteral("title")), QStringLiteral("title == nil")},
        {Predicate::objectIn(tag, QStringLiteral("tags")), uri + QStringLiteral(" IN tags")},
        {compare("title", Op::In, QVariantList{QStringLiteral("a"), 2}),
         QStringLiteral("title IN {\"a\", 2}")},
        {compare("a", Op::Equal, 1) && (compare("b", Op::Equal, 2) || !compare("c", Op::Equal, 3)),
         QStringLiteral("a == 1 AND (b == 2 OR NOT c == 3)")},
        {Predicate::any(QStringLiteral("tags"),
                        compare("label", Op::BeginsWith, QStringLiteral("x"))),
         QStringLiteral("SUBQUERY(tags, $x, $x.label BEGINSWITH \"x\").@count != 0")},
        {Predicate(), QStringLiteral("TRUEPREDICATE")},
    };
    for (const auto& [predicate, text] : cases)
        EXPECT_EQ(predicate.predicateFormat(), text);
}

// A misspelt key must fail loudly instead of reading as absent, which would look like an empty
// result.
TEST_F(PredicateTest, AnUnknownKeyIsAnInvalidRequest) {
    auto context = file->open();
    // Caught by hand because the code of the error is checked too, which EXPECT_THROW alone would
    // not do. FAIL reports the case where the fetch returns normally.
    try {
        context->fetch(FetchRequest(QStringLiteral("Paper"), compare("colour", Op::Equal, 1)));
        FAIL() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::InvalidRequest);
    }
    // "Journal" is an attribute of a paper and not an entity. Here the type of the error is
    // enough, and its code is left open.
    EXPECT_THROW(context->fetch(FetchRequest(QStringLiteral("Journal"))), StoreError);
}
