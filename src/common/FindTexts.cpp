/*
 * Provides the texts of the advanced find window and its favourite rules, plus the result count
 * and the start of a log line. Fixed texts come from the macro as shared strings; papersFound
 * builds a new string at each call because its noun depends on the count.
 */
#include "common/FindTexts.h"

#include "basekit/StringHelpers.h"

namespace common::texts {

// Each expansion defines a whole function, so the uses below take no semicolon.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// dateTooEarly takes two values in order: the text as typed, then the earliest date.
LUMETRA_TEXT(advancedFindTitle, "Advanced Find")
LUMETRA_TEXT(advancedFindCommand, "Advanced Find…")
LUMETRA_TEXT(matchLabel, "Match")
LUMETRA_TEXT(ofTheFollowingRules, "of the following rules")
LUMETRA_TEXT(resetButton, "Reset")
LUMETRA_TEXT(searchButton, "Search")
LUMETRA_TEXT(noValidRules, "No valid rules")
LUMETRA_TEXT(searchFailed, "Search failed")
LUMETRA_TEXT(valuePlaceholder, "Value")
LUMETRA_TEXT(tagPlaceholder, "Tag")
LUMETRA_TEXT(daysPlaceholder, "Days")
LUMETRA_TEXT(removeRule, "Remove rule")
LUMETRA_TEXT(addRule, "Add rule")
LUMETRA_TEXT(favouriteRules, "Favourite Rules")
LUMETRA_TEXT(saveCurrentRuleSet, "Save Current Rule Set…")
LUMETRA_TEXT(removeFavourite, "Remove Favourite")
LUMETRA_TEXT(saveFavouriteRules, "Save Favourite Rules")
LUMETRA_TEXT(enterLabelForRules, "Enter a label for these rules.")
LUMETRA_TEXT(saveButton, "Save")
LUMETRA_TEXT(cancelButton, "Cancel")
LUMETRA_TEXT(pdfColumn, "PDF")
LUMETRA_TEXT(priorityToRead, "Priority to read")
LUMETRA_TEXT(readMark, "Read")
LUMETRA_TEXT(openPDF, "Open PDF")
LUMETRA_TEXT(dateNotRead, "\u201c%1\u201d was not read as a date: the field keeps its date.")
LUMETRA_TEXT(dateTooEarly, "\u201c%1\u201d is before %2, the earliest date the field takes: the "
                           "field keeps its date.")

#undef LUMETRA_TEXT

QString papersFound(qsizetype count) {
    // The parentheses keep the choice to the noun alone, since + binds tighter than ?:. A count of
    // 1 gives "1 paper found", 0 gives "0 papers found".
    return basekit::countText(count) +
           (count == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers")) +
           QStringLiteral(" found");
}

// A log line's fixed part; the command line's tool prints its text too.
platform::LogMessage advancedFindFetchFailed() {
    // The literal converts to a LogMessage on return; its closing ": " leaves room for the reason.
    return "Advanced find fetch failed: ";
}

} // namespace common::texts
