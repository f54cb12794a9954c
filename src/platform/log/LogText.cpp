/*
 * Joins the parts of log lines and makes outside text fit to stand in them. Quoting walks the
 * UTF-16 text one code point at a time, escaping or replacing what could mislead a reader; a list
 * quotes each entry that way and joins the results as messages.
 */
#include "platform/log/LogText.h"

namespace platform {

QString LogMessage::text() const {
    return literal_ ? QString::fromUtf8(literal_, literalSize_) : text_;
}

// Both texts are read before anything changes, so adding a message to itself works. Clearing the
// literal makes text() answer with the joined text from then on.
LogMessage& LogMessage::operator+=(const LogMessage& other) {
    text_ = text() + other.text();
    literal_ = nullptr;
    return *this;
}

LogMessage operator+(LogMessage left, const LogMessage& right) {
    left += right;
    return left;
}

LogMessage quotedListForLog(const QStringList& texts, qsizetype maximumItems,
                            qsizetype maximumCharacters) {
    LogMessage list = "";
    for (qsizetype i = 0; i < texts.size() && i < maximumItems; ++i) {
        if (i > 0) list += ", ";
        list += quotedForLog(texts[i], maximumCharacters);
    }
    // The number is wrapped in a LogMessage because a literal plus a bare integer would be pointer
    // arithmetic. With 23 texts and a maximum of 20 the list ends in ", … 3 more".
    if (texts.size() > maximumItems)
        list += ", … " + LogMessage(texts.size() - maximumItems) + " more";
    return list;
}

bool isHiddenCharacter(char32_t c) {
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph || category == QChar::Other_Format)
        return true;
    // Unicode's default-ignorable characters that are not format characters (Hangul fillers,
    // variation selectors, the combining grapheme joiner, reserved ones), and the blank braille
    // pattern: each draws as a blank, an empty box or nothing, so a name could hide behind them.
    struct Range {
        char32_t first, last;
    };
    static constexpr Range drawNothing[] = {
        {0x034F, 0x034F}, {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},
        {0x2065, 0x2065}, {0x2800, 0x2800}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0xE0000, 0xE0FFF},
    };
    for (const Range& range : drawNothing)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

LogQuote quotedForLog(const QString& text, qsizetype maximumCharacters) {
    QString quoted(QLatin1Char('"'));
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested only when another character follows, so text of exactly the maximum length gets
        // no "…": with 3, `abc` stays whole and `abcd` becomes `abc…`.
        if (characters == maximumCharacters) {
            quoted += QChar(0x2026);
            break;
        }
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Both halves read before the step: argument order is unspecified.
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate())
            c = QChar::ReplacementCharacter;
        // Counts characters of the source: a surrogate pair or a whole escape is one, so the
        // quoted result can be longer than the maximum.
        ++characters;
        // Each `continue` goes on with the for loop, past the plain append at its end.
        switch (c) {
        case U'\n':
            quoted += QLatin1String("\\n");
            continue;
        case U'\r':
            quoted += QLatin1String("\\r");
            continue;
        case U'\t':
            quoted += QLatin1String("\\t");
            continue;
        case U'"':
        case U'\\':
            quoted += QLatin1Char('\\');
            quoted += QChar(c);
            continue;
        default:
            break;
        }
        if (isHiddenCharacter(c)) {
            quoted += QStringLiteral("\\u{%1}").arg(quint32(c), 4, 16, QLatin1Char('0'));
            continue;
        }
        quoted += QString::fromUcs4(&c, 1);
    }
    quoted += QLatin1Char('"');
    return LogQuote(std::move(quoted));
}

} // namespace platform
