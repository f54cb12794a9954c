#include "hostkit/FeatureFlags.h"

#include "basekit/Loggers.h"

namespace hostkit {

FeatureFlags::FeatureFlags(basekit::Distribution distribution) {
    const auto& log = basekit::log::startup();
    switch (distribution) {
    case basekit::Distribution::debug:
        log.log(QStringLiteral("DEBUG"));
        showDebugMenu = true;
        break;
    case basekit::Distribution::alpha:
        log.log(QStringLiteral("ALPHA"));
        break;
    case basekit::Distribution::beta:
        log.log(QStringLiteral("BETA"));
        break;
    case basekit::Distribution::release:
        log.log(QStringLiteral("RELEASE"));
        break;
    case basekit::Distribution::testFlight:
    case basekit::Distribution::appStore:
        log.error(QStringLiteral("Distribution should not reach default"));
        break;
    }
}

} // namespace hostkit
