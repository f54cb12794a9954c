#pragma once

#include "platform/log/LogText.h"

#include <QString>

// The texts of the Advanced Find window. Each text is made once, on first use.
namespace common::texts {

const QString& advancedFindTitle();   // "Advanced Find"
const QString& advancedFindCommand(); // "Advanced Find…"
const QString& matchLabel();          // "Match"
const QString& ofTheFollowingRules(); // "of the following rules"
const QString& resetButton();         // "Reset"
const QString& searchButton();        // "Search"
const QString& noValidRules();        // "No valid rules"
const QString& searchFailed();        // "Search failed"
// "1 paper found", "12 papers found".
QString papersFound(qsizetype count);
const QString& valuePlaceholder();        // "Value"
const QString& tagPlaceholder();          // "Tag"
const QString& daysPlaceholder();         // "Days"
const QString& removeRule();              // "Remove rule"
const QString& addRule();                 // "Add rule"
const QString& favouriteRules();          // "Favourite Rules"
const QString& saveCurrentRuleSet();      // "Save Current Rule Set…"
const QString& removeFavourite();         // "Remove Favourite"
const QString& saveFavouriteRules();      // "Save Favourite Rules"
const QString& enterLabelForRules();      // "Enter a label for these rules."
const QString& saveButton();              // "Save"
const QString& cancelButton();            // "Cancel"
const QString& pdfColumn();               // "PDF"
const QString& priorityToRead();          // "Priority to read"
const QString& readMark();                // "Read"
const QString& openPDF();                 // "Open PDF"
// "“%1” was not read as a date: the field keeps its date."
const QString& dateNotRead();
// "“%1” is before %2, the earliest date the field takes: the field keeps its date."
const QString& dateTooEarly();
platform::LogMessage advancedFindFetchFailed(); // "Advanced find fetch failed: "

} // namespace common::texts
