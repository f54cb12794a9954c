#pragma once

#include <QList>

class QAction;
class QObject;
class QTextEdit;

// Changing the letter case of a text view's selection, as its context menus offer it.
namespace hostkit {

enum class CaseTransform { upper, lower, capitalised };

// Replaces the selected text with its transformed form, as typing would (one undo step); an
// empty selection changes nothing. Letter case is changed without regard to locale.
void transformSelection(QTextEdit& view, CaseTransform transform);
// "UPPER CASE", "lower case", "Capitalised", acting on the view, owned by the parent.
QList<QAction*> caseTransformMenuItems(QTextEdit& view, QObject* parent);

} // namespace hostkit
