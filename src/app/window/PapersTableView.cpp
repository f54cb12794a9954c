#include "app/window/PapersTableView.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace app {

PapersTableView::PapersTableView(QWidget* parent)
    : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(true);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit openRequested(); });
}

QItemSelectionModel::SelectionFlags PapersTableView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    if (flags != QItemSelectionModel::NoUpdate) userSelectionChange_ = true;
    return flags;
}

void PapersTableView::selectAll() {
    userSelectionChange_ = true;
    QTableView::selectAll();
}

void PapersTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier)) {
        emit openRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace app
