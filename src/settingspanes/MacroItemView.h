#pragma once

#include <QLabel>

namespace settingspanes {

// One cell of the macro grid: its macro as plain text. A double-click chooses it; a single
// click does nothing.
class MacroItemView : public QLabel {
    Q_OBJECT
public:
    explicit MacroItemView(const QString& macro, QWidget* parent = nullptr);
    const QString& macro() const { return macro_; }

signals:
    void chosen(const QString& macro);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString macro_;
};

} // namespace settingspanes
