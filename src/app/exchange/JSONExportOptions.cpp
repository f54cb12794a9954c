/*
 * Holds the choices of an export and announces their changes; each setter returns early on an
 * equal value, so a listener that writes back the value it was just told about does not set off
 * another signal.
 */
#include "app/exchange/JSONExportOptions.h"

namespace app {

JSONExportOptions::JSONExportOptions(QObject* parent)
    : QObject(parent)
    , selectedFields_(allJSONExportFields().begin(), allJSONExportFields().end()) {}

void JSONExportOptions::setScope(JSONExportScope scope) {
    if (scope == scope_) return;
    scope_ = scope;
    emit scopeChanged();
}

void JSONExportOptions::setSelectedFields(const QSet<JSONExportField>& fields) {
    if (fields == selectedFields_) return;
    selectedFields_ = fields;
    emit selectedFieldsChanged();
}

void JSONExportOptions::setHasSelection(bool hasSelection) {
    if (hasSelection == hasSelection_) return;
    hasSelection_ = hasSelection;
    emit hasSelectionChanged();
}

} // namespace app
