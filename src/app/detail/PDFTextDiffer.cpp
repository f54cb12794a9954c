/*
 * Compares the texts of two PDFs word by word and returns both with the differing words shaded.
 * diff() reads and normalises the texts, compare() cuts them into words, diffWords() marks the
 * words found on one side only, and attributedText() joins them again with the marks as shading.
 * The marks are one flag per word, so the word lists must stay unchanged between marking and
 * shading. No state outlives a call, which lets the comparison run on a worker thread.
 */
#include "app/detail/PDFTextDiffer.h"

#include "basekit/StringHelpers.h"
#include "platform/pdf/PdfDocument.h"

#include <QHash>

namespace app {

namespace {

using Words = std::vector<int>;

// Myers' difference in linear space: the middle snake splits each problem into two smaller
// ones, so only two diagonals' worth of memory is held at a time, however many edits there
// are. Common prefixes and suffixes are trimmed first.
class LinearDiff {
public:
    // Holds references only: the word lists and both mark vectors must outlive the object, and
    // each mark vector must already have the length of its list, since run() only sets flags in
    // it.
    LinearDiff(const Words& a, const Words& b, std::vector<bool>& removed,
               std::vector<bool>& inserted)
        : a_(a)
        , b_(b)
        , removed_(removed)
        , inserted_(inserted) {}

    // Ranges are half-open. With the words 0 1 2 against 0 3 2, the shared 0 and 2 are trimmed and
    // only 1 against 3 reaches bisect(), which marks both. If one side is used up, what is left of
    // the other is wholly removed or inserted.
    void run(int aStart, int aEnd, int bStart, int bEnd) {
        while (aStart < aEnd && bStart < bEnd && a_[size_t(aStart)] == b_[size_t(bStart)]) {
            ++aStart;
            ++bStart;
        }
        while (aStart < aEnd && bStart < bEnd && a_[size_t(aEnd - 1)] == b_[size_t(bEnd - 1)]) {
            --aEnd;
            --bEnd;
        }
        if (aStart == aEnd) {
            for (int j = bStart; j < bEnd; ++j)
                inserted_[size_t(j)] = true;
            return;
        }
        if (bStart == bEnd) {
            for (int i = aStart; i < aEnd; ++i)
                removed_[size_t(i)] = true;
            return;
        }
        bisect(aStart, aEnd, bStart, bEnd);
    }

private:
    bool same(int aIndex, int bIndex) const { return a_[size_t(aIndex)] == b_[size_t(bIndex)]; }

    // Finds where a forward and a backward search for a shortest path meet, and solves the two
    // halves on either side of that point.
    void bisect(int aStart, int aEnd, int bStart, int bEnd) {
        const int n = aEnd - aStart;
        const int m = bEnd - bStart;
        // The two searches share the edits between them, so each needs at most half of n + m,
        // rounded up. Diagonal k = x - y may be negative and is stored at offset + k.
        const int maxD = (n + m + 1) / 2;
        const int offset = maxD;
        const int length = 2 * maxD + 2;
        // Each entry holds the furthest x reached on its diagonal, with -1 for one not reached
        // yet. The 0 at offset + 1 is a seed that makes the first round, d = 0, start at x = 0.
        forward_.assign(size_t(length), -1);
        backward_.assign(size_t(length), -1);
        forward_[size_t(offset + 1)] = 0;
        backward_[size_t(offset + 1)] = 0;
        const int delta = n - m;
        // The number of edits is odd exactly when delta is. For an odd delta the paths meet during
        // a forward step, for an even one during a backward step, so only that loop tests for it.
        const bool checkForward = (delta % 2) != 0;
        int k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (int d = 0; d < maxD; ++d) {
            for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const int k1o = offset + k1;
                // Takes the neighbouring diagonal that got further: from k + 1 the step inserts a
                // word and x stays, from k - 1 it removes one and x grows by 1. Equal words are
                // then followed without cost.
                int x1 =
                    (k1 == -d || (k1 != d && forward_[size_t(k1o - 1)] < forward_[size_t(k1o + 1)]))
                        ? forward_[size_t(k1o + 1)]
                        : forward_[size_t(k1o - 1)] + 1;
                int y1 = x1 - k1;
                while (x1 < n && y1 < m && same(aStart + x1, bStart + y1)) {
                    ++x1;
                    ++y1;
                }
                forward_[size_t(k1o)] = x1;
                if (x1 > n) {
                    // This diagonal has run off the end of the left words, so later rounds leave
                    // it out. The next case does the same at the other end for the right words.
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (checkForward) {
                    // Backward diagonals count from the end, so forward k1 is the same line as
                    // backward delta - k1. With n = 5 and m = 4, forward 1 matches backward 0. The
                    // paths meet once x1 reaches n minus the backward x.
                    const int k2o = offset + delta - k1;
                    if (k2o >= 0 && k2o < length && backward_[size_t(k2o)] != -1 &&
                        x1 >= n - backward_[size_t(k2o)]) {
                        return split(aStart, aEnd, bStart, bEnd, x1, y1);
                    }
                }
            }
            for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const int k2o = offset + k2;
                int x2 = (k2 == -d ||
                          (k2 != d && backward_[size_t(k2o - 1)] < backward_[size_t(k2o + 1)]))
                             ? backward_[size_t(k2o + 1)]
                             : backward_[size_t(k2o - 1)] + 1;
                int y2 = x2 - k2;
                while (x2 < n && y2 < m && same(aEnd - x2 - 1, bEnd - y2 - 1)) {
                    ++x2;
                    ++y2;
                }
                backward_[size_t(k2o)] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!checkForward) {
                    const int k1o = offset + delta - k2;
                    if (k1o >= 0 && k1o < length && forward_[size_t(k1o)] != -1) {
                        const int x1 = forward_[size_t(k1o)];
                        const int y1 = offset + x1 - k1o;
                        if (x1 >= n - x2) return split(aStart, aEnd, bStart, bEnd, x1, y1);
                    }
                }
            }
        }
        // Nothing in common.
        for (int i = aStart; i < aEnd; ++i)
            removed_[size_t(i)] = true;
        for (int j = bStart; j < bEnd; ++j)
            inserted_[size_t(j)] = true;
    }

