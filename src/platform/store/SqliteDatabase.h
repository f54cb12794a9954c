#pragma once

#include "platform/store/StoreError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// A prepared statement. Values are always bound, never spliced into the SQL text.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql); // throws StoreError
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds by 1-based index: invalid QVariant → NULL, bool/int → integer, double → real,
    // QByteArray → blob, everything else → its text. Every bind throws StoreError(SaveFailed)
    // when SQLite refuses the value (one over its length limit among them).
    void bind(int index, const QVariant& value);
    // UTF-8 bytes bound without a copy: the caller keeps them until the statement has stepped.
    void bindUtf8InPlace(int index, QByteArrayView text);
    void bindInt64(int index, qint64 value);
    void bindNull(int index);
    // True while there is a row; throws StoreError(FetchFailed) on an error.
    bool step();
    void reset();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The column's UTF-8 bytes without copying them (valid until the next step).
    QByteArrayView utf8(int column) const;
    int columnCount() const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// One connection to a SQLite file. The object store writes through it, and a foreign store
// (the older product's library) can be read through it with `ReadOnly`, which leaves no log or
// shared-memory file beside a file that had none. A writing connection never copies its log
// into the file by itself: its owner does (emptyLog), when it knows the file is still its own.
class SqliteDatabase {
public:
    enum class Mode { ReadWrite, ReadOnly };

    SqliteDatabase(const QString& path, Mode mode); // throws StoreError(CannotOpen)
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    Mode mode() const { return mode_; }
    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // Runs statements without results (schema, pragmas, transactions); throws StoreError.
    void execute(const QString& sql, StoreError::Code code = StoreError::Code::SaveFailed);
    std::unique_ptr<SqliteStatement> prepare(const QString& sql);
    qint64 pragmaInteger(const QString& name);
    // SQLite's largest text or blob (SQLITE_LIMIT_LENGTH) on this connection.
    void limitValueLength(int bytes);
    // The rows the last INSERT, UPDATE or DELETE changed.
    qint64 changes() const;
    // Ends the open transaction, if any; never throws (it runs while another error is handled).
    void rollback() noexcept;
    QString lastError() const;
    // What a copy of the log into the file came to. Cut short, it leaves the log whole: the file
    // may then hold part of it, and SQLite replays the log over that.
    enum class LogCopy {
        Emptied, // the file holds every save, the log is empty
        Kept,    // not all of it (a reader still needs part, a transaction is open, a write failed)
        DiskFull, // the file could not grow for want of room
    };
    // Copies the log into this connection's file and empties it, as the close does; never
    // throws. Without `waitForReaders`, a reader's hold on the log fails it at once instead of
    // after the busy timeout. A close after a copy that met a full disk leaves the log as it is.
    LogCopy emptyLog(bool waitForReaders = true) noexcept;
    // Whether the path names another file than the one this connection opened, or none.
    bool hasMoved() const;
    // The size of the file this connection opened, whatever its name names by then; or the OS
    // error (errno) that kept it from being told.
    std::variant<qint64, int> fileSize() const;
    // Whether a writing connection's file is the one with this device and inode, told from the
    // descriptor SQLite opened it by, whatever its name names by then.
    bool isOpenOn(quint64 device, quint64 inode) const;
    // Whether another program changed a writing connection's file since this connection opened
    // it or last wrote it (its size or modification time): from then on nothing more is written
    // into the file (each write fails, a copy of the log into it stops where it is) and the
    // answer stays true. This connection's own writes are never taken for another's.
    bool isWrittenOver() const;
    bool inTransaction() const;
    // Nothing is written at close: no checkpoint, and SQLite's own close neither copies the log
    // into the file nor removes the log and shared-memory files beside the path.
    void leaveAsIs() noexcept;
    bool isLeftAsIs() const { return leftAsIs_; }

private:
    QString path_;
    Mode mode_;
    bool leftAsIs_ = false;
    sqlite3* db_ = nullptr;
};

} // namespace platform
