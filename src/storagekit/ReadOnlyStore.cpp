#include "storagekit/ReadOnlyStore.h"

#include "storagekit/Loggers.h"

#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <optional>

namespace storagekit {

namespace {

using platform::SqliteDatabase;
using platform::SqliteStatement;
using platform::StoreError;

// Core Data's reference date, 2001-01-01 00:00:00 UTC, in seconds since the Unix epoch.
constexpr qint64 referenceDateOffset = 978307200;
const char* const companions[] = {"-wal", "-shm"};

// Names come from the model, never from the store, but are quoted all the same.
QString quoted(const QString& identifier) {
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// The number's whole part when it has one a 64-bit integer can hold: converting any other
// (infinity, 1e300) is undefined.
std::optional<qint64> wholePart(double number) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(number) || number >= limit || number < -limit) return std::nullopt;
    return qint64(number);
}

// The column's value when SQLite holds it as the model's type; an invalid QVariant otherwise;
// nothing when it is a number out of the type's range.
std::optional<QVariant> value(const SqliteStatement& row, int typeColumn, StoreModel::Type type) {
    const QString stored = row.text(typeColumn);
    const bool number = stored == u"integer" || stored == u"real";
    switch (type) {
    case StoreModel::Type::String:
        return stored == u"text" ? QVariant(row.text(typeColumn + 1)) : QVariant();
    case StoreModel::Type::Date: {
        if (!number) return QVariant();
        const std::optional<qint64> msecs =
            wholePart((row.real(typeColumn + 1) + double(referenceDateOffset)) * 1000.0);
        if (!msecs) return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(*msecs, QTimeZone::utc());
    }
    case StoreModel::Type::Integer: {
        if (stored == u"integer") return row.int64(typeColumn + 1);
        if (!number) return QVariant();
        const std::optional<qint64> whole = wholePart(row.real(typeColumn + 1));
        if (!whole) return std::nullopt;
        return QVariant(*whole);
    }
    case StoreModel::Type::Boolean:
        return number ? QVariant(row.real(typeColumn + 1) != 0.0) : QVariant();
    }
    return QVariant();
}

} // namespace

ReadOnlyStore::~ReadOnlyStore() {
    // The connection closes before its private copy is removed.
    database_.reset();
}

std::unique_ptr<ReadOnlyStore> ReadOnlyStore::open(const QString& path, StoreModel model) {
    std::unique_ptr<ReadOnlyStore> store(new ReadOnlyStore);
    store->model_ = std::move(model);
    const auto refuse = [&path] {
        log::coreData().error(
            "Unable to add persistent store at " +
            platform::quotedForLog(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                   platform::logQuoteLength));
        return nullptr;
    };
    // Only regular files are copied: a FIFO or a device would block the read or never end.
    if (!store->copy_.isValid() || !QFileInfo(path).isFile()) return refuse();
    const QString copy = store->copy_.filePath(QFileInfo(path).fileName());
    if (!QFile::copy(path, copy)) return refuse();
    for (const char* suffix : companions) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo(companion).isFile() && !QFile::copy(companion, copy + QLatin1String(suffix)))
            return refuse();
    }
    try {
        store->database_ = std::make_unique<SqliteDatabase>(copy, SqliteDatabase::Mode::ReadOnly);
        if (!store->matchesModel()) return refuse();
    } catch (const StoreError&) {
        return refuse();
    }
    return store;
}

bool ReadOnlyStore::hasColumns(const QString& table, const QStringList& columns) const {
    // An unknown table has no columns at all.
    auto statement =
        database_->prepare(QStringLiteral("PRAGMA table_info(") + quoted(table) + u')');
    QSet<QString> found;
    while (statement->step())
        found.insert(statement->text(1));
    for (const QString& column : columns)
        if (!found.contains(column)) return false;
    return !found.isEmpty();
}

