/*
 * Checks how the program's own links are told apart and converted, and how web addresses for
 * references are built and cleaned. A link's kind follows from its host, path and query items, and
 * a function asked about another kind returns nothing or false. Import links are also made and
 * read with the helpers from HandOver.h, so both sides must agree on the escaping. The mirror test
 * changes a shared setting and clears it again; the folder test works in a temporary directory.
 */
#include "common/URLScheme.h"
#include "common/HandOver.h"
#include "common/ReferenceURLs.h"

#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace common;

// A paper link has "//", an empty host and path, and a "doi" item with an equals sign. The value
// may be empty, so "doi=" passes where a bare "doi" does not, and the key is case-sensitive. An
// accepted link comes back unchanged.
TEST(URLScheme, PaperLinks) {
    const std::pair<const char*, bool> cases[] = {
        {"lumetra://?doi=10.1234/abc&title=T&date=2020-01-01", true},
        {"lumetra://?doi=", true},
        {"lumetra://?doi=10.1234/abc&action=open", true},
        {"lumetra://?title=T&doi=10.1/x&extra", true},
        {"lumetra://localhost?doi=10.1234/abc&title=T", false},
        {"lumetra:?doi=10.1234/abc", false},
        {"lumetra://?doi", false},
        {"lumetra://?title=T", false},
        {"lumetra:///path?doi=10.1/x", false},
        {"lumetra://?Doi=10.1/x", false},
        {"lumetra://", false},
    };
    // A paper link that also asks to open the PDF is not an object link.
    EXPECT_FALSE(internalCoreDataURL(QUrl("lumetra://?doi=10.1234/abc&action=open")));
    for (const auto& [text, isPaperLink] : cases)
        EXPECT_EQ(doiURLFromQueryItems(text),
                  isPaperLink ? std::optional<QString>(text) : std::nullopt)
            << text;
}

