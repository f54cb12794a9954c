/*
 * Answers the updater's question for a channel from a user setting, falling back to the base
 * class. The setting is read at each call, so a change counts from the next question on.
 */
#include "app/shell/LumetraUpdaterDelegate.h"

#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "updatekit/Loggers.h"

namespace app {

std::optional<QString> LumetraUpdaterDelegate::applicationPreferredChannel() {
    const auto& logger = updatekit::log::updater();
    logger.log("Get preferred channel");
    if (platform::UserDefaults::standard().boolForKey(
            common::settings::useBetaChannelForUpdates())) {
        logger.log("Override update channel preferences, use beta");
        return QStringLiteral("beta");
    }
    return updatekit::UpdaterDelegate::applicationPreferredChannel();
}

} // namespace app
