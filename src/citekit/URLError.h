#pragma once

#include <QString>

#include <stdexcept>

namespace citekit {

// Why a journal page could not be loaded. Transport failures of a web request arrive as
// platform::HttpError and parser failures as platform::HtmlError instead.
class URLError : public std::runtime_error {
public:
    enum class Code {
        BadURL,            // no URL, or a web URL where a file was expected
        BadServerResponse, // an HTTP status outside 200 to 299
        UnsupportedURL,    // a scheme that cannot be read
        CannotReadFile,    // the file could not be read
    };

    URLError(Code code, const QString& description)
        : std::runtime_error(description.toStdString())
        , code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

} // namespace citekit
