#pragma once

#include <QString>

#include <stdexcept>

namespace platform::update {

// Why an update check or download did not complete.
class UpdateError : public std::runtime_error {
public:
    enum class Kind {
        Network,          // no HTTP answer
        BadStatus,        // an answer other than 200
        BadAppcast,       // the feed could not be read
        MissingChecksum,  // the item names no SHA-256, so its file cannot be trusted
        ChecksumMismatch, // the file is not the one the feed describes
        File,             // the download folder or file could not be written
    };
    UpdateError(Kind kind, const QString& description)
        : std::runtime_error(description.toStdString())
        , kind_(kind) {}
    Kind kind() const { return kind_; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
};

} // namespace platform::update
