#pragma once

#include "basekit/AttributedString.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace app {

// Compares the text of two PDF files word by word. Pure: it touches no user interface and
// shares nothing, so it may run on any thread.
class PDFTextDiffer {
public:
    // The left text with the words the right lacks shaded red; the right text with the words
    // the left lacks shaded green.
    struct Result {
        basekit::AttributedString leftText;
        basekit::AttributedString rightText;
    };
    // Which words of each side a shortest edit script removes (left) and inserts (right).
    struct WordMarks {
        std::vector<bool> removed;
        std::vector<bool> inserted;
    };

    // Nothing when either file is no readable PDF or gives no text at all.
    static std::optional<Result> diff(const QString& leftPath, const QString& rightPath);
    // Both normalised texts compared.
    static Result compare(const QString& leftText, const QString& rightText);

    // Accents folded away, words hyphenated across lines joined, line feeds made spaces.
    static QString normalised(const QString& text);
    // The text split at spaces (category Zs) and tabs, empty pieces dropped.
    static QStringList words(const QString& text);
    // A shortest edit script (Myers, in linear space) turning a into b: words equal only
    // when their texts are equal.
    static WordMarks diffWords(const QStringList& a, const QStringList& b);
    // The words joined by single spaces, each stretch of highlighted words one shaded block.
    static basekit::AttributedString attributedText(const QStringList& words,
                                                    const std::vector<bool>& highlighted,
                                                    const QColor& color);

    static QColor removedColor();
    static QColor insertedColor();
};

} // namespace app
