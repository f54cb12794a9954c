/*
 * Decides which of two version strings is newer by cutting both into runs of digits and runs of
 * other characters and comparing these pairwise from the left. The first unequal pair settles the
 * order. If one list runs out first, the kind of the next run in the longer list settles it.
 */
#include "platform/update/VersionComparison.h"

#include "platform/text/NumericComparison.h"

#include <QList>
#include <QStringView>

namespace platform::update {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

struct Token {
    QStringView text;
    bool numeric;
};

// Dots end a run but leave no token, so "3..0" and "3.0" give equal lists. The views point into
// version, which must outlive the list.
QList<Token> tokens(const QString& version) {
    QList<Token> result;
    qsizetype i = 0;
    while (i < version.size()) {
        if (version[i] == u'.') {
            ++i;
            continue;
        }
        const bool numeric = isAsciiDigit(version[i]);
        qsizetype end = i;
        while (end < version.size() && version[end] != u'.' &&
               isAsciiDigit(version[end]) == numeric)
            ++end;
        result.append({QStringView(version).sliced(i, end - i), numeric});
        i = end;
    }
    return result;
}

} // namespace

int compareVersions(const QString& a, const QString& b) {
    const QList<Token> left = tokens(a);
    const QList<Token> right = tokens(b);
    const qsizetype shared = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const Token& l = left[i];
        const Token& r = right[i];
        int order = 0;
        if (l.numeric != r.numeric)
            order = l.numeric ? 1 : -1; // "3.0.1" is a release after "3.0b1"
        else
            order = compareNumerically(l.text, r.text);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    const bool leftLonger = left.size() > right.size();
    const Token& extra = leftLonger ? left[shared] : right[shared];
    // For "3.0b2" against "3.0" the extra run is "b": leftLonger is true, longerIsNewer false, the
    // answer -1.
    const bool longerIsNewer = extra.numeric;
    return (leftLonger == longerIsNewer) ? 1 : -1;
}

} // namespace platform::update
