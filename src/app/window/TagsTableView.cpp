#include "app/window/TagsTableView.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace app {

namespace {

// Dropped papers get the tag and stay where they are, whatever the drag offered first.
void proposeCopy(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction) event->setDropAction(Qt::CopyAction);
}

} // namespace

TagsTableView::TagsTableView(QWidget* parent)
    : QTableView(parent) {
    setObjectName(QStringLiteral("TagsTable"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Without this every point of a row is "on" it; with it, its edges are "between rows".
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
}

void TagsTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit toggleRequested();
        event->accept();
        return;
    }
    // Before the base class, which would copy the current cell's text.
    if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TagsTableView::mousePressEvent(QMouseEvent* event) {
    emit rowPressed(indexAt(event->position().toPoint()).row());
    QTableView::mousePressEvent(event);
}

void TagsTableView::dragEnterEvent(QDragEnterEvent* event) {
    proposeCopy(event);
    QTableView::dragEnterEvent(event);
}

void TagsTableView::dragMoveEvent(QDragMoveEvent* event) {
    proposeCopy(event);
    QTableView::dragMoveEvent(event);
    // The base class accepts with the drag's own proposal; the answer stays a copy.
    if (event->isAccepted()) proposeCopy(event);
}

void TagsTableView::dropEvent(QDropEvent* event) {
    proposeCopy(event);
    QTableView::dropEvent(event);
    if (event->isAccepted()) proposeCopy(event);
}

} // namespace app
