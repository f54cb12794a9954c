#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace basekit {

// Text with attributes (colour, font, …) over ranges of it, as the tag lists of the library
// table are drawn. Attributes are named values; lengths and positions count UTF-16 units.
class AttributedString {
public:
    using Attributes = QVariantMap;
    struct Run {
        qsizetype start;
        qsizetype length;
        Attributes attributes;
        bool operator==(const Run&) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(QString text, Attributes attributes = {});

    const QString& string() const { return text_; }
    qsizetype length() const { return text_.size(); }
    bool isEmpty() const { return text_.isEmpty(); }
    // The attributed ranges in order; text without attributes has no run.
    const QList<Run>& runs() const { return runs_; }

    void append(const AttributedString& other);

    bool operator==(const AttributedString&) const = default;

private:
    QString text_;
    QList<Run> runs_;
};

// The elements in order with the separator between each and the text built before it, when
// that text is not empty (so empty elements at the start add no separator).
AttributedString joined(const QList<AttributedString>& elements, const AttributedString& separator);
AttributedString joined(const QList<AttributedString>& elements, const QString& separator);

} // namespace basekit
