#pragma once

#include <QString>

// Texts of sharing papers: the e-mail subjects, the share menu, the recipient chooser, and the
// items the abstract and author views add to their menus. Each is made once, on first use.
namespace common::texts {

// The subject of an e-mail composed from the e-mail command, and from the share menu.
const QString& emailSubject();      // "Shared papers from Lumetra"
const QString& sharedMenuSubject(); // "Papers shared from Lumetra"
// The share menu under the toolbar's share item.
const QString& shareByEmailItem(); // "E-mail"
const QString& shareByCopyItem();  // "Copy"
// The Paper menu's command that e-mails the selected papers.
const QString& emailPapersCommand(); // "E-mail Papers…"

// The recipient chooser (its "Cancel" is the desktop one).
const QString& chooseEmailRecipients(); // window title
const QString& includeAttachments();    // "Include Attachments"
const QString& proceed();               // "Proceed"
const QString& untitledRecipient();     // "Untitled": a recipient without a label

// The text views' menus.
const QString& searchAuthors();   // "Search Authors"
const QString& addToTags();       // "Add to Tags"
const QString& upperCaseItem();   // "UPPER CASE"
const QString& lowerCaseItem();   // "lower case"
const QString& capitalisedItem(); // "Capitalised"

// The Markdown line a forum thread's link gets at the top of a paper's notes: "[S4ME](%1)".
const QString& forumLinkFormat();
// What marks notes as already holding a forum link.
const QString& forumLinkLabel(); // "[S4ME]"

} // namespace common::texts
