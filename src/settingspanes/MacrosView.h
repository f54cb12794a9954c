#pragma once

#include <QGroupBox>
#include <QList>

class QToolButton;

namespace settingspanes {

class MacroItemView;

// "Available Macros": a disclosure button over a grid of the macros a template may hold, five
// rows filled column by column. It starts collapsed.
class MacrosView : public QGroupBox {
    Q_OBJECT
public:
    explicit MacrosView(QWidget* parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton& disclosure() const { return *disclosure_; }
    // In the order of the cell list, the empty one included.
    const QList<MacroItemView*>& cells() const { return cells_; }

signals:
    void expandedChanged(bool expanded);
    // A cell was double-clicked; the empty cell says so too, with an empty macro.
    void macroChosen(const QString& macro);

private:
    QToolButton* disclosure_;
    QWidget* grid_;
    QList<MacroItemView*> cells_;
    bool expanded_ = false;
};

} // namespace settingspanes
