#include "basekit/JSONLoader.h"

#include "basekit/DataHelpers.h"
#include "basekit/FileError.h"
#include "basekit/Loggers.h"

#include "platform/net/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

namespace basekit {

namespace {

const QString wrongShape =
    QStringLiteral("The JSON does not have the shape of the requested type.");

// A parse failure, with the parser's own words.
struct ParseFailure {
    QString description;
};

QJsonValue applying(const QJsonValue& value, const JSONLoader::Strategy& strategy) {
    if (!strategy) return value;
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(applying(element, strategy));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject original = value.toObject();
        for (auto it = original.begin(); it != original.end(); ++it)
            object.insert(strategy->key(it.key()), applying(it.value(), strategy));
        return object;
    }
    return value;
}

// The bytes as JSON of any kind, a bare number or text included.
QJsonValue parse(const QByteArray& data, const JSONLoader::Strategy& strategy) {
    QJsonParseError error{};
    // Wrapping the text in an array lets the parser take a top-level fragment too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + data + "\n]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw ParseFailure{error.error != QJsonParseError::NoError
                               ? error.errorString()
                               : QStringLiteral("no single JSON value")};
    return applying(document.array().first(), strategy);
}

QByteArray readWhole(const QUrl& url) {
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) throw ParseFailure{file.errorString()};
        return file.readAll();
    }
    platform::HttpRequest request;
    request.url = url;
    try {
        const platform::HttpResponse response = platform::HttpClient::send(request);
        if (response.status < 200 || response.status > 299)
            throw ParseFailure{QStringLiteral("HTTP status %1").arg(response.status)};
        return response.body;
    } catch (const platform::HttpError& error) {
        throw ParseFailure{error.description()};
    }
}

} // namespace

const char* JSONLoadingError::what() const noexcept {
    return case_ == Case::fileNotFound ? "fileNotFound" : "failedDecoding";
}

KeyDecodingStrategy KeyDecodingStrategy::convertFromSnakeCase() {
    return KeyDecodingStrategy([](const QString& key) {
        // Leading and trailing underscores stay; the words between are joined in camel case.
        qsizetype start = 0;
        while (start < key.size() && key[start] == u'_')
            ++start;
        qsizetype end = key.size();
        while (end > start && key[end - 1] == u'_')
            --end;
        if (start == end) return key;
        const QStringList words = key.mid(start, end - start).split(u'_', Qt::SkipEmptyParts);
        if (words.size() == 1) return key;
        QString joined = words.first().toLower();
        for (qsizetype i = 1; i < words.size(); ++i)
            joined += words[i].left(1).toUpper() + words[i].mid(1).toLower();
        return key.left(start) + joined + key.mid(end);
    });
}

KeyDecodingStrategy KeyDecodingStrategy::custom(std::function<QString(const QString&)> rule) {
    return KeyDecodingStrategy(std::move(rule));
}

QUrl JSONLoader::resourceURL(const QString& name, const QString& resourcePath,
                             const QString& extension, const Bundle& bundle) {
    if (bundle.resourcePath().isEmpty()) {
        log::filing().error("Couldn't find " +
                            platform::quotedForLog(resourcePath, platform::logQuoteLength) +
                            " in bundle");
        throw JSONLoadingError(JSONLoadingError::Case::fileNotFound);
    }
    QString path = bundle.resourcePath() + u'/' + resourcePath + u'/' + name;
    if (QFileInfo(name).suffix().isEmpty() && !extension.isEmpty()) path += u'.' + extension;
    return QUrl::fromLocalFile(path);
}

QJsonValue JSONLoader::json(const QUrl& url, const Strategy& strategy) {
    try {
        return parse(readWhole(url), strategy);
    } catch (const ParseFailure& failure) {
        log::filing().error("Couldn't load/parse JSON from " +
                            platform::quotedForLog(absoluteString(url), platform::logQuoteLength) +
                            ": " +
                            platform::quotedForLog(failure.description, platform::logQuoteLength));
        throw JSONLoadingError(JSONLoadingError::Case::failedDecoding);
    }
}

QJsonValue JSONLoader::json(const std::optional<QUrl>& cache, const QList<QUrl>& sources,
                            bool refresh, const Strategy& strategy) {
    const auto data = contents(cache, sources, refresh);
    if (!data) throw JSONLoadingError(JSONLoadingError::Case::fileNotFound);
    return json(*data, strategy);
}

QJsonValue JSONLoader::json(const QByteArray& data, const Strategy& strategy) {
    try {
        return parse(data, strategy);
    } catch (const ParseFailure& failure) {
        log::filing().error("Couldn't load/parse JSON: " +
                            platform::quotedForLog(failure.description, platform::logQuoteLength));
        throw JSONLoadingError(JSONLoadingError::Case::failedDecoding);
    }
}

void JSONLoader::failDecoding(const QUrl& source) {
    if (source.isEmpty())
        log::filing().error("Couldn't load/parse JSON: " +
                            platform::quotedForLog(wrongShape, platform::logQuoteLength));
    else
        log::filing().error(
            "Couldn't load/parse JSON from " +
            platform::quotedForLog(absoluteString(source), platform::logQuoteLength) + ": " +
            platform::quotedForLog(wrongShape, platform::logQuoteLength));
    throw JSONLoadingError(JSONLoadingError::Case::failedDecoding);
}

} // namespace basekit
