/*
 * Checks how gene symbols are picked out of an abstract and turned into GeneCards links, first as
 * a plain list of addresses and then as a Markdown section added to a paper's notes. The fixture
 * builds papers with a chosen abstract and notes and spells out the expected list item, so the
 * tests compare whole note strings.
 */
#include "Library.h"

#include "app/detail/GeneLinks.h"

namespace {

class GeneLinksTest : public Library {
protected:
    app::Paper* withAbstract(const std::optional<QString>& abstract,
                             const std::optional<QString>& notes = std::nullopt) {
        app::Paper* made = paper();
        made->supplementaryData()->setAbstract(abstract);
        made->supplementaryData()->setNotes(notes);
        return made;
    }
    // Built from the symbol without calling the code under test, and without a line break, so that
    // the separators stay visible in the expectations.
    static QString item(const QString& symbol) {
        return "- [" + symbol + "](https://www.genecards.org/cgi-bin/carddisp.pl?gene=" + symbol +
               ")";
    }
};

TEST(GeneCardLinks, SymbolsFoundAndRefused) {
    struct Case {
        const char* text;
        QStringList symbols;
    };
    // Expected symbols are sorted and free of duplicates: HLA-B27 comes before IL6 although the
    // text names it later. A small letter inside or right after the symbol rules it out, and so
    // does a line break right after it, while the end of the text does not.
    const QList<Case> cases = {
        {"IL6, TNF-A and HLA-B27 bind DNA.", {"DNA", "HLA-B27", "IL6", "TNF-A"}},
        {"Il6 and A1 and IL6a", {}},
        {"ends the line IL6\nnext", {}},
        {"(IL6) IL7 [IL8]", {"IL6", "IL7", "IL8"}},
        {"TNF twice: TNF", {"TNF"}},
        {"A-1 BB-9 BB-A ZZ CC0", {"BB-9", "BB-A", "CC0"}}, // three characters at least
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const QUrl& link : app::geneCardLinks(QString::fromUtf8(c.text)))
            found << link.toString().section("?gene=", 1);
        EXPECT_EQ(found, c.symbols) << c.text;
    }
    EXPECT_EQ(app::geneCardLinks("IL6").value(0),
              QUrl("https://www.genecards.org/cgi-bin/carddisp.pl?gene=IL6"));
}

TEST_F(GeneLinksTest, AppendsASectionByteForByte) {
    app::Paper* empty = withAbstract("TNF-A and IL6 rise.");
    app::appendGenesToNotes(*empty);
    // The heading ends in two line feeds, but the items are parted by a lone carriage return. IL6
    // comes first by sorting, though the abstract names TNF-A first.
    EXPECT_EQ(empty->supplementaryData()->notes(),
              "## Genes\n\n" + item("IL6") + "\r" + item("TNF-A"));

    app::Paper* noted = withAbstract("IL6 only.", "- my note");
    app::appendGenesToNotes(*noted);
    EXPECT_EQ(noted->supplementaryData()->notes(), "- my note\n\n## Genes\n\n" + item("IL6"));
    app::appendGenesToNotes(*noted); // every call appends a whole section
    EXPECT_EQ(noted->supplementaryData()->notes(),
              "- my note\n\n## Genes\n\n" + item("IL6") + "\n\n## Genes\n\n" + item("IL6"));
}

TEST_F(GeneLinksTest, LeavesNotesAloneWithoutAnAbstractOrAGene) {
    app::Paper* noGene = withAbstract("nothing here in lower case", "kept");
    app::Paper* noAbstract = withAbstract(std::nullopt, "kept");
    for (app::Paper* item : {noGene, noAbstract}) {
        app::appendGenesToNotes(*item);
        EXPECT_EQ(item->supplementaryData()->notes(), "kept");
    }
    // Notes that were not set must stay unset, not turn into an empty string.
    app::Paper* bare = withAbstract("no genes");
    app::appendGenesToNotes(*bare);
    EXPECT_EQ(bare->supplementaryData()->notes(), std::nullopt);
}

} // namespace
