/*
 * Swaps the standard text menu for one with author search and case changes when text is selected.
 * The search entry leads to a notification that carries the selection, so the view needs no
 * knowledge of who does the searching.
 */
#include "hostkit/AuthorsTextView.h"

#include "hostkit/TextCaseTransforms.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/SharingTexts.h"
#include "deskkit/TextViews.h"
#include "platform/notify/NotificationCenter.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace hostkit {

AuthorsTextView::AuthorsTextView(QWidget* parent)
    : SearchHighlightingTextView(parent) {}

QMenu* AuthorsTextView::makeContextMenu(const QPoint& position) {
    // Both branches return a new menu, so the caller can treat them alike.
    if (!textCursor().hasSelection()) return createStandardContextMenu(position);
    auto* menu = new QMenu(this);
    QAction* search = menu->addAction(QIcon::fromTheme(QStringLiteral("edit-find")),
                                      common::texts::searchAuthors());
    connect(search, &QAction::triggered, this, &AuthorsTextView::searchAuthors);
    menu->addSeparator();
    menu->addActions(caseTransformMenuItems(*this, menu));
    return menu;
}

void AuthorsTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(event->pos());
    // popup() returns at once, so the menu must outlive this method; the attribute lets it delete
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void AuthorsTextView::searchAuthors() {
    // The selection is read when the search runs, not when the menu is built.
    const QString selected = deskkit::selectedString(*this);
    basekit::log::ui().log("Search authors - " +
                           platform::quotedForLog(selected, platform::logQuoteLength));
    platform::NotificationCenter::defaultCenter().post(
        common::notification::search(), {{common::notification::key::author(), selected}});
}

} // namespace hostkit
