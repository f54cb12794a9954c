#pragma once

#include <QString>
#include <QStringList>

#include <concepts>
#include <cstddef>
#include <type_traits>

namespace platform {

class LogQuote;

// Text from outside (a peer's name, a file name it sent, its reason for an abort) as a log line
// quotes it: in double quotes, on one line, at most `maximumCharacters` of it. Line and paragraph
// breaks, other control characters, quotes and backslashes are escaped ("\n", "\u{2028}"), so
// no text can forge a line or end its quotes; a longer text is cut at a character boundary and
// ends in "…".
LogQuote quotedForLog(const QString& text, qsizetype maximumCharacters = 80);

// A character that shows nothing of its own or changes how the text around it shows: control
// and format characters (direction overrides and isolates, zero-width characters, tags), line
// and paragraph separators, and the rest of Unicode's default-ignorable characters (Hangul
// fillers, variation selectors) and the blank braille pattern, which draw as blanks or empty
// boxes. Outside text never reaches a reader with them intact: a log line shows them escaped, a
// window leaves them out.
bool isHiddenCharacter(char32_t c);

// The bound for a longer value a line quotes: a title, an address, a failure's reason.
constexpr qsizetype logQuoteLength = 300;

// What quotedForLog made; only it makes one, so a LogQuote is always quoted.
class LogQuote {
public:
    const QString& text() const { return text_; }

private:
    friend LogQuote quotedForLog(const QString& text, qsizetype maximumCharacters);
    explicit LogQuote(QString text)
        : text_(std::move(text)) {}
    QString text_;
};

// A number or a boolean, which a log line shows as such; not a character, read as its code.
template <class T>
concept LogNumber =
    std::is_arithmetic_v<T> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

// The text of a log line, built only from parts that cannot carry outside text whole: string
// literals, quoted outside text (quotedForLog), numbers and booleans, joined with +. No QString
// converts to one, so a line cannot take outside text except through quotedForLog; a line whose
// first part is a number starts from a literal: LogMessage("") + count.
class LogMessage {
public:
    // Only a literal: the pointer must be a constant, which a buffer filled at run time is not.
    template <std::size_t N>
    consteval LogMessage(const char (&literal)[N])
        : literal_(literal)
        , literalSize_(N - 1) {}
    LogMessage(const LogQuote& quote)
        : text_(quote.text()) {}
    // A template, so neither a pointer (as bool) nor a character (as a number) comes in.
    template <LogNumber Number>
    LogMessage(Number number)
        : text_(fromNumber(number)) {}

    QString text() const;

    LogMessage& operator+=(const LogMessage& other);

private:
    template <class Number> static QString fromNumber(Number number) {
        if constexpr (std::same_as<Number, bool>)
            return number ? QStringLiteral("true") : QStringLiteral("false");
        else
            return QString::number(number);
    }

    QString text_;
    const char* literal_ = nullptr; // set while the message is one literal, kept as it is
    qsizetype literalSize_ = 0;
};

LogMessage operator+(LogMessage left, const LogMessage& right);

// Outside texts as a log line lists them: each quoted as quotedForLog quotes it, ", " between
// them, the first `maximumItems` only and then how many more there were ("… 3 more").
LogMessage quotedListForLog(const QStringList& texts, qsizetype maximumItems = 20,
                            qsizetype maximumCharacters = logQuoteLength);

} // namespace platform
