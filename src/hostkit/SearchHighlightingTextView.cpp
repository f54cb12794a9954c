/*
 * Marks every match of the current search terms in white on green. Terms come from the search
 * notification or setSearchTerms(); a change of terms or of text leads to highlightSearchTerms(),
 * which rebuilds all marks from scratch.
 */
#include "hostkit/SearchHighlightingTextView.h"

#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "deskkit/Colors.h"
#include "hostkit/FoldedSearch.h"
#include "platform/notify/NotificationCenter.h"

namespace hostkit {

SearchHighlightingTextView::SearchHighlightingTextView(QWidget* parent)
    : deskkit::HighlightingTextView(parent) {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::searchTermUpdated(),
        [this](const platform::Notification& notification) {
            const QVariant text =
                notification.userInfo.value(common::notification::key::searchString());
            // Anything but a string clears the terms, and with them the marks.
            setSearchTerms(text.typeId() == QMetaType::QString
                               ? common::pipeSeparatedComponents(text.toString())
                               : QStringList());
        });
    // New text is marked at once, as a redraw would.
    connect(this, &QTextEdit::textChanged, this, &SearchHighlightingTextView::highlightSearchTerms);
}

void SearchHighlightingTextView::setSearchTerms(const QStringList& terms) {
    searchTerms_ = terms;
    highlightSearchTerms();
}

void SearchHighlightingTextView::highlightSearchTerms() {
    QList<ExtraSelection> marks;
    const QString text = toPlainText();
    if (!text.isEmpty() && !searchTerms_.isEmpty()) {
        QTextCharFormat format;
        format.setBackground(deskkit::systemGreen());
        format.setForeground(QColor(Qt::white));
        // Folded once and shared by all terms; matches come back in positions of the unfolded
        // text, which the cursors need.
        const FoldedText folded(text);
        for (const QString& term : searchTerms_) {
            if (term.isEmpty()) continue;
            // Each term starts again from the top, so marks of different terms may overlap.
            qsizetype from = 0;
            while (from < text.size()) {
                const std::optional<TextRange> match = folded.find(term, from);
                if (!match) break;
                if (match->length > 0) {
                    QTextCursor cursor(document());
                    cursor.setPosition(int(match->start));
                    cursor.setPosition(int(match->end()), QTextCursor::KeepAnchor);
                    marks.append({cursor, format});
                }
                // Matches of one term do not overlap: "aa" in "aaaa" gives 0 to 2 and 2 to 4. The
                // step of 1 keeps an empty match from looping forever.
                from = match->length > 0 ? match->end() : match->start + 1;
            }
        }
    }
    // Extra selections leave the document untouched, so this does not fire textChanged again. An
    // empty list removes the old marks.
    setExtraSelections(marks);
}

} // namespace hostkit
