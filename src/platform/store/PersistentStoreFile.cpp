// The store's hold on its one file: the path checked before and during saves and while idle,
// the log emptied into the file held, and a log that is not the file's set aside at opening.

#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

quint32 bigEndian32(QByteArrayView bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.data() + at);
}

// The names of Z_METADATA that tie a log to its file: the library's, the run of saves a log holds
// (PersistentStore::write), and the run the file held when that run began.
const QByteArray identifierName = QByteArrayLiteral("storeUUID");
const QByteArray runName = QByteArrayLiteral("logRun");
const QByteArray baseName = QByteArrayLiteral("logBase");

// A log is never set aside for a read that failed.
[[noreturn]] void refuseUnread(const QString& path, const QString& reason) {
    throw StoreError(StoreError::Code::CannotOpen,
                     QStringLiteral("Cannot open the store at %1: the file could not be read "
                                    "(%2); nothing was changed")
                         .arg(path, reason),
                     true);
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

// SQLite's running checksum of a log's header and frames, over 32-bit words in the byte order
// the log's magic number names.
void addToChecksum(QByteArrayView bytes, bool bigEndian, quint32 (&sums)[2]) {
    for (qsizetype at = 0; at + 8 <= bytes.size(); at += 8) {
        const char* words = bytes.data() + at;
        sums[0] +=
            (bigEndian ? qFromBigEndian<quint32>(words) : qFromLittleEndian<quint32>(words)) +
            sums[1];
        sums[1] += (bigEndian ? qFromBigEndian<quint32>(words + 4)
                              : qFromLittleEndian<quint32>(words + 4)) +
                   sums[0];
    }
}

// What a log says of the file it belongs to, from the frames SQLite would replay: those of its
// current run (the header's salts) whose checksums hold, up to the last that ends a transaction.
struct LoggedSaves {
    quint32 pageSize = 0;
    bool replayed = false; // SQLite replays at least one transaction of it
    // From the copies of Z_METADATA's page among those frames: every save of this program, and
    // every change of the layout, rewrites it.
    QSet<QByteArray> identifiers;
    QSet<QByteArray> runs; // the runs they name (logRun and logBase)
    quint32 metadataPage = 0;
};

// Throws CannotOpen when the log could not be read to its end.
LoggedSaves readLog(QFile& log) {
    LoggedSaves saves;
    const auto readOrRefuse = [&log](qint64 length) {
        const QByteArray bytes = log.read(length);
        if (log.error() != QFileDevice::NoError) refuseUnread(log.fileName(), log.errorString());
        return bytes;
    };
    const QByteArray header = readOrRefuse(32);
    if (header.size() < 32) return saves;
    const quint32 magic = bigEndian32(header, 0);
    saves.pageSize = bigEndian32(header, 8);
    const bool bigEndian = magic & 1;
    quint32 sums[2] = {0, 0};
    addToChecksum(QByteArrayView(header).first(24), bigEndian, sums);
    if ((magic & ~1u) != 0x377f0682 || bigEndian32(header, 4) != 3007000 || saves.pageSize < 512 ||
        saves.pageSize > 65536 || (saves.pageSize & (saves.pageSize - 1)) != 0 ||
        sums[0] != bigEndian32(header, 24) || sums[1] != bigEndian32(header, 28))
        return saves; // SQLite takes it for an empty log
    const QByteArrayView salts = QByteArrayView(header).sliced(16, 8);
    QSet<QByteArray> identifiers;
    QSet<QByteArray> runs;
    quint32 metadataPage = 0;
    for (;;) {
        const QByteArray frame = readOrRefuse(24 + qint64(saves.pageSize));
        if (frame.size() < 24 + qsizetype(saves.pageSize)) break;
        const quint32 page = bigEndian32(frame, 0);
        addToChecksum(QByteArrayView(frame).first(8), bigEndian, sums);
        const QByteArrayView content = QByteArrayView(frame).sliced(24);
        addToChecksum(content, bigEndian, sums);
        if (page == 0 || QByteArrayView(frame).sliced(8, 8) != salts ||
            sums[0] != bigEndian32(frame, 16) || sums[1] != bigEndian32(frame, 20))
            break;
        // Page 1 is the schema's, never Z_METADATA's.
        if (const QHash<QByteArray, QByteArray> rows =
                page > 1 ? textPairs(content) : QHash<QByteArray, QByteArray>();
            rows.contains(identifierName)) {
            identifiers.insert(rows.value(identifierName));
            for (const QByteArray& name : {runName, baseName})
                if (rows.contains(name)) runs.insert(rows.value(name));
            metadataPage = page;
        }
        // A transaction's last frame names the file's size after it.
        if (bigEndian32(frame, 4) != 0) {
            saves.replayed = true;
            saves.identifiers += identifiers;
            saves.runs += runs;
            if (metadataPage != 0) saves.metadataPage = metadataPage;
        }
    }
    return saves;
}

// Whether a connection has the log open now (another program's, as the sqlite3 shell): each one
// holds a lock on the byte of the shared-memory file that SQLite keeps for that. Looked up in the
// kernel's list of locks, since a descriptor of the file opened and closed here would end this
// process's own connections' locks on it. A look that failed answers "in use": the log is then
// left to SQLite, as the file's own, never set aside on a read that did not happen.
bool logInUse(const QString& sharedPath) {
    struct stat shared {};
    if (::stat(QFile::encodeName(sharedPath).constData(), &shared) != 0) return errno != ENOENT;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return true;
    const QByteArray list = locks.readAll();
    if (locks.error() != QFileDevice::NoError) return true;
    constexpr qint64 liveByte = 128; // SQLite's "dead man switch"
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; a waiting lock's line has "->".
    const QByteArray inode = ':' + QByteArray::number(quint64(shared.st_ino));
    for (const QByteArray& line : list.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields[1] == "->" || !fields[5].endsWith(inode)) continue;
        const qint64 first = fields[6].toLongLong();
        const bool toEnd = fields[7] == "EOF";
        if (first <= liveByte && (toEnd || fields[7].toLongLong() >= liveByte)) return true;
    }
    return false;
}

