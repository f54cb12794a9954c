/*
 * Builds the options dialog and keeps it in step with a JSONExportOptions object that the caller
 * owns. A click writes to the options, whose change signals call showScope() and showFields(), and
 * these set the rows from the options again. What is ticked is thus decided by the options and not
 * by the widgets. The sheet holds them by reference, so they must outlive it.
 */
#include "app/exchange/JSONExportOptionsSheet.h"

#include "app/exchange/JSONExportOptions.h"

#include "common/DesktopTexts.h"
#include "common/ExchangeTexts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace app {

namespace {

constexpr int sheetWidth = 400;

// Decides which fields fieldOrder() puts last; a date field not listed here would be sorted among
// the others by its label.
bool isDate(JSONExportField field) {
    return field == JSONExportField::publicationDate || field == JSONExportField::dateAdded ||
           field == JSONExportField::readDate || field == JSONExportField::lastOpened;
}

// Made without a parent, like the other widgets here; the dialog becomes the parent once the
// layout holding them is part of its own.
QLabel* boldLabel(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A button that Return never reaches: only "Export…" is the dialog's default.
QPushButton* button(const QString& text, bool flat) {
    auto* made = new QPushButton(text);
    made->setObjectName(text);
    made->setAutoDefault(false);
    made->setFlat(flat);
    return made;
}

} // namespace

const QList<JSONExportField>& JSONExportOptionsSheet::fieldOrder() {
    // Sorted once, on the first call, and kept for the life of the program. The sort works on a
    // copy, so the list behind allJSONExportFields() keeps its own order.
    static const QList<JSONExportField> order = [] {
        QList<JSONExportField> fields = allJSONExportFields();
        std::stable_sort(fields.begin(), fields.end(), [](JSONExportField a, JSONExportField b) {
            // When just one of the two is a date, the other goes first; labels decide only between
            // two fields of the same kind.
            if (isDate(a) != isDate(b)) return !isDate(a);
            return label(a) < label(b);
        });
        return fields;
    }();
    return order;
}

JSONExportOptionsSheet::JSONExportOptionsSheet(JSONExportOptions& options, QWidget* parent)
    : QDialog(parent)
    , options_(options) {
    setWindowTitle(common::texts::exportAsJSON());
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);

    auto* scopeSection = new QVBoxLayout;
    scopeSection->setSpacing(6);
    scopeSection->addWidget(boldLabel(common::texts::exportPrompt()));
    auto* scopeColumns = new QHBoxLayout;
    auto* leftScopes = new QVBoxLayout;
    auto* rightScopes = new QVBoxLayout;
    rightScopes->setSpacing(4);
    for (JSONExportScope scope : allJSONExportScopes()) {
        auto* row = new QRadioButton(rawValue(scope));
        row->setObjectName(rawValue(scope));
        scopeRows_.insert(scope, row);
        (scope == JSONExportScope::entireDatabase ? leftScopes : rightScopes)
            ->addWidget(row, 0, Qt::AlignLeft);
        // clicked comes from the user alone, while setChecked() sends only toggled. Connected to
        // toggled, each refresh in showScope() would write back into the options.
        connect(row, &QRadioButton::clicked, this, [this, scope] {
            options_.setScope(scope);
            // Choosing the scope already set sends no scopeChanged, so the rows are refreshed here
            // as well.
            showScope();
        });
    }
    leftScopes->addStretch();
    rightScopes->addStretch();
    scopeColumns->addLayout(leftScopes, 1);
    scopeColumns->addLayout(rightScopes, 1);
    scopeSection->addLayout(scopeColumns);
    layout->addLayout(scopeSection);
    layout->addWidget(divider());

