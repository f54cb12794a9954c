/*
 * Checks the two halves of handing a captured page over: the names and paths of capture files, and
 * the link that carries the page's address with an optional file and fallback reason. Links are
 * written and read back, and also compared with a fixed text, so a change made to both directions
 * at once still shows. Throughout, an absent value and an empty one stay distinct.
 */
#include "common/HandOver.h"

#include <QDir>

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

using namespace common::handover;

TEST(HandOver, CaptureNamesStayInsideTheFolder) {
    EXPECT_TRUE(isValidCaptureName("6F1C2A3B-0000-4000-8000-00000000000A"));
    // The NUL is appended as a QChar because a C string would end at it.
    for (const QString& bad : {QString(), QString("a/b"), QString("a.html"), QString(".."),
                               QString("a") + QChar(u'\0') + "b"})
        EXPECT_FALSE(isValidCaptureName(bad)) << bad.toStdString();
    EXPECT_EQ(capturePath("abc"), captureFolder() + "/abc.html");
    EXPECT_EQ(capturePath("abc", true), captureFolder() + "/abc.partial");
    // The path function refuses a bad name itself and returns no path.
    EXPECT_FALSE(capturePath("../x"));
    // Relies on XDG_DATA_HOME being set for the test run.
    EXPECT_EQ(captureFolder(), qEnvironmentVariable("XDG_DATA_HOME") + "/Lumetra/import");
}

TEST(HandOver, LinkRoundTripsAnyValue) {
    const QString pages[] = {
        "https://example.org/article?a=1&b=2#frag",
        "https://example.org/a%20b",
        "https://example.org/search?q=a+b",
        QString::fromUtf8("https://example.org/Ünïcødé/日本"),
        "",
    };
    for (const QString& page : pages) {
        for (const Link& link : {Link{page, std::nullopt, std::nullopt},
                                 Link{page, QString("C0FFEE"), QString("too big & slow")}}) {
            const QUrl url = linkUrl(link);
            ASSERT_TRUE(url.isValid()) << page.toStdString();
            EXPECT_EQ(url.scheme(), "lumetra");
            EXPECT_EQ(url.host(), "localhost");
            EXPECT_EQ(readLink(url), link) << url.toEncoded().toStdString();
            // Read back through the link's text too, as another program hands it over.
            EXPECT_EQ(readLink(QUrl(url.toString(QUrl::FullyEncoded))), link);
        }
    }
}

TEST(HandOver, LinkTextKeepsItsOrderAndEscapes) {
    // The address is escaped as a whole: its "%20" becomes "%2520" and its "+" becomes "%2B", so
    // decoding once gives it back exactly.
    EXPECT_EQ(linkText({"https://x.org/a?b=1&c=%20+", QString("F"), QString("r")}),
              "lumetra://localhost?action=import&url=https%3A%2F%2Fx.org%2Fa%3Fb%3D1%26c%3D%2520%2B"
              "&file=F&fallbackReason=r");
}

TEST(HandOver, ReadsOnlyImportLinksWithAPage) {
    EXPECT_FALSE(readLink(QUrl("lumetra://localhost?action=open&url=x")));
    EXPECT_FALSE(readLink(QUrl("lumetra://localhost?action=import")));
    EXPECT_FALSE(readLink(QUrl("lumetra://localhost?action=import&url")));
    // The first action decides, so a later "import" does not help.
    EXPECT_FALSE(readLink(QUrl("lumetra://localhost?action=open&action=import&url=x")));
    // A plus sign is read as itself, not as a space.
    EXPECT_EQ(readLink(QUrl("lumetra://localhost?action=import&url=a+b&file=")),
              (Link{"a+b", QString(""), std::nullopt}));
}

TEST(HandOver, QueryItemsTellNoValueFromEmptyValue) {
    EXPECT_EQ(queryItems("a&b=&c=%3D"),
              (QList<QueryItem>{{"a", std::nullopt}, {"b", QString("")}, {"c", QString("=")}}));
    EXPECT_TRUE(queryItems("").isEmpty());
    EXPECT_EQ(encodedQuery({{"a", std::nullopt}, {"b c", QString("&")}}), "a&b%20c=%26");
}
