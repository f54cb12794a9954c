/*
 * Maps entity descriptions to SQLite names, index statements and column values. A property slot
 * becomes a column or, when both ends are to-many, a join table that the two sides must agree on.
 * Statements are only built here, not run.
 */
#include "platform/store/StoreLayout.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

namespace platform::storelayout {

QString quoted(const QString& name) {
    // Inner quotes are doubled, so a"b becomes "a""b" and stays one identifier.
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool isColumn(const EntityDescription& entity, int slot) {
    return entity.isAttributeSlot(slot) || !entity.relationship(slot).isToMany;
}

bool isManyToMany(const EntityDescription& entity, int slot) {
    if (entity.isAttributeSlot(slot) || !entity.relationship(slot).isToMany) return false;
    const EntityDescription& destination = entity.destination(slot);
    // With a to-one inverse, the destination's own column already holds the link.
    return destination.relationship(entity.inverseSlot(slot)).isToMany;
}

// A many-to-many relationship is stored once, in the join table of the side whose
// "Entity.relationship" name sorts first.
JoinTable joinTable(const EntityDescription& entity, int slot) {
    const EntityDescription& destination = entity.destination(slot);
    const QString own = entity.name() + u'_' + entity.propertyName(slot);
    const QString other =
        destination.name() + u'_' + destination.propertyName(entity.inverseSlot(slot));
    // Paper_tags sorts before Tag_papers, so both sides get the name Paper_tags, and the call from
    // Tag gets the column names swapped. A relationship that is its own inverse compares equal and
    // returns here.
    if (own <= other) return {own, QStringLiteral("source"), QStringLiteral("destination")};
    return {other, QStringLiteral("destination"), QStringLiteral("source")};
}

QString joinIndexName(const JoinTable& join) {
    return quoted(join.name + QStringLiteral("_destination"));
}

QString createJoinIndex(const JoinTable& join) {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (destination)")
        .arg(joinIndexName(join), quoted(join.name));
}

QString dropIndex(const QString& name) {
    // The name goes in as given, so it must already be quoted, as indexName() and joinIndexName()
    // return it.
    return QStringLiteral("DROP INDEX IF EXISTS %1").arg(name);
}

QVariant sqlValue(const AttributeDescription& attribute, const QVariant& value) {
    // Stays an invalid QVariant, which SqliteStatement::bind() stores as NULL.
    if (!value.isValid()) return {};
    switch (attribute.type) {
    case AttributeType::Text:
        return value.toString();
    case AttributeType::Date:
        // Stored as an integer: one second after the start of 1970 UTC becomes 1000.
        return value.toDateTime().toMSecsSinceEpoch();
    case AttributeType::URL:
        return QString::fromUtf8(value.toUrl().toEncoded());
    case AttributeType::UUID:
        return value.toUuid().toString(QUuid::WithoutBraces).toUpper();
    case AttributeType::Boolean:
        return value.toBool() ? 1 : 0;
    case AttributeType::Integer16:
        return value.toInt();
    }
    return {};
}

QString indexName(const EntityDescription& entity, const QString& attribute) {
    return quoted(entity.name() + u'_' + attribute + QStringLiteral("_index"));
}

QString createIndex(const EntityDescription& entity, const QString& attribute) {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(indexName(entity, attribute), quoted(entity.name()), quoted(attribute));
}

} // namespace platform::storelayout
