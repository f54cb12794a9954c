// The store's hold on its one file: the path checked before and during saves and while idle,
// the log emptied into the file held, and a log that is not the file's set aside at opening.

#include "platform/store/LogWriteBehind.h"
#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

quint32 bigEndian32(const QByteArray& bytes, int at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// The names of Z_METADATA that tie a log to its file: the library's, the run of saves a log holds
// (PersistentStore::write), and the run the file held when that run began.
const QByteArray identifierName = QByteArrayLiteral("storeUUID");
const QByteArray runName = QByteArrayLiteral("logRun");
const QByteArray baseName = QByteArrayLiteral("logBase");

// A log is never set aside for a read of its file that failed.
[[noreturn]] void refuseUnread(const QString& path, const QString& reason) {
    throw StoreError(StoreError::Code::CannotOpen,
                     QStringLiteral("Cannot open the store at %1: the file could not be read "
                                    "(%2); nothing was changed")
                         .arg(path, reason),
                     true);
}

// Z_METADATA's rows as the file alone holds them, its log not read (SQLite's immutable open reads
// neither the log nor the shared-memory file, and makes neither); empty when it holds none (not a
// library, damaged). Throws CannotOpen when the file could not be read.
QHash<QByteArray, QByteArray> metadataOfFileAlone(const QString& path) {
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    QHash<QByteArray, QByteArray> rows;
    int result = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 storeReadsVfs());
    if (result == SQLITE_OK)
        result = sqlite3_prepare_v2(db, "SELECT name, value FROM Z_METADATA", -1, &read, nullptr);
    if (result == SQLITE_OK)
        while ((result = sqlite3_step(read)) == SQLITE_ROW)
            rows.insert(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0))),
                        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 1))));
    sqlite3_finalize(read);
    const int osError = db ? takeTransientOsError(db) : 0;
    sqlite3_close(db);
    if (osError != 0 || (result & 0xff) == SQLITE_IOERR || (result & 0xff) == SQLITE_CANTOPEN)
        refuseUnread(path, osError != 0 ? QString::fromLocal8Bit(std::strerror(osError))
                                        : QString::fromUtf8(sqlite3_errstr(result)));
    return rows;
}

// SQLite's variable-length integer at `at`, which it moves past it; -1 past the end.
qint64 varint(QByteArrayView bytes, qsizetype& at) {
    qint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= bytes.size()) return -1;
        const auto byte = quint8(bytes[at++]);
        if (i == 8) return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return value;
    }
    return value;
}

// The rows of a table's leaf page that are two texts, as Z_METADATA's (name, value) rows are.
// Read through the page's list of cells, so what a row replaced left in the page's free space
// is not taken for a row. The page comes from outside: every length is bounded by the page.
QHash<QByteArray, QByteArray> textPairs(QByteArrayView page) {
    QHash<QByteArray, QByteArray> pairs;
    constexpr quint8 tableLeaf = 13;
    if (page.size() < 8 || quint8(page[0]) != tableLeaf) return pairs;
    const int cells = qFromBigEndian<quint16>(page.data() + 3);
    // A text's type is odd from 13 on, its length (type - 13) / 2.
    const auto textLength = [&page](qint64 type) {
        return type >= 13 && type % 2 == 1 && type < 2 * page.size() + 13 ? (type - 13) / 2 : -1;
    };
    for (int cell = 0; cell < cells && 8 + 2 * cell + 2 <= page.size(); ++cell) {
        qsizetype at = qFromBigEndian<quint16>(page.data() + 8 + 2 * cell);
        const qint64 length = varint(page, at);
        varint(page, at); // the rowid
        if (length < 0 || length > page.size() - at) continue;
        const QByteArrayView record = page.sliced(at, length);
        qsizetype field = 0;
        const qint64 headerLength = varint(record, field);
        const qint64 nameLength = textLength(varint(record, field));
        const qint64 valueLength = textLength(varint(record, field));
        if (field != headerLength || nameLength < 0 || valueLength < 0 ||
            headerLength + nameLength + valueLength != length)
            continue;
        pairs.insert(record.sliced(headerLength, nameLength).toByteArray(),
                     record.sliced(headerLength + nameLength).toByteArray());
    }
    return pairs;
}

