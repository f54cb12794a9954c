/*
 * Logs the build kind and sets the launch switches from it; only a debug build turns the debug
 * menu on, the other kinds keep the false default.
 */
#include "hostkit/FeatureFlags.h"

#include "basekit/Loggers.h"

namespace hostkit {

FeatureFlags::FeatureFlags(basekit::Distribution distribution) {
    const auto& log = basekit::log::startup();
    switch (distribution) {
    case basekit::Distribution::debug:
        log.log("DEBUG");
        showDebugMenu = true;
        break;
    case basekit::Distribution::alpha:
        log.log("ALPHA");
        break;
    case basekit::Distribution::beta:
        log.log("BETA");
        break;
    case basekit::Distribution::release:
        log.log("RELEASE");
        break;
    // Both kinds are logged as an error and construction still completes.
    case basekit::Distribution::testFlight:
    case basekit::Distribution::appStore:
        log.error("Distribution should not reach default");
        break;
    }
}

} // namespace hostkit
