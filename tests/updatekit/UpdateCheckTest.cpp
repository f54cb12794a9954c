#include "app/shell/LumetraUpdaterDelegate.h"
#include "common/SettingsKeys.h"
#include "deskkit/ModifierKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/update/UpdateError.h"

#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::HttpRequest;
using platform::update::AppcastItem;
using platform::update::SoftwareUpdater;
using platform::update::UpdateError;
using testsupport::TestHttpServer;

namespace {

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A feed served from the loopback server: default releases 1.2 and 1.10 and a beta 2.0 whose
// file does not match its checksum. 1.10 is reached through a redirect.
class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        const QString item = R"(<item><title>%1</title>%2<lu:version>%3</lu:version>
            <enclosure url="%4" lu:sha256="%5"/></item>)";
        const QByteArray xml =
            (R"(<?xml version="1.0"?><rss version="2.0" xmlns:lu="https://lumetra.org/xml-namespaces/appcast"><channel>)" +
             item.arg("Lumetra 1.2", "", "1.2", server.url("/files/Lumetra-1.2.tar.gz").toString(),
                      sha256(release12)) +
             item.arg("Lumetra 1.10", "", "1.10", server.url("/get/1.10").toString(),
                      sha256(release110)) +
             item.arg("Lumetra 2.0 beta", "<lu:channel>beta</lu:channel>", "2.0",
                      server.url("/files/Lumetra-2.0.tar.gz").toString(),
                      sha256("what was announced")) +
             "</channel></rss>")
                .toUtf8();
        server.setReply("/appcast.xml", {200, {{"Content-Type", "application/rss+xml"}}, xml});
        server.setReply("/files/Lumetra-1.2.tar.gz", {200, {}, release12});
        server.setReply("/get/1.10", {302, {{"Location", "/files/Lumetra-1.10.tar.gz"}}, {}});
        server.setReply("/files/Lumetra-1.10.tar.gz", {200, {}, release110});
        server.setReply("/files/Lumetra-2.0.tar.gz", {200, {}, "something else"});
        platform::UserDefaults::standard().set(common::settings::updateDownloadCredential(),
                                               "lumetra:update-key1");
    }
    void TearDown() override {
        deskkit::resetModifierSource();
        platform::UserDefaults::standard().removeObject(
            common::settings::updateDownloadCredential());
    }
    SoftwareUpdater updaterAt(const QString& version) {
        return SoftwareUpdater({server.url("/appcast.xml"), version, folder.filePath("Updates")},
                               &delegate);
    }

    const QByteArray release12 = "release 1.2 archive";
    const QByteArray release110 = "release 1.10 archive";
    TestHttpServer server;
    QTemporaryDir folder;
    app::LumetraUpdaterDelegate delegate{
        basekit::Bundle({{"CFBundleShortVersionString", "1.0"}}, {}, {})};
};

} // namespace

TEST_F(UpdateCheckTest, OffersTheNewestDefaultReleaseAndSavesItVerified) {
    SoftwareUpdater updater = updaterAt("1.0");
    const auto offered = updater.checkForUpdates();
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->title, "Lumetra 1.10");

    const QString path = updater.downloadUpdate(*offered);
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder.filePath("Updates"));
    EXPECT_EQ(QFileInfo(path).fileName(), "Lumetra-1.10.tar.gz");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), release110);
    EXPECT_FALSE(QFileInfo(path).isExecutable());

    // A second download never replaces the first file.
    EXPECT_EQ(QFileInfo(updater.downloadUpdate(*offered)).fileName(), "Lumetra-1.10 (2).tar.gz");

    // Plain http to the loopback host: the credential stays at home on every hop.
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 3);
    EXPECT_EQ(requests[1].path(), "/get/1.10");
    EXPECT_EQ(requests[2].path(), "/files/Lumetra-1.10.tar.gz");
    for (const auto& request : requests)
        EXPECT_FALSE(request.header("Authorization").has_value()) << request.path().toStdString();
}

TEST_F(UpdateCheckTest, NothingIsOfferedWhenTheRunningVersionIsCurrent) {
    EXPECT_FALSE(updaterAt("1.10").checkForUpdates().has_value());
    EXPECT_FALSE(updaterAt("1.11").checkForUpdates().has_value());
    EXPECT_EQ(updaterAt("1.9").checkForUpdates()->title, "Lumetra 1.10");
}

TEST_F(UpdateCheckTest, AForcedBetaWhoseFileDoesNotMatchIsRefusedAndNotKept) {
    deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
    SoftwareUpdater updater = updaterAt("1.0");
    const auto offered = updater.checkForUpdates();
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->title, "Lumetra 2.0 beta");
    try {
        updater.downloadUpdate(*offered);
        FAIL() << "a file with the wrong checksum was accepted";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.kind(), UpdateError::Kind::ChecksumMismatch);
    }
    EXPECT_TRUE(QDir(folder.filePath("Updates")).entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateCheckTest, FailuresAreReportedAsUpdateErrors) {
    AppcastItem unsigned_;
    unsigned_.version = "9.0";
    unsigned_.enclosureUrl = server.url("/files/Lumetra-1.2.tar.gz");
    AppcastItem missing = unsigned_;
    missing.sha256 = sha256("x");
    missing.enclosureUrl = server.url("/files/none.tar.gz");
    server.setReply("/loop", {302, {{"Location", "/loop"}}, {}});
    AppcastItem looping = missing;
    looping.enclosureUrl = server.url("/loop");

    SoftwareUpdater updater = updaterAt("1.0");
    const struct {
        const AppcastItem& item;
        UpdateError::Kind kind;
    } cases[] = {
        {unsigned_, UpdateError::Kind::MissingChecksum},
        {missing, UpdateError::Kind::BadStatus},
        {looping, UpdateError::Kind::Network},
    };
    for (const auto& c : cases) {
        try {
            updater.downloadUpdate(c.item);
            ADD_FAILURE() << c.item.enclosureUrl.toString().toStdString();
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
    }

    SoftwareUpdater noFeed({server.url("/missing.xml"), "1.0", folder.path()}, &delegate);
    EXPECT_THROW(noFeed.checkForUpdates(), UpdateError);
    server.setReply("/broken.xml", {200, {}, "<rss><channel><item>"});
    SoftwareUpdater broken({server.url("/broken.xml"), "1.0", folder.path()}, &delegate);
    EXPECT_THROW(broken.checkForUpdates(), UpdateError);
}

namespace {

// Adds a header only for the first host's path, to show each redirect hop gets a fresh request.
struct HopDelegate : platform::update::SoftwareUpdaterDelegate {
    QList<QUrl> seen;
    void willDownloadUpdate(SoftwareUpdater&, const AppcastItem&, HttpRequest& request) override {
        seen.append(request.url);
        if (request.url.path().startsWith("/get/"))
            request.headers.append({QByteArray("X-Hop-Token"), QByteArray("first hop only")});
    }
};

} // namespace

TEST_F(UpdateCheckTest, EachRedirectHopIsAFreshRequestThroughTheDelegate) {
    HopDelegate hops;
    SoftwareUpdater updater({server.url("/appcast.xml"), "1.0", folder.path()}, &hops);
    AppcastItem item;
    item.version = "1.10";
    item.enclosureUrl = server.url("/get/1.10");
    item.sha256 = sha256(release110);
    updater.downloadUpdate(item);
    EXPECT_EQ(hops.seen,
              QList<QUrl>({server.url("/get/1.10"), server.url("/files/Lumetra-1.10.tar.gz")}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("X-Hop-Token"), "first hop only");
    EXPECT_FALSE(requests[1].header("X-Hop-Token").has_value());
}
