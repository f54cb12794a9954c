#include "platform/store/PersistentStore.h"
#include "platform/store/PersistentStoreAhead.h"

#include "platform/store/HugePageBlocks.h"
#include "platform/store/StoreLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace storelayout;

namespace {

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
    std::shared_ptr<PersistentStore> store;
    QStringList setAside;
    // The connection opens the file by its name, after the claim and the look at the log beside
    // it: a file renamed in meanwhile is not the one claimed and gets nothing of that log. Before
    // anything is read or written through the connection, the opening starts again on the file
    // the path names then; and again when its first read fails because the claimed file's name
    // named nothing by then (SQLite opens the log by that name at the first read).
    for (int attempt = 1; !store; ++attempt) {
        std::unique_ptr<StoreLock> lock;
        std::unique_ptr<SqliteDatabase> database;
        QString aside;
        if (!storeFileExists(path)) {
            if (mode == SqliteDatabase::Mode::ReadOnly)
                throw StoreError(
                    StoreError::Code::CannotOpen,
                    QStringLiteral("Cannot open the store at %1: no such file").arg(path));
            lock = create(path, model, aside);
        }
        // Made by another program meanwhile, or there from the start.
        if (mode == SqliteDatabase::Mode::ReadWrite && !lock) {
            lock = std::make_unique<StoreLock>(path, StoreLock::File::Existing);
            aside = setAsideForeignLog(path, true);
        }
        if (!aside.isEmpty()) setAside << aside;
        // A reader takes no claim, but reads through one name only as a writer does: another
        // name's log may hold pages this one's would not show.
        if (struct stat status{}; mode == SqliteDatabase::Mode::ReadOnly &&
                                  ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
                                  status.st_nlink > 1)
            StoreLock::refuseNames(path, quint64(status.st_nlink));
        try {
            database = std::make_unique<SqliteDatabase>(path, mode);
        } catch (const StoreError&) {
            // Moved away before SQLite opened it by name (nothing is made in its place).
            if (!lock || lock->presence(path) != StoreLock::Presence::Gone) throw;
        }
        if (database && (!lock || database->isOpenOn(lock->device(), lock->inode()))) {
            store.reset(new PersistentStore(std::move(lock), std::move(database), model));
            try {
                store->checkLayout();
            } catch (const StoreError& error) {
                // Gone from its name meanwhile: the opening starts again on what the name names.
                const bool gone = store->lock_ && store->lock_->presence(path) ==
                                                      StoreLock::Presence::Gone;
                // Refused: left as it was found. A damaged file of this program's keeps what its
                // log holds, so the file the user moves away has every saved edit.
                if (!gone && error.code() == StoreError::Code::Damaged && store->lock_)
                    store->database_->emptyLog();
                store->database_->leaveAsIs();
                if (!gone) throw;
                store.reset();
            }
        } else if (database) {
            database->leaveAsIs();
        }
        if (!store && attempt == 3)
            throw StoreError(StoreError::Code::CannotOpen,
                             QStringLiteral("Cannot open the store at %1: the file there was "
                                            "replaced again and again while it was being opened; "
                                            "nothing was written to it")
                                 .arg(path),
                             true);
    }
    if (!setAside.isEmpty())
        store->tell(Trouble::LogSetAside, store->logSetAside_, setAside.join(u'\n'));
    if (!store->readOnly_) store->startWatch();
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
    // A store left to its end tells nothing at its close: the handler's objects may be going
    // with it.
    {
        std::lock_guard lock(troubleMutex_);
        troubleHandler_ = nullptr;
    }
    close();
}

