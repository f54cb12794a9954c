#include "platform/store/PersistentStore.h"

#include "platform/store/HugePageBlocks.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QStringEncoder>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString quoted(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool isColumn(const EntityDescription& entity, int slot) {
    return entity.isAttributeSlot(slot) || !entity.relationship(slot).isToMany;
}

bool isManyToMany(const EntityDescription& entity, int slot) {
    if (entity.isAttributeSlot(slot) || !entity.relationship(slot).isToMany) return false;
    const EntityDescription& destination = entity.destination(slot);
    return destination.relationship(entity.inverseSlot(slot)).isToMany;
}

// A many-to-many relationship is stored once, in the join table of the side whose
// "Entity.relationship" name sorts first.
struct JoinTable {
    QString name;
    QString ownColumn;   // holds this side's key
    QString otherColumn; // holds the destination's key
};

JoinTable joinTable(const EntityDescription& entity, int slot) {
    const EntityDescription& destination = entity.destination(slot);
    const QString own = entity.name() + u'_' + entity.propertyName(slot);
    const QString other =
        destination.name() + u'_' + destination.propertyName(entity.inverseSlot(slot));
    if (own <= other) return {own, QStringLiteral("source"), QStringLiteral("destination")};
    return {other, QStringLiteral("destination"), QStringLiteral("source")};
}

QVariant sqlValue(const AttributeDescription& attribute, const QVariant& value) {
    if (!value.isValid()) return {};
    switch (attribute.type) {
    case AttributeType::Text:
        return value.toString();
    case AttributeType::Date:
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

QString columnDefinition(const AttributeDescription& attribute) {
    QString definition = quoted(attribute.name);
    if (!attribute.isOptional) {
        // The default lets a column be added to an existing table.
        const QVariant fallback = sqlValue(attribute, attribute.defaultValue);
        definition += QStringLiteral(" NOT NULL DEFAULT ");
        definition += fallback.typeId() == QMetaType::QString
                          ? u'\'' + fallback.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                          : QString::number(fallback.toLongLong());
    }
    return definition;
}

// Whether a store file is at the path (through any symbolic link). Anything else there is
// refused before it is opened: a link to nothing (a library on a drive that is not mounted)
// would otherwise be taken for a missing store and replaced, and a FIFO would never answer.
bool storeFileExists(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno == ENOENT) return false;
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (S_ISLNK(status.st_mode) && ::stat(name.constData(), &status) != 0)
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: it is a link to %2, which "
                                        "cannot be reached (%3); is its drive connected? "
                                        "Nothing was changed.")
                             .arg(path, QFileInfo(path).symLinkTarget(),
                                  QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: not a regular file; it was "
                                        "left as it is")
                             .arg(path));
    return true;
}

} // namespace

std::shared_ptr<PersistentStore>
PersistentStore::open(const QString& path, std::shared_ptr<const ManagedObjectModel> model,
                      SqliteDatabase::Mode mode) {
    std::unique_ptr<StoreLock> lock;
    if (!storeFileExists(path)) {
        if (mode == SqliteDatabase::Mode::ReadOnly)
            throw StoreError(StoreError::Code::CannotOpen,
                             QStringLiteral("Cannot open the store at %1: no such file").arg(path));
        lock = create(path, model);
    }
    // Made by another program meanwhile, or there from the start.
    if (mode == SqliteDatabase::Mode::ReadWrite && !lock)
        lock = std::make_unique<StoreLock>(path, StoreLock::File::Existing);
    auto database = std::make_unique<SqliteDatabase>(path, mode);
    std::shared_ptr<PersistentStore> store(
        new PersistentStore(std::move(lock), std::move(database), std::move(model)));
    store->checkLayout();
    HugePageBlocks::prepare(); // a fetch of everything usually follows
    return store;
}

PersistentStore::PersistentStore(std::unique_ptr<StoreLock> lock,
                                 std::unique_ptr<SqliteDatabase> database,
                                 std::shared_ptr<const ManagedObjectModel> model)
    : lock_(std::move(lock))
    , database_(std::move(database))
    , path_(database_->path())
    , readOnly_(database_->mode() == SqliteDatabase::Mode::ReadOnly)
    , model_(std::move(model)) {}

