#pragma once

#include "platform/store/SqliteDatabase.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace testsupport {

// The byte offset of a leaf page in the middle of the table or index; -1 when it has fewer than
// three leaf pages. The library must be closed.
inline qint64 middleLeafOffset(const QString& path, const QString& name) {
    platform::SqliteDatabase database(path, platform::SqliteDatabase::Mode::ReadOnly);
    const qint64 pageSize = database.pragmaInteger(QStringLiteral("page_size"));
    const auto leaves = database.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE "
                                                        "name = ? AND pagetype = 'leaf' "
                                                        "ORDER BY pageno"));
    leaves->bind(1, name);
    QList<qint64> pages;
    while (leaves->step())
        pages << leaves->int64(0);
    return pages.size() < 3 ? -1 : (pages[pages.size() / 2] - 1) * pageSize;
}

// Writes 8,000 random bytes over the start of a leaf page in the middle of the table, as a
// failing disk or a stray write would: opening reads past it, and SQLite reports the page
// malformed when a fetch of the whole table reaches it. The library must be closed. False when
// the table has too few pages.
inline bool damageTablePage(const QString& path, const QString& table) {
    const qint64 offset = middleLeafOffset(path, table);
    if (offset < 0) return false;
    QByteArray noise(8000, Qt::Uninitialized);
    QRandomGenerator random{quint32(offset)};
    for (char& byte : noise)
        byte = char(random.bounded(256));
    noise[0] = char(0x7f); // never a page type SQLite knows
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset)) return false;
    return file.write(noise) == noise.size();
}

// What is at a library's place, to compare before and after: a link and its target, a FIFO, or
// the file's bytes.
inline QByteArray whatIsAt(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) return "link to " + QFile::encodeName(info.symLinkTarget());
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode))
        return "fifo";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Whether a file copied over a library in place holds the copied bytes as they were, and past
// their end, at most the one page (16 KB) a writer of the library had already looked at the file
// for and was writing as the copy landed: no writer can hold off a write it has begun. SQLite
// reads nothing past the end the copy's header gives.
inline bool holdsTheCopy(const QByteArray& now, const QByteArray& copied) {
    if (!now.startsWith(copied)) return false;
    return std::count_if(now.begin() + copied.size(), now.end(),
                         [](char byte) { return byte != 0; }) <= 16384;
}

// The first answer of plain SQLite to the statement over the file (with whatever log lies beside
// it), as another program reads it; SQLite's error when there is none.
inline QString sqliteAnswer(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    QString result = QStringLiteral("(cannot open)");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        else
            result = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

// Every row of every table of a library, to compare before and after, but for the next keys of
// each kind (compared on their own where they matter) and the names of the log's runs, which each
// save writes.
inline QStringList libraryRows(const QString& path) {
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("(cannot open)")};
    }
    const auto each = [&](const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            rows << QString::fromUtf8(sqlite3_errmsg(db));
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            row(statement);
        sqlite3_finalize(statement);
    };
    QStringList tables;
    each("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", [&](auto* row) {
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
    });
    for (const QString& table : tables)
        each("SELECT * FROM \"" + table.toUtf8() + "\"", [&](sqlite3_stmt* row) {
            QString line = table;
            for (int column = 0; column < sqlite3_column_count(row); ++column)
                line += u'|' + QString::fromUtf8(reinterpret_cast<const char*>(
                                   sqlite3_column_text(row, column)));
            if (!line.startsWith(QLatin1String("Z_METADATA|nextKey.")) &&
                !line.startsWith(QLatin1String("Z_METADATA|logBase|")) &&
                !line.startsWith(QLatin1String("Z_METADATA|logRun|")))
                rows << line;
        });
    sqlite3_close(db);
    return rows;
}

// The rows only one of the two holds, marked "-" and "+": short to print when thousands are
// compared.
inline QStringList changedRows(const QStringList& before, const QStringList& after) {
    const QSet<QString> beforeSet(before.begin(), before.end());
    const QSet<QString> afterSet(after.begin(), after.end());
    QStringList changed;
    for (const QString& row : before)
        if (!afterSet.contains(row)) changed << u'-' + row;
    for (const QString& row : after)
        if (!beforeSet.contains(row)) changed << u'+' + row;
    return changed;
}

// Polls until the condition holds; false once `milliseconds` passed without it.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace testsupport
