#include "basekit/Trash.h"

#include "basekit/FileDescriptor.h"
#include "basekit/FileError.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

QString trashPathFor(const QString& itemPath) {
    const QString home = homeTrashPath();
    if (home.isEmpty()) return {};
    const QString absolute = QFileInfo(itemPath).absoluteFilePath();
    if (deviceOf(existingAncestor(home)) == deviceOf(absolute)) return home;
    const QString mount = mountPointOf(absolute);
    return QDir::cleanPath(mount + QStringLiteral("/.Trash-%1").arg(::getuid()));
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
    makePrivateFolder(trash + QStringLiteral("/files"));
    makePrivateFolder(trash + QStringLiteral("/info"));

    // A trash on another mount records the path relative to that mount, as the format asks.
    QString recordedPath = absolute;
    if (!isHomeTrash) {
        const QString mount = QFileInfo(trash).absolutePath();
        recordedPath = QDir(mount).relativeFilePath(absolute);
    }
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
