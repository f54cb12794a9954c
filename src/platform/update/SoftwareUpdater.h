#pragma once

#include "platform/net/HttpClient.h"
#include "platform/update/Appcast.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace platform::update {

class SoftwareUpdater;

// What an application decides for its updater. The updater calls it on the thread that runs the
// check or the download; each method is optional.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    // Channels besides the default one whose items this check may offer.
    virtual QStringList allowedChannels(SoftwareUpdater&) { return {}; }
    // The item to offer among the feed's items of the allowed channels, in feed order; nothing
    // leaves the choice to the updater (the newest item).
    virtual std::optional<AppcastItem> bestValidUpdate(const Appcast&, SoftwareUpdater&) {
        return std::nullopt;
    }
    // May add headers to a download request. Called with a fresh request for every hop of a
    // redirect, so nothing added for one host travels on to another.
    virtual void willDownloadUpdate(SoftwareUpdater&, const AppcastItem&, HttpRequest&) {}
};

struct UpdaterConfiguration {
    QUrl feedUrl;
    // The running version, compared with each item's version.
    QString currentVersion;
    // Where verified downloads are saved.
    QString downloadFolder;
};

// Checks the appcast for a newer release and downloads it. A download is kept only when its
// SHA-256 matches the feed's; it is saved as an ordinary, non-executable file and never opened
// or run: installing it is the package manager's job. Both calls block the calling thread.
class SoftwareUpdater {
public:
    SoftwareUpdater(UpdaterConfiguration configuration, SoftwareUpdaterDelegate* delegate);

    const UpdaterConfiguration& configuration() const { return configuration_; }
    // "Lumetra Updates" in the user's Downloads folder, where a person will look for the file.
    static QString defaultDownloadFolder();

    // Asks the delegate for the allowed channels, fetches and reads the feed, keeps the items of
    // the default and the allowed channels and answers the delegate's best item, else the newest
    // one, when it is newer than the running version. Throws UpdateError.
    std::optional<AppcastItem> checkForUpdates();

    // Downloads the item's enclosure, following at most 10 redirects (never from https to http),
    // verifies it and saves it under a name of its own in the download folder; answers the path.
    // Throws UpdateError; a refused download leaves no file behind.
    QString downloadUpdate(const AppcastItem& item);

private:
    UpdaterConfiguration configuration_;
    SoftwareUpdaterDelegate* delegate_;
};

} // namespace platform::update
