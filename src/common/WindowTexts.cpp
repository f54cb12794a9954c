#include "common/WindowTexts.h"

#include <array>

namespace common::texts {

#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

const QString& searchScopeLabel(int scope) {
    static const std::array<QString, 7> labels = {
        QStringLiteral("Title"),          QStringLiteral("Authors"), QStringLiteral("Journal"),
        QStringLiteral("Abstract"),       QStringLiteral("Notes"),   QStringLiteral("Any"),
        QStringLiteral("Any in Untagged")};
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
const QString& librarySplitView() {
    static const QString key = QStringLiteral("Library");
    return key;
}
} // namespace common::settings
