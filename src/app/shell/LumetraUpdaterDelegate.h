#pragma once

#include "updatekit/UpdaterDelegate.h"

namespace app {

// The application's update delegate: the setting "Use_Beta_Channel_For_Updates" chooses the beta
// channel whatever the running version is.
class LumetraUpdaterDelegate : public updatekit::UpdaterDelegate {
public:
    using updatekit::UpdaterDelegate::UpdaterDelegate;

protected:
    std::optional<QString> applicationPreferredChannel() override;
    bool shouldDisableUpdates() override { return false; }
};

} // namespace app
