#pragma once

#include <QList>
#include <QString>

namespace basekit {

// A set of Unicode characters: a fixed list, or everything except that list.
class CharacterSet {
public:
    CharacterSet(QString characters, bool inverted = false);

    // The six characters of "()[]{}".
    static CharacterSet brackets();
    // Every character but those six.
    static CharacterSet nonBrackets();

    bool contains(char32_t character) const;
    CharacterSet inverted() const { return CharacterSet(characters_, !inverted_); }

private:
    QString characters_;
    bool inverted_;
};

// A tab or a Unicode space separator: white space within a line.
bool isHorizontalWhiteSpace(char32_t character);

// The text with every character outside the allowed set written as %XX of its UTF-8 bytes.
QString addingPercentEncoding(const QString& text, const CharacterSet& allowed);

} // namespace basekit
