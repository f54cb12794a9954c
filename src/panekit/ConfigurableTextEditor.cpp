/*
 * Fills a text editor from a callback, or with nothing if the callback is empty. The constructor
 * loads while the action list is empty, so actions passed to configured() first run at the next
 * reload(), which replaces the user's edits.
 */
#include "panekit/ConfigurableTextEditor.h"

namespace panekit {

ConfigurableTextEditor::ConfigurableTextEditor(std::function<QString()> text, QWidget* parent)
    : QPlainTextEdit(parent)
    , text_(std::move(text)) {
    reload();
}

ConfigurableTextEditor& ConfigurableTextEditor::configured(Configuration action) {
    configurations_.push_back(std::move(action));
    return *this;
}

void ConfigurableTextEditor::reload() {
    setPlainText(text_ ? text_() : QString());
    for (const Configuration& action : configurations_)
        action(*this);
}

} // namespace panekit
