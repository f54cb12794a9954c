#include "hostkit/FoldedSearch.h"

#include "basekit/StringHelpers.h"

#include <algorithm>

namespace hostkit {

namespace {

constexpr basekit::FoldingOptions folding =
    basekit::Folding::CaseInsensitive | basekit::Folding::DiacriticInsensitive;

// ASCII needs no normalising, and notes are mostly ASCII: fold it without ICU.
QString foldedCodePoint(const QString& text, qsizetype i, qsizetype length) {
    if (length == 1 && text[i].unicode() < 0x80) return QString(text[i].toLower());
    return basekit::folded(text.mid(i, length), folding);
}

qsizetype codePointLength(const QString& text, qsizetype i) {
    return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2
                                                                                              : 1;
}

QString trimmedOfBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QStringList pipeSeparatedComponents(const QString& text) {
    QStringList parts;
    for (const QString& piece : text.split(u'|')) {
        const QString part = trimmedOfBlanks(piece);
        if (!part.isEmpty()) parts << part;
    }
    return parts;
}

// Folded one code point at a time, so that the text and the terms fold alike and every folded
// unit knows the character it came from.
QString FoldedText::fold(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = codePointLength(text, i);
        result += foldedCodePoint(text, i, length);
        i += length;
    }
    return result;
}

FoldedText::FoldedText(const QString& text) {
    qsizetype previousFirst = -1; // first folded unit of the last character that gave any
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = codePointLength(text, i);
        const QString piece = foldedCodePoint(text, i, length);
        if (piece.isEmpty()) {
            // A mark belongs to the character before it: a match of that character takes it.
            if (previousFirst >= 0)
                std::fill(sourceEnd_.begin() + previousFirst, sourceEnd_.end(), i + length);
        } else {
            previousFirst = folded_.size();
            folded_ += piece;
            for (qsizetype unit = 0; unit < piece.size(); ++unit) {
                sourceStart_ << i;
                sourceEnd_ << i + length;
            }
        }
        i += length;
    }
}

std::optional<TextRange> FoldedText::find(const QString& term, qsizetype from) const {
    const QString foldedTerm = fold(term);
    if (foldedTerm.isEmpty()) return std::nullopt;
    const qsizetype foldedFrom =
        std::lower_bound(sourceStart_.cbegin(), sourceStart_.cend(), from) - sourceStart_.cbegin();
    const qsizetype at = folded_.indexOf(foldedTerm, foldedFrom);
    if (at < 0) return std::nullopt;
    const qsizetype start = sourceStart_[at];
    return TextRange{start, sourceEnd_[at + foldedTerm.size() - 1] - start};
}

} // namespace hostkit
