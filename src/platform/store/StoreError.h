#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {

// The one error type of the object store. The message is ready for a log line or an alert.
class StoreError : public std::runtime_error {
public:
    enum class Code {
        CannotOpen,     // the file is missing, unreadable or not a store
        Locked,         // another writer has the store open
        NewerVersion,   // written by a newer program; refused rather than misread
        ReadOnly,       // a save on a store opened read-only
        SaveFailed,     // the database refused the transaction; nothing was written
        FetchFailed,    // the database refused a read
        InvalidRequest, // an unknown entity or key in a request
        Damaged,        // SQLite reports the file as corrupt or not a database
        Replaced,       // the path no longer names the file opened; nothing was written
    };

    // A value a save could not store (over the length limit): its object's entity and key and
    // its property, for a caller that knows where the value came from.
    struct RefusedValue {
        QString entity;
        qint64 key = 0;
        QString property;
    };

    StoreError(Code code, const QString& message, bool transient = false,
               std::optional<RefusedValue> refused = std::nullopt)
        : std::runtime_error(message.toStdString())
        , code_(code)
        , message_(message)
        , transient_(transient)
        , refused_(std::move(refused)) {}

    // The code for a failure of `fallback`'s kind caused by `cause`: damage stays damage.
    static Code keepingDamage(Code fallback, const StoreError& cause) {
        return cause.code() == Code::Damaged ? Code::Damaged : fallback;
    }

    Code code() const { return code_; }
    const QString& message() const { return message_; }
    // SQLite failed for a cause that may pass by itself (a full disk, a file busy past the
    // timeout, an I/O error): the same call may succeed later. A refusal of the data (a broken
    // constraint, a value too large) or of the file (damaged, read-only, closed) is not.
    bool isTransient() const { return transient_; }
    // Kept by every error a save makes of this one.
    const std::optional<RefusedValue>& refusedValue() const { return refused_; }

private:
    Code code_;
    QString message_;
    bool transient_;
    std::optional<RefusedValue> refused_;
};

} // namespace platform
