#pragma once

#include "app/exchange/JSONExportVocabulary.h"

#include <QObject>
#include <QSet>

namespace app {

// The choices of one JSON export, shared by the command and the options sheet. A setter
// signals only when the value really changes (for the fields: other members).
class JSONExportOptions : public QObject {
    Q_OBJECT
public:
    explicit JSONExportOptions(QObject* parent = nullptr);

    JSONExportScope scope() const { return scope_; }
    void setScope(JSONExportScope scope);
    // All twenty at first.
    const QSet<JSONExportField>& selectedFields() const { return selectedFields_; }
    void setSelectedFields(const QSet<JSONExportField>& fields);
    // Whether the papers table has a selection; "Selected Papers" is offered only then.
    bool hasSelection() const { return hasSelection_; }
    void setHasSelection(bool hasSelection);

signals:
    void scopeChanged();
    void selectedFieldsChanged();
    void hasSelectionChanged();

private:
    JSONExportScope scope_ = JSONExportScope::entireDatabase;
    QSet<JSONExportField> selectedFields_;
    bool hasSelection_ = false;
};

} // namespace app