void PersistentStore::close(Closing closing) {
    abandonWriteAhead();
    if (closing == Closing::Hurried &&
        QFileInfo(path_ + QStringLiteral("-wal")).size() > hurriedLogBytes) {
        leavingLog_ = true;
        interrupt(); // the watch's copy under way, which holds the store's lock
    }
    stopWatch();
    std::unique_lock lock(mutex_);
    // The last connection to close empties and removes the log: a read aside must end first.
    asideReadEnded_.wait(lock, [this] { return asideReads_ == 0; });
    if (!database_) return;
    // SQLite closes a connection only once its statements are finished.
    rowWriters_.clear();
    statements_.clear();
    // SQLite's own close copies the log into the file and removes the files beside the path:
    // only while the path names the file held, as this store last wrote it.
    const bool writtenOver = lock_ && database_->isWrittenOver();
    if (lock_ && !database_->isLeftAsIs()) {
        StoreLock::Presence presence = filePresence();
        // Copied here rather than by SQLite's close, so a change of the file by another program
        // during the copy is met and told, as the watch's own copy would.
        if (presence == StoreLock::Presence::Here && !leavingLog_) {
            copyLogIn();
            presence = filePresence();
        }
        if (presence == StoreLock::Presence::Here && leavingLog_) database_->leaveAsIs();
        if (presence != StoreLock::Presence::Here) {
            // The file held keeps the log when it cannot be looked at now.
            if (presence == StoreLock::Presence::Unknown)
                copyLogIn();
            else
                letGoOfPath(presence);
            database_->leaveAsIs();
        }
    }
    database_.reset();
    // A connection another program made to the file written over (its copier, or a reader of it)
    // while this one was open leaves its log and index beside it. Once empty, a reader's close, as
    // the file's last connection, removes them, as SQLite does; one still open keeps them.
    if (writtenOver) {
        try {
            SqliteDatabase reader(path_, SqliteDatabase::Mode::ReadOnly);
            reader.pragmaInteger(QStringLiteral("user_version"));
        } catch (const StoreError&) {
        }
    }
    lock_.reset();
}

void PersistentStore::checkOpen(StoreError::Code code) const {
    if (!database_) throw StoreError(code, QStringLiteral("The store at %1 is closed").arg(path_));
}

