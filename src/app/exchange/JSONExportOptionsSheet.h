#pragma once

#include "app/exchange/JSONExportVocabulary.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace app {

class JSONExportOptions;

// The options of a JSON export, edited in place: which papers (three scope rows, "Selected
// Papers" only while the table has a selection) and which fields (twenty check boxes in two
// columns, with All and None). "Export…" is the default button and is off while no field is
// ticked; Cancel, Escape and the title bar's close end it as cancelled. exec() answers 1 for
// Export and 0 otherwise. 400 pixels wide, as tall as its content; every row follows the
// options as they change.
class JSONExportOptionsSheet : public QDialog {
    Q_OBJECT
public:
    explicit JSONExportOptionsSheet(JSONExportOptions& options, QWidget* parent = nullptr);

    // The fields top to bottom, left column first: the non-date fields by label, then the four
    // dates by label; the left column holds the first half.
    static const QList<JSONExportField>& fieldOrder();

private:
    void showScope();
    void showFields();

    JSONExportOptions& options_;
    QHash<JSONExportScope, QRadioButton*> scopeRows_;
    QHash<JSONExportField, QCheckBox*> fieldRows_;
    QPushButton* exportButton_ = nullptr;
};

} // namespace app
