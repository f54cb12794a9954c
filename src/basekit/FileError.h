#pragma once

#include <QString>
#include <QUrl>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace basekit {

// A failed file-system operation: the system's error and the path it concerns.
class FileError : public std::runtime_error {
public:
    FileError(const QString& path, std::error_code code);

    const QString& path() const { return path_; }
    std::error_code code() const { return code_; }
    // The system's wording of the error, as shown in logs.
    QString localizedDescription() const;

private:
    QString path_;
    std::error_code code_;
};

// Throws a FileError for the path when the code holds an error.
void throwIfFailed(const QString& path, std::error_code code);

std::filesystem::path toStdPath(const QString& path);
QString fromStdPath(const std::filesystem::path& path);

// The absolute text of a file URL for a path, percent-encoded; a folder's ends with "/".
QString absoluteString(const QString& path, bool isFolder = false);
QString absoluteString(const QUrl& url);

} // namespace basekit
