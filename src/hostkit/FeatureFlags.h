#pragma once

#include "basekit/Bundle.h"

namespace hostkit {

// The switches the build kind sets at launch.
struct FeatureFlags {
    // Logs the build kind on the startup log.
    explicit FeatureFlags(basekit::Distribution distribution);

    bool showDebugMenu = false;
};

} // namespace hostkit
