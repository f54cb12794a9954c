#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform::update {

// One release offered by the feed.
struct AppcastItem {
    QString title;
    // Absent for the default channel.
    std::optional<QString> channel;
    // Compared with the running version; the display version is only shown.
    QString version;
    QString displayVersion;
    QUrl enclosureUrl;
    qint64 enclosureLength = 0;
    // Lower-case hex; empty when the feed gives none, and such an item cannot be installed.
    QByteArray sha256;
};

// The update feed: an RSS 2.0 document whose items carry, in the namespace below,
// <lu:version>, <lu:shortVersionString>, an optional <lu:channel>, and an
// <enclosure url="…" length="…" lu:sha256="…"/>.
struct Appcast {
    static constexpr const char* namespaceUri = "https://lumetra.org/xml-namespaces/appcast";

    QList<AppcastItem> items;

    // Throws UpdateError (BadAppcast) for malformed XML, a document that is not RSS, or an item
    // without a version or without an http(s) enclosure.
    static Appcast parse(const QByteArray& xml);
};

} // namespace platform::update
