#pragma once

#include "hostkit/SearchHighlightingTextView.h"

class QMenu;

namespace hostkit {

// A paper's authors. With text selected, its menu searches the library for the selection as an
// author, or changes its letter case; without, it is the standard text menu.
class AuthorsTextView : public SearchHighlightingTextView {
    Q_OBJECT
public:
    explicit AuthorsTextView(QWidget* parent = nullptr);

    // The menu the view shows at the position; the caller owns it.
    QMenu* makeContextMenu(const QPoint& position);
    // Posts "Search" with {"Author": the selected text}.
    void searchAuthors();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace hostkit