PersistentStore::~PersistentStore() {
    close();
}

void PersistentStore::close() {
    std::unique_lock lock(mutex_);
    // The last connection to close empties and removes the log: a read aside must end first.
    asideReadEnded_.wait(lock, [this] { return asideReads_ == 0; });
    if (!database_) return;
    // SQLite closes a connection only once its statements are finished.
    rowWriters_.clear();
    statements_.clear();
    database_.reset();
    lock_.reset();
}

void PersistentStore::checkOpen(StoreError::Code code) const {
    if (!database_)
        throw StoreError(code, QStringLiteral("The store at %1 is closed").arg(path_));
}

// The new store is made whole beside the path and renamed into place, so a file at the path is
// always one that was finished: a crash while making it leaves only the scratch file, which the
// next attempt empties. The scratch file is claimed while it is made and keeps its claim as the
// store: two programs never make it at once, and none can take the new store before its maker.
// A store another program put in place meanwhile is never replaced: then nothing is returned.
std::unique_ptr<StoreLock>
PersistentStore::create(const QString& path,
                        const std::shared_ptr<const ManagedObjectModel>& model) {
    const QString scratch = path + QStringLiteral(".new");
    auto claim = std::make_unique<StoreLock>(scratch, StoreLock::File::Scratch);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(scratch + QString::fromLatin1(suffix));
    {
        PersistentStore store(
            nullptr, std::make_unique<SqliteDatabase>(scratch, SqliteDatabase::Mode::ReadWrite),
            model);
        // SQLite keeps an existing file's page size, so only a new file gets it. 16 KB pages took
        // a third off a restore's save (a quarter of the log writes, fewer overflow pages for the
        // abstracts) and read back faster; an edit's save writes a few pages either way.
        store.database_->execute(QStringLiteral("PRAGMA page_size=16384"),
                                 StoreError::Code::CannotOpen);
        store.updateLayout(0);
    } // closed: the rollback journal is gone and the file is synced
    if (::renameat2(AT_FDCWD, QFile::encodeName(scratch).constData(), AT_FDCWD,
                    QFile::encodeName(path).constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        QFile::remove(scratch);
        if (error == EEXIST) return nullptr;
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot create the store at %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    // The rename itself survives a power cut once the folder is synced.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return claim;
}

void PersistentStore::refuse(const QString& why, StoreError::Code code) const {
    throw StoreError(code, QStringLiteral("Cannot open the store at %1: %2")
                               .arg(path(), code == StoreError::Code::Damaged
                                                ? QStringLiteral("the file is damaged (%1); it "
                                                                 "was left as it is")
                                                      .arg(why)
                                                : why));
}

void PersistentStore::setDamageHandler(std::function<void(const QString&)> handler) {
    std::lock_guard lock(damageMutex_);
    damageHandler_ = std::move(handler);
}

void PersistentStore::noteDamage(const StoreError& error) {
    if (error.code() != StoreError::Code::Damaged) return;
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(damageMutex_);
        if (damaged_.exchange(true)) return;
        handler = damageHandler_;
    }
    if (handler) handler(error.message());
}

void PersistentStore::checkLayout() {
    if (QFileInfo(path()).size() == 0)
        refuse(QStringLiteral("the file is empty, not a library; it was left as it is"));
    qint64 version = 0;
    try {
        version = database_->pragmaInteger(QStringLiteral("user_version"));
    } catch (const StoreError& error) {
        refuse(error.message()); // its first page is not a database's: not a store at all
    }
    if (version > layoutVersion)
        throw StoreError(StoreError::Code::NewerVersion,
                         QStringLiteral("The store at %1 was written by a newer version of the "
                                        "program (layout %2; this program knows %3)")
                             .arg(path())
                             .arg(version)
                             .arg(layoutVersion));
    // Every store this program makes has its layout version from the start.
    if (version == 0) refuse(QStringLiteral("not a library of this program; it was left as it is"));
    checkTables();

    if (!isReadOnly()) {
        database_->execute(QStringLiteral("PRAGMA journal_mode=WAL"), StoreError::Code::CannotOpen);
        database_->execute(QStringLiteral("PRAGMA synchronous=FULL"), StoreError::Code::CannotOpen);
        database_->checkpointInBackground();
        updateLayout(version);
    }
    readMetadata();
}

// A store is made with all its tables: one that lacks any has lost part of itself, and making
// them again (with a new identifier) would pass the loss off as an empty library.
void PersistentStore::checkTables() {
    QSet<QString> tables;
    try {
        SqliteStatement names(
            database_->handle(),
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (names.step())
            tables.insert(names.text(0));
    } catch (const StoreError& error) {
        refuse(error.message(), StoreError::keepingDamage(StoreError::Code::CannotOpen, error));
    }
    QStringList needed{QStringLiteral("Z_METADATA")};
    for (const EntityDescription* entity : model_->entities()) {
        needed << entity->name();
        for (int slot = 0; slot < entity->propertyCount(); ++slot)
            if (isManyToMany(*entity, slot)) needed << joinTable(*entity, slot).name;
    }
    for (const QString& table : needed)
        if (!tables.contains(table))
            refuse(QStringLiteral("the library has lost its table %1; it was left as it is")
                       .arg(table));
}

// Creating missing columns keeps stores of an older model readable. The tables and the
// identifier are made only with a new store.
void PersistentStore::updateLayout(qint64 version) {
    database_->execute(QStringLiteral("BEGIN IMMEDIATE"), StoreError::Code::CannotOpen);
    try {
        database_->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS Z_METADATA "
                                          "(name TEXT PRIMARY KEY, value)"),
                           StoreError::Code::CannotOpen);
        for (const EntityDescription* entity : model_->entities()) {
            const QString table = quoted(entity->name());
            database_->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 "
                                              "(Z_PK INTEGER PRIMARY KEY)")
                                   .arg(table),
                               StoreError::Code::CannotOpen);
            QSet<QString> existing;
            SqliteStatement info(database_->handle(),
                                 QStringLiteral("PRAGMA table_info(%1)").arg(table));
            while (info.step())
                existing.insert(info.text(1));
            for (int slot = 0; slot < entity->propertyCount(); ++slot) {
                const QString& name = entity->propertyName(slot);
                if (isColumn(*entity, slot) && !existing.contains(name)) {
                    const QString definition = entity->isAttributeSlot(slot)
                                                   ? columnDefinition(entity->attribute(slot))
                                                   : quoted(name) + QStringLiteral(" INTEGER");
                    database_->execute(
                        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition),
                        StoreError::Code::CannotOpen);
                    if (!entity->isAttributeSlot(slot))
                        database_->execute(
                            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                .arg(
                                    quoted(entity->name() + u'_' + name + QStringLiteral("_index")),
                                    table, quoted(name)),
                            StoreError::Code::CannotOpen);
                }
                if (entity->isIndexed(slot))
                    database_->execute(
                        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                            .arg(quoted(entity->name() + u'_' + name + QStringLiteral("_index")),
                                 table, quoted(name)),
                        StoreError::Code::CannotOpen);
                if (isManyToMany(*entity, slot)) {
                    const JoinTable join = joinTable(*entity, slot);
                    database_->execute(
                        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (source INTEGER NOT "
                                       "NULL, destination INTEGER NOT NULL, PRIMARY KEY "
                                       "(source, destination)) WITHOUT ROWID")
                            .arg(quoted(join.name)),
                        StoreError::Code::CannotOpen);
                    database_->execute(
                        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (destination)")
                            .arg(quoted(join.name + QStringLiteral("_destination")),
                                 quoted(join.name)),
                        StoreError::Code::CannotOpen);
                }
            }
        }
        if (version == 0)
            database_->execute(QStringLiteral("PRAGMA user_version=%1").arg(layoutVersion),
                               StoreError::Code::CannotOpen);
        if (version == 0) {
            SqliteStatement insert(database_->handle(),
                                   QStringLiteral("INSERT INTO Z_METADATA (name, value) VALUES "
                                                  "('storeUUID', ?)"));
            insert.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            insert.step();
        }
        database_->execute(QStringLiteral("COMMIT"), StoreError::Code::CannotOpen);
    } catch (const StoreError& error) {
        database_->rollback();
        refuse(error.message());
    }
}