// Whether the log is the file's own, judged only on what could be read: a read that failed
// refuses the opening (CannotOpen), and a file whose pages could not be made out (partly written
// by a copy of the log cut short, by a crash or a full disk) leaves the log the file's, to be
// replayed. SQLite ties a log to its file by name only, so the log's pages are looked at: every
// save of this program rewrites the Z_METADATA page, which names the library's storeUUID, the run
// of saves the log holds and the run the file held when the log began. The log is the file's when
// the file's own copy of that page names the same storeUUID and, as its run, one the log names:
// the one the log began on, or, once part of the log was copied in, the log's own. A copy of the
// same library from before or after holds another. A log with a page size other than the file's,
// beside a file with no page of its own (empty, cut short) or one that is not a library, or one
// whose saves name no library (another program's), is not the file's. A log SQLite would replay
// nothing of, and one another connection has open, are left to SQLite.
bool logIsTheFiles(const QString& path, const QString& logPath) {
    if (logInUse(path + QStringLiteral("-shm"))) return true;
    QFile log(logPath);
    QFile file(path);
    if (!log.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly)) return true;
    const LoggedSaves logged = readLog(log);
    if (!logged.replayed) return true;
    const auto readOrRefuse = [&file, &path](qint64 length) {
        const QByteArray bytes = file.read(length);
        if (file.error() != QFileDevice::NoError) refuseUnread(path, file.errorString());
        return bytes;
    };
    const QByteArray first = readOrRefuse(100);
    if (first.size() < 100) return false;
    const quint32 filePageSize = qFromBigEndian<quint16>(first.constData() + 16);
    if ((filePageSize == 1 ? 65536 : filePageSize) != logged.pageSize) return false;
    // Every library has its layout's version from the start (PRAGMA user_version).
    if (!first.startsWith(QByteArrayView("SQLite format 3\0", 16)) || bigEndian32(first, 60) == 0)
        return false;
    if (logged.identifiers.isEmpty()) return false;
    if (!file.seek(qint64(logged.metadataPage - 1) * logged.pageSize)) return true;
    const QHash<QByteArray, QByteArray> alone = textPairs(readOrRefuse(logged.pageSize));
    if (!alone.contains(identifierName)) return true;
    if (logged.identifiers != QSet<QByteArray>{alone.value(identifierName)}) return false;
    const QByteArray run = alone.value(runName);
    return run.isEmpty() || logged.runs.isEmpty() || logged.runs.contains(run);
}

