/*
 * Changes the letter case of a text view's selection and builds the menu actions that do so. Each
 * action calls transformSelection(), which reads the selection when triggered, not when the menu
 * is built. The changed text is selected again afterwards, so another transform can follow at
 * once.
 */
#include "hostkit/TextCaseTransforms.h"

#include "basekit/StringHelpers.h"
#include "common/SharingTexts.h"

#include <QAction>
#include <QTextCursor>
#include <QTextEdit>

namespace hostkit {

void transformSelection(QTextEdit& view, CaseTransform transform) {
    QTextCursor cursor = view.textCursor();
    if (!cursor.hasSelection()) return;
    // The document's own form: paragraph breaks come back as U+2029, which insertText keeps.
    const QString selected = cursor.selectedText();
    QString result;
    switch (transform) {
    case CaseTransform::upper:
        result = selected.toUpper();
        break;
    case CaseTransform::lower:
        result = selected.toLower();
        break;
    case CaseTransform::capitalised:
        result = basekit::capitalized(selected);
        break;
    }
    // Read before the insertion, which removes the selection and leaves the cursor behind the new
    // text.
    const int start = cursor.selectionStart();
    cursor.insertText(result);
    cursor.setPosition(start);
    // Uses the result's length because upper-casing can lengthen text: "straße" (6) selected at 10
    // becomes "STRASSE" (7), selected from 10 to 17.
    cursor.setPosition(start + int(result.size()), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
}

QList<QAction*> caseTransformMenuItems(QTextEdit& view, QObject* parent) {
    const std::pair<const QString*, CaseTransform> items[] = {
        {&common::texts::upperCaseItem(), CaseTransform::upper},
        {&common::texts::lowerCaseItem(), CaseTransform::lower},
        {&common::texts::capitalisedItem(), CaseTransform::capitalised},
    };
    QList<QAction*> actions;
    for (const auto& [title, transform] : items) {
        auto* action = new QAction(*title, parent);
        // With the view as context, the connection ends when the view is destroyed, so the
        // captured reference is not used after that.
        QObject::connect(action, &QAction::triggered, &view,
                         [&view, transform = transform] { transformSelection(view, transform); });
        actions << action;
    }
    return actions;
}

} // namespace hostkit
