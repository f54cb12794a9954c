#include "app/shell/LumetraUpdaterDelegate.h"
#include "common/SettingsKeys.h"
#include "deskkit/ModifierKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::HttpRequest;
using platform::update::Appcast;
using platform::update::AppcastItem;
using platform::update::SoftwareUpdater;

namespace {

const QString betaSetting = common::settings::useBetaChannelForUpdates();
const QString credentialSetting = common::settings::updateDownloadCredential();

basekit::Bundle bundleWithVersion(const char* version) {
    QVariantMap info{{"CFBundleIdentifier", "org.lumetra.Lumetra"}};
    if (version) info.insert("CFBundleShortVersionString", QString::fromLatin1(version));
    return basekit::Bundle(info, {}, {});
}

class UpdaterDelegateTest : public testing::Test {
protected:
    void TearDown() override {
        deskkit::resetModifierSource();
        platform::UserDefaults::standard().removeObject(betaSetting);
        platform::UserDefaults::standard().removeObject(credentialSetting);
    }
    static void hold(Qt::KeyboardModifiers keys) {
        deskkit::setModifierSource([keys] { return keys; });
    }
    SoftwareUpdater updater{{QUrl("https://updates.lumetra.test/appcast.xml"), "1.0", {}}, nullptr};
};

AppcastItem item(const char* title, std::optional<QString> channel, const char* version) {
    AppcastItem result;
    result.title = QString::fromLatin1(title);
    result.channel = std::move(channel);
    result.version = result.displayVersion = QString::fromLatin1(version);
    return result;
}

} // namespace

TEST_F(UpdaterDelegateTest, AllowedChannelsFollowTheVersionTheSettingAndTheKeysHeld) {
    const struct {
        const char* version;
        bool betaSetting;
        Qt::KeyboardModifiers keys;
        QStringList channels;
        std::optional<QString> forced;
        QString logEnding;
    } cases[] = {
        {"3.0", false, Qt::NoModifier, {}, std::nullopt, ":  [no force]"},
        {"3.0b2", false, Qt::ControlModifier, {"beta"}, "beta", R"(: "beta" ["beta"])"},
        {"3.0b2",
         false,
         Qt::ControlModifier | Qt::AltModifier,
         {"beta", "alpha"},
         "alpha",
         R"(: "beta", "alpha" ["alpha"])"},
        {"3.0a1", true, Qt::NoModifier, {"beta"}, std::nullopt, R"(: "beta" [no force])"},
        {"2.1a3", false, Qt::NoModifier, {"alpha"}, std::nullopt, R"(: "alpha" [no force])"},
        {"3.0", false, Qt::AltModifier, {}, std::nullopt, ":  [no force]"},
        {"3.0", false, Qt::ShiftModifier | Qt::MetaModifier, {}, std::nullopt, ":  [no force]"},
        {nullptr, false, Qt::ControlModifier, {"beta"}, "beta", R"(: "beta" ["beta"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "no version");
        platform::UserDefaults::standard().set(betaSetting, c.betaSetting);
        hold(c.keys);
        platform::LogCapture log;
        app::LumetraUpdaterDelegate delegate(bundleWithVersion(c.version));
        EXPECT_EQ(delegate.allowedChannels(updater), c.channels);
        EXPECT_EQ(delegate.forcedChannel(), c.forced);
        const QStringList lines = log.texts("Updater");
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith("Additional channels for Updater update check:"));
        EXPECT_TRUE(lines.last().endsWith(c.logEnding)) << lines.last().toStdString();
        EXPECT_EQ(lines.contains("Override update channel preferences, use beta"), c.betaSetting);
    }
}

TEST_F(UpdaterDelegateTest, AForcedChannelLastsForOneCheck) {
    app::LumetraUpdaterDelegate delegate(bundleWithVersion("3.0"));
    hold(Qt::ControlModifier);
    delegate.allowedChannels(updater);
    EXPECT_EQ(delegate.forcedChannel(), "beta");
    hold(Qt::NoModifier);
    delegate.allowedChannels(updater);
    EXPECT_EQ(delegate.forcedChannel(), std::nullopt);
}

