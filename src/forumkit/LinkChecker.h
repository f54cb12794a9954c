#pragma once

#include "platform/html/HtmlDocument.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace forumkit {

// Decides which links of a forum post are article links: absolute links to another host,
// whose lower-cased text holds no entry of the ignore list, returned without their fragments.
struct LinkChecker {
    QList<platform::HtmlElement> linkElements;
    QUrl url; // the forum page the links come from; its host is the forum's own
    QStringList ignoreArray;

    // One entry per surviving element, in element order; repeats are kept.
    QList<QUrl> acceptedURLs() const;
};

// What keeps a forum post's links down to article links, in the order the relaxing check
// drops them: the last entries go first.
const QStringList& forumIgnoreList();

// Applies the whole ignore list and, while nothing survives, tries again without its last
// entry, so that a post citing only an archived copy still yields that copy.
QList<QUrl> relaxedAcceptedURLs(const platform::HtmlElements& links, const QUrl& pageURL);

} // namespace forumkit
