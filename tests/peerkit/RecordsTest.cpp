/*
 * Checks how a device type is read from optional discovery strings, and that a remote library is
 * compared by its peer alone.
 */
#include "peerkit/DeviceType.h"
#include "peerkit/RemoteMediaLibrary.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using peerkit::DeviceType;

TEST(DeviceType, ComesFromTheDiscoveryInformation) {
    using Info = QHash<QString, QString>;
    // The match is case-sensitive, so "mac" gives Unknown, as do an empty table and an absent one.
    const struct {
        std::optional<Info> info;
        DeviceType expected;
    } cases[] = {
        {Info{{"deviceType", "Mac"}}, DeviceType::Mac},
        {Info{{"deviceType", "mac"}}, DeviceType::Unknown},
        {Info{{"deviceType", "iPhone"}}, DeviceType::IPhone},
        {Info{}, DeviceType::Unknown},
        {std::nullopt, DeviceType::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peerkit::deviceType(c.info), c.expected);
    EXPECT_EQ(peerkit::imageName(DeviceType::Unknown), u"questionmark");
}

TEST(RemoteMediaLibrary, IsItsPeer) {
    const platform::peer::PeerID peer(QStringLiteral("Lumetra Mac 1"));
    const peerkit::RemoteMediaLibrary first{peer, QStringLiteral("one"), DeviceType::Mac,
                                            QDateTime::currentDateTime()};
    // Only the instance is shared; name, label, type and date all differ.
    const peerkit::RemoteMediaLibrary renamed{
        platform::peer::PeerID(peer.instance(), QStringLiteral("other")), QStringLiteral("two"),
        DeviceType::Unknown, QDateTime::currentDateTime().addSecs(-100)};
    EXPECT_EQ(first, renamed);
    // The hash must agree with equality, or the set would hold both.
    EXPECT_EQ(QSet<peerkit::RemoteMediaLibrary>({first, renamed}).size(), 1);
    // A peer built anew from the same name is a different peer, so this is another library.
    EXPECT_NE(first,
              (peerkit::RemoteMediaLibrary{platform::peer::PeerID(QStringLiteral("Lumetra Mac 1")),
                                           QStringLiteral("one"), DeviceType::Mac, QDateTime()}));
}

} // namespace