    // x and y are relative to the starts of the ranges. The recursion overwrites forward_ and
    // backward_, so bisect() must return right after this call and not read them again.
    void split(int aStart, int aEnd, int bStart, int bEnd, int x, int y) {
        run(aStart, aStart + x, bStart, bStart + y);
        run(aStart + x, aEnd, bStart + y, bEnd);
    }

    const Words& a_;
    const Words& b_;
    std::vector<bool>& removed_;
    std::vector<bool>& inserted_;
    std::vector<int> forward_;
    std::vector<int> backward_;
};

// A line feed is not a separator here, so words() relies on normalised() having turned line feeds
// into spaces.
bool isWordSeparator(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

std::optional<PDFTextDiffer::Result> PDFTextDiffer::diff(const QString& leftPath,
                                                         const QString& rightPath) {
    const auto left = platform::PdfDocument::open(leftPath);
    const auto right = platform::PdfDocument::open(rightPath);
    if (!left || !right) return std::nullopt;
    const auto leftText = left->wholeText();
    const auto rightText = right->wholeText();
    if (!leftText || !rightText) return std::nullopt;
    return compare(normalised(*leftText), normalised(*rightText));
}

PDFTextDiffer::Result PDFTextDiffer::compare(const QString& leftText, const QString& rightText) {
    const QStringList a = words(leftText);
    const QStringList b = words(rightText);
    const WordMarks marks = diffWords(a, b);
    return {attributedText(a, marks.removed, removedColor()),
            attributedText(b, marks.inserted, insertedColor())};
}

// The hyphen at a line end must go before the line feeds do, or the pair would no longer be found:
// "exam-\nple\ntext" becomes "example text". The panes show this normalised text too.
QString PDFTextDiffer::normalised(const QString& text) {
    return basekit::folded(text, basekit::Folding::DiacriticInsensitive)
        .remove(QStringLiteral("-\n"))
        .replace(u'\n', u' ');
}

QStringList PDFTextDiffer::words(const QString& text) {
    QStringList found;
    qsizetype start = -1;
    // The loop goes one past the end, which counts as a separator and closes the last word. Runs
    // of separators give no empty words: " a  bc" yields "a" and "bc".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || isWordSeparator(text.at(i));
        if (separator && start >= 0) {
            found << text.mid(start, i - start);
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return found;
}

PDFTextDiffer::WordMarks PDFTextDiffer::diffWords(const QStringList& a, const QStringList& b) {
    // Words become numbers, so the search compares integers.
    QHash<QString, int> numbers;
    auto intern = [&numbers](const QStringList& list) {
        Words out;
        out.reserve(size_t(list.size()));
        for (const QString& word : list) {
            auto it = numbers.constFind(word);
            // A new word gets the count so far as its number: 0, then 1, and so on. Both lists
            // share the table, so equal words have equal numbers on either side.
            if (it == numbers.cend()) it = numbers.insert(word, int(numbers.size()));
            out.push_back(*it);
        }
        return out;
    };
    const Words left = intern(a);
    const Words right = intern(b);
    WordMarks marks{std::vector<bool>(left.size()), std::vector<bool>(right.size())};
    LinearDiff(left, right, marks.removed, marks.inserted)
        .run(0, int(left.size()), 0, int(right.size()));
    return marks;
}

basekit::AttributedString PDFTextDiffer::attributedText(const QStringList& words,
                                                        const std::vector<bool>& highlighted,
                                                        const QColor& color) {
    const QTextCharFormat plain;
    QTextCharFormat shaded;
    shaded.setBackground(color);
    basekit::AttributedString text;
    qsizetype index = 0;
    while (index < words.size()) {
        const bool marked = size_t(index) < highlighted.size() && highlighted[size_t(index)];
        qsizetype end = index + 1;
        while (end < words.size() &&
               (size_t(end) < highlighted.size() && highlighted[size_t(end)]) == marked)
            ++end;
        // The space between two runs stays plain, while spaces inside a run take its shading. With
        // a, b, c and only b and c marked, "b c" is shaded as one piece.
        if (!text.isEmpty()) text.append(QStringLiteral(" "), plain);
        text.append(words.mid(index, end - index).join(u' '), marked ? shaded : plain);
        index = end;
    }
    return text;
}

// The low alpha lets the view's background show through, so the shading stays light behind the
// text.
QColor PDFTextDiffer::removedColor() {
    return QColor::fromRgbF(1.0f, 0.231f, 0.188f, 0.3f);
}

QColor PDFTextDiffer::insertedColor() {
    return QColor::fromRgbF(0.204f, 0.78f, 0.349f, 0.3f);
}

} // namespace app
