#pragma once

#include <QPlainTextEdit>

#include <functional>
#include <vector>

namespace panekit {

// A plain text editor that shows the text its source gives and then runs the configuration
// actions added to it, in the order they were added. What the user types is not written back
// to the source.
class ConfigurableTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    using Configuration = std::function<void(QPlainTextEdit&)>;

    explicit ConfigurableTextEditor(std::function<QString()> text, QWidget* parent = nullptr);

    ConfigurableTextEditor& configured(Configuration action);
    // Shows the source's current text, then runs every configuration.
    void reload();

private:
    std::function<QString()> text_;
    std::vector<Configuration> configurations_;
};

} // namespace panekit