void PersistentStore::readMetadata() {
    try {
        SqliteStatement read(
            database_->handle(),
            QStringLiteral("SELECT value FROM Z_METADATA WHERE name = 'storeUUID'"));
        if (read.step()) identifier_ = QUuid::fromString(read.text(0));
        nextKeys_.assign(model_->entities().size(), 1);
        for (const EntityDescription* entity : model_->entities()) {
            SqliteStatement mark(database_->handle(),
                                 QStringLiteral("SELECT value FROM Z_METADATA WHERE name = ?"));
            mark.bind(1, QStringLiteral("nextKey.") + entity->name());
            qint64 next = mark.step() ? mark.int64(0) : 1;
            SqliteStatement highest(
                database_->handle(),
                QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(quoted(entity->name())));
            if (highest.step()) next = std::max(next, highest.int64(0) + 1);
            nextKeys_[entity->index()] = next;
        }
        dataVersion_ = database_->pragmaInteger(QStringLiteral("data_version"));
    } catch (const StoreError& error) {
        refuse(error.message(), StoreError::keepingDamage(StoreError::Code::CannotOpen, error));
    }
    if (identifier_.isNull()) refuse(QStringLiteral("the store has no identifier"));
}

SqliteStatement& PersistentStore::statement(const QString& sql) {
    auto& cached = statements_[sql];
    if (!cached)
        cached = std::make_shared<SqliteStatement>(database_->handle(), sql);
    else
        cached->reset();
    return *cached;
}