// Whether the log is the file's own. SQLite ties a log to its file by name only, so the log's
// pages are looked at: every save of this program rewrites the Z_METADATA page, so the first
// copy of it in the log's current run holds the library's storeUUID, the run of saves the log
// holds and the run the file held when the log began. The log is the file's when the file alone
// holds that storeUUID, and as its run either the one the log began on or, once part of the log
// was copied into it (a crash during that copy), the log's own: a copy of the same library from
// before or after holds another. A log with a page size other than the file's, or beside a file
// with no page of its own (empty, cut short), is not the file's either. A log SQLite would replay
// nothing of (no log header, no page of its current run), one that names no library (another
// program's, or one still being written by a live connection), or a log or file from before runs
// were named, is left to SQLite's own pairing.
bool logIsTheFiles(const QString& path, const QString& logPath) {
    QFile log(logPath);
    QFile file(path);
    if (!log.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly)) return true;
    const QByteArray header = log.read(32);
    if (header.size() < 32 ||
        (bigEndian32(header, 0) != 0x377f0682 && bigEndian32(header, 0) != 0x377f0683))
        return true;
    const QByteArray first = file.read(100);
    if (file.error() != QFileDevice::NoError) refuseUnread(path, file.errorString());
    if (first.size() < 100) return false;
    const quint32 filePageSize = qFromBigEndian<quint16>(first.constData() + 16);
    const quint32 pageSize = bigEndian32(header, 8);
    if ((filePageSize == 1 ? 65536 : filePageSize) != pageSize) return false;
    const QByteArray salts = header.mid(16, 8);
    QHash<QByteArray, QByteArray> logged;
    while (!logged.contains(identifierName)) {
        const QByteArray frame = log.read(24);
        // A frame of an earlier run (other salts) ends what SQLite reads.
        if (frame.size() < 24 || frame.mid(8, 8) != salts) break;
        const QByteArray page = log.read(qint64(pageSize));
        if (page.size() < qsizetype(pageSize)) break;
        logged = textPairs(page);
    }
    if (!logged.contains(identifierName)) return true;
    const QHash<QByteArray, QByteArray> alone = metadataOfFileAlone(path);
    if (logged.value(identifierName) != alone.value(identifierName)) return false;
    const QByteArray run = alone.value(runName);
    return run.isEmpty() || !logged.contains(baseName) || run == logged.value(baseName) ||
           run == logged.value(runName);
}