TEST(URLScheme, ObjectLinks) {
    const QUrl storeURI("x-coredata://6a2e-77/Paper/p12");
    const QUrl link = objectLink(storeURI);
    // Host and path are those of the stored object's address. Only the scheme changes, and the
    // query marks the link as one to open, so going back means dropping the query and restoring
    // the scheme.
    EXPECT_EQ(link.toString(), "lumetra://6a2e-77/Paper/p12?action=open&source=core-data");
    EXPECT_EQ(internalCoreDataURL(link), storeURI);

    // The order of the items is free, others may be added and a fragment survives, but the values
    // are case-sensitive. The first "action" counts: a bare one ahead of "action=open" spoils the
    // link.
    const struct {
        const char* link;
        std::optional<QUrl> uri;
    } cases[] = {
        {"lumetra://store/Paper/p12?action=open&source=core-data&x=1",
         QUrl("x-coredata://store/Paper/p12")},
        {"lumetra://store/Paper/p12?source=core-data&action=open#frag",
         QUrl("x-coredata://store/Paper/p12#frag")},
        {"lumetra://store/Paper/p12?action=open&source=Core-Data", std::nullopt},
        {"lumetra://store/Paper/p12?action=Open&source=core-data", std::nullopt},
        {"lumetra://store/Paper/p12?action&action=open&source=core-data", std::nullopt},
        {"lumetra://store/Paper/p12", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(internalCoreDataURL(QUrl(c.link)), c.uri) << c.link;
}

// The first action must be "import". Every item "action=import" is then removed, the rest keep
// their order and escaping, and a different later action stays. When nothing remains, the question
// mark is still there.
TEST(URLScheme, HandOverLinks) {
    const struct {
        const char* link;
        std::optional<QString> importable;
    } cases[] = {
        {"lumetra://localhost?action=import&url=https%3A%2F%2Fa.org%2Fx%3Fq%3D%2520&file=F",
         "lumetra://localhost?url=https%3A%2F%2Fa.org%2Fx%3Fq%3D%2520&file=F"},
        {"lumetra://localhost?action=import", "lumetra://localhost?"},
        {"lumetra://localhost?action=import&action=other&url=u&action=import",
         "lumetra://localhost?action=other&url=u"},
        {"lumetra://localhost?action=open&action=import&url=u", std::nullopt},
        {"lumetra://localhost?url=u", std::nullopt},
        {"lumetra://localhost", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = importableURL(QUrl(c.link));
        // Compared in encoded form, since decoding would hide a change in the escaping.
        EXPECT_EQ(result ? std::optional(result->toString(QUrl::FullyEncoded)) : std::nullopt,
                  c.importable)
            << c.link;
    }
    // What the extension builds comes through with its page address intact.
    const handover::Link link{"https://a.org/p?a=1&b=%20+#frag", QString("CAFE"), std::nullopt};
    const auto importable = importableURL(handover::linkUrl(link));
    // Stops here on failure, because the next line dereferences the result.
    ASSERT_TRUE(importable);
    // The query is taken still encoded so that the "&" inside the page's address is not mistaken
    // for a separator; queryItems decodes after splitting.
    const auto items = handover::queryItems(importable->query(QUrl::FullyEncoded));
    EXPECT_EQ(items, (QList<handover::QueryItem>{{"url", link.url}, {"file", QString("CAFE")}}));
}

TEST(URLScheme, ReplaceLinks) {
    // The action alone decides, in exact case; the last two links fail for its spelling and its
    // absence.
    EXPECT_TRUE(abstractReplaceURL(QUrl("lumetra://x?action=replace&text=a")));
    EXPECT_FALSE(abstractReplaceURL(QUrl("lumetra://x?action=Replace")));
    EXPECT_FALSE(abstractReplaceURL(QUrl("lumetra://x")));
}

// Unescaped, "&" or "#" would end the value early and "%" would start an escape, so the DOI read
// back would differ from the one put in.
TEST(URLScheme, DOIsInLinkTargetsRoundTrip) {
    for (const QString doi : {"10.1000/a&b", "10.1000/a#b", "10.1000/100%", "10.1000/a+b=c"}) {
        const QString link = "lumetra://?doi=" + encodedDOIForLink(doi);
        ASSERT_TRUE(doiURLFromQueryItems(link)) << link.toStdString();
        EXPECT_EQ(handover::value(handover::queryItems(encodedQueryOf(link)), "doi"), doi);
    }
}

TEST(ReferenceURLs, ServiceAddresses) {
    for (const QUrl& url : {urls::doi(), urls::dxDOI(), urls::pubMed(), urls::pmcArticles(),
                            urls::pmcFTP(), urls::pubMedConverter()}) {
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "https");
        // The closing slash matters because a path or DOI is appended directly: the base plus
        // "10.1000/xyz" must give "/10.1000/xyz".
        EXPECT_TRUE(url.path().endsWith('/')) << url.toString().toStdString();
    }
    EXPECT_EQ(urls::doi("10.1000/xyz").path(), "/10.1000/xyz");
    EXPECT_EQ(urls::doi("10.1000/xyz").host(), urls::doi().host());
    // A question mark or hash left as it is would turn the rest of the DOI into a query or
    // fragment. The slash inside the DOI stays a slash.
    EXPECT_EQ(urls::doi("10.1000/a b?c#d%").toString(QUrl::FullyEncoded),
              urls::doi().toString() + "10.1000/a%20b%3Fc%23d%25");
    EXPECT_TRUE(urls::doi("10.1000/dir/").path().endsWith('/'));
}

TEST(ReferenceURLs, MirrorHostFromTheSetting) {
    auto& defaults = platform::UserDefaults::standard();
    // The setting belongs to the whole process, so it is cleared first to learn the built-in
    // address and again at the end for the tests that follow.
    defaults.removeObject("Sci-Hub_URL");
    const QUrl builtIn = urls::sciHubPDF();
    EXPECT_EQ(builtIn.path(), "/pdf/");
    EXPECT_EQ(builtIn.scheme(), "https");
    defaults.set("Sci-Hub_URL", "mirror.example");
    EXPECT_EQ(urls::sciHubPDF(), QUrl("https://mirror.example/pdf/"));
    // A space cannot be part of a host, so the setting is ignored and the built-in address
    // returns.
    defaults.set("Sci-Hub_URL", "bad host");
    EXPECT_EQ(urls::sciHubPDF(), builtIn);
    defaults.removeObject("Sci-Hub_URL");
}

// Drops the fragment and the items named "rts" and "_returnURL", in exact case. "via%3Dihub" is an
// item whose name contains an escaped equals sign; it goes, while "via=ihub", a name with a value,
// stays. The question mark goes with the last removed item, but an address that came with an empty
// query keeps it. Escapes in the remaining items are not touched.
TEST(ReferenceURLs, Cleaned) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://a.org/x?rts=1&id=7#top", "https://a.org/x?id=7"},
        {"https://a.org/x?rts=1&_returnURL=x", "https://a.org/x"},
        {"https://a.org/x?via%3Dihub", "https://a.org/x"},
        {"https://a.org/x?via=ihub", "https://a.org/x?via=ihub"},
        {"https://a.org/x?RTS=1&rts", "https://a.org/x?RTS=1"},
        {"https://a.org/x?q=a%26b%2Bc&rts=2", "https://a.org/x?q=a%26b%2Bc"},
        {"https://a.org/x#frag", "https://a.org/x"},
        {"https://a.org/x?", "https://a.org/x?"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(urls::cleaned(QUrl(in)).toString(QUrl::FullyEncoded), out) << in;
}

TEST(ReferenceURLs, FilesBelowAFolder) {
    QTemporaryDir folder;
    // Creates "sub" on the way to "sub/empty", so the loop below can put a file there.
    QDir(folder.path()).mkpath("sub/empty");
    for (const char* name : {"a.pdf", "sub/b.pdf"}) {
        QFile file(folder.filePath(name));
        // Opening for writing is enough to create an empty file, and the destructor closes it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QUrl a = QUrl::fromLocalFile(folder.filePath("a.pdf"));
    EXPECT_EQ(urls::subFileURLsIfDirectory(a), QList<QUrl>{a});
    auto files = urls::subFileURLsIfDirectory(QUrl::fromLocalFile(folder.path()));
    // Sorted by path so that the comparison does not depend on the order in which the folder is
    // read.
    std::sort(files.begin(), files.end(),
              [](const QUrl& x, const QUrl& y) { return x.path() < y.path(); });
    EXPECT_EQ(files, (QList<QUrl>{a, QUrl::fromLocalFile(folder.filePath("sub/b.pdf"))}));
    // An empty folder gives an empty list, whereas a path that does not exist is returned as it
    // is, like a plain file.
    EXPECT_TRUE(
        urls::subFileURLsIfDirectory(QUrl::fromLocalFile(folder.filePath("sub/empty"))).isEmpty());
    const QUrl missing = QUrl::fromLocalFile(folder.filePath("missing"));
    EXPECT_EQ(urls::subFileURLsIfDirectory(missing), QList<QUrl>{missing});
}