    auto* header = new QHBoxLayout;
    header->addWidget(boldLabel(common::texts::exportFieldsHeading()));
    header->addStretch();
    QPushButton* all = button(common::texts::allFields(), true);
    QPushButton* none = button(common::texts::noFields(), true);
    header->addWidget(all);
    header->addWidget(none);
    layout->addLayout(header);
    connect(all, &QPushButton::clicked, this, [this] {
        const QList<JSONExportField>& fields = allJSONExportFields();
        options_.setSelectedFields({fields.begin(), fields.end()});
    });
    connect(none, &QPushButton::clicked, this, [this] { options_.setSelectedFields({}); });

    auto* fieldColumns = new QHBoxLayout;
    auto columns = std::array{new QVBoxLayout, new QVBoxLayout};
    const QList<JSONExportField>& order = fieldOrder();
    // Rounds up, so an odd field goes to the left column: 20 fields split into 10 and 10, 21 into
    // 11 and 10.
    const qsizetype leftCount = (order.size() + 1) / 2;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const JSONExportField field = order[i];
        auto* row = new QCheckBox(label(field));
        row->setObjectName(label(field));
        fieldRows_.insert(field, row);
        columns[i < leftCount ? 0 : 1]->addWidget(row, 0, Qt::AlignLeft);
        connect(row, &QCheckBox::clicked, this, [this, field] {
            QSet<JSONExportField> fields = options_.selectedFields();
            // remove() returns false when the field was not in the set, so this line toggles it: a
            // selected field is taken out, any other is put in. The result depends on the options,
            // not on the state of the check box.
            if (!fields.remove(field)) fields.insert(field);
            options_.setSelectedFields(fields);
            showFields();
        });
    }
    // The stretch keeps the rows at the top when one column is shorter. The two column layouts
    // have no owner until addLayout() takes them.
    for (QVBoxLayout* column : columns) {
        column->addStretch();
        fieldColumns->addLayout(column, 1);
    }
    layout->addLayout(fieldColumns);
    layout->addWidget(divider());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = button(common::texts::cancel(), false);
    exportButton_ = new QPushButton(common::texts::exportEllipsis());
    exportButton_->setObjectName(common::texts::exportEllipsis());
    exportButton_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(exportButton_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(exportButton_, &QPushButton::clicked, this, &QDialog::accept);

    // Connected to the options and not only to the clicks, so that changes made by All, None or
    // code outside the sheet reach the rows too.
    connect(&options_, &JSONExportOptions::scopeChanged, this, &JSONExportOptionsSheet::showScope);
    connect(&options_, &JSONExportOptions::hasSelectionChanged, this,
            &JSONExportOptionsSheet::showScope);
    connect(&options_, &JSONExportOptions::selectedFieldsChanged, this,
            &JSONExportOptionsSheet::showFields);
    // The signals report only later changes, so the first state is shown by hand. This has to come
    // after exportButton_ is created, because showFields() uses it.
    showScope();
    showFields();

    setFixedWidth(sheetWidth);
    // heightForWidth() returns -1 when nothing in the layout has a height that depends on its
    // width; the size hint then gives the height.
    setFixedHeight(layout->heightForWidth(sheetWidth) > 0 ? layout->heightForWidth(sheetWidth)
                                                          : sizeHint().height());
}

void JSONExportOptionsSheet::showScope() {
    for (auto row = scopeRows_.begin(); row != scopeRows_.end(); ++row) {
        // The radio buttons share one parent and are exclusive across both columns. Qt ignores
        // unchecking the checked one, but checking the new row clears the old, so the hash's
        // arbitrary order does no harm.
        row.value()->setChecked(row.key() == options_.scope());
        if (row.key() == JSONExportScope::selectedPapers)
            row.value()->setEnabled(options_.hasSelection());
    }
}

void JSONExportOptionsSheet::showFields() {
    const QSet<JSONExportField>& selected = options_.selectedFields();
    for (auto row = fieldRows_.begin(); row != fieldRows_.end(); ++row)
        row.value()->setChecked(selected.contains(row.key()));
    // Keeps an export without fields from being accepted; ticking any field turns the button on
    // again.
    exportButton_->setEnabled(!selected.isEmpty());
}

} // namespace app
