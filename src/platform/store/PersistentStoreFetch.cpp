#include "platform/store/LogWriteBehind.h"
#include "platform/store/PersistentStore.h"

#include "platform/store/StoreLayout.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <sqlite3.h>

namespace platform {

using namespace storelayout;

PropertyValue PersistentStore::readAttribute(const SqliteStatement& row, int column,
                                             AttributeType type, TextArena* arena) const {
    if (row.isNull(column)) return QVariant();
    switch (type) {
    case AttributeType::Text:
        if (std::optional<CompactText> compact = CompactText::fromUtf8(row.utf8(column), arena))
            return *std::move(compact);
        return QVariant(row.text(column));
    case AttributeType::Date:
        return QVariant(QDateTime::fromMSecsSinceEpoch(row.int64(column), Qt::UTC));
    case AttributeType::URL:
        // Parsed when read: most URLs of a large library are never read in a session.
        if (std::optional<CompactText> compact =
                CompactText::fromUtf8(row.utf8(column), arena, CompactText::Kind::EncodedUrl))
            return *std::move(compact);
        return QVariant(QUrl::fromEncoded(row.utf8(column).toByteArray()));
    case AttributeType::UUID:
        return QVariant(QUuid::fromString(row.text(column)));
    case AttributeType::Boolean:
        return QVariant(row.int64(column) != 0);
    case AttributeType::Integer16:
        return QVariant::fromValue(qint16(row.int64(column)));
    }
    return QVariant();
}

namespace {
QString selectColumns(const EntityDescription& entity) {
    QString columns = QStringLiteral("Z_PK");
    for (int slot = 0; slot < entity.propertyCount(); ++slot)
        if (isColumn(entity, slot)) columns += u',' + quoted(entity.propertyName(slot));
    return columns;
}

// The condition as SQL: column names from the model, no values (SQL's IS NULL and its
// AND, OR and NOT of them are two-valued, as the predicate is).
QString sqlCondition(const EntityDescription& entity, const ColumnCondition& condition) {
    using C = ColumnCondition::Kind;
    switch (condition.kind) {
    case C::Constant:
        return condition.constant ? QStringLiteral("1") : QStringLiteral("0");
    case C::IsNil:
        return quoted(entity.propertyName(condition.slot)) + QStringLiteral(" IS NULL");
    case C::IsNotNil:
        return quoted(entity.propertyName(condition.slot)) + QStringLiteral(" IS NOT NULL");
    case C::Not:
        return QStringLiteral("NOT (%1)").arg(sqlCondition(entity, condition.children.at(0)));
    case C::And:
    case C::Or: {
        if (condition.children.empty())
            return condition.kind == C::And ? QStringLiteral("1") : QStringLiteral("0");
        QStringList parts;
        for (const ColumnCondition& child : condition.children)
            parts << u'(' + sqlCondition(entity, child) + u')';
        return parts.join(condition.kind == C::And ? QStringLiteral(" AND ")
                                                   : QStringLiteral(" OR "));
    }
    }
    return QStringLiteral("0");
}
} // namespace

void PersistentStore::loadToMany(const EntityDescription& entity, int slot,
                                 const std::function<void(qint64, const ManagedObjectID&)>& add,
                                 std::optional<qint64> only, SqliteDatabase* aside) {
    const EntityDescription& destination = entity.destination(slot);
    QString sql;
    if (isManyToMany(entity, slot)) {
        const JoinTable join = joinTable(entity, slot);
        sql = QStringLiteral("SELECT %1, %2 FROM %3")
                  .arg(join.ownColumn, join.otherColumn, quoted(join.name));
        if (only) sql += QStringLiteral(" WHERE %1 = ?").arg(join.ownColumn);
    } else {
        const QString inverse = quoted(destination.propertyName(entity.inverseSlot(slot)));
        sql = QStringLiteral("SELECT %1, Z_PK FROM %2 WHERE %1 ")
                  .arg(inverse, quoted(destination.name()));
        sql += only ? QStringLiteral("= ?") : QStringLiteral("IS NOT NULL");
    }
    std::unique_ptr<SqliteStatement> own;
    if (aside) own = std::make_unique<SqliteStatement>(aside->handle(), sql);
    SqliteStatement& query = aside ? *own : statement(sql);
    if (only) query.bindInt64(1, *only);
    while (query.step())
        add(query.int64(0), objectID(destination, query.int64(1)));
}

std::optional<PersistentStore::Row> PersistentStore::load(const ManagedObjectID& id) {
    const EntityDescription& entity = *id.entity();
    std::lock_guard lock(mutex_);
    checkOpen(StoreError::Code::FetchFailed);
    try {
        SqliteStatement& query = statement(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                               .arg(selectColumns(entity), quoted(entity.name())));
        query.bindInt64(1, id.key());
        if (!query.step()) return std::nullopt;
        Row row = readRow(query, entity);
        query.reset();
        for (int slot = 0; slot < entity.propertyCount(); ++slot)
            if (!isColumn(entity, slot))
                loadToMany(
                    entity, slot,
                    [&](qint64, const ManagedObjectID& other) {
                        std::get<ObjectIDSet>(row[slot]).insert(other);
                    },
                    id.key());
        return row;
    } catch (const StoreError& error) {
        note(error, true);
        throw StoreError(StoreError::keepingDamage(StoreError::Code::FetchFailed, error),
                         error.message());
    }
}

// The attribute and to-one columns of the current result row; to-many sets start empty.
PersistentStore::Row PersistentStore::readRow(const SqliteStatement& query,
                                              const EntityDescription& entity,
                                              TextArena* arena) const {
    Row row(entity.propertyCount());
    int column = 1;
    for (int slot = 0; slot < entity.propertyCount(); ++slot) {
        if (entity.isAttributeSlot(slot)) {
            row[slot] = readAttribute(query, column++, entity.attribute(slot).type, arena);
        } else if (!entity.relationship(slot).isToMany) {
            row[slot] = query.isNull(column)
                            ? ManagedObjectID()
                            : objectID(entity.destination(slot), query.int64(column));
            ++column;
        } else {
            row[slot] = ObjectIDSet();
        }
    }
    return row;
}

std::vector<qint64> PersistentStore::keysWithValue(const EntityDescription& entity, int slot,
                                                   const QVariant& value) {
    std::lock_guard lock(mutex_);
    checkOpen(StoreError::Code::FetchFailed);
    try {
        SqliteStatement& query =
            statement(QStringLiteral("SELECT Z_PK FROM %1 WHERE %2 = ? ORDER BY Z_PK")
                          .arg(quoted(entity.name()), quoted(entity.attribute(slot).name)));
        query.bind(1, sqlValue(entity.attribute(slot), value));
        std::vector<qint64> keys;
        while (query.step())
            keys.push_back(query.int64(0));
        query.reset();
        return keys;
    } catch (const StoreError& error) {
        note(error, true);
        throw StoreError(StoreError::keepingDamage(StoreError::Code::FetchFailed, error),
                         error.message());
    }
}

void PersistentStore::checkPages() {
    std::lock_guard lock(mutex_);
    try {
        SqliteStatement check(database_->handle(), QStringLiteral("PRAGMA quick_check"));
        // One row, "ok", for a whole file; otherwise a row for each fault found. A page the
        // check could not read is a row with SQLite's code: an I/O error there (a drive or
        // share not answering, whatever SQLite calls it) is a failed read, not damage.
        if (check.step() && check.text(0) != u"ok") {
            static const QRegularExpression unread(QStringLiteral("error code=(\\d+)"));
            const QRegularExpressionMatch code = unread.match(check.text(0));
            const int primary = code.hasMatch() ? code.captured(1).toInt() & 0xff : SQLITE_CORRUPT;
            const bool damaged = takeTransientOsError(database_->handle()) == 0 &&
                                 (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
            throw StoreError(damaged ? StoreError::Code::Damaged : StoreError::Code::FetchFailed,
                             check.text(0), !damaged);
        }
    } catch (const StoreError& error) {
        note(error, true);
        throw;
    }
}

std::vector<std::pair<qint64, PersistentStore::Row>>
PersistentStore::loadAll(const EntityDescription& entity, const ColumnCondition* only) {
    std::lock_guard lock(mutex_);
    checkOpen(StoreError::Code::FetchFailed);
    try {
        return readAll(entity, only, nullptr, nullptr);
    } catch (const StoreError& error) {
        note(error, true);
        throw;
    }
}

std::vector<std::pair<qint64, PersistentStore::Row>>
PersistentStore::loadAllAside(const EntityDescription& entity, quint64& saves,
                              const std::atomic<bool>& cancelled) {
    // Read before the connection's first read takes its snapshot: a save that ends in between
    // makes the count differ afterwards, and the rows are then not taken as current.
    saves = saves_.load();
    {
        std::lock_guard lock(mutex_);
        checkOpen(StoreError::Code::FetchFailed);
        ++asideReads_;
    }
    // The last connection to close empties and removes the log: a close waits for this one.
    const auto ended = qScopeGuard([this] {
        {
            std::lock_guard lock(mutex_);
            --asideReads_;
        }
        asideReadEnded_.notify_all();
    });
    SqliteDatabase aside(path(), SqliteDatabase::Mode::ReadOnly);
    // The connection opens the file by its name: once that names another file, its rows are
    // not this store's, and the log beside the name may not be that file's either. So before
    // anything is read, the name must name the claimed file, and the connection's own
    // descriptor the file the name names (SQLite compares their inodes).
    if (lock_) {
        std::unique_lock lock(mutex_);
        if (filePresence() != StoreLock::Presence::Here || aside.hasMoved()) {
            lock.unlock();
            aside.leaveAsIs();
            throw StoreError(
                StoreError::Code::FetchFailed,
                QStringLiteral("The library file %1 is no longer the one opened").arg(path()));
        }
    }
    try {
        aside.execute(QStringLiteral("BEGIN"), StoreError::Code::FetchFailed);
        return readAll(entity, nullptr, &aside, &cancelled);
    } catch (const StoreError& error) {
        // Only damage is told from here: what failed otherwise is read again by whoever needs
        // it, where the failure reaches them.
        note(error, false);
        throw;
    }
}

std::vector<std::pair<qint64, PersistentStore::Row>>
PersistentStore::readAll(const EntityDescription& entity, const ColumnCondition* only,
                         SqliteDatabase* aside, const std::atomic<bool>* cancelled) {
    std::vector<std::pair<qint64, Row>> rows;
    TextArena texts; // one allocation per block of texts, not one per text
    SqliteStatement query(aside ? aside->handle() : database_->handle(),
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY Z_PK")
                              .arg(selectColumns(entity), quoted(entity.name()),
                                   only ? sqlCondition(entity, *only) : QStringLiteral("1")));
    while (query.step()) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) return {};
        Row row = readRow(query, entity, &texts);
        rows.emplace_back(query.int64(0), std::move(row));
    }
    // The rows are in key order: a member's owner is found by halving, unless it is the
    // previous member's owner or the row after it (the members mostly come by owner).
    qsizetype previous = 0;
    const auto position = [&rows, &previous](qint64 owner) -> qsizetype {
        for (const qsizetype near : {previous, previous + 1})
            if (near < qsizetype(rows.size()) && rows[size_t(near)].first == owner)
                return previous = near;
        const auto found = std::lower_bound(
            rows.begin(), rows.end(), owner,
            [](const std::pair<qint64, Row>& row, qint64 key) { return row.first < key; });
        if (found == rows.end() || found->first != owner) return -1;
        return previous = found - rows.begin();
    };
    // Each set is made with its final size: grown member by member, the sets of a large
    // relationship (a tag's papers) were most of the load's fresh memory.
    std::vector<std::pair<qsizetype, qint64>> members; // (row, member's key)
    std::vector<qsizetype> counts;
    for (int slot = 0; slot < entity.propertyCount(); ++slot) {
        if (isColumn(entity, slot)) continue;
        members.clear();
        counts.assign(rows.size(), 0);
        loadToMany(
            entity, slot,
            [&](qint64 owner, const ManagedObjectID& other) {
                if (const qsizetype at = position(owner); at >= 0) {
                    members.emplace_back(at, other.key());
                    ++counts[size_t(at)];
                }
            },
            std::nullopt, aside);
        for (size_t at = 0; at < rows.size(); ++at)
            if (counts[at]) std::get<ObjectIDSet>(rows[at].second[slot]).reserve(counts[at]);
        const EntityDescription& destination = entity.destination(slot);
        for (const auto& [at, key] : members)
            std::get<ObjectIDSet>(rows[size_t(at)].second[slot]).insert(objectID(destination, key));
    }
    return rows;
}

} // namespace platform