TEST_F(UpdaterDelegateTest, BestUpdateIsTheNewestItemOfTheForcedChannel) {
    QFile file(LUMETRA_TEST_FIXTURES "/channels.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Appcast fixture = Appcast::parse(file.readAll());
    const Appcast betaOnly{{item("beta 3.9", "beta", "3.9")}};
    const Appcast tie{{item("first 3.2", "beta", "3.2"), item("second 3.2", "beta", "3.2"),
                       item("beta 3.1", "beta", "3.1")}};
    const struct {
        const Appcast& appcast;
        std::optional<QString> forced;
        std::optional<QString> expectedTitle;
    } cases[] = {
        {fixture, "beta", "beta 3.10"},  // numbers, not text: 3.10 is after 3.9; 4.0 is not beta
        {fixture, "alpha", "alpha 3.2"}, // 3.02 and 3.2 are equal: the later one wins
        {fixture, std::nullopt, std::nullopt}, {betaOnly, "alpha", std::nullopt},
        {tie, "beta", "second 3.2"},
    };
    app::LumetraUpdaterDelegate delegate(bundleWithVersion("3.0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced.value_or("none").toStdString());
        delegate.setForcedChannel(c.forced);
        platform::LogCapture log;
        const auto best = delegate.bestValidUpdate(c.appcast, updater);
        EXPECT_EQ(best ? std::optional(best->title) : std::nullopt, c.expectedTitle);
        EXPECT_EQ(log.contains("No forced channel preference"), !c.forced.has_value());
    }
    delegate.setForcedChannel("beta");
    platform::LogCapture log;
    delegate.bestValidUpdate(fixture, updater);
    EXPECT_EQ(log.texts("Updater"),
              QStringList({R"("3.9 beta" ("3.9"))", R"("3.10 beta" ("3.10"))"}));
}

TEST_F(UpdaterDelegateTest, TheCredentialGoesOnlyToTheUpdateHostOverHttps) {
    const QByteArray basic = "Basic " + QByteArray("lumetra:update-key1").toBase64();
    const struct {
        const char* credential;
        const char* feed;
        const char* download;
        std::optional<QByteArray> existing;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"lumetra:update-key1", "https://updates.lumetra.test/appcast.xml",
         "https://updates.lumetra.test/Lumetra-3.1.tar.gz", std::nullopt, basic},
        {"lumetra:update-key1", "https://updates.lumetra.test/appcast.xml",
         "https://UPDATES.lumetra.test:443/a.tar.gz", std::nullopt, basic},
        {"lumetra:update-key1", "https://updates.lumetra.test/appcast.xml",
         "https://updates.lumetra.test/a.tar.gz", QByteArray("Bearer abc"), "Bearer abc, " + basic},
        {"lumetra:update-key1", "https://updates.lumetra.test/appcast.xml",
         "http://updates.lumetra.test/a.tar.gz", std::nullopt, std::nullopt},
        {"lumetra:update-key1", "https://updates.lumetra.test/appcast.xml",
         "https://cdn.example.org/a.tar.gz", std::nullopt, std::nullopt},
        {"lumetra:update-key1", "https://updates.lumetra.test/appcast.xml",
         "https://updates.lumetra.test:8443/a.tar.gz", std::nullopt, std::nullopt},
        {"lumetra:update-key1", "https://updates.lumetra.test.evil.example/appcast.xml",
         "https://updates.lumetra.test/a.tar.gz", std::nullopt, std::nullopt},
        {"lumetra:update-key1", "http://updates.lumetra.test/appcast.xml",
         "http://updates.lumetra.test/a.tar.gz", std::nullopt, std::nullopt},
        {"", "https://updates.lumetra.test/appcast.xml", "https://updates.lumetra.test/a.tar.gz",
         std::nullopt, std::nullopt},
        {nullptr, "https://updates.lumetra.test/appcast.xml",
         "https://updates.lumetra.test/a.tar.gz", QByteArray("Bearer abc"), "Bearer abc"},
    };
    app::LumetraUpdaterDelegate delegate(bundleWithVersion("3.0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.feed) + " -> " + c.download);
        if (c.credential)
            platform::UserDefaults::standard().set(credentialSetting,
                                                   QString::fromLatin1(c.credential));
        else
            platform::UserDefaults::standard().removeObject(credentialSetting);
        SoftwareUpdater updater({QUrl(c.feed), "1.0", {}}, &delegate);
        HttpRequest request(QUrl(c.download));
        if (c.existing) request.headers.append({"authorization", *c.existing});
        platform::LogCapture log;
        delegate.willDownloadUpdate(updater, {}, request);

        std::optional<QByteArray> sent;
        for (const auto& [name, value] : request.headers)
            if (name.compare("Authorization", Qt::CaseInsensitive) == 0) sent = value;
        EXPECT_EQ(sent, c.expected);
        const QString logged = log.texts("Updater").join('\n');
        EXPECT_TRUE(logged.startsWith("Will download update, using request: \"GET "));
        EXPECT_FALSE(logged.contains("key1") || logged.contains(basic) || logged.contains("Bearer"))
            << logged.toStdString();
    }
}
