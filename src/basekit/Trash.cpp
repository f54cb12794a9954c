#include "basekit/Trash.h"

#include "basekit/FileDescriptor.h"
#include "basekit/FileError.h"
#include "basekit/Loggers.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace basekit::Trash {

namespace {

dev_t deviceOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_dev;
}

// The first existing folder at or above the path, so a trash folder not yet made still has a
// device.
QString existingAncestor(QString path) {
    while (!QFileInfo::exists(path) && path != QStringLiteral("/"))
        path = QFileInfo(path).absolutePath();
    return path;
}

QString mountPointOf(const QString& path) {
    const dev_t device = deviceOf(path);
    QString current = QFileInfo(path).absoluteFilePath();
    while (current != QStringLiteral("/")) {
        const QString parent = QFileInfo(current).absolutePath();
        if (deviceOf(parent) != device) break;
        current = parent;
    }
    return current;
}

void makePrivateFolder(const QString& path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw FileError(path, lastSystemError());
}

// Why the folder may not hold this user's trash, or nothing when it may: it must be a real
// directory (not a link to one), the user's own, that no one else may enter.
std::optional<QString> unusableTrash(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return QStringLiteral("a symbolic link");
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("not a directory");
    if (info.st_uid != ::getuid()) return QStringLiteral("owned by another user");
    if ((info.st_mode & 07777) != 0700) return QStringLiteral("not of mode 0700");
    return std::nullopt;
}

bool lstatOf(const QString& path, struct stat& info) {
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void logRefused(const QString& path, const QString& reason) {
    log::filing().error("Not using trash folder " +
                        platform::quotedForLog(path, platform::logQuoteLength) + ": " +
                        platform::quotedForLog(reason, platform::logQuoteLength));
}

// The user's trash folder at the path when it is absent (made later, private) or usable.
std::optional<QString> usableOrAbsent(const QString& path) {
    struct stat info {};
    if (!lstatOf(path, info)) return path;
    if (const std::optional<QString> reason = unusableTrash(info)) {
        logRefused(path, *reason);
        return std::nullopt;
    }
    return path;
}

} // namespace

QString homeTrashPath() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) return {};
        dataHome = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

QString trashPathOnMount(const QString& topdir) {
    const QString uid = QString::number(::getuid());
    // The administrator's shared folder serves only when it is a real directory whose sticky
    // bit keeps users from removing or renaming each other's folders in it.
    const QString shared = QDir::cleanPath(topdir + QStringLiteral("/.Trash"));
    struct stat info {};
    if (lstatOf(shared, info)) {
        if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
            logRefused(shared, QStringLiteral("not a real directory"));
        else if (!(info.st_mode & S_ISVTX))
            logRefused(shared, QStringLiteral("its sticky bit is not set"));
        else if (const auto own = usableOrAbsent(shared + u'/' + uid))
            return *own;
    }
    return usableOrAbsent(QDir::cleanPath(topdir + QStringLiteral("/.Trash-") + uid))
        .value_or(QString());
}

QString trashPathFor(const QString& itemPath) {
    const QString home = homeTrashPath();
    if (home.isEmpty()) return {};
    const QString absolute = QFileInfo(itemPath).absoluteFilePath();
    if (deviceOf(existingAncestor(home)) == deviceOf(absolute)) return home;
    return trashPathOnMount(mountPointOf(absolute));
}

QString moveItem(const QString& itemPath, const QString& trashedName,
                 const QDateTime& deletionDate) {
    const QString absolute = QFileInfo(itemPath).absoluteFilePath();
    const QString trash = trashPathFor(absolute);
    if (trash.isEmpty())
        throw FileError(absolute, std::make_error_code(std::errc::no_such_file_or_directory));
    const bool isHomeTrash = trash == homeTrashPath();
    if (isHomeTrash) QDir().mkpath(QFileInfo(trash).absolutePath());
    makePrivateFolder(trash);
    // Checked again once made: another user may have put a folder there meanwhile.
    struct stat made {};
    if (!isHomeTrash && (!lstatOf(trash, made) || unusableTrash(made)))
        throw FileError(trash, std::make_error_code(std::errc::permission_denied));
    makePrivateFolder(trash + QStringLiteral("/files"));
    makePrivateFolder(trash + QStringLiteral("/info"));

    // A trash on another mount records the path relative to that mount, as the format asks.
    QString recordedPath = absolute;
    if (!isHomeTrash) recordedPath = QDir(mountPointOf(absolute)).relativeFilePath(absolute);
    const QByteArray info =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") +
        "\nDeletionDate=" + deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
        "\n";

    const QString infoPath =
        trash + QStringLiteral("/info/") + trashedName + QStringLiteral(".trashinfo");
    FileDescriptor::createFile(infoPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600, info);

    const QString destination = trash + QStringLiteral("/files/") + trashedName;
    if (::renameat2(AT_FDCWD, QFile::encodeName(absolute).constData(), AT_FDCWD,
                    QFile::encodeName(destination).constData(), RENAME_NOREPLACE) != 0) {
        const std::error_code error = lastSystemError();
        ::unlink(QFile::encodeName(infoPath).constData());
        throw FileError(absolute, error);
    }
    return destination;
}

} // namespace basekit::Trash
