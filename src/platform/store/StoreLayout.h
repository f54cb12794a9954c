#pragma once

#include "platform/store/ManagedObjectModel.h"

#include <QString>
#include <QVariant>

// How the store lays out a model in SQL, shared by its opening, fetching and saving.
namespace platform::storelayout {

// A name quoted as an SQL identifier.
QString quoted(const QString& name);
// Whether the slot has a column of the entity's table (an attribute or a to-one relationship).
bool isColumn(const EntityDescription& entity, int slot);
bool isManyToMany(const EntityDescription& entity, int slot);

// A many-to-many relationship is stored once, in the join table of the side whose
// "Entity.relationship" name sorts first.
struct JoinTable {
    QString name;
    QString ownColumn;   // holds this side's key
    QString otherColumn; // holds the destination's key
};
JoinTable joinTable(const EntityDescription& entity, int slot);
// The index on a join table's destination column, which finds a destination's members, and
// the statement that makes it.
QString joinIndexName(const JoinTable& join);
QString createJoinIndex(const JoinTable& join);

// The index an entity declares on an attribute (EntityDescription::addIndex), and the statement
// that makes it.
QString indexName(const EntityDescription& entity, const QString& attribute);
QString createIndex(const EntityDescription& entity, const QString& attribute);
// The statement that drops an index of either kind, by its quoted name: a large save drops
// indexes it fills in no order and makes them again after its rows.
QString dropIndex(const QString& name);

// The value as the store's column holds it.
QVariant sqlValue(const AttributeDescription& attribute, const QVariant& value);

} // namespace platform::storelayout
