#pragma once

#include "deskkit/HighlightingTextView.h"

#include <QStringList>

namespace hostkit {

// Shows the window's search terms ("Search_Term_Updated") white on green wherever they occur,
// letter case and diacritics ignored. The marks are drawn over the text; the text itself is
// never changed.
class SearchHighlightingTextView : public deskkit::HighlightingTextView {
    Q_OBJECT
public:
    explicit SearchHighlightingTextView(QWidget* parent = nullptr);

    const QStringList& searchTerms() const { return searchTerms_; }
    void setSearchTerms(const QStringList& terms);

private:
    void highlightSearchTerms();

    QStringList searchTerms_;
};

} // namespace hostkit
