#pragma once

#include "aboutkit/AboutDelegateProtocol.h"

namespace app {

// The application's texts for the about box, and the libraries it is built with.
class AboutDelegate : public aboutkit::AboutDelegateProtocol {
public:
    QString mainDescription() const override;
    std::optional<QString> secondaryDescription() const override;
    std::optional<QStringList> thirdParties() const override;
    // "PDF/User Guide.pdf" in the resource folder, whether or not it exists; nothing without a
    // resource folder.
    std::optional<QUrl> userGuideURL() const override;
};

} // namespace app