bool exists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Renames without replacing anything: the first of `base`, `base-2`, `base-3`… not taken.
QString renameAside(const QString& name, const QString& base) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString aside = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        if (::renameat2(AT_FDCWD, QFile::encodeName(name).constData(), AT_FDCWD,
                        QFile::encodeName(aside).constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST) break;
    }
    throw StoreError(StoreError::Code::CannotOpen,
                     QStringLiteral("Cannot open the store beside %1: that file is not the "
                                    "library's and could not be set aside (%2); nothing was "
                                    "changed")
                         .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

QString PersistentStore::setAsideForeignLog(const QString& path, bool fileThere) {
    const QString log = path + QStringLiteral("-wal");
    const QString shared = path + QStringLiteral("-shm");
    struct stat status {};
    const bool logHasPages =
        ::lstat(QFile::encodeName(log).constData(), &status) == 0 && status.st_size > 0;
    if (fileThere ? !logHasPages || logIsTheFiles(path, log) : !exists(log) && !exists(shared))
        return {};
    const QString suffix = QStringLiteral(".set-aside-") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString logAside;
    for (const QString& name : {log, shared})
        if (exists(name)) {
            const QString aside = renameAside(name, name + suffix);
            if (name == log) logAside = aside;
        }
    // An empty log and shared-memory file held nothing: set aside without a word.
    if (!logHasPages) return {};
    return QStringLiteral("The log file beside the library %1 was not that file's own (the "
                          "library file was moved, replaced or removed while it held saved "
                          "changes). It was set aside as %2 and nothing of it was written into "
                          "the library.")
        .arg(path, logAside);
}

StoreLock::Presence PersistentStore::filePresence() const {
    if (replaced_) return StoreLock::Presence::Gone;
    // Looked at first: a file written over gets nothing of the log, wherever it is.
    if (database_->isWrittenOver()) return StoreLock::Presence::Overwritten;
    return lock_->presence(path());
}

void PersistentStore::checkStillAtPath(bool mustKnow) {
    const StoreLock::Presence presence = filePresence();
    if (presence == StoreLock::Presence::Here) return;
    if (presence == StoreLock::Presence::Unknown) {
        if (!mustKnow) return;
        throw StoreError(StoreError::Code::SaveFailed,
                         QStringLiteral("The library file %1 could not be reached to check it "
                                        "is still the one opened; the save is tried again")
                             .arg(path()),
                         true);
    }
    letGoOfPath(presence);
    throw StoreError(StoreError::Code::Replaced,
                     QStringLiteral("The library file %1 was replaced or removed while this "
                                    "program had it open; nothing more is written to it")
                         .arg(path()));
}

void PersistentStore::letGoOfPath(StoreLock::Presence presence) {
    if (replaced_) return;
    // The caller of the save under way counts its end.
    if (database_->inTransaction()) {
        for (auto& cached : statements_)
            cached->reset();
        database_->rollback();
    }
    const QString kept = leaveFileHeld(presence);
    tell(Trouble::Replaced, replaced_,
         presence != StoreLock::Presence::Overwritten
             ? QStringLiteral("The library file %1 was replaced or removed while this program "
                              "had it open; nothing more is written to it")
                   .arg(path())
         : kept.isEmpty()
             ? QStringLiteral("The library file %1 was written over by another program while "
                              "this program had it open; nothing more is written to it")
                   .arg(path())
             : QStringLiteral("The library file %1 was written over by another program while "
                              "this program had it open; nothing more is written to it. The "
                              "saved changes its log still held were set aside as %2.")
                   .arg(path(), kept));
}

QString PersistentStore::leaveFileHeld(StoreLock::Presence presence) {
    const QString log = path() + QStringLiteral("-wal");
    QString kept;
    // The log is this file's: left with its pages beside the path, the next opening of
    // whatever file is there would take them for its own. Copied into the file held here (no
    // longer at the path, or under another name), it is emptied. A file written over in place
    // is the file held, but its new bytes are another's: they get nothing of the log, which is
    // set aside with what it still holds, so no program reads the two together.
    if (presence != StoreLock::Presence::Overwritten)
        database_->emptyLog();
    else if (struct stat status{};
             ::stat(QFile::encodeName(log).constData(), &status) == 0 && status.st_size > 0) {
        try {
            kept = renameAside(
                log, log + QStringLiteral(".set-aside-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        } catch (const StoreError&) {
            // Left where it is: the next opening sets aside a log that is not the file's.
        }
    }
    // SQLite's index of the log (-shm) stays in use while this connection lives and tells every
    // other program that opens the path the size of the file held here, so the file now there
    // would read cut short, as damaged. An empty log needs no index: its name is removed, and the
    // next program to open the path makes one of its own.
    if (struct stat status{};
        ::stat(QFile::encodeName(log).constData(), &status) != 0 || status.st_size == 0)
        ::unlink(QFile::encodeName(path() + QStringLiteral("-shm")).constData());
    return kept;
}

namespace {
// Set as the application object goes, before the program's static objects do: a store never
// closed (left to the program's end) then looks no more, so nothing it would tell reaches a
// handler whose objects are already destroyed.
std::atomic<bool> programEnding = false;
} // namespace

void PersistentStore::startWatch() {
    static const bool endNoted = [] {
        qAddPostRoutine([] { programEnding = true; });
        return true;
    }();
    (void)endNoted;
    watch_ = std::thread([this] { watch(); });
}

void PersistentStore::stopWatch() {
    {
        std::lock_guard lock(mutex_);
        watchStopping_ = true;
    }
    watchWake_.notify_all();
    if (watch_.joinable()) watch_.join();
}

void PersistentStore::watch() {
    std::unique_lock lock(mutex_);
    bool emptyTheLog = false; // the opening asks through logToEmpty_ when it could not
    while (!watchStopping_) {
        // A second between looks, so a rename while nothing is saved is met within a few.
        watchWake_.wait_for(lock, std::chrono::seconds(1),
                            [this] { return watchStopping_ || logToEmpty_; });
        emptyTheLog = std::exchange(logToEmpty_, false) || emptyTheLog;
        if (programEnding) return;
        // A save written ahead holds its transaction open between parts: its end looks.
        if (watchStopping_ || !database_ || database_->inTransaction()) continue;
        emptyTheLog = !keepFileAlone(emptyTheLog);
    }
}

bool PersistentStore::keepFileAlone(bool emptyTheLog) {
    if (replaced_) return true;
    StoreLock::Presence presence = filePresence();
    bool emptied = true;
    if (presence == StoreLock::Presence::Here && emptyTheLog) {
        // A reader aside may still need the log: then it is tried again a second later rather
        // than holding the store's lock while the reader finishes. What was copied meanwhile is
        // written. A change of the file by another program stops the copy where it is, and is
        // met by the look after it.
        emptied = database_->emptyLog(false);
        presence = filePresence();
    }
    if (presence == StoreLock::Presence::Unknown) return false; // looked at again
    if (presence != StoreLock::Presence::Here) {
        letGoOfPath(presence);
        return true;
    }
    if (emptyTheLog && emptied) {
        // Left as they were, the next saves still name a run the file holds.
        try {
            startLogRun();
        } catch (const StoreError&) {
        }
    }
    return emptied;
}

} // namespace platform
