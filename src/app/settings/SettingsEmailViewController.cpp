/*
 * Lays out the recipients pane and turns its two buttons into calls on the table model. The model
 * does the inserting and deleting in the view context; the pane supplies the selection and starts
 * the editing. The selection also decides whether the remove button is enabled, so it is usable
 * just while there is something to delete.
 */
#include "app/settings/SettingsEmailViewController.h"

#include "app/settings/RecipientsTableModel.h"

#include "common/SettingsTexts.h"
#include "panekit/SymbolIcon.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

namespace texts = common::settingstexts;

namespace {

// The button shows an icon alone, so its name serves both as the tooltip and as the text for
// assistive technology.
QToolButton* smallButton(const QString& symbol, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(panekit::symbolIcon(symbol));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    return button;
}

} // namespace

SettingsEmailViewController::SettingsEmailViewController(
    platform::ManagedObjectContext& viewContext, QWidget* parent)
    : QWidget(parent)
    , model_(new RecipientsTableModel(viewContext, this))
    , tableView_(new QTableView(this)) {
    tableView_->setObjectName(QStringLiteral("recipients"));
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Besides a double click and the edit key, typing on a cell starts editing it.
    tableView_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    tableView_->verticalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // The label column starts at 200 pixels; the address column, being last, takes the remaining
    // width.
    tableView_->horizontalHeader()->resizeSection(RecipientsTableModel::LabelColumn, 200);

    auto* plus = smallButton(QStringLiteral("plus"), texts::emailAddRecipient(), this);
    plus->setObjectName(QStringLiteral("add"));
    auto* minus = smallButton(QStringLiteral("minus"), texts::emailRemoveRecipients(), this);
    minus->setObjectName(QStringLiteral("remove"));
    connect(plus, &QToolButton::clicked, this, &SettingsEmailViewController::add);
    connect(minus, &QToolButton::clicked, this, &SettingsEmailViewController::remove);
    const auto enableMinus = [this, minus] {
        minus->setEnabled(tableView_->selectionModel()->hasSelection());
    };
    // The table has this selection model only from setModel() on, and a later setModel() would
    // bring a new one, leaving this connection on the old.
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            enableMinus);
    // The signal reports changes only, so the first state, nothing selected, has to be set by
    // hand.
    enableMinus();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(plus);
    buttons->addWidget(minus);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(tableView_, 1);
    column->addLayout(buttons);
}

void SettingsEmailViewController::add() {
    const QModelIndex label =
        model_->index(model_->addRecipient(), RecipientsTableModel::LabelColumn);
    // Making the cell current first brings the new row into view and selects it; the editor then
    // opens on that cell.
    tableView_->setCurrentIndex(label);
    tableView_->edit(label);
}

void SettingsEmailViewController::remove() {
    // Plain row numbers are collected before the model changes, since removing rows alters the
    // selection. selectedRows() gives one index per fully selected row, so a row is not listed
    // once for each column.
    QList<int> rows;
    for (const QModelIndex& index : tableView_->selectionModel()->selectedRows())
        rows << index.row();
    model_->removeRecipients(rows);
}

} // namespace app
