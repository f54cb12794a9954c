#include "platform/store/SqliteDatabase.h"

#include "platform/store/LogWriteBehind.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace platform {

namespace {
QString errorText(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// SQLite's own report that the file is damaged (a malformed page, a header that is not a
// database's) is told apart from any other failure, whatever was being done.
StoreError::Code codeFor(int result, StoreError::Code otherwise) {
    const int primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? StoreError::Code::Damaged
                                                                 : otherwise;
}

// What may pass by itself: room on the disk, another connection letting go, a device or a
// network file system answering again.
bool isTransient(int result) {
    switch (result & 0xff) {
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return true;
    default:
        return false;
    }
}

StoreError errorFor(sqlite3* db, int result, StoreError::Code otherwise, const QString& message) {
    // A read or write the operating system failed for a cause that may pass is no damage, even
    // where SQLite calls it so (a read failing with EIO). Taken at every failure, so none is left
    // over for a later one.
    const int osError = takeTransientOsError(db);
    if (const int primary = result & 0xff;
        osError != 0 && (primary == SQLITE_CORRUPT || primary == SQLITE_IOERR))
        return StoreError(otherwise,
                          QStringLiteral("disk I/O error (%1)")
                              .arg(QString::fromLocal8Bit(std::strerror(osError))),
                          true);
    // SQLite's own words ("database or disk is full") leave the user to guess which.
    return StoreError(codeFor(result, otherwise),
                      (result & 0xff) == SQLITE_FULL
                          ? QStringLiteral("the disk is full (%1)").arg(message)
                          : message,
                      isTransient(result));
}

constexpr int busyTimeoutMs = 2000;

// A value SQLite refuses (over its length limit, out of memory) would otherwise be left unbound
// and stored as NULL by the step after.
void checkBind(int result, int index) {
    if (result != SQLITE_OK)
        throw StoreError(StoreError::Code::SaveFailed,
                         QStringLiteral("cannot store value %1: %2")
                             .arg(index)
                             .arg(QString::fromUtf8(sqlite3_errstr(result))));
}
} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql)
    : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    const int result =
        sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &statement_, nullptr);
    if (result != SQLITE_OK)
        throw errorFor(db_, result, StoreError::Code::FetchFailed, errorText(db_));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::bind(int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
        bindInt64(index, value.toLongLong());
        return;
    case QMetaType::Double:
        checkBind(sqlite3_bind_double(statement_, index, value.toDouble()), index);
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        checkBind(sqlite3_bind_blob64(statement_, index, bytes.constData(), quint64(bytes.size()),
                                      SQLITE_TRANSIENT),
                  index);
        return;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        checkBind(sqlite3_bind_text64(statement_, index, utf8.constData(), quint64(utf8.size()),
                                      SQLITE_TRANSIENT, SQLITE_UTF8),
                  index);
    }
    }
}

void SqliteStatement::bindUtf8InPlace(int index, QByteArrayView text) {
    // Never a null pointer, which SQLite would bind as NULL.
    checkBind(sqlite3_bind_text64(statement_, index, text.isNull() ? "" : text.data(),
                                  quint64(text.size()), SQLITE_STATIC, SQLITE_UTF8),
              index);
}

void SqliteStatement::bindInt64(int index, qint64 value) {
    checkBind(sqlite3_bind_int64(statement_, index, value), index);
}

void SqliteStatement::bindNull(int index) {
    checkBind(sqlite3_bind_null(statement_, index), index);
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    const QString message = errorText(db_);
    sqlite3_reset(statement_);
    throw errorFor(db_, result, StoreError::Code::FetchFailed, message);
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

QString SqliteStatement::text(int column) const {
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes);
}

QByteArrayView SqliteStatement::utf8(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(data, sqlite3_column_bytes(statement_, column));
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(statement_);
}

namespace {
// Whether a log with pages in it lies beside the file; one that could not be looked at may.
bool hasLog(const QByteArray& path) {
    struct stat status {};
    return ::stat((path + "-wal").constData(), &status) == 0 ? status.st_size > 0
                                                              : errno != ENOENT;
}
} // namespace

