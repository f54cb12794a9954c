#include "platform/update/Appcast.h"
#include "platform/update/UpdateError.h"
#include "platform/update/VersionComparison.h"

#include <gtest/gtest.h>

using platform::update::Appcast;
using platform::update::compareVersions;
using platform::update::UpdateError;

TEST(VersionComparison, NumbersCompareByValueAndPreReleasesComeFirst) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"3.10", "3.9", 1},     {"3.9", "3.10", -1},
        {"3.2", "3.2", 0},      {"3.02", "3.2", 0},
        {"1.0", "1.0.1", -1},   {"2", "10", -1},
        {"3.0b2", "3.0", -1},   {"3.0b2", "3.0b10", -1},
        {"3.0a1", "3.0b1", -1}, {"3.0.1", "3.0b1", 1},
        {"412", "99", 1},       {"123456789012345678901", "9", 1},
        {"", "1", -1},          {"", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

TEST(Appcast, ReadsChannelsVersionsAndEnclosures) {
    const QByteArray xml = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:lu="https://lumetra.org/xml-namespaces/appcast">
  <channel>
    <title>Lumetra</title>
    <item>
      <title>Lumetra 3.1</title>
      <lu:version>412</lu:version>
      <lu:shortVersionString>3.1</lu:shortVersionString>
      <enclosure url="https://example.org/Lumetra-3.1.tar.gz" length="12" type="application/gzip"
                 lu:sha256="ABCDEF"/>
    </item>
    <item>
      <lu:channel>beta</lu:channel>
      <lu:version>3.2b1</lu:version>
      <enclosure url="https://example.org/b.tar.gz"/>
    </item>
  </channel>
</rss>)";
    const auto items = Appcast::parse(xml).items;
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, "Lumetra 3.1");
    EXPECT_FALSE(items[0].channel.has_value());
    EXPECT_EQ(items[0].version, "412");
    EXPECT_EQ(items[0].displayVersion, "3.1");
    EXPECT_EQ(items[0].enclosureUrl, QUrl("https://example.org/Lumetra-3.1.tar.gz"));
    EXPECT_EQ(items[0].enclosureLength, 12);
    EXPECT_EQ(items[0].sha256, "abcdef");
    EXPECT_EQ(items[1].channel, "beta");
    EXPECT_EQ(items[1].displayVersion, "3.2b1") << "falls back to the version";
    EXPECT_TRUE(items[1].sha256.isEmpty());
}

TEST(Appcast, RefusesWhatItCannotRead) {
    const char* cases[] = {
        "",
        "<rss><channel><item>",
        "<feed xmlns='http://www.w3.org/2005/Atom'/>",
        // No version.
        "<rss><channel><item><enclosure url='https://e.org/a'/></item></channel></rss>",
        // No enclosure, and one that is not http(s).
        "<rss xmlns:lu='https://lumetra.org/xml-namespaces/appcast'><channel><item>"
        "<lu:version>1</lu:version></item></channel></rss>",
        "<rss xmlns:lu='https://lumetra.org/xml-namespaces/appcast'><channel><item>"
        "<lu:version>1</lu:version><enclosure url='file:///etc/passwd'/></item></channel></rss>",
    };
    for (const char* xml : cases) {
        try {
            Appcast::parse(xml);
            ADD_FAILURE() << "accepted: " << xml;
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), UpdateError::Kind::BadAppcast) << xml;
        }
    }
}