// The new store is made whole beside the path and renamed into place, so a file at the path is
// always one that was finished: a crash while making it leaves only the scratch file, which the
// next attempt empties. The scratch file is claimed while it is made and keeps its claim as the
// store: two programs never make it at once, and none can take the new store before its maker.
// A store another program put in place meanwhile is never replaced: then nothing is returned.
std::unique_ptr<StoreLock>
PersistentStore::create(const QString& path, const std::shared_ptr<const ManagedObjectModel>& model,
                        QString& setAside) {
    const QString scratch = path + QStringLiteral(".new");
    auto claim = std::make_unique<StoreLock>(scratch, StoreLock::File::Scratch);
    // Under the claim, so no other maker meets the new file with an old log beside it.
    setAside = setAsideForeignLog(path, false);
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

void PersistentStore::setTroubleHandler(std::function<void(Trouble, const QString&)> handler) {
    std::vector<std::pair<Trouble, QString>> untold;
    {
        std::lock_guard lock(troubleMutex_);
        troubleHandler_ = handler;
        if (troubleHandler_) untold.swap(untold_);
    }
    for (const auto& [trouble, details] : untold)
        handler(trouble, details);
}

void PersistentStore::note(const StoreError& error, bool reading) {
    if (error.code() == StoreError::Code::Damaged)
        tell(Trouble::Damaged, damaged_, error.message());
    else if (reading)
        tell(Trouble::ReadFailed, failedToRead_,
             QStringLiteral("Cannot read the library at %1: %2").arg(path(), error.message()));
}

void PersistentStore::tell(Trouble trouble, std::atomic<bool>& flag, const QString& details) {
    std::function<void(Trouble, const QString&)> handler;
    {
        std::lock_guard lock(troubleMutex_);
        if (flag.exchange(true)) return;
        handler = troubleHandler_;
        if (!handler) untold_.emplace_back(trouble, details);
    }
    if (handler) handler(trouble, details);
}

void PersistentStore::checkLayout() {
    // The file the connection holds: its name may be another's by now (renamed at the launch).
    const std::variant<qint64, int> size = database_->fileSize();
    if (const int* error = std::get_if<int>(&size))
        refuse(QStringLiteral("the file could not be looked at (%1); nothing was changed")
                   .arg(QString::fromLocal8Bit(std::strerror(*error))));
    if (std::get<qint64>(size) == 0)
        refuse(QStringLiteral("the file is empty, not a library; it was left as it is"));
    qint64 version = 0;
    try {
        version = database_->pragmaInteger(QStringLiteral("user_version"));
    } catch (const StoreError& error) {
        // A first page that is not a database's may be a library's damaged one: told as damage.
        refuse(error.message(), StoreError::keepingDamage(StoreError::Code::CannotOpen, error));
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
        try {
            database_->execute(QStringLiteral("PRAGMA journal_mode=WAL"),
                               StoreError::Code::CannotOpen);
            database_->execute(QStringLiteral("PRAGMA synchronous=FULL"),
                               StoreError::Code::CannotOpen);
        } catch (const StoreError& error) {
            refuse(error.message(), StoreError::keepingDamage(StoreError::Code::CannotOpen, error));
        }
        updateLayout(version);
        // What a log replayed at opening (after a crash) held goes into the file now; while a
        // reader holds part of it, the watch tries again until it is in.
        logToEmpty_ = copyLogIn() != SqliteDatabase::LogCopy::Emptied;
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
        const qint64 schemaBefore = database_->pragmaInteger(QStringLiteral("schema_version"));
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
                        database_->execute(createIndex(*entity, name),
                                           StoreError::Code::CannotOpen);
                }
                if (entity->isIndexed(slot))
                    database_->execute(createIndex(*entity, name), StoreError::Code::CannotOpen);
                if (isManyToMany(*entity, slot)) {
                    const JoinTable join = joinTable(*entity, slot);
                    database_->execute(
                        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (source INTEGER NOT "
                                       "NULL, destination INTEGER NOT NULL, PRIMARY KEY "
                                       "(source, destination)) WITHOUT ROWID")
                            .arg(quoted(join.name)),
                        StoreError::Code::CannotOpen);
                    database_->execute(createJoinIndex(join), StoreError::Code::CannotOpen);
                }
            }
        }
        if (version == 0)
            database_->execute(QStringLiteral("PRAGMA user_version=%1").arg(layoutVersion),
                               StoreError::Code::CannotOpen);
        if (version == 0) {
            SqliteStatement insert(database_->handle(),
                                   QStringLiteral("INSERT INTO Z_METADATA (name, value) VALUES "
                                                  "('storeUUID', ?), ('logRun', ?)"));
            insert.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            insert.bind(2, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            insert.step();
        } else if (database_->pragmaInteger(QStringLiteral("schema_version")) != schemaBefore) {
            // A log's saves are told from another's by the Z_METADATA page they rewrite (see
            // logIsTheFiles): a change of the layout rewrites it too, naming the run the file
            // holds as both the log's and its base.
            database_->execute(QStringLiteral("INSERT OR REPLACE INTO Z_METADATA (name, value) "
                                              "SELECT 'logBase', value FROM Z_METADATA WHERE "
                                              "name = 'logRun'"),
                               StoreError::Code::CannotOpen);
        }
        database_->execute(QStringLiteral("COMMIT"), StoreError::Code::CannotOpen);
    } catch (const StoreError& error) {
        database_->rollback();
        refuse(error.message(), StoreError::keepingDamage(StoreError::Code::CannotOpen, error));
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
        if (!readOnly_) startLogRun();
    } catch (const StoreError& error) {
        refuse(error.message(), StoreError::keepingDamage(StoreError::Code::CannotOpen, error));
    }
    if (identifier_.isNull()) refuse(QStringLiteral("the store has no identifier"));
}

void PersistentStore::startLogRun() {
    SqliteStatement held(database_->handle(),
                         QStringLiteral("SELECT value FROM Z_METADATA WHERE name = 'logRun'"));
    logBase_ = held.step() ? held.text(0) : QString();
    logRun_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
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
    std::lock_guard lock(keysMutex_);
    return objectID(entity, nextKeys_[entity.index()]++);
}

} // namespace platform
