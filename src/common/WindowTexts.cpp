/*
 * Supplies the library window's labels, menu items and tooltips, and the settings key of its split
 * view. Fixed texts come from a macro or a small function, and numbered ones from arrays indexed
 * by a scope, tag or level. The numbered lookups check the range first and answer an unknown
 * number with an empty string, so a caller can tell it by isEmpty(). The array order is therefore
 * part of the contract with the callers that pass those numbers.
 */
#include "common/WindowTexts.h"

#include <array>

namespace common::texts {

// This definition stays in force across the namespace blocks below, since the preprocessor takes
// no notice of them.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

const QString& searchScopeLabel(int scope) {
    // Scopes count from 0, so 6 is "Any in Untagged". The size is written out: an extra label
    // fails to compile, but a missing one leaves an empty string at the end.
    static const std::array<QString, 7> labels = {
        QStringLiteral("Title"),          QStringLiteral("Authors"), QStringLiteral("Journal"),
        QStringLiteral("Abstract"),       QStringLiteral("Notes"),   QStringLiteral("Any"),
        QStringLiteral("Any in Untagged")};
    // The function returns a reference, so even the empty answer must be an object that outlives
    // the call.
    static const QString none;
    return scope >= 0 && scope < int(labels.size()) ? labels[size_t(scope)] : none;
}

LUMETRA_TEXT(titleColumn, "Title")
LUMETRA_TEXT(authorsColumn, "Authors")
LUMETRA_TEXT(journalColumn, "Journal")
LUMETRA_TEXT(publishedColumn, "Published")
LUMETRA_TEXT(addedColumn, "Added")
LUMETRA_TEXT(ratingColumn, "Rating")
LUMETRA_TEXT(readColumn, "Read")
LUMETRA_TEXT(noSelection, "No Selection")
LUMETRA_TEXT(multipleSelection, "Multiple Selection")

} // namespace common::texts

namespace common::settings {
// A settings key, not a label, though it reads like one: rewording it would leave positions saved
// under the old key unread.
const QString& librarySplitView() {
    static const QString key = QStringLiteral("Library");
    return key;
}
} // namespace common::settings

namespace common::texts {

LUMETRA_TEXT(filterMenu, "F&ilter")
LUMETRA_TEXT(ratingMenu, "&Rating")
LUMETRA_TEXT(shareItem, "Share")

const QString& filterItem(int tag) {
    // The order follows the menu tags, so a new filter belongs at the end, with the array size
    // raised; inserting one earlier would shift the text of every later tag.
    static const std::array<QString, 16> items = {QStringLiteral("Priority Read"),
                                                  QStringLiteral("Read"),
                                                  QStringLiteral("Unread"),
                                                  QStringLiteral("Has PDF"),
                                                  QStringLiteral("No PDF"),
                                                  QStringLiteral("Has Notes"),
                                                  QStringLiteral("No Notes"),
                                                  QStringLiteral("Preprint"),
                                                  QStringLiteral("No Journal"),
                                                  QStringLiteral("Untagged"),
                                                  QStringLiteral("Read in Last Year"),
                                                  QStringLiteral("No PubMed ID"),
                                                  QStringLiteral("No PMC ID"),
                                                  QStringLiteral("Multiple PDFs"),
                                                  QStringLiteral("Open Access"),
                                                  QStringLiteral("S4ME Link")};
    static const QString none;
    // Tags start at 1, so 1 reads index 0, "Priority Read", and 16 reads index 15, "S4ME Link".
    // Tag 0 gives the empty string.
    return tag >= 1 && tag <= int(items.size()) ? items[size_t(tag - 1)] : none;
}

const QString& ratingItem(int level) {
    // The level is also the number of stars: QString(3, star) repeats the character three times
    // for level 3. Level 0 stands for no limit and has words instead.
    static const std::array<QString, 6> items = {
        QStringLiteral("Any Rating"), QString(1, QChar(0x2605)), QString(2, QChar(0x2605)),
        QString(3, QChar(0x2605)),    QString(4, QChar(0x2605)), QString(5, QChar(0x2605))};
    static const QString none;
    return level >= 0 && level < int(items.size()) ? items[size_t(level)] : none;
}

} // namespace common::texts

namespace common::texts {

// The macro is still defined from above, and C++ accepts a second definition only while both are
// the same, so a change to one copy has to be made in the other.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// These entries follow the same "&" rule as other Qt menu texts: paperMenu answers to P, and the
// entries without an ampersand have no mnemonic.
LUMETRA_TEXT(paperMenu, "&Paper")
LUMETRA_TEXT(recentMenu, "Recent")
LUMETRA_TEXT(noItems, "No Items")
LUMETRA_TEXT(untitled, "Untitled")
LUMETRA_TEXT(templateMenu, "Template")
LUMETRA_TEXT(alternateTemplateMenu, "Alternate Template")
LUMETRA_TEXT(openJournalURL, "Open Journal Page")
LUMETRA_TEXT(openPMCURL, "Open PMC Page")
LUMETRA_TEXT(openSciHubURL, "Open Sci-Hub Page")
LUMETRA_TEXT(downloadFromJournalURL, "Download PDF from Journal")
LUMETRA_TEXT(downloadFromPMCURL, "Download PDF from PMC")
LUMETRA_TEXT(downloadFromSciHubURL, "Download PDF from Sci-Hub")
LUMETRA_TEXT(filterToJournal, "Filter to Journal")
LUMETRA_TEXT(cellLinksButton, "Links")
LUMETRA_TEXT(cellNotesButton, "Notes")
LUMETRA_TEXT(cellLinksToolTip, "Show the Paper's Links")
LUMETRA_TEXT(cellNotesToolTip, "Show the Paper's Notes")

#undef LUMETRA_TEXT

const QString& paperItem(int tag) {
    // These tags are separate from those of filterItem: here 1 is "Read" and 2 is "Priority Read",
    // while there the two are the other way round and "Open Access" is 15.
    static const std::array<QString, 3> items = {
        QStringLiteral("Read"), QStringLiteral("Priority Read"), QStringLiteral("Open Access")};
    static const QString none;
    return tag >= 1 && tag <= int(items.size()) ? items[size_t(tag - 1)] : none;
}

} // namespace common::texts

namespace common::texts {

const QString& showAllItem() {
    static const QString text = QStringLiteral("Show All");
    return text;
}
const QString& showAllToolTip() {
    static const QString text =
        QStringLiteral("Clear the search, the filters and the active tags");
    return text;
}
const QString& activeTagsListPrefix() {
    // The trailing space parts the prefix from the tag names that follow it, so trimming it would
    // run them together.
    static const QString text = QStringLiteral("Active Tags ");
    return text;
}

} // namespace common::texts
