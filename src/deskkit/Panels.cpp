#include "deskkit/Panels.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QList>

namespace deskkit {

QLabel* setPanelMessage(QFileDialog& panel, const QString& message) {
    panel.setOption(QFileDialog::DontUseNativeDialog);
    auto* label = new QLabel(message, &panel);
    label->setWordWrap(true);
    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    if (!grid) {
        label->hide();
        return label;
    }
    // The panel's grid has no free row above its contents: move every item one row down.
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    const int columns = grid->columnCount();
    while (grid->count() > 0) {
        Placed p{};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed << p;
    }
    grid->addWidget(label, 0, 0, 1, columns);
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    return label;
}

} // namespace deskkit
