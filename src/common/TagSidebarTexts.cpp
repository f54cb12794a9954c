/*
 * Supplies the tag sidebar's texts and the key of its count-scope setting. Fixed strings come from
 * a macro, while texts that depend on a minimum count or a scope number have functions of their
 * own. The scope number links the two namespaces: it is stored under the settings key and picks a
 * title here.
 */
#include "common/TagSidebarTexts.h"

#include "basekit/StringHelpers.h"

#include <QHash>

namespace common::texts {

#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// copiedTagSuffix starts with a space because it goes straight after a label: "Methods" becomes
// "Methods (copy)".
LUMETRA_TEXT(tagColumn, "Tag")
LUMETRA_TEXT(tagCountColumn, "#")
LUMETRA_TEXT(hideTagCounts, "Hide Tag Counts")
LUMETRA_TEXT(tagCountsAdjustedBy, "Tag Counts Adjusted By")
LUMETRA_TEXT(toggleTagFilter, "Toggle Filter")
LUMETRA_TEXT(renameTag, "Rename Tag\u2026")
LUMETRA_TEXT(duplicateTag, "Duplicate Tag")
LUMETRA_TEXT(removePapersFromTag, "Remove Papers from Tag")
LUMETRA_TEXT(deleteTag, "Delete Tag")
LUMETRA_TEXT(searchUntaggedForTag, "Search Untagged Papers for Tag")
LUMETRA_TEXT(showTagNotes, "Show Notes")
LUMETRA_TEXT(copyTagURLs, "Copy URLs")
LUMETRA_TEXT(copyTagMarkdown, "Copy Markdown")
LUMETRA_TEXT(copiedTagSuffix, " (copy)")
LUMETRA_TEXT(newTagLabel, "New Tag")

#undef LUMETRA_TEXT

QString tagCountColumnAtLeast(qint64 n) {
    // Adds "+" to whatever number it gets; showing the plain "#" for a minimum below 2 is left to
    // the caller.
    return basekit::countText(n) + QLatin1Char('+');
}

const QString& showTagsWithAtLeast(int n) {
    static QHash<int, QString> texts;
    auto found = texts.find(n);
    // The text for a number is built on the first request and kept under n, so a repeated call
    // with that number only looks it up.
    if (found == texts.end())
        found = texts.insert(n, n == 1 ? QStringLiteral("Tags with 1 or More Papers")
                                       : QStringLiteral("Tags with %1 or More Papers")
                                             .arg(basekit::countText(n)));
    return *found;
}

const QString& tagCountScopeTitle(int scope) {
    // The index is the stored number, so a new order would change what saved settings mean, and a
    // fifth title needs the bound of 3 below raised too.
    static const QString titles[] = {
        QStringLiteral("All Filters"),
        QStringLiteral("None"),
        QStringLiteral("Ratings Only"),
        QStringLiteral("Filters (excluding search)"),
    };
    // A scope of 4 or -1 takes index 0, "All Filters", instead of reading outside the array.
    return titles[scope >= 0 && scope <= 3 ? scope : 0];
}

} // namespace common::texts

namespace common::settings {
const QString& tagCountScope() {
    static const QString key = QStringLiteral("Tag_Count_Scope");
    return key;
}
} // namespace common::settings