SqliteDatabase::SqliteDatabase(const QString& path, Mode mode)
    : path_(path)
    , mode_(mode) {
    const QByteArray name = QFile::encodeName(path);
    // A reader of a file whose log is empty opens it for writing too, and only reads
    // (query_only): SQLite then removes the log and shared-memory files it made when its
    // connection is the file's last, which it never does for a read-only one. A log with pages
    // in it is read as it is and left alone.
    const bool tidyReader = mode == Mode::ReadOnly && !hasLog(name);
    QString openError;
    const auto openAs = [&](int flags, const char* vfs) {
        // Each connection is used under its owner's lock, so SQLite's own mutexes are not
        // needed.
        if (sqlite3_open_v2(name.constData(), &db_, flags | SQLITE_OPEN_NOMUTEX, vfs) == SQLITE_OK)
            return true;
        openError = db_ ? errorText(db_) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    };
    // Every connection goes through a VFS of the store's, which keeps the OS errors its files meet
    // (see errorFor); a writing connection's also appends to its log through a thread (see
    // LogWriteBehind.cpp). Nothing opens a file that is not there: a library moved away while it
    // is being opened would otherwise be replaced by an empty file under its name.
    const bool opened =
        mode == Mode::ReadWrite
            ? openAs(SQLITE_OPEN_READWRITE, logWriteBehindVfs())
            : (tidyReader && openAs(SQLITE_OPEN_READWRITE, storeReadsVfs())) ||
                  openAs(SQLITE_OPEN_READONLY, storeReadsVfs());
    if (!opened)
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: %2").arg(path, openError));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    if (mode == Mode::ReadOnly)
        sqlite3_exec(db_, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    else
        // The store empties the log itself after each save, on this connection (see
        // PersistentStore): SQLite's own checkpoint would run on the committing thread.
        sqlite3_wal_autocheckpoint(db_, 0);
}

SqliteDatabase::~SqliteDatabase() {
    // A reader's close copies nothing: a log that holds pages by now is a writer's, which that
    // writer empties into the file it holds (the path may name another by then).
    if (mode_ == Mode::ReadOnly && hasLog(QFile::encodeName(path_))) leaveAsIs();
    // SQLite removes the log at the close of the file's last connection only; while another
    // is open (a reader elsewhere) the log of a large save would stay at its full size.
    // With the disk full, SQLite's own copy at the close would meet it again, for nothing: the
    // next opening replays the log.
    if (mode_ == Mode::ReadWrite && !leftAsIs_ && emptyLog() == LogCopy::DiskFull) leaveAsIs();
    sqlite3_close(db_);
}

SqliteDatabase::LogCopy SqliteDatabase::emptyLog(bool waitForReaders) noexcept {
    // Waits for a read in progress as long as for any lock, and otherwise leaves what a reader
    // still needs. Nothing to do outside WAL mode.
    if (!waitForReaders) sqlite3_busy_timeout(db_, 0);
    int logged = 0;
    int copied = 0;
    const int result =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    if (!waitForReaders) sqlite3_busy_timeout(db_, busyTimeoutMs);
    if (result != SQLITE_OK) takeTransientOsError(db_); // not a later statement's failure
    if ((result & 0xff) == SQLITE_FULL) return LogCopy::DiskFull;
    return result == SQLITE_OK && logged == copied ? LogCopy::Emptied : LogCopy::Kept;
}

bool SqliteDatabase::hasMoved() const {
    // SQLite compares the inode its descriptor was opened on with the one the name has now.
    int moved = 1;
    return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved;
}

std::variant<qint64, int> SqliteDatabase::fileSize() const {
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods && file->pMethods->xFileSize(file, &size) == SQLITE_OK)
        return qint64(size);
    int error = EIO;
    if (file && file->pMethods) file->pMethods->xFileControl(file, SQLITE_FCNTL_LAST_ERRNO, &error);
    return error ? error : EIO;
}

bool SqliteDatabase::isOpenOn(quint64 device, quint64 inode) const {
    return isDatabaseFile(db_, device, inode);
}

bool SqliteDatabase::isWrittenOver() const {
    return isWrittenByAnother(db_);
}

bool SqliteDatabase::inTransaction() const {
    return !sqlite3_get_autocommit(db_);
}

void SqliteDatabase::leaveAsIs() noexcept {
    leftAsIs_ = true;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void SqliteDatabase::execute(const QString& sql, StoreError::Code code) {
    char* message = nullptr;
    const int result = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : errorText(db_);
        sqlite3_free(message);
        throw errorFor(db_, result, code, text);
    }
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql) {
    return std::make_unique<SqliteStatement>(db_, sql);
}

qint64 SqliteDatabase::pragmaInteger(const QString& name) {
    SqliteStatement statement(db_, QStringLiteral("PRAGMA ") + name);
    return statement.step() ? statement.int64(0) : 0;
}

void SqliteDatabase::limitValueLength(int bytes) {
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, bytes);
}

qint64 SqliteDatabase::changes() const {
    return sqlite3_changes64(db_);
}

void SqliteDatabase::rollback() noexcept {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

QString SqliteDatabase::lastError() const {
    return errorText(db_);
}

} // namespace platform
