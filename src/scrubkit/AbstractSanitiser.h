#pragma once

#include "scrubkit/HeadingRules.h"

#include <QList>
#include <QString>

namespace scrubkit {

// Cleans abstracts taken from article pages. Callers run the three steps in this order, each
// on the result of the one before: preProcess, automaticallyReplace (optional for some
// callers), postProcess. All three are pure text functions, safe on any thread. The heading
// table and its compiled expressions are built once per process and shared.
class AbstractSanitiser {
public:
    // Strips tags, a leading "Abstract"/"Summary" label and diacritics, moves a highlights
    // block behind the abstract and repairs mis-encoded glyphs.
    static QString preProcess(const QString& text);
    // Finds the heading style the abstract uses and turns each run-in heading into a
    // stand-alone upper-case line; the text comes back unchanged when no style fits.
    QString automaticallyReplace(const QString& text) const;
    // One blank line between paragraphs, each heading line directly above its paragraph.
    static QString postProcess(const QString& text);

private:
    struct HeadingMatch {
        qsizetype start;
        qsizetype length;
        QString matchedText;
        QString replacementText;
        int ruleIndex;
    };

    // `folded` is the text case-folded, for the plain searches before expressions that ignore
    // case.
    bool detectHeadings(const QString& text, const QString& folded, HeadingStyle style) const;
    QString replaceHeadings(const QString& text, const QString& folded, HeadingStyle style) const;
    static QList<HeadingMatch> resolveOverlaps(QList<HeadingMatch> matches);
};

} // namespace scrubkit