ManagedObjectID PersistentStore::newObjectID(const EntityDescription& entity) {
    std::lock_guard lock(mutex_);
    return objectID(entity, nextKeys_[entity.index()]++);
}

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
        noteDamage(error);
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
        throw StoreError(StoreError::Code::FetchFailed, error.message());
    }
}

std::vector<std::pair<qint64, PersistentStore::Row>>
PersistentStore::loadAll(const EntityDescription& entity, const ColumnCondition* only) {
    std::lock_guard lock(mutex_);
    checkOpen(StoreError::Code::FetchFailed);
    try {
        return readAll(entity, only, nullptr, nullptr);
    } catch (const StoreError& error) {
        noteDamage(error);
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
    const auto ended = qScopeGuard([this] {
        {
            std::lock_guard lock(mutex_);
            --asideReads_;
        }
        asideReadEnded_.notify_all();
    });
    SqliteDatabase aside(path(), SqliteDatabase::Mode::ReadOnly);
    try {
        aside.execute(QStringLiteral("BEGIN"), StoreError::Code::FetchFailed);
        return readAll(entity, nullptr, &aside, &cancelled);
    } catch (const StoreError& error) {
        noteDamage(error);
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

// What writing a row of one entity takes, worked out once: a large save writes hundreds of
// thousands of rows, and the statements' texts need not be built or looked up for each.
struct PersistentStore::RowWriter {
    struct Join {
        int slot;
        SqliteStatement* clear; // the row's members, before an update writes them again
        SqliteStatement* add;
    };
    SqliteStatement* insert = nullptr;
    SqliteStatement* update = nullptr;
    std::vector<int> columns; // the slots with a column, in the statements' order
    std::vector<Join> joins;  // the many-to-many slots written from this side
};

PersistentStore::RowWriter& PersistentStore::rowWriter(const EntityDescription& entity) {
    if (rowWriters_.size() <= size_t(entity.index()))
        rowWriters_.resize(size_t(entity.index()) + 1);
    std::unique_ptr<RowWriter>& writer = rowWriters_[size_t(entity.index())];
    if (writer) return *writer;
    auto made = std::make_unique<RowWriter>();
    QStringList names;
    for (int slot = 0; slot < entity.propertyCount(); ++slot) {
        if (isColumn(entity, slot)) {
            made->columns.push_back(slot);
            names << quoted(entity.propertyName(slot));
        } else if (isManyToMany(entity, slot)) {
            const JoinTable join = joinTable(entity, slot);
            if (join.ownColumn != QStringLiteral("source"))
                continue; // written from the other side, which changes with this one
            made->joins.push_back(
                {slot,
                 &statement(
                     QStringLiteral("DELETE FROM %1 WHERE source = ?").arg(quoted(join.name))),
                 &statement(QStringLiteral("INSERT INTO %1 (source, destination) VALUES (?, ?)")
                                .arg(quoted(join.name)))});
        }
    }
    made->insert = &statement(QStringLiteral("INSERT INTO %1 (Z_PK,%2) VALUES (?%3)")
                                  .arg(quoted(entity.name()), names.join(u','),
                                       QStringLiteral(",?").repeated(names.size())));
    made->update = &statement(QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_PK = ?")
                                  .arg(quoted(entity.name()), names.join(QStringLiteral(" = ?,"))));
    writer = std::move(made);
    return *writer;
}

namespace {
// The value's own T, read in place, or null: a copy through QVariant's converter (a text per
// column of hundreds of thousands of rows) took a tenth of a restore's save.
template <class T> const T* heldAs(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(value.constData())
                                                        : nullptr;
}

// One bound value of a row, as SQLite is given it.
struct Parameter {
    enum class Kind : quint8 { Null, Integer, HeldText, OwnText, Variant };
    Kind kind = Kind::Null;
    qint64 number = 0;          // an integer's value; where an own text or a variant is kept
    qsizetype size = 0;         // a text's bytes
    const char* held = nullptr; // a held text's own UTF-8 bytes
};

// What a row of an entity writes: the slots with a column, in the statements' order, and the
// many-to-many slots written from its side.
struct RowShape {
    const std::vector<int>* columns = nullptr;
    std::vector<int> joinSlots;
};

// The members of the batch's many-to-many relationships, gathered while each row is made ready
// and its values are in the processor's cache. Read again after the rows, each object's values
// cost a cache miss or more.
struct JoinRows {
    struct Span {
        size_t write; // in the batch
        size_t join;  // in the entity's join slots
        size_t first; // in members
        size_t count;
    };
    std::vector<Span> spans;
    std::vector<qint64> members; // destination keys
};

// The parameters of a run of a batch's rows, back to back, with the texts they spell out. A
// large batch's rows are made ready on a thread of their own while SQLite steps the rows before
// them: turning held values into UTF-8 was about a quarter of the saving thread's work.
struct PreparedRows {
    size_t first = 0; // the batch's writes
    size_t end = 0;
    std::vector<Parameter> parameters;
    QByteArray texts; // the own texts' UTF-8, back to back; the room after `used` is scratch
    qsizetype used = 0;
    std::vector<QVariant> variants; // values bound the general way

    void prepare(const PersistentStore::Batch& batch, const std::vector<RowShape>& shapes,
                 size_t from, size_t to, JoinRows& joins);
    void add(const AttributeDescription& attribute, const PropertyValue& held);
    void addText(const QString& text);
    void addUtf8(QByteArrayView utf8);
    void addVariant(QVariant value) {
        parameters.push_back({Parameter::Kind::Variant, qint64(variants.size())});
        variants.push_back(std::move(value));
    }
    void addInteger(qint64 value) { parameters.push_back({Parameter::Kind::Integer, value}); }
    char* room(qsizetype size) {
        if (texts.size() < used + size) texts.resize(std::max(used + size, texts.size() * 2));
        return texts.data() + used;
    }
    void bind(SqliteStatement& row, int index, const Parameter& parameter) const;
};

void PreparedRows::prepare(const PersistentStore::Batch& batch, const std::vector<RowShape>& shapes,
                           size_t from, size_t to, JoinRows& joins) {
    first = from;
    end = to;
    parameters.clear();
    used = 0;
    variants.clear();
    for (size_t at = first; at < end; ++at) {
        const PersistentStore::Write& write = batch.writes[at];
        const EntityDescription& entity = *write.entity;
        const RowShape& shape = shapes[size_t(entity.index())];
        for (size_t join = 0; join < shape.joinSlots.size(); ++join) {
            const auto& members =
                std::get<ObjectIDSet>((*write.values)[size_t(shape.joinSlots[join])]);
            if (write.isInsert && members.isEmpty()) continue;
            joins.spans.push_back({at, join, joins.members.size(), size_t(members.size())});
            for (const ManagedObjectID& member : members)
                joins.members.push_back(member.key());
        }
        for (const int slot : *shape.columns) {
            const PropertyValue& held = (*write.values)[size_t(slot)];
            if (entity.isAttributeSlot(slot)) {
                add(entity.attribute(slot), held);
            } else if (const auto& destination = std::get<ManagedObjectID>(held);
                       destination.isNull()) {
                parameters.emplace_back();
            } else {
                addInteger(destination.key());
            }
        }
    }
}

// An attribute's value as sqlValue spells it, without a QVariant or a UTF-16 copy between.
void PreparedRows::add(const AttributeDescription& attribute, const PropertyValue& held) {
    const auto* value = std::get_if<QVariant>(&held);
    if (const auto* compact = std::get_if<CompactText>(&held)) {
        // ASCII is UTF-8 as it is, bound in place: the held value outlives the row's step. A
        // URL's encoded form is the text the store keeps for it.
        if (compact->isAscii()) {
            parameters.push_back(
                {Parameter::Kind::HeldText, 0, compact->view().size(), compact->view().data()});
            return;
        }
        if (compact->kind() == CompactText::Kind::Text) {
            addText(compact->toString());
            return;
        }
    }
    if (!value) {
        addVariant(sqlValue(attribute, std::get<QVariant>(expanded(held))));
        return;
    }
    if (!value->isValid()) {
        parameters.emplace_back();
        return;
    }
    switch (attribute.type) {
    case AttributeType::Text:
        if (const auto* text = heldAs<QString>(*value))
            addText(*text);
        else
            addText(value->toString());
        return;
    case AttributeType::URL:
        // An empty one goes the general way, which spells it as before.
        if (const QByteArray encoded = value->toUrl().toEncoded(); !encoded.isEmpty()) {
            addUtf8(encoded);
            return;
        }
        break;
    case AttributeType::UUID:
        addUtf8(value->toUuid().toByteArray(QUuid::WithoutBraces).toUpper());
        return;
    case AttributeType::Date:
        if (const auto* date = heldAs<QDateTime>(*value))
            addInteger(date->toMSecsSinceEpoch());
        else
            addInteger(value->toDateTime().toMSecsSinceEpoch());
        return;
    case AttributeType::Boolean:
        addInteger(value->toBool() ? 1 : 0);
        return;
    case AttributeType::Integer16:
        addInteger(value->toInt());
        return;
    }
    addVariant(sqlValue(attribute, *value));
}

// A text as UTF-8; a null one as NULL.
void PreparedRows::addText(const QString& text) {
    if (text.isNull()) {
        parameters.emplace_back();
        return;
    }
    // UTF-8 takes at most three bytes per UTF-16 unit.
    char* start = room(text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char* end = encoder.appendToBuffer(start, text);
    // A lone surrogate: toUtf8 spells it as the store always has ('?'), the encoder would not.
    if (encoder.hasError()) {
        addUtf8(text.toUtf8());
        return;
    }
    parameters.push_back({Parameter::Kind::OwnText, qint64(used), end - start});
    used += end - start;
}

void PreparedRows::addUtf8(QByteArrayView utf8) {
    std::copy(utf8.begin(), utf8.end(), room(utf8.size()));
    parameters.push_back({Parameter::Kind::OwnText, qint64(used), utf8.size()});
    used += utf8.size();
}

// The texts are bound in place: they are kept until the row has stepped.
void PreparedRows::bind(SqliteStatement& row, int index, const Parameter& parameter) const {
    switch (parameter.kind) {
    case Parameter::Kind::Null:
        row.bindNull(index);
        return;
    case Parameter::Kind::Integer:
        row.bindInt64(index, parameter.number);
        return;
    case Parameter::Kind::HeldText:
        row.bindUtf8InPlace(index, QByteArrayView(parameter.held, parameter.size));
        return;
    case Parameter::Kind::OwnText:
        row.bindUtf8InPlace(index,
                            QByteArrayView(texts.constData() + parameter.number, parameter.size));
        return;
    case Parameter::Kind::Variant:
        row.bind(index, variants[size_t(parameter.number)]);
        return;
    }
}

// Hands a batch's rows, made ready a run at a time, to the thread that steps them. A batch of
// more than one run has them made on a thread of its own, up to `runs` ahead; a small one (an
// edit's save) makes its one run here, without a thread. The thread only reads the batch's
// values, which nothing changes while the store writes them, and is gone when this is.
class RowPipeline {
public:
    static constexpr size_t rowsPerRun = 256;

    RowPipeline(size_t rows, std::function<void(PreparedRows&, size_t, size_t)> prepare)
        : rows_(rows)
        , prepare_(std::move(prepare)) {
        if (rows_ > rowsPerRun) thread_ = std::thread([this] { produce(); });
    }
    ~RowPipeline() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // The next run, ready to bind; null after the last. The one before is done with.
    const PreparedRows* next() {
        const size_t run = taken_++;
        if (run * rowsPerRun >= rows_) return nullptr;
        PreparedRows& prepared = runs_[run % runs];
        if (!thread_.joinable()) {
            prepare_(prepared, run * rowsPerRun, std::min(rows_, (run + 1) * rowsPerRun));
            return &prepared;
        }
        std::unique_lock lock(mutex_);
        done_ = run; // the runs before this one may be made again
        changed_.notify_all();
        changed_.wait(lock, [this, run] { return made_ > run || failure_; });
        if (made_ <= run) std::rethrow_exception(failure_);
        return &prepared;
    }

private:
    static constexpr size_t runs = 4;

    void produce() {
        try {
            for (size_t run = 0; run * rowsPerRun < rows_; ++run) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this, run] { return stopping_ || run < done_ + runs; });
                    if (stopping_) return;
                }
                prepare_(runs_[run % runs], run * rowsPerRun,
                         std::min(rows_, (run + 1) * rowsPerRun));
                std::lock_guard lock(mutex_);
                made_ = run + 1;
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    const size_t rows_;
    const std::function<void(PreparedRows&, size_t, size_t)> prepare_;
    std::array<PreparedRows, runs> runs_;
    size_t taken_ = 0; // the stepping thread's own
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t made_ = 0; // runs ready
    size_t done_ = 0; // runs bound and stepped
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
} // namespace

void PersistentStore::writeRows(const Batch& batch) {
    // The statements are made here, before any thread reads which columns a row has.
    std::vector<RowShape> shapes(model_->entities().size());
    for (const Write& write : batch.writes) {
        RowShape& shape = shapes[size_t(write.entity->index())];
        if (shape.columns) continue;
        const RowWriter& writer = rowWriter(*write.entity);
        shape.columns = &writer.columns;
        for (const RowWriter::Join& join : writer.joins)
            shape.joinSlots.push_back(join.slot);
    }
    JoinRows joins;
    {
        RowPipeline pipeline(batch.writes.size(),
                             [&](PreparedRows& prepared, size_t from, size_t to) {
                                 prepared.prepare(batch, shapes, from, to, joins);
                             });
        while (const PreparedRows* prepared = pipeline.next()) {
            size_t parameter = 0;
            for (size_t at = prepared->first; at < prepared->end; ++at) {
                const Write& write = batch.writes[at];
                const RowWriter& writer = rowWriter(*write.entity);
                SqliteStatement& row = write.isInsert ? *writer.insert : *writer.update;
                row.reset();
                int index = write.isInsert ? 2 : 1;
                size_t column = 0;
                try {
                    for (; column < writer.columns.size(); ++column)
                        prepared->bind(row, index++, prepared->parameters[parameter++]);
                    row.bindInt64(write.isInsert ? 1 : index, write.key);
                    row.step();
                } catch (const StoreError& error) {
                    // Which object, and which value when a bind failed, for whoever must mend it.
                    const QString value =
                        column < writer.columns.size()
                            ? u' ' + write.entity->propertyName(writer.columns[column])
                            : QString();
                    throw StoreError(StoreError::keepingDamage(StoreError::Code::SaveFailed, error),
                                     QStringLiteral("%1 p%2%3: %4")
                                         .arg(write.entity->name())
                                         .arg(write.key)
                                         .arg(value, error.message()));
                }
                if (!write.isInsert && database_->changes() != 1)
                    throw StoreError(StoreError::Code::SaveFailed,
                                     QStringLiteral("%1 p%2 is no longer in the store")
                                         .arg(write.entity->name())
                                         .arg(write.key));
            }
        }
    } // the pipeline's thread is joined: the joins it gathered are complete

    // The join tables' rows after all others: inserted between the rows of a large batch, their
    // index on the destination (in no order) pushed its pages out of the page cache again and
    // again, and each page written to the log twice in one transaction made the commit read
    // back and re-checksum every frame after it.
    for (const JoinRows::Span& span : joins.spans) {
        const Write& write = batch.writes[span.write];
        const RowWriter::Join& join = rowWriter(*write.entity).joins[span.join];
        if (!write.isInsert) {
            join.clear->reset();
            join.clear->bindInt64(1, write.key);
            join.clear->step();
        }
        for (size_t at = span.first; at < span.first + span.count; ++at) {
            join.add->reset();
            join.add->bindInt64(1, write.key);
            join.add->bindInt64(2, joins.members[at]);
            join.add->step();
        }
    }
}

void PersistentStore::deleteRow(const ManagedObjectID& id) {
    const EntityDescription& entity = *id.entity();
    SqliteStatement& remove =
        statement(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(quoted(entity.name())));
    remove.bindInt64(1, id.key());
    remove.step();
    for (int slot = 0; slot < entity.propertyCount(); ++slot) {
        if (!isManyToMany(entity, slot)) continue;
        const JoinTable join = joinTable(entity, slot);
        SqliteStatement& clear = statement(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(join.name), join.ownColumn));
        clear.bindInt64(1, id.key());
        clear.step();
    }
}

void PersistentStore::limitValueLength(int bytes) {
    std::lock_guard lock(mutex_);
    checkOpen(StoreError::Code::InvalidRequest);
    database_->limitValueLength(bytes);
}

void PersistentStore::write(const Batch& batch) {
    if (isReadOnly())
        throw StoreError(StoreError::Code::ReadOnly,
                         QStringLiteral("The store at %1 is open read-only").arg(path()));
    if (isDamaged())
        throw StoreError(StoreError::Code::Damaged,
                         QStringLiteral("The store at %1 is damaged: nothing more is written to "
                                        "it")
                             .arg(path()));
    std::lock_guard lock(mutex_);
    checkOpen(StoreError::Code::SaveFailed);
    // Odd while the save is under way, whether it ends in a commit or not.
    ++saves_;
    const auto ended = qScopeGuard([this] { ++saves_; });
    try {
        database_->execute(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const StoreError& error) {
        noteDamage(error);
        throw StoreError(StoreError::keepingDamage(StoreError::Code::SaveFailed, error),
                         error.message(), error.isTransient());
    }
    try {
        for (const ManagedObjectID& id : batch.deletes)
            deleteRow(id);
        writeRows(batch);
        SqliteStatement& mark = statement(
            QStringLiteral("INSERT OR REPLACE INTO Z_METADATA (name, value) VALUES (?, ?)"));
        for (const EntityDescription* entity : model_->entities()) {
            mark.reset();
            mark.bind(1, QStringLiteral("nextKey.") + entity->name());
            mark.bindInt64(2, nextKeys_[entity->index()]);
            mark.step();
        }
        database_->execute(QStringLiteral("COMMIT"));
    } catch (const StoreError& error) {
        for (auto& cached : statements_)
            cached->reset();
        database_->rollback();
        noteDamage(error);
        throw StoreError(StoreError::keepingDamage(StoreError::Code::SaveFailed, error),
                         writtenByAnother() ? QStringLiteral("Another program changed the library "
                                                             "at %1 while this one had it open, "
                                                             "so the save was refused (%2)")
                                                  .arg(path(), error.message())
                                            : error.message(),
                         error.isTransient());
    }
}

bool PersistentStore::writtenByAnother() {
    try {
        return database_->pragmaInteger(QStringLiteral("data_version")) != dataVersion_;
    } catch (const StoreError&) {
        return false;
    }
}

} // namespace platform
