/*
 * Filters a post's links down to article links and loosens the filter step by step when nothing is
 * left. One pass drops links without a scheme, then links that hold an ignored text, then links
 * that do not parse or lead back to the page's own host. The relaxing function repeats that pass
 * with an ever shorter copy of the ignore list, so the order of the list decides what is let in
 * first.
 */
#include "forumkit/LinkChecker.h"

#include "forumkit/Loggers.h"

#include "common/ReferenceURLs.h"

#include <algorithm>

namespace forumkit {

const QStringList& forumIgnoreList() {
    // Entries are compared with lower-cased links, so each must be written in lower case.
    static const QStringList list{
        QStringLiteral("pdf"),
        QStringLiteral("clinicaltrials.gov"),
        QStringLiteral("sciencedirect.com/topics/"),
        QStringLiteral("://x.com"),
        QStringLiteral("twitter.com"),
        QStringLiteral("://t.co/"),
        QStringLiteral("bsky.app"),
        QStringLiteral("facebook.com"),
        QStringLiteral("reddit.com"),
        QStringLiteral("linkedin.com"),
        QStringLiteral("mastodon"),
        QStringLiteral("youtube.com"),
        QStringLiteral("youtu.be"),
        QStringLiteral("wikipedia.org"),
        QStringLiteral("imgur.com"),
        QStringLiteral(".png"),
        QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"),
        QStringLiteral(".gif"),
        QStringLiteral(".webp"),
        QStringLiteral("archive.org"),
        QStringLiteral("archive.ph"),
        QStringLiteral("archive.is"),
        QStringLiteral("docs.google.com"),
        QStringLiteral("drive.google.com"),
        QStringLiteral("xenforo.com"),
        common::urls::forumHost(),
        QStringLiteral("?"),
    };
    return list;
}

QList<QUrl> LinkChecker::acceptedURLs() const {
    const platform::Logger& logger = log::xenforo();
    QList<QUrl> accepted;
    for (const platform::HtmlElement& element : linkElements) {
        QString href = element.attribute(QStringLiteral("href"));
        if (!href.contains(QStringLiteral("://"))) continue;
        // The marker has to go before the comparison below: left in place, its lower-cased text
        // would match both "pdf" and "?".
        logger.debug(platform::quotedForLog(href, platform::logQuoteLength));
        // The forum adds this marker to some journal links; it is not part of the address.
        if (href.endsWith(QStringLiteral("?ref=PDF"))) href.remove(QStringLiteral("?ref=PDF"));
        const QString lowered = href.toLower();
        if (std::any_of(ignoreArray.cbegin(), ignoreArray.cend(),
                        [&](const QString& entry) { return lowered.contains(entry); }))
            continue;
        // Built from href rather than the lowered copy, because the case of a path can matter.
        const QUrl link(href, QUrl::StrictMode);
        const bool sameHost = !url.host().isEmpty() && link.host() == url.host();
        if (!link.isValid() || link.host().isEmpty() || sameHost) {
            logger.error("Unable to create URL from link HTML string (possibly host == S4ME): " +
                         platform::quotedForLog(href, platform::logQuoteLength));
            continue;
        }
        accepted.append(link.adjusted(QUrl::RemoveFragment));
    }
    return accepted;
}

QList<QUrl> relaxedAcceptedURLs(const platform::HtmlElements& links, const QUrl& pageURL) {
    const QList<platform::HtmlElement> elements(links.begin(), links.end());
    QStringList ignoreList = forumIgnoreList();
    QList<QUrl> accepted;
    while (!ignoreList.isEmpty()) {
        accepted = LinkChecker{elements, pageURL, ignoreList}.acceptedURLs();
        if (!accepted.isEmpty()) break;
        ignoreList.removeLast();
    }
    return accepted;
}

} // namespace forumkit
