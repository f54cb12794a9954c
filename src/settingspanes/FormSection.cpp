/*
 * A titled group box whose vertical layout takes widgets or nested layouts as rows, in the order
 * they are added.
 */
#include "settingspanes/FormSection.h"

#include <QVBoxLayout>

namespace settingspanes {

FormSection::FormSection(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
    , rows_(new QVBoxLayout(this)) {
    rows_->setSpacing(10);
}

void FormSection::addRow(QWidget* row) {
    rows_->addWidget(row);
}

void FormSection::addRow(QLayout* row) {
    rows_->addLayout(row);
}

} // namespace settingspanes
