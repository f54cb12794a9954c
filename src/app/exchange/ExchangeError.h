#pragma once

#include <QString>

#include <stdexcept>

namespace app {

// The one error type of the library exchange: a file that is not what it should be, or one
// that could not be written. The message is ready for a log line or an alert; for a backup
// that cannot be read it names the place and the reason
// ("papers[12].supplementaryData.rating: 40000 is not a 16-bit integer").
class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace app
