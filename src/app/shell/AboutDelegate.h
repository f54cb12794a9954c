#pragma once

#include "aboutkit/AboutDelegateProtocol.h"

namespace app {

// The application's texts for the about box, and the libraries it is built with.
class AboutDelegate : public aboutkit::AboutDelegateProtocol {
public:
    QString mainDescription() const override;
    std::optional<QString> secondaryDescription() const override;
    std::optional<QStringList> thirdParties() const override;
    // The bundle's user guide, whether or not the file exists.
    std::optional<QUrl> userGuideURL() const override;
};

} // namespace app
