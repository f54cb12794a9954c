/*
 * Lays out one cell per macro in a grid that a disclosure button shows and hides. A double-click
 * travels from the cell through macroChosen to whoever listens; nothing is inserted here. Button
 * clicks and outside calls both go through setExpanded, which keeps the flag, the arrow and the
 * grid's visibility in step.
 */
#include "settingspanes/MacrosView.h"

#include "settingspanes/MacroItemView.h"

#include "common/SettingsTexts.h"
#include "common/TemplateLiterals.h"

#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace settingspanes {

namespace {

constexpr int rows = 5;

} // namespace

MacrosView::MacrosView(QWidget* parent)
    : QGroupBox(parent)
    , disclosure_(new QToolButton(this))
    , grid_(new QWidget(this)) {
    disclosure_->setObjectName(QStringLiteral("macrosDisclosure"));
    disclosure_->setText(common::settingstexts::availableMacros());
    disclosure_->setAutoRaise(true);
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setArrowType(Qt::RightArrow);

    auto* layout = new QGridLayout(grid_);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setHorizontalSpacing(20);
    layout->setVerticalSpacing(0);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const QStringList& macros = common::templates::settingsMacroCells();
    for (int index = 0; index < macros.size(); ++index) {
        auto* cell = new MacroItemView(macros[index], grid_);
        cell->setFont(small);
        cell->setForegroundRole(QPalette::PlaceholderText);
        cell->setMinimumHeight(10);
        // The remainder gives the row and the quotient the column: index 7 lands in row 2 of
        // column 1.
        layout->addWidget(cell, index % rows, index / rows, Qt::AlignLeft | Qt::AlignVCenter);
        connect(cell, &MacroItemView::chosen, this, &MacrosView::macroChosen);
        cells_ << cell;
    }
    // An empty column after the last one takes the spare width, so the cells stay packed to the
    // left.
    layout->setColumnStretch(layout->columnCount(), 1);
    // Hidden directly to agree with expanded_ being false; setExpanded(false) would return early
    // here.
    grid_->hide();

    auto* column = new QVBoxLayout(this);
    column->addWidget(disclosure_, 0, Qt::AlignLeft);
    column->addWidget(grid_);
    connect(disclosure_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
}

bool MacrosView::isExpanded() const {
    return expanded_;
}

void MacrosView::setExpanded(bool expanded) {
    // Besides saving work, this ends the echo when two views are connected to each other's
    // setExpanded.
    if (expanded == expanded_) return;
    expanded_ = expanded;
    disclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    grid_->setVisible(expanded);
    emit expandedChanged(expanded);
}

} // namespace settingspanes
