/*
 * Asks for the path of a JSON file to write through a modal Qt file dialog.
 */
#include "app/exchange/JSONSavePanel.h"

#include <QFileDialog>

namespace app {

std::optional<QString> chooseJSONSaveFile(const QString& title, const QString& prompt,
                                          const QString& proposedName) {
    QFileDialog panel;
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet.
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(QStringLiteral("JSON (*.json)"));
    // Added when the typed name has no suffix: "papers" becomes "papers.json".
    panel.setDefaultSuffix(QStringLiteral("json"));
    panel.selectFile(proposedName);
    panel.setWindowTitle(title);
    panel.setLabelText(QFileDialog::Accept, prompt);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first();
}

} // namespace app
