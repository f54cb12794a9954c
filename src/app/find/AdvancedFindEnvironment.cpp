/*
 * Asks for a label in a modal text prompt and hands back the text, or nothing when the prompt ends
 * any way but acceptance.
 */
#include "app/find/AdvancedFindEnvironment.h"

#include "common/FindTexts.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>

namespace app {

std::optional<QString> AdvancedFindEnvironment::promptForLabel(QWidget* parent) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(common::texts::saveFavouriteRules());
    dialog.setLabelText(common::texts::enterLabelForRules());
    dialog.setOkButtonText(common::texts::saveButton());
    dialog.setCancelButtonText(common::texts::cancelButton());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.resize(320, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // An accepted empty field comes back as an empty string, so the caller can tell it from a
    // cancel.
    return dialog.textValue();
}

} // namespace app
