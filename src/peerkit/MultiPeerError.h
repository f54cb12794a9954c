#pragma once

#include <QString>

#include <stdexcept>

namespace peerkit {

// The module's error type. Nothing raises it yet.
class MultiPeerError : public std::runtime_error {
public:
    enum class Case { Error };
    MultiPeerError(Case errorCase, const QString& text)
        : std::runtime_error(text.toStdString())
        , case_(errorCase)
        , text_(text) {}
    Case errorCase() const { return case_; }
    const QString& text() const { return text_; }

private:
    Case case_;
    QString text_;
};

} // namespace peerkit
