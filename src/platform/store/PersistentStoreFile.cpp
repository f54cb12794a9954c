// The store's hold on its one file: the path checked before and during saves and while idle,
// the log emptied into the file held, and a log that is not the file's set aside at opening.

#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace platform {

namespace {

quint32 bigEndian32(const QByteArray& bytes, int at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// The storeUUID as the file alone holds it, its log not read (SQLite's immutable open reads
// neither the log nor the shared-memory file, and makes neither); empty when it cannot be read.
QByteArray identifierOfFileAlone(const QString& path) {
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    sqlite3* db = nullptr;
    QByteArray identifier;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* read = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM Z_METADATA WHERE name = 'storeUUID'", -1,
                               &read, nullptr) == SQLITE_OK &&
            sqlite3_step(read) == SQLITE_ROW)
            identifier = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)),
                                    sqlite3_column_bytes(read, 0));
        sqlite3_finalize(read);
    }
    sqlite3_close(db);
    return identifier;
}

// Whether the log is the file's own. SQLite ties a log to its file by name only, so the log's
// pages are looked at: every save of this program rewrites the Z_METADATA page, which holds the
// library's storeUUID record, so a log with a committed save of a library names that library.
// A log naming another storeUUID than the file alone holds, with a page size other than the
// file's, or beside a file with no page of its own (empty, cut short) is not the file's. A log
// SQLite would replay nothing of (no log header, no page of its current run), or one that names
// no library (another program's, or one still being written by a live connection), is left to
// SQLite's own pairing.
bool logIsTheFiles(const QString& path, const QString& logPath) {
    QFile log(logPath);
    QFile file(path);
    if (!log.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly)) return true;
    const QByteArray header = log.read(32);
    if (header.size() < 32 ||
        (bigEndian32(header, 0) != 0x377f0682 && bigEndian32(header, 0) != 0x377f0683))
        return true;
    const QByteArray first = file.read(100);
    if (first.size() < 100) return false;
    const quint32 filePageSize = qFromBigEndian<quint16>(first.constData() + 16);
    const quint32 pageSize = bigEndian32(header, 8);
    if ((filePageSize == 1 ? 65536 : filePageSize) != pageSize) return false;
    // The record's two texts lie side by side: the name, then the identifier's 36 characters.
    static const QByteArray name = QByteArrayLiteral("storeUUID");
    constexpr qsizetype identifierLength = 36;
    const QByteArray salts = header.mid(16, 8);
    QByteArray named;
    while (named.isEmpty()) {
        const QByteArray frame = log.read(24);
        // A frame of an earlier run (other salts) ends what SQLite reads.
        if (frame.size() < 24 || frame.mid(8, 8) != salts) break;
        const QByteArray page = log.read(qint64(pageSize));
        if (page.size() < qsizetype(pageSize)) break;
        if (const qsizetype at = page.indexOf(name);
            at >= 0 && at + name.size() + identifierLength <= page.size())
            named = page.mid(at + name.size(), identifierLength);
    }
    return named.isEmpty() || named == identifierOfFileAlone(path);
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

void PersistentStore::checkStillAtPath(bool mustKnow) {
    const StoreLock::Presence presence =
        replaced_ ? StoreLock::Presence::Gone : lock_->presence(path());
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
    // The log is this file's: left with its pages beside the path, the next opening of
    // whatever file is there would take them for its own. Copied into the file held here (no
    // longer at the path, or under another name), it is emptied. A file written over in place
    // is the file held: its new bytes get nothing of the log.
    if (presence != StoreLock::Presence::Overwritten) database_->emptyLog();
    tell(Trouble::Replaced, replaced_,
         QStringLiteral("The library file %1 was %2 while this program had it open; nothing "
                        "more is written to it")
             .arg(path(), presence == StoreLock::Presence::Overwritten
                              ? QStringLiteral("written over by another program")
                              : QStringLiteral("replaced or removed")));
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
    bool emptyTheLog = false; // the opening emptied it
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
    const StoreLock::Presence presence = lock_->presence(path());
    if (presence == StoreLock::Presence::Unknown) return false; // looked at again
    if (presence != StoreLock::Presence::Here) {
        letGoOfPath(presence);
        return true;
    }
    if (!emptyTheLog) return true;
    // A reader aside may still need the log: then it is tried again a second later rather than
    // holding the store's lock while the reader finishes. What was copied meanwhile is written.
    const bool emptied = database_->emptyLog(false);
    lock_->noteOwnWrite();
    return emptied;
}

} // namespace platform
