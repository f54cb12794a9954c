#pragma once

#include <QGroupBox>

class QVBoxLayout;

namespace settingspanes {

// One titled section of a settings form; rows are stacked top to bottom.
class FormSection : public QGroupBox {
    Q_OBJECT
public:
    FormSection(const QString& title, QWidget* parent);
    void addRow(QWidget* row);
    void addRow(QLayout* row);

private:
    QVBoxLayout* rows_;
};

} // namespace settingspanes
