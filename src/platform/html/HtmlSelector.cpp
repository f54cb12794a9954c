/*
 * Reads selector text into a tag, gumbo's number for it and at most one attribute condition, in a
 * single pass from left to right. One index walks the UTF-8 bytes, and each step leaves it at the
 * first byte it did not take, so the steps depend on their order. Text that breaks the grammar
 * ends in an exception, so a caller gets a complete selector or none.
 */
#include "platform/html/HtmlSelector.h"

#include "platform/html/HtmlDocument.h"

#include <gumbo.h>

namespace platform::html_detail {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A byte outside ASCII ends a name. `.` and `:` belong to one, so `a.b` reads as a single tag
// name.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

// Only A to Z change, so the bytes of multi-byte UTF-8 characters pass through intact.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

[[noreturn]] void fail(const QString& selector, const char* why) {
    throw HtmlError(QStringLiteral("Invalid selector \"%1\": %2")
                        .arg(selector, QString::fromLatin1(why))
                        .toStdString());
}

} // namespace

HtmlSelector HtmlSelector::parse(const QString& text) {
    const std::string source = text.toStdString();
    const size_t n = source.size();
    size_t i = 0;
    while (i < n && isSpace(source[i]))
        ++i;

    HtmlSelector selector;
    const size_t tagStart = i;
    while (i < n && isNameChar(source[i]))
        ++i;
    if (i == tagStart) fail(text, "a tag name is required");
    selector.tag = lowered(source.substr(tagStart, i - tagStart));
    // Custom tags all get the same "unknown" number; only the kept name tells them apart.
    selector.tagId =
        gumbo_tagn_enum(selector.tag.data(), static_cast<unsigned>(selector.tag.size()));

    if (i < n && source[i] == '[') {
        ++i;
        while (i < n && isSpace(source[i]))
            ++i;
        const size_t nameStart = i;
        while (i < n && isNameChar(source[i]))
            ++i;
        if (i == nameStart) fail(text, "an attribute name is required");
        selector.attribute = lowered(source.substr(nameStart, i - nameStart));
        while (i < n && isSpace(source[i]))
            ++i;
        // From here source[i] is a valid read.
        if (i >= n) fail(text, "missing ]");

        if (source[i] == ']') {
            selector.op = Operator::Exists;
        } else {
            if (source[i] == '=') {
                selector.op = Operator::Equals;
            } else if (i + 1 < n && source[i + 1] == '=') {
                switch (source[i]) {
                case '^':
                    selector.op = Operator::Prefix;
                    break;
                case '$':
                    selector.op = Operator::Suffix;
                    break;
                case '*':
                    selector.op = Operator::Contains;
                    break;
                default:
                    fail(text, "unknown operator");
                }
                // Steps over the first character of a two-character operator; the step after the
                // branches takes the `=` of every operator.
                ++i;
            } else {
                fail(text, "unknown operator");
            }
            ++i;
            while (i < n && isSpace(source[i]))
                ++i;
            if (i < n && (source[i] == '"' || source[i] == '\'')) {
                const char quote = source[i++];
                // There are no escapes: the next quote of the same kind ends the value. A `]`
                // before it is plain text, so `[title="a]b"]` gives `a]b`.
                const size_t close = source.find(quote, i);
                if (close == std::string::npos) fail(text, "unterminated quoted value");
                selector.value = lowered(trimmed(source.substr(i, close - i)));
                i = close + 1;
                while (i < n && isSpace(source[i]))
                    ++i;
                if (i >= n || source[i] != ']') fail(text, "missing ]");
            } else {
                const size_t close = source.find(']', i);
                if (close == std::string::npos) fail(text, "missing ]");
                selector.value = lowered(trimmed(source.substr(i, close - i)));
                if (selector.value.empty()) fail(text, "an attribute value is required");
                // Left on the `]`, as the quoted and the bare `[attr]` branches leave it, for the
                // shared step below.
                i = close;
            }
            // Only a quoted value can still be empty here. `[alt=""]` is a real condition, but
            // every string starts with, ends with and contains the empty one, so `[alt^=""]` is
            // refused.
            if (selector.value.empty() && selector.op != Operator::Equals)
                fail(text, "an attribute value is required");
        }
        ++i; // the ']'
    }
    while (i < n && isSpace(source[i]))
        ++i;
    // A second condition or a descendant selector such as `div a` ends here.
    if (i != n) fail(text, "unexpected text after the selector");
    return selector;
}

} // namespace platform::html_detail
