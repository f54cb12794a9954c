#include "basekit/FileError.h"

#include <QFile>

namespace basekit {

FileError::FileError(const QString& path, std::error_code code)
    : std::runtime_error(
          QStringLiteral("%1: %2").arg(QString::fromStdString(code.message()), path).toStdString())
    , path_(path)
    , code_(code) {}

QString FileError::localizedDescription() const {
    return QString::fromUtf8(what());
}

void throwIfFailed(const QString& path, std::error_code code) {
    if (code) throw FileError(path, code);
}

std::filesystem::path toStdPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString fromStdPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString absoluteString(const QString& path, bool isFolder) {
    QString local = path;
    if (isFolder && !local.endsWith(u'/')) local += u'/';
    return QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded);
}

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

} // namespace basekit
