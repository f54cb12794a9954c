/*
 * Tests characters against a list or its complement, and escapes the text outside such a set for
 * use in URLs. All of it works on whole code points, so a character stored as two UTF-16 units is
 * treated as one.
 */
#include "basekit/CharacterSet.h"

#include <unicode/uchar.h>

namespace basekit {

CharacterSet::CharacterSet(QString characters, bool inverted)
    : characters_(std::move(characters))
    , inverted_(inverted) {}

CharacterSet CharacterSet::brackets() {
    return CharacterSet(QStringLiteral("()[]{}"));
}

CharacterSet CharacterSet::nonBrackets() {
    return brackets().inverted();
}

bool CharacterSet::contains(char32_t character) const {
    // The comparison flips the answer for an inverted set: a listed character gives true != true,
    // which is false.
    return characters_.toUcs4().contains(character) != inverted_;
}

QString addingPercentEncoding(const QString& text, const CharacterSet& allowed) {
    QString encoded;
    for (const char32_t character : text.toUcs4()) {
        const QString single = QString::fromUcs4(&character, 1);
        if (allowed.contains(character)) {
            encoded += single;
            continue;
        }
        // Each UTF-8 byte gets two upper-case digits: a space becomes "%20" and "é" becomes
        // "%C3%A9". The cast to uchar keeps bytes above 127 from turning negative.
        for (const char byte : single.toUtf8())
            encoded += QStringLiteral("%%1")
                           .arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0'))
                           .toUpper();
    }
    return encoded;
}

bool isHorizontalWhiteSpace(char32_t character) {
    // Unicode classes the tab as a control character, so it is tested by itself. Line breaks are
    // not matched, but the no-break space is.
    return character == U'\t' || u_charType(character) == U_SPACE_SEPARATOR;
}

} // namespace basekit
