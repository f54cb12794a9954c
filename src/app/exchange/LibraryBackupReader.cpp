#include "app/exchange/LibraryBackupReader.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/ExchangeValues.h"

#include "common/ExchangeTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace app {

namespace {

// Every integer up to this size has an exact double, which is what JSON numbers are read as.
constexpr qint64 largestExactInteger = qint64(1) << 53;

// Where a value sits in the document; spelled out only when a fault is reported. Keys are views
// of literals, so looking a member up allocates nothing.
struct Place {
    const Place* parent = nullptr;
    QStringView key;
    qsizetype index = -1;

    QString text() const {
        QString prefix = parent ? parent->text() : QString();
        if (index >= 0) return prefix + u'[' + QString::number(index) + u']';
        if (key.isEmpty()) return prefix;
        return prefix.isEmpty() ? key.toString() : prefix + u'.' + key.toString();
    }
    Place member(QStringView name) const { return {this, name, -1}; }
    Place element(qsizetype at) const { return {this, {}, at}; }
};

[[noreturn]] void fail(const Place& place, const QString& reason) {
    const QString where = place.text();
    throw ExchangeError((where.isEmpty() ? common::texts::backupDocumentPlace() : where) +
                        QStringLiteral(": ") + reason);
}

// A short spelling of a value for a message.
QString shown(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::String: {
        const QString text = value.toString();
        return u'"' + (text.size() > 40 ? text.left(40) + u'\u2026' : text) + u'"';
    }
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("null");
    }
}

// The member's value; nothing for an optional member that is missing or null.
std::optional<QJsonValue> member(const QJsonObject& object, const Place& place, bool required) {
    const QJsonValue value = object.value(place.key);
    if (value.isUndefined()) {
        if (required) fail(place, common::texts::requiredKeyMissing());
        return std::nullopt;
    }
    if (value.isNull()) {
        if (required) fail(place, common::texts::requiredKeyNull());
        return std::nullopt;
    }
    return value;
}

QString string(const QJsonValue& value, const Place& place) {
    if (!value.isString()) fail(place, shown(value) + common::texts::isNotAString());
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const Place& place) {
    const std::optional<QJsonValue> value = member(object, place, false);
    if (!value) return std::nullopt;
    return string(*value, place);
}

bool boolean(const QJsonObject& object, const Place& place) {
    const QJsonValue value = *member(object, place, true);
    if (!value.isBool()) fail(place, shown(value) + common::texts::isNotTrueOrFalse());
    return value.toBool();
}

qint64 integer(const QJsonValue& value, const Place& place, qint64 lowest, qint64 highest,
               const QString& notInRange) {
    if (!value.isDouble()) fail(place, shown(value) + common::texts::isNotAnInteger());
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number))
        fail(place, shown(value) + common::texts::isNotAnInteger());
    if (number < double(lowest) || number > double(highest)) fail(place, shown(value) + notInRange);
    return qint64(number);
}

std::optional<QDateTime> optionalDate(const QJsonObject& object, const Place& place) {
    const std::optional<QString> text = optionalString(object, place);
    if (!text) return std::nullopt;
    const std::optional<QDateTime> date = exchangeDate(*text);
    if (!date) fail(place, shown(*text) + common::texts::isNotADate());
    return date;
}

std::optional<QUrl> optionalURL(const QJsonObject& object, const Place& place) {
    const std::optional<QString> text = optionalString(object, place);
    if (!text) return std::nullopt;
    const std::optional<QUrl> url = exchangeURL(*text);
    if (!url) fail(place, shown(*text) + common::texts::isNotAURL());
    return url;
}

QJsonObject object(const QJsonValue& value, const Place& place) {
    if (!value.isObject()) fail(place, shown(value) + common::texts::isNotAnObject());
    return value.toObject();
}

QJsonArray array(const QJsonObject& within, const Place& place) {
    const QJsonValue value = *member(within, place, true);
    if (!value.isArray()) fail(place, shown(value) + common::texts::isNotAnArray());
    return value.toArray();
}

