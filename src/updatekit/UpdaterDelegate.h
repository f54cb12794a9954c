#pragma once

#include "basekit/Bundle.h"
#include "platform/update/SoftwareUpdater.h"

#include <QString>

#include <optional>

namespace updatekit {

// Decides for the updater which channels a check may use, which item is best when the user
// forces a channel, and the credential an update download carries. Main thread only.
//
// Channels: the running version's own ("alpha" when its short version contains "a", else
// "beta" when it contains "b"), plus one forced by the keys held as the check starts: Ctrl+Alt
// forces "alpha", Ctrl alone "beta". A forced channel lasts for that one check.
class UpdaterDelegate : public platform::update::SoftwareUpdaterDelegate {
public:
    // The bundle whose version decides the preferred channel.
    explicit UpdaterDelegate(basekit::Bundle bundle = basekit::Bundle::main());

    const std::optional<QString>& forcedChannel() const { return forcedChannel_; }
    void setForcedChannel(std::optional<QString> channel) { forcedChannel_ = std::move(channel); }

    // Each channel name once, in the order it was added.
    QStringList allowedChannels(platform::update::SoftwareUpdater& updater) override;
    // With a forced channel, the newest item of that channel (versions compared by number,
    // the later of equal ones); otherwise nothing.
    std::optional<platform::update::AppcastItem>
    bestValidUpdate(const platform::update::Appcast& appcast,
                    platform::update::SoftwareUpdater& updater) override;
    // Adds HTTP Basic authorization from the setting "Update_Download_Credential" when it is set,
    // and only to https requests for the updater's own host (the appcast's host and port), so the
    // credential never goes in the clear or to another host. An existing value is kept and the
    // new one appended after it.
    void willDownloadUpdate(platform::update::SoftwareUpdater& updater,
                            const platform::update::AppcastItem& item,
                            platform::HttpRequest& request) override;

protected:
    virtual std::optional<QString> applicationPreferredChannel();
    virtual bool shouldDisableUpdates() { return false; }

private:
    basekit::Bundle bundle_;
    std::optional<QString> forcedChannel_;
};

// How a request is shown in the log: its method and URL, never its headers or user info.
QString logDescription(const platform::HttpRequest& request);

} // namespace updatekit
