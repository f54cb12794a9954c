/*
 * Supplies the texts for sharing papers by e-mail or copy, and for a few tag, author and
 * letter-case commands.
 */
#include "common/SharingTexts.h"

namespace common::texts {

// These functions share the namespace common::texts with the saving texts, so a name may be used
// in only one of the two sources.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// forumLinkFormat takes the address through arg(); its opening part equals forumLinkLabel, so
// change both together.
LUMETRA_TEXT(emailSubject, "Shared papers from Lumetra")
LUMETRA_TEXT(sharedMenuSubject, "Papers shared from Lumetra")
LUMETRA_TEXT(shareByEmailItem, "E-mail")
LUMETRA_TEXT(shareByCopyItem, "Copy")
LUMETRA_TEXT(emailPapersCommand, "E-mail Papers…")
LUMETRA_TEXT(chooseEmailRecipients, "Choose Email Recipients")
LUMETRA_TEXT(includeAttachments, "Include Attachments")
LUMETRA_TEXT(proceed, "Proceed")
LUMETRA_TEXT(untitledRecipient, "Untitled")
LUMETRA_TEXT(searchAuthors, "Search Authors")
LUMETRA_TEXT(addToTags, "Add to Tags")
LUMETRA_TEXT(upperCaseItem, "UPPER CASE")
LUMETRA_TEXT(lowerCaseItem, "lower case")
LUMETRA_TEXT(capitalisedItem, "Capitalised")
LUMETRA_TEXT(forumLinkFormat, "[S4ME](%1)")
LUMETRA_TEXT(forumLinkLabel, "[S4ME]")

} // namespace common::texts
