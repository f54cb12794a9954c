/*
 * Reads the update feed with a streaming XML reader. parse() walks from the root into each channel
 * and hands every item to readItem(), which must leave the reader at the item's end so the walk
 * can go on. An unusable item or an XML error throws, so one bad item rejects the whole feed.
 */
#include "platform/update/Appcast.h"

#include "platform/update/UpdateError.h"

#include <QXmlStreamReader>

namespace platform::update {

namespace {

[[noreturn]] void fail(const QString& why) {
    throw UpdateError(UpdateError::Kind::BadAppcast, QStringLiteral("Unreadable appcast: ") + why);
}

bool isOurs(const QXmlStreamReader& reader) {
    // Compares the namespace itself, so the feed may use a prefix other than lu.
    return reader.namespaceUri() == QLatin1String(Appcast::namespaceUri);
}

AppcastItem readItem(QXmlStreamReader& reader) {
    AppcastItem item;
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        if (reader.namespaceUri().isEmpty() && name == u"title") {
            item.title = reader.readElementText().trimmed();
        } else if (isOurs(reader) && name == u"channel") {
            const QString channel = reader.readElementText().trimmed();
            // An empty element counts as the default channel.
            if (!channel.isEmpty()) item.channel = channel;
        } else if (isOurs(reader) && name == u"version") {
            item.version = reader.readElementText().trimmed();
        } else if (isOurs(reader) && name == u"shortVersionString") {
            item.displayVersion = reader.readElementText().trimmed();
        } else if (reader.namespaceUri().isEmpty() && name == u"enclosure") {
            const auto attributes = reader.attributes();
            item.enclosureUrl = QUrl(attributes.value(QLatin1String("url")).toString().trimmed());
            item.enclosureLength = attributes.value(QLatin1String("length")).toLongLong();
            // Lower case because downloadUpdate() compares it with the output of toHex(), which
            // writes lower case.
            item.sha256 =
                attributes.value(QLatin1String(Appcast::namespaceUri), QLatin1String("sha256"))
                    .toString()
                    .trimmed()
                    .toLower()
                    .toLatin1();
            // Reading attributes does not move the reader. Without this step the next read would
            // meet the enclosure's end tag and end the loop before the item's remaining elements.
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    if (item.version.isEmpty()) fail(QStringLiteral("an item has no version"));
    const QString scheme = item.enclosureUrl.scheme();
    // QUrl lower-cases the scheme, so "HTTPS" passes too.
    if (!item.enclosureUrl.isValid() || (scheme != u"https" && scheme != u"http"))
        fail(QStringLiteral("item ") + item.version + QStringLiteral(" has no http(s) enclosure"));
    if (item.displayVersion.isEmpty()) item.displayVersion = item.version;
    return item;
}

} // namespace

Appcast Appcast::parse(const QByteArray& xml) {
    Appcast appcast;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != u"rss")
        fail(reader.hasError() ? reader.errorString() : QStringLiteral("not an RSS document"));
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel" || !reader.namespaceUri().isEmpty()) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() == u"item" && reader.namespaceUri().isEmpty())
                appcast.items.append(readItem(reader));
            else
                reader.skipCurrentElement();
        }
    }
    // The loops end alike at a closing tag and at an error, so the error is asked for afterwards.
    if (reader.hasError()) fail(reader.errorString());
    return appcast;
}

} // namespace platform::update