bool ReadOnlyStore::matchesModel() const {
    for (const StoreModel::Entity& entity : model_.entities()) {
        QStringList columns{QStringLiteral("Z_PK")};
        for (const StoreModel::Attribute& attribute : entity.attributes)
            columns << attribute.column;
        for (const StoreModel::Relationship& relationship : entity.relationships) {
            if (!relationship.isToMany()) {
                columns << relationship.column;
                continue;
            }
            if (!hasColumns(relationship.joinTable,
                            {relationship.sourceColumn, relationship.destinationColumn}))
                return false;
        }
        if (!hasColumns(entity.table, columns)) return false;
    }
    return true;
}

QMap<qint64, QVariantMap> ReadOnlyStore::rows(const StoreModel::Entity& entity) const {
    // Each attribute is selected as its storage type, then its value.
    QStringList selected{QStringLiteral("Z_PK")};
    for (const StoreModel::Attribute& attribute : entity.attributes)
        selected << QStringLiteral("typeof(%1)").arg(quoted(attribute.column))
                 << quoted(attribute.column);
    auto statement = database_->prepare(QStringLiteral("SELECT ") + selected.join(u',') +
                                        QStringLiteral(" FROM ") + quoted(entity.table));
    QMap<qint64, QVariantMap> found;
    while (statement->step()) {
        QVariantMap values;
        int column = 1;
        bool readable = true;
        for (auto attribute = entity.attributes.begin(); attribute != entity.attributes.end();
             ++attribute, column += 2) {
            const std::optional<QVariant> read = value(*statement, column, attribute->type);
            if (!read) {
                // A crafted store is outside input: one bad row costs only itself.
                log::coreData().error(platform::LogMessage("Skipping row ") + statement->int64(0) +
                                      " of " + platform::quotedForLog(entity.table) + ": " +
                                      platform::quotedForLog(attribute->column) +
                                      " is a number out of range");
                readable = false;
                break;
            }
            if (read->isValid()) values.insert(attribute.key(), *read);
        }
        if (readable) found.insert(statement->int64(0), values);
    }
    return found;
}

QList<QVariantMap> ReadOnlyStore::objects(const QString& entityName) const {
    const StoreModel::Entity* entity = model_.entity(entityName);
    if (!entity) {
        log::coreData().error("Failed to execute request: unknown entity " +
                              platform::quotedForLog(entityName, platform::logQuoteLength));
        return {};
    }
    try {
        QMap<qint64, QVariantMap> objects = rows(*entity);
        for (auto relationship = entity->relationships.begin();
             relationship != entity->relationships.end(); ++relationship) {
            const QMap<qint64, QVariantMap> destinations =
                rows(*model_.entity(relationship->destination));
            if (!relationship->isToMany()) {
                auto statement = database_->prepare(
                    QStringLiteral("SELECT Z_PK, %1 FROM %2 WHERE typeof(%1) = 'integer'")
                        .arg(quoted(relationship->column), quoted(entity->table)));
                while (statement->step()) {
                    const auto destination = destinations.constFind(statement->int64(1));
                    if (destination != destinations.constEnd() &&
                        objects.contains(statement->int64(0)))
                        objects[statement->int64(0)].insert(relationship.key(), *destination);
                }
                continue;
            }
            auto statement = database_->prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                                    .arg(quoted(relationship->sourceColumn),
                                                         quoted(relationship->destinationColumn),
                                                         quoted(relationship->joinTable)));
            QHash<qint64, QVariantList> members;
            while (statement->step()) {
                const auto destination = destinations.constFind(statement->int64(1));
                if (destination != destinations.constEnd())
                    members[statement->int64(0)] << *destination;
            }
            for (auto object = objects.begin(); object != objects.end(); ++object)
                object->insert(relationship.key(), members.value(object.key()));
        }
        return objects.values();
    } catch (const StoreError& error) {
        log::coreData().error("Failed to execute request with predicate "
                              "'nil': " +
                              platform::quotedForLog(error.message(), platform::logQuoteLength));
        return {};
    }
}

} // namespace storagekit
