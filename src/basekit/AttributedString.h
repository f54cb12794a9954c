#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTextCharFormat>

namespace basekit {

// One stretch of text drawn in one style.
struct TextRun {
    QString text;
    QTextCharFormat format;

    bool operator==(const TextRun&) const = default;
};

// Text with styles: a list of runs. Positions and lengths count UTF-16 units, as QString does.
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const QString& text, const QTextCharFormat& format = {});

    const QList<TextRun>& runs() const { return runs_; }
    QString string() const;
    qsizetype length() const;
    bool isEmpty() const { return length() == 0; }

    void append(const QString& text, const QTextCharFormat& format = {});
    void append(const AttributedString& other);
    // Replaces every attribute of the range [start, start + length) with the format.
    void setFormat(qsizetype start, qsizetype length, const QTextCharFormat& format);
    // The format in force at a position; an empty format past the end.
    QTextCharFormat formatAt(qsizetype position) const;

    bool operator==(const AttributedString&) const = default;

private:
    // Splits the run holding the position so that a run starts there; returns its index.
    qsizetype splitAt(qsizetype position);

    QList<TextRun> runs_;
};

// The elements in order with the separator between each and the text built before it, when
// that text is not empty (so empty elements at the start add no separator).
AttributedString joined(const QList<AttributedString>& elements, const AttributedString& separator);
AttributedString joined(const QList<AttributedString>& elements, const QString& separator);

} // namespace basekit

Q_DECLARE_METATYPE(basekit::AttributedString)
