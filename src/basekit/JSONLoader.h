#pragma once

#include "basekit/Bundle.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>

namespace basekit {

// Why a JSON load failed; the cause itself goes to the log.
class JSONLoadingError : public std::exception {
public:
    enum class Case { fileNotFound, failedDecoding };
    explicit JSONLoadingError(Case which)
        : case_(which) {}
    Case which() const { return case_; }
    bool operator==(Case other) const { return case_ == other; }
    const char* what() const noexcept override;

private:
    Case case_;
};

// How JSON keys map to the names a type decodes: as written, from snake case ("first_name" to
// "firstName"), or by a rule of the caller's.
class KeyDecodingStrategy {
public:
    static KeyDecodingStrategy convertFromSnakeCase();
    static KeyDecodingStrategy custom(std::function<QString(const QString&)> rule);
    QString key(const QString& key) const { return rule_(key); }

private:
    explicit KeyDecodingStrategy(std::function<QString(const QString&)> rule)
        : rule_(std::move(rule)) {}
    std::function<QString(const QString&)> rule_;
};

// A type the loader can make: it reads itself from a JSON value, or answers nothing when the
// value does not have its shape.
template <typename T>
concept JSONDecodable = requires(const QJsonValue& value) {
    { T::fromJSON(value) } -> std::same_as<std::optional<T>>;
};

// Decodes values from JSON in the bundle's resources, at a URL, behind a cache, or in bytes.
// Every failure throws JSONLoadingError after logging its cause on the filing log. Loads block
// the calling thread while they read.
class JSONLoader {
public:
    using Strategy = std::optional<KeyDecodingStrategy>;

    // "<resources>/<resourcePath>/<name>", with the extension added when the name has none.
    template <JSONDecodable T>
    static T load(const QString& name, const QString& resourcePath, const QString& extension,
                  const Strategy& strategy = {}, const Bundle& bundle = Bundle::main()) {
        return load<T>(resourceURL(name, resourcePath, extension, bundle), strategy);
    }
    template <JSONDecodable T> static T load(const QUrl& url, const Strategy& strategy = {}) {
        return decode<T>(json(url, strategy), url);
    }
    template <JSONDecodable T>
    static T load(const std::optional<QUrl>& cache, const QList<QUrl>& sources, bool refresh,
                  const Strategy& strategy = {}) {
        return decode<T>(json(cache, sources, refresh, strategy), {});
    }
    template <JSONDecodable T>
    static T load(const QByteArray& data, const Strategy& strategy = {}) {
        return decode<T>(json(data, strategy), {});
    }

private:
    static QUrl resourceURL(const QString& name, const QString& resourcePath,
                            const QString& extension, const Bundle& bundle);
    // The parsed JSON with the strategy applied to its keys, before it is decoded as a type.
    static QJsonValue json(const QUrl& url, const Strategy& strategy);
    static QJsonValue json(const std::optional<QUrl>& cache, const QList<QUrl>& sources,
                           bool refresh, const Strategy& strategy);
    static QJsonValue json(const QByteArray& data, const Strategy& strategy);

    template <JSONDecodable T> static T decode(const QJsonValue& value, const QUrl& source) {
        if (auto decoded = T::fromJSON(value)) return std::move(*decoded);
        failDecoding(source);
    }
    [[noreturn]] static void failDecoding(const QUrl& source);
};

} // namespace basekit
