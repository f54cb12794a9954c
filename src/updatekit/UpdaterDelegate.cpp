#include "updatekit/UpdaterDelegate.h"

#include "common/SettingsKeys.h"
#include "deskkit/ModifierKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/update/VersionComparison.h"
#include "updatekit/Loggers.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace updatekit {

using platform::HttpRequest;
using platform::update::Appcast;
using platform::update::AppcastItem;
using platform::update::SoftwareUpdater;

namespace {

void assertMainThread() {
    Q_ASSERT(QCoreApplication::instance() &&
             QThread::currentThread() == QCoreApplication::instance()->thread());
}

bool isUpdateHost(const QUrl& url, const QUrl& feed) {
    return url.scheme() == u"https" && feed.scheme() == u"https" &&
           url.host().compare(feed.host(), Qt::CaseInsensitive) == 0 &&
           url.port(443) == feed.port(443);
}

} // namespace

UpdaterDelegate::UpdaterDelegate(basekit::Bundle bundle)
    : bundle_(std::move(bundle)) {
    assertMainThread();
}

std::optional<QString> UpdaterDelegate::applicationPreferredChannel() {
    const auto version = bundle_.releaseVersionNumber();
    if (!version) return std::nullopt;
    if (version->contains(u'a')) return QStringLiteral("alpha");
    if (version->contains(u'b')) return QStringLiteral("beta");
    return std::nullopt;
}

QStringList UpdaterDelegate::allowedChannels(SoftwareUpdater&) {
    assertMainThread();
    const auto& logger = log::updater();
    logger.log("Get Updater allowed channels");
    QStringList channels;
    auto insert = [&channels](const QString& channel) {
        if (!channels.contains(channel)) channels.append(channel);
    };
    if (shouldDisableUpdates()) {
        logger.log("Updates disabled - no channels allowed");
        return channels;
    }
    if (const auto preferred = applicationPreferredChannel()) {
        logger.log("App's preferred channel: " +
                   platform::quotedForLog(*preferred, platform::logQuoteLength));
        insert(*preferred);
    }
    forcedChannel_.reset();
    if (deskkit::commandKeyIsDown() && deskkit::optionKeyIsDown())
        forcedChannel_ = QStringLiteral("alpha");
    else if (deskkit::commandKeyIsDown())
        forcedChannel_ = QStringLiteral("beta");
    if (forcedChannel_) insert(*forcedChannel_);
    logger.log("Additional channels for Updater update check: " +
               platform::quotedListForLog(channels) + " [" +
               (forcedChannel_ ? platform::quotedForLog(*forcedChannel_)
                               : platform::LogMessage("no force")) +
               "]");
    return channels;
}

std::optional<AppcastItem> UpdaterDelegate::bestValidUpdate(const Appcast& appcast,
                                                            SoftwareUpdater&) {
    assertMainThread();
    const auto& logger = log::updater();
    if (!forcedChannel_) {
        logger.log("No forced channel preference");
        return std::nullopt;
    }
    QList<AppcastItem> kept;
    std::copy_if(appcast.items.begin(), appcast.items.end(), std::back_inserter(kept),
                 [this](const AppcastItem& item) { return item.channel == forcedChannel_; });
    std::stable_sort(kept.begin(), kept.end(), [](const AppcastItem& a, const AppcastItem& b) {
        assertMainThread();
        return platform::update::compareVersions(a.version, b.version) < 0;
    });
    if (kept.isEmpty()) return std::nullopt;
    for (const AppcastItem& item : kept)
        logger.log(platform::quotedForLog(item.displayVersion, platform::logQuoteLength) + " (" +
                   platform::quotedForLog(item.version, platform::logQuoteLength) + ")");
    return kept.last();
}

void UpdaterDelegate::willDownloadUpdate(SoftwareUpdater& updater, const AppcastItem&,
                                         HttpRequest& request) {
    assertMainThread();
    log::updater().log("Will download update, using request: " +
                       platform::quotedForLog(logDescription(request), platform::logQuoteLength));
    const QString credential = platform::UserDefaults::standard()
                                   .string(common::settings::updateDownloadCredential())
                                   .value_or(QString());
    if (credential.isEmpty() || !isUpdateHost(request.url, updater.configuration().feedUrl)) return;
    const QByteArray value = "Basic " + credential.toUtf8().toBase64();
    for (auto& [name, existing] : request.headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
            existing += ", " + value;
            return;
        }
    }
    request.headers.append({"Authorization", value});
}

QString logDescription(const HttpRequest& request) {
    const char* method = request.method == HttpRequest::Method::Head   ? "HEAD"
                         : request.method == HttpRequest::Method::Post ? "POST"
                                                                       : "GET";
    return QLatin1String(method) + u' ' +
           request.url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

} // namespace updatekit
