/*
 * Builds the query address for the identifier converter and decodes its JSON answer into plain
 * structs. Decoding runs through small checked readers that throw at the first mismatch, so a
 * caller gets a whole response or an exception, not a half-filled one. The description methods
 * render the decoded values as text.
 */
#include "app/import/PubMedConverterResponse.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include "basekit/URLHelpers.h"
#include "common/ReferenceURLs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <cmath>

namespace app {

namespace {

[[noreturn]] void fail(const QString& what) {
    throw std::invalid_argument(what.toStdString());
}

// Tests presence only: a key that holds null passes here and is refused afterwards by the type
// check in text or object.
QJsonValue required(const QJsonObject& object, const QString& key) {
    if (!object.contains(key)) fail(QStringLiteral("missing key \"%1\"").arg(key));
    return object.value(key);
}

QString text(const QJsonValue& value, const QString& key) {
    if (!value.isString()) fail(QStringLiteral("\"%1\" is not text").arg(key));
    return value.toString();
}

QJsonObject object(const QJsonValue& value, const QString& key) {
    if (!value.isObject()) fail(QStringLiteral("\"%1\" is not an object").arg(key));
    return value.toObject();
}

// An absent key and null are both no value.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return text(value, key);
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // Anything but a JSON number becomes NaN, so the one test below rejects it together with
    // fractions and oversized values: 12.0 passes, 12.5 throws. The bound lies just under 2^53
    // (about 9.007e15), up to which a double holds whole numbers exactly, so the cast to qint64
    // loses nothing.
    const double number = value.isDouble() ? value.toDouble() : NAN;
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e15)
        fail(QStringLiteral("\"%1\" is not a whole number").arg(key));
    return qint64(number);
}

QString orNil(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("nil"));
}

} // namespace

PubMedError::PubMedError(Kind kind, const QString& text)
    : std::runtime_error(text.toStdString())
    , kind_(kind) {}

QUrl idConverterURL(const Paper& paper) {
    QUrl url = common::urls::pubMedConverter();
    const Supplementary* supplementary = paper.supplementaryData();
    std::optional<QString> ids;
    // A paper without supplementary data leaves ids unset, as does one with neither identifier.
    if (supplementary)
        ids = supplementary->pubMedID() ? supplementary->pubMedID() : supplementary->doi();
    // Every reserved character of a value is escaped: a "+" left raw would read as a space.
    const auto encoded = [](const QString& value) {
        // For example, 10.1000/a+b becomes 10.1000%2Fa%2Bb.
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QStringList items;
    items << (ids ? QStringLiteral("ids=") + encoded(*ids) : QStringLiteral("ids"));
    items << QStringLiteral("versions=no") << QStringLiteral("tool=lumetra-mac")
          << QStringLiteral("email=") + encoded(QString::fromUtf16(basekit::supportEmailAddress))
          << QStringLiteral("format=json");
    // The values are already escaped when joined, so the query is handed over as encoded text;
    // escaping the joined string instead would also hit the "=" and "&" that separate the items.
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    return url;
}

PubMedConverterResponse PubMedConverterResponse::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) fail(error.errorString());
    // A JSON array parses without error, so the top-level type needs its own check.
    if (!document.isObject()) fail(QStringLiteral("the answer is not an object"));
    const QJsonObject root = document.object();

    PubMedConverterResponse response;
    response.status = text(required(root, QStringLiteral("status")), QStringLiteral("status"));
    const QJsonObject request =
        object(required(root, QStringLiteral("request")), QStringLiteral("request"));
    // Pairing each key with the member it fills lets the required texts share one check, and an
    // error names the key at fault.
    for (const auto& [key, field] : {std::pair{QStringLiteral("format"), &Request::format},
                                     std::pair{QStringLiteral("idtype"), &Request::idtype},
                                     std::pair{QStringLiteral("email"), &Request::email},
                                     std::pair{QStringLiteral("tool"), &Request::tool}})
        response.request.*field = text(required(request, key), key);
    const QJsonValue records = required(root, QStringLiteral("records"));
    if (!records.isArray()) fail(QStringLiteral("\"records\" is not a list"));
    // An empty list is accepted and leaves records empty, while a single bad element throws and
    // discards those read before it.
    for (const QJsonValue& value : records.toArray()) {
        const QJsonObject record = object(value, QStringLiteral("records"));
        response.records << Record{optionalText(record, QStringLiteral("pmcid")),
                                   optionalInteger(record, QStringLiteral("pmid")),
                                   optionalText(record, QStringLiteral("doi"))};
    }
    return response;
}

QString PubMedConverterResponse::Request::description() const {
    // Passing the texts in one arg call fills the markers in a single pass, so a "%2" inside a
    // value is not mistaken for a marker.
    return QStringLiteral("Format: %1\nID Type: %2\nEmail: %3\nTool: %4")
        .arg(format, idtype, email, tool);
}

QString PubMedConverterResponse::Record::description() const {
    // A missing pmid prints as -1, while the missing texts print as nil.
    return QStringLiteral("PMCID: %1\nPMID: %2\nDOI: %3")
        .arg(orNil(pmcid), QString::number(pmid.value_or(-1)), orNil(doi));
}

QString PubMedConverterResponse::description() const {
    QStringList items;
    for (const Record& record : records)
        items << record.description();
    return QStringLiteral("Status: %1\nRequest: %2\nRecords: [%3]")
        .arg(status, request.description(), items.join(QStringLiteral(", ")));
}

} // namespace app