// The size of what is at the path, -1 when nothing is; throws CannotOpen when the folder could
// not be looked into.
qint64 sizeAt(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) return status.st_size;
    if (errno != ENOENT) refuseUnread(path, QString::fromLocal8Bit(std::strerror(errno)));
    return -1;
}

bool exists(const QString& path) {
    return sizeAt(path) >= 0;
}

// What a file set aside beside the library is named after: the time it was set aside.
QString setAsideSuffix() {
    return QStringLiteral(".set-aside-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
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
    const bool logHasPages = sizeAt(log) > 0;
    if (fileThere ? !logHasPages || logIsTheFiles(path, log) : !exists(log) && !exists(shared))
        return {};
    const QString suffix = setAsideSuffix();
    QString logAside;
    for (const QString& name : {log, shared})
        if (exists(name)) {
            const QString aside = renameAside(name, name + suffix);
            if (name == log) logAside = aside;
        }
    // An empty log and shared-memory file held nothing: set aside without a word.
    if (!logHasPages) return {};
    return QStringLiteral("The log file beside the library %1 was not that file's own (it was "
                          "written for another file or by another program, or the library file "
                          "was moved, replaced or removed while it held saved changes). It was "
                          "set aside as %2 and nothing of it was written into the library.")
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
         : QStringLiteral("The library file %1 was written over by another program while "
                          "this program had it open; nothing more is written to it. %2A copy "
                          "that landed while this program wrote the file may hold one page of "
                          "the library's: once this program has quit, copy the file there again.")
               .arg(path(), kept.isEmpty() ? QString()
                                           : QStringLiteral("The saved changes its log still "
                                                            "held were set aside as %1. ")
                                                 .arg(kept)));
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
        copyLogIn();
    else if (struct stat status{};
             ::stat(QFile::encodeName(log).constData(), &status) == 0 && status.st_size > 0) {
        try {
            kept = renameAside(log, log + setAsideSuffix());
        } catch (const StoreError&) {
            // Left where it is: the next opening sets aside a log that is not the file's.
        }
    }
    // SQLite's index of the log (-shm) stays in use while this connection lives and tells every
    // other program that opens the path the size of the file held here, so the file now there
    // would read cut short, as damaged. An empty log needs neither its index nor its name beside
    // the file (this connection writes nothing more, and its close removes nothing): both are
    // removed, and the next program to open the path makes its own.
    struct stat status {};
    const bool logThere = ::stat(QFile::encodeName(log).constData(), &status) == 0;
    if (logThere ? status.st_size == 0 : errno == ENOENT) {
        if (logThere) ::unlink(QFile::encodeName(log).constData());
        ::unlink(QFile::encodeName(path() + QStringLiteral("-shm")).constData());
    }
    return kept;
}

// Every copy tells a full disk, whichever meets it first: the watch's may not come before the
// close (a save just before it, or one holding its transaction at each wake-up).
SqliteDatabase::LogCopy PersistentStore::copyLogIn(bool waitForReaders) {
    const SqliteDatabase::LogCopy copy = database_->emptyLog(waitForReaders);
    if (copy == SqliteDatabase::LogCopy::DiskFull)
        tell(Trouble::DiskFull, diskFull_,
             QStringLiteral("The disk of the library %1 is full: the changes saved last are kept "
                            "in its log file beside it, not yet in the library file itself. They "
                            "are copied into it once there is room, or when the library is next "
                            "opened.")
                 .arg(path()));
    return copy;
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
    SqliteDatabase::LogCopy copy = SqliteDatabase::LogCopy::Emptied;
    if (presence == StoreLock::Presence::Here && emptyTheLog && !leavingLog_) {
        // A reader aside may still need the log: then it is tried again a second later rather
        // than holding the store's lock while the reader finishes. What was copied meanwhile is
        // written. A change of the file by another program stops the copy where it is, and is
        // met by the look after it.
        copy = copyLogIn(false);
        presence = filePresence();
    }
    if (presence == StoreLock::Presence::Unknown) return false; // looked at again
    if (presence != StoreLock::Presence::Here) {
        letGoOfPath(presence);
        return true;
    }
    const bool emptied = copy == SqliteDatabase::LogCopy::Emptied;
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
