/*
 * Defines the command titles and nouns of the papers table as shared strings. Fixed texts come
 * from a macro; the two drag menu titles that depend on the number of papers are written out by
 * hand, since they choose between a singular and a plural form.
 */
#include "common/PapersTableTexts.h"

namespace common::texts {

#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// The nouns are whole words for one and for several papers, so a caller picks one of them and adds
// no ending itself.
LUMETRA_TEXT(copyTagsToAll, "Copy Tags to All")
LUMETRA_TEXT(linkAllPapers, "Link All Papers")
LUMETRA_TEXT(copyAsTemplate, "Copy as Template")
LUMETRA_TEXT(filteredTags, "Filtered Tags")
LUMETRA_TEXT(filterToAll, "Filter to All")
LUMETRA_TEXT(copyTags, "Copy Tags")
LUMETRA_TEXT(copyPDFs, "Copy PDFs")
LUMETRA_TEXT(updateFromPreprint, "Update from Preprint")
LUMETRA_TEXT(paperNoun, "paper")
LUMETRA_TEXT(papersNoun, "papers")
LUMETRA_TEXT(refreshPapersCommand, "Refresh")
LUMETRA_TEXT(copyWithTemplateCommand, "Copy with Template")
LUMETRA_TEXT(copyWithAlternateCommand, "Copy with Alternate Template")
LUMETRA_TEXT(copyMarkdownCommand, "Copy as Markdown")
LUMETRA_TEXT(resetDateAddedCommand, "Reset Date Added")
LUMETRA_TEXT(resetPublishedCommand, "Reset Date Published")
LUMETRA_TEXT(clearTagsCommand, "Clear Tag Filter")
LUMETRA_TEXT(reformatAuthorsCommand, "Reformat Authors")
LUMETRA_TEXT(extractGenesCommand, "Extract Genes to Notes")
LUMETRA_TEXT(deleteKeywordsCommand, "Delete Keywords")
LUMETRA_TEXT(deleteCommand, "Delete")

#undef LUMETRA_TEXT

const QString& linkPaper(bool several) {
    // Both forms are built at the first call, whichever is asked for, and are then shared by later
    // calls.
    static const QString one = QStringLiteral("Link Paper");
    static const QString many = QStringLiteral("Link Papers");
    // Both branches are static strings of the same type, so the conditional yields one of them and
    // not a temporary, and the returned reference stays valid.
    return several ? many : one;
}

const QString& linkBothPapers(bool several) {
    // For several papers the title reads the same as linkAllPapers(), but the two are separate
    // strings, so a change of wording has to be made in both.
    static const QString one = QStringLiteral("Link Both Papers");
    static const QString many = QStringLiteral("Link All Papers");
    return several ? many : one;
}

} // namespace common::texts
