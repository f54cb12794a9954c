#include "platform/store/SqliteDatabase.h"

#include "platform/store/LogWriteBehind.h"

#include <QFile>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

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

StoreError errorFor(int result, StoreError::Code otherwise, const QString& message) {
    return StoreError(codeFor(result, otherwise), message, isTransient(result));
}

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
        throw errorFor(result, StoreError::Code::FetchFailed, errorText(db_));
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
    throw errorFor(result, StoreError::Code::FetchFailed, message);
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

// The thread starts with the first checkpoint asked for, so a store that never writes much
// never has one. A checkpoint that fails (busy, an I/O error) is left to the next commit's
// request and to the closing connection: the data is safe in the log either way.
class SqliteDatabase::Checkpointer {
public:
    explicit Checkpointer(QByteArray path)
        : path_(std::move(path)) {}

    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void request() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

private:
    void run() {
        sqlite3* db = nullptr;
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) break;
            requested_ = false;
            lock.unlock();
            // A first read lets the new connection find the file in WAL mode; until then a
            // checkpoint does nothing.
            if (!db && (sqlite3_open_v2(path_.constData(), &db,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                        nullptr) != SQLITE_OK ||
                        sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) !=
                            SQLITE_OK)) {
                sqlite3_close(db);
                db = nullptr;
            }
            if (db)
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        lock.unlock();
        sqlite3_close(db);
    }

    const QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

SqliteDatabase::SqliteDatabase(const QString& path, Mode mode)
    : path_(path)
    , mode_(mode) {
    const int flags =
        mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Each connection is used under its owner's lock, so SQLite's own mutexes are not needed.
    // A writing connection appends to its log through a thread (see LogWriteBehind.cpp).
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags | SQLITE_OPEN_NOMUTEX,
                        mode == Mode::ReadOnly ? nullptr : logWriteBehindVfs()) != SQLITE_OK) {
        const QString message = db_ ? errorText(db_) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: %2").arg(path, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
}

SqliteDatabase::~SqliteDatabase() {
    checkpointer_.reset();
    // SQLite removes the log at the close of the file's last connection only; while another
    // is open (a reader elsewhere) the log of a large save would stay at its full size.
    if (mode_ == Mode::ReadWrite && !leftAsIs_) emptyLog();
    sqlite3_close(db_);
}

void SqliteDatabase::emptyLog() noexcept {
    // Waits for a read in progress as long as for any lock, and otherwise leaves what a reader
    // still needs. Nothing to do outside WAL mode.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void SqliteDatabase::leaveAsIs() noexcept {
    leftAsIs_ = true;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void SqliteDatabase::checkpointInBackground() {
    if (checkpointer_) return;
    checkpointer_ = std::make_unique<Checkpointer>(QFile::encodeName(path_));
    // Replaces SQLite's own hook, which would checkpoint on the committing thread. Its
    // threshold is kept: a checkpoint once the log holds 1,000 pages.
    sqlite3_wal_hook(
        db_,
        [](void* checkpointer, sqlite3*, const char*, int pages) {
            if (pages >= 1000) static_cast<Checkpointer*>(checkpointer)->request();
            return SQLITE_OK;
        },
        checkpointer_.get());
}

void SqliteDatabase::execute(const QString& sql, StoreError::Code code) {
    char* message = nullptr;
    const int result = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : errorText(db_);
        sqlite3_free(message);
        throw errorFor(result, code, text);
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