PDFBackup pdfBackup(const QJsonObject& json, const Place& place) {
    PDFBackup pdf;
    const Place uuidPlace = place.member(u"uuid");
    if (const std::optional<QString> text = optionalString(json, uuidPlace)) {
        pdf.uuid = exchangeUUID(*text);
        if (!pdf.uuid) fail(uuidPlace, shown(*text) + common::texts::isNotAUUID());
    }
    pdf.dateAdded = optionalDate(json, place.member(u"dateAdded"));
    pdf.active = boolean(json, place.member(u"active"));
    pdf.label = optionalString(json, place.member(u"label"));
    return pdf;
}

SupplementaryBackup supplementaryBackup(const QJsonObject& json, const Place& place) {
    SupplementaryBackup backup;
    backup.abstract = optionalString(json, place.member(u"abstract"));
    backup.doi = optionalString(json, place.member(u"doi"));
    backup.keywords = optionalString(json, place.member(u"keywords"));
    backup.lastOpened = optionalDate(json, place.member(u"lastOpened"));
    backup.notes = optionalString(json, place.member(u"notes"));
    backup.pmcID = optionalString(json, place.member(u"pmcID"));
    backup.priorityRead = boolean(json, place.member(u"priorityRead"));
    backup.pubMedID = optionalString(json, place.member(u"pubMedID"));
    const Place ratingPlace = place.member(u"rating");
    backup.rating = qint16(
        integer(*member(json, ratingPlace, true), ratingPlace, std::numeric_limits<qint16>::min(),
                std::numeric_limits<qint16>::max(), common::texts::isNotA16BitInteger()));
    backup.openAccess = boolean(json, place.member(u"openAccess"));
    backup.readDate = optionalDate(json, place.member(u"readDate"));
    return backup;
}

PaperBackup paperBackup(const QJsonObject& json, const Place& place) {
    PaperBackup paper;
    paper.authors = optionalString(json, place.member(u"authors"));
    paper.dateAdded = optionalDate(json, place.member(u"dateAdded"));
    paper.journal = optionalString(json, place.member(u"journal"));
    paper.pdfURL = optionalURL(json, place.member(u"pdfURL"));
    paper.publicationDate = optionalDate(json, place.member(u"publicationDate"));
    paper.read = boolean(json, place.member(u"read"));
    paper.title = optionalString(json, place.member(u"title"));
    paper.url = optionalURL(json, place.member(u"url"));
    const Place tagsPlace = place.member(u"tags");
    const QJsonArray tags = array(json, tagsPlace);
    paper.tags.reserve(tags.size());
    for (qsizetype i = 0; i < tags.size(); ++i)
        paper.tags << string(tags[i], tagsPlace.element(i));
    const Place supplementaryPlace = place.member(u"supplementaryData");
    if (const std::optional<QJsonValue> value = member(json, supplementaryPlace, false))
        paper.supplementaryData =
            supplementaryBackup(object(*value, supplementaryPlace), supplementaryPlace);
    const Place pdfsPlace = place.member(u"pdfs");
    const QJsonArray pdfs = array(json, pdfsPlace);
    paper.pdfs.reserve(pdfs.size());
    for (qsizetype i = 0; i < pdfs.size(); ++i) {
        const Place at = pdfsPlace.element(i);
        paper.pdfs << pdfBackup(object(pdfs[i], at), at);
    }
    return paper;
}

} // namespace

LibraryBackup readLibraryBackup(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw ExchangeError(common::texts::notJSON().arg(error.errorString()).arg(error.offset));
    const Place root;
    if (!document.isObject())
        fail(root, (document.isArray() ? QStringLiteral("an array") : shown(QJsonValue())) +
                       common::texts::isNotAnObject());
    const QJsonObject json = document.object();
    LibraryBackup backup;
    const Place versionPlace = root.member(u"version");
    backup.version = integer(*member(json, versionPlace, true), versionPlace, -largestExactInteger,
                             largestExactInteger, common::texts::isNotAnInteger());
    const Place datePlace = root.member(u"date");
    member(json, datePlace, true);
    backup.date = *optionalDate(json, datePlace);
    const Place papersPlace = root.member(u"papers");
    const QJsonArray papers = array(json, papersPlace);
    backup.papers.reserve(papers.size());
    for (qsizetype i = 0; i < papers.size(); ++i) {
        const Place at = papersPlace.element(i);
        backup.papers << paperBackup(object(papers[i], at), at);
    }
    return backup;
}

} // namespace app
