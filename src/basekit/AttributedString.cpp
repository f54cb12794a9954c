/*
 * Keeps styled text as a list of runs in which no run is empty and no two neighbours share a
 * format. Appending and restyling both restore that rule, and the default equality depends on it:
 * the same text with the same styles then has only one list of runs. Restyling cuts the runs at
 * the edges of the range, replaces what lies between with one run and merges it with its
 * neighbours.
 */
#include "basekit/AttributedString.h"

namespace basekit {

AttributedString::AttributedString(const QString& text, const QTextCharFormat& format) {
    append(text, format);
}

QString AttributedString::string() const {
    QString text;
    for (const TextRun& run : runs_)
        text += run.text;
    return text;
}

qsizetype AttributedString::length() const {
    qsizetype total = 0;
    for (const TextRun& run : runs_)
        total += run.text.size();
    return total;
}

void AttributedString::append(const QString& text, const QTextCharFormat& format) {
    if (text.isEmpty()) return;
    if (!runs_.isEmpty() && runs_.last().format == format)
        runs_.last().text += text;
    else
        runs_.append({text, format});
}

void AttributedString::append(const AttributedString& other) {
    for (const TextRun& run : other.runs_)
        append(run.text, run.format);
}

// With runs "abc" and "def", position 3 returns 1 and splits nothing, while position 4 leaves
// "abc", "d", "ef" and returns 2. The end of the text returns the number of runs. A split leaves
// two neighbours with equal formats, which the caller must put right.
qsizetype AttributedString::splitAt(qsizetype position) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < runs_.size(); ++i) {
        const qsizetype end = start + runs_[i].text.size();
        if (position == start) return i;
        if (position < end) {
            TextRun tail{runs_[i].text.mid(position - start), runs_[i].format};
            runs_[i].text.truncate(position - start);
            runs_.insert(i + 1, tail);
            return i + 1;
        }
        start = end;
    }
    return runs_.size();
}

void AttributedString::setFormat(qsizetype start, qsizetype length, const QTextCharFormat& format) {
    // Both ends are clamped to the text, so a range reaching past it is shortened. An empty range
    // returns before any split, which would otherwise leave equal neighbours behind.
    start = qBound<qsizetype>(0, start, this->length());
    const qsizetype end = qBound<qsizetype>(start, start + length, this->length());
    if (start == end) return;
    // The start is split first: the second split happens at or after it, so `first` stays valid.
    // In the other order, splitting the start could shift `last` by one.
    const qsizetype first = splitAt(start);
    const qsizetype last = splitAt(end);
    QString covered;
    for (qsizetype i = first; i < last; ++i)
        covered += runs_[i].text;
    runs_.remove(first, last - first);
    runs_.insert(first, {covered, format});
    // Merge with equal neighbours so that runs stay few.
    if (first + 1 < runs_.size() && runs_[first + 1].format == format) {
        // The following run is merged before the preceding one, because removing it does not move
        // the run at `first`.
        runs_[first].text += runs_[first + 1].text;
        runs_.removeAt(first + 1);
    }
    if (first > 0 && runs_[first - 1].format == format) {
        runs_[first - 1].text += runs_[first].text;
        runs_.removeAt(first);
    }
}

// A position on the border of two runs belongs to the later one. A negative position matches no
// run and gives the empty format too.
QTextCharFormat AttributedString::formatAt(qsizetype position) const {
    qsizetype start = 0;
    for (const TextRun& run : runs_) {
        if (position >= start && position < start + run.text.size()) return run.format;
        start += run.text.size();
    }
    return {};
}

AttributedString joined(const QList<AttributedString>& elements,
                        const AttributedString& separator) {
    AttributedString result;
    for (const AttributedString& element : elements) {
        // The test is on the text built so far, not on the element: "a", "", "b" joined with ", "
        // gives "a, , b", while "", "a" gives just "a".
        if (!result.isEmpty()) result.append(separator);
        result.append(element);
    }
    return result;
}

AttributedString joined(const QList<AttributedString>& elements, const QString& separator) {
    return joined(elements, AttributedString(separator));
}

} // namespace basekit
