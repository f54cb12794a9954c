#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Searching text while ignoring letter case and diacritics, with every match reported in the
// original text's UTF-16 positions.
namespace hostkit {

struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const TextRange&) const = default;
};

// The text split at every "|", each piece trimmed of spaces and tabs, empty pieces dropped.
QStringList pipeSeparatedComponents(const QString& text);

class FoldedText {
public:
    explicit FoldedText(const QString& text);

    // The text as matching sees it. Empty for a term that is nothing but marks.
    static QString fold(const QString& text);

    // The first match of the term at or after the position of the original text. A match
    // covers whole characters of the original, marks that follow them included.
    std::optional<TextRange> find(const QString& term, qsizetype from = 0) const;

private:
    QString folded_;
    // For each UTF-16 unit of the folded text, where its character starts and ends in the original.
    QList<qsizetype> sourceStart_;
    QList<qsizetype> sourceEnd_;
};

} // namespace hostkit
