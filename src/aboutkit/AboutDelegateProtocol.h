#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace aboutkit {

// What an application tells its about box.
class AboutDelegateProtocol {
public:
    virtual ~AboutDelegateProtocol() = default;
    // The first description paragraph.
    virtual QString mainDescription() const = 0;
    // The second paragraph, shown dimmed.
    virtual std::optional<QString> secondaryDescription() const = 0;
    // Credit lines in display order, each a Markdown link "[name](address)".
    virtual std::optional<QStringList> thirdParties() const = 0;
    // Without one the box has no "User Guide" button.
    virtual std::optional<QUrl> userGuideURL() const = 0;
};

} // namespace aboutkit
