#pragma once

#include "basekit/Bundle.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace storagekit {

// The data model of a store written by another program, read from a JSON descriptor: for each
// entity its table, its attributes' columns and types, and its relationships (a to-one is a
// column holding the other row's Z_PK, a to-many a join table of two such columns). Only what
// ReadOnlyStore needs to read the store is described.
class StoreModel {
public:
    enum class Type { String, Date, Integer, Boolean };

    struct Attribute {
        QString column;
        Type type = Type::String;
    };
    struct Relationship {
        QString destination; // entity name
        QString column;      // to-one: the column of this entity's table
        QString joinTable;   // to-many: the join table and its two columns
        QString sourceColumn;
        QString destinationColumn;
        bool isToMany() const { return !joinTable.isEmpty(); }
    };
    struct Entity {
        QString table;
        QMap<QString, Attribute> attributes;
        QMap<QString, Relationship> relationships;
    };

    // Nothing when the descriptor is not JSON of this form, or names an unknown type or a
    // destination it does not describe.
    static std::optional<StoreModel> fromJSON(const QByteArray& json);

    const QMap<QString, Entity>& entities() const { return entities_; }
    const Entity* entity(const QString& name) const;

private:
    QMap<QString, Entity> entities_;
};

// The model resource "<name>.mom", or the versioned one "<name>.momd": the given version's
// "<version>.mom" in it, or without a version the one its "VersionInfo.json" names current.
// Every step is logged under "Core Data"; nothing when the resource is missing or unreadable.
std::optional<StoreModel> model(const QString& name, const std::optional<QString>& version,
                                const basekit::Bundle& bundle = basekit::Bundle::main());

} // namespace storagekit
