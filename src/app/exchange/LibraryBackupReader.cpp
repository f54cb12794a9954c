#include "app/exchange/LibraryBackupReader.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/ExchangeValues.h"

#include "common/ExchangeTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

// The document's top level and the paper records as byte ranges, found without building
// values, so that each record is parsed on its own: one tree of 100,000 records costs more in
// allocation than all the records parsed one by one. The scan vouches only for the structure
// between the ranges (whitespace, commas, colons, brackets, plain keys); everything inside a
// range is left to the JSON parser. Anything it cannot vouch for gives up.
class BackupScan {
public:
    explicit BackupScan(const QByteArray& data)
        : at_(data.constData())
        , begin_(data.constData())
        , end_(data.constData() + data.size()) {}

    // The top-level object with an empty "papers" array, and the records' ranges; false when
    // the document is anything but one object holding one "papers" array.
    bool run(QByteArray& topLevel, QList<std::pair<qsizetype, qsizetype>>& records) {
        skipSpace();
        if (!take('{')) return false;
        topLevel = QByteArray("{");
        bool sawPapers = false;
        skipSpace();
        if (take('}')) return finish() && sawPapers;
        for (;;) {
            const char* keyStart = at_;
            const std::optional<QByteArrayView> key = plainKey();
            if (!key) return false;
            skipSpace();
            if (!take(':')) return false;
            skipSpace();
            if (topLevel.size() > 1) topLevel += ',';
            topLevel += QByteArrayView(keyStart, at_ - keyStart);
            if (*key == QByteArrayView("papers")) {
                if (sawPapers || !papers(records)) return false;
                sawPapers = true;
                topLevel += QByteArrayView("[]");
            } else {
                const char* valueStart = at_;
                if (!skipValue()) return false;
                topLevel += QByteArrayView(valueStart, at_ - valueStart);
            }
            skipSpace();
            if (take('}')) break;
            if (!take(',')) return false;
            skipSpace();
        }
        topLevel += '}';
        return finish() && sawPapers;
    }

private:
    // Deeper values are left to the parse of the whole document, which limits nesting.
    static constexpr int deepestNesting = 64;

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace() {
        while (at_ < end_ && isSpace(*at_))
            ++at_;
    }
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    bool finish() {
        skipSpace();
        return at_ == end_;
    }
    // A key without escapes, whose bytes are its text.
    std::optional<QByteArrayView> plainKey() {
        if (!take('"')) return std::nullopt;
        const char* start = at_;
        while (at_ < end_ && *at_ != '"') {
            if (*at_ == '\\') return std::nullopt;
            ++at_;
        }
        if (at_ == end_) return std::nullopt;
        const QByteArrayView key(start, at_ - start);
        ++at_;
        return key;
    }
    // Long texts (abstracts, notes) are most of a backup: the closing quote is searched for
    // rather than stepped to.
    bool skipString() {
        ++at_; // the opening quote
        for (;;) {
            const auto* quote = static_cast<const char*>(std::memchr(at_, '"', size_t(end_ - at_)));
            if (!quote) return false;
            qsizetype escapes = 0;
            for (const char* before = quote - 1; before >= at_ && *before == '\\'; --before)
                ++escapes;
            at_ = quote + 1;
            if (escapes % 2 == 0) return true;
        }
    }
    // One value, to its last byte; brackets are only counted, the parser checks them.
    bool skipValue() {
        if (at_ == end_) return false;
        if (*at_ == '"') return skipString();
        if (*at_ != '{' && *at_ != '[') {
            while (at_ < end_ && *at_ != ',' && *at_ != '}' && *at_ != ']' && !isSpace(*at_))
                ++at_;
            return true;
        }
        int depth = 0;
        while (at_ < end_) {
            const char c = *at_;
            if (c == '"') {
                if (!skipString()) return false;
                continue;
            }
            ++at_;
            if (c == '{' || c == '[') {
                if (++depth > deepestNesting) return false;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }
    bool papers(QList<std::pair<qsizetype, qsizetype>>& records) {
        if (!take('[')) return false;
        skipSpace();
        if (take(']')) return true;
        for (;;) {
            const char* start = at_;
            if (!skipValue()) return false;
            records.append({start - begin_, at_ - start});
            skipSpace();
            if (take(']')) return true;
            if (!take(',')) return false;
            skipSpace();
        }
    }

    const char* at_;
    const char* begin_;
    const char* end_;
};

QJsonObject parsedObject(QByteArrayView bytes, bool& parsed) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.constData(), bytes.size()), &error);
    parsed = error.error == QJsonParseError::NoError && document.isObject();
    return parsed ? document.object() : QJsonObject();
}

// The fields of the top level; `papers` is read by the caller.
void readTopLevel(const QJsonObject& json, LibraryBackup& backup) {
    const Place root;
    const Place versionPlace = root.member(u"version");
    backup.version = integer(*member(json, versionPlace, true), versionPlace, -largestExactInteger,
                             largestExactInteger, common::texts::isNotAnInteger());
    const Place datePlace = root.member(u"date");
    member(json, datePlace, true);
    backup.date = *optionalDate(json, datePlace);
}

// Decodes the records in [from, to) into their places in `papers`; false at the first that does
// not parse or read cleanly.
bool readRecords(const QByteArray& data, const QList<std::pair<qsizetype, qsizetype>>& records,
                 qsizetype from, qsizetype to, const Place& papersPlace, PaperBackup* papers) {
    bool parsed = false;
    try {
        for (qsizetype i = from; i < to; ++i) {
            const QJsonObject record = parsedObject(
                QByteArrayView(data).sliced(records[i].first, records[i].second), parsed);
            if (!parsed) return false;
            papers[i] = paperBackup(record, papersPlace.element(i));
        }
    } catch (const ExchangeError&) {
        return false;
    }
    return true;
}

// Below this many records one thread decodes them all.
constexpr qsizetype recordsPerThread = 2000;

// The records in document order, decoded in parts on several threads when there are many:
// each record is read on its own and nothing is shared but the bytes and the list, whose
// places each thread fills in its own range. The caller waits.
bool readAllRecords(const QByteArray& data, const QList<std::pair<qsizetype, qsizetype>>& records,
                    const Place& papersPlace, QList<PaperBackup>& papers) {
    papers.resize(records.size());
    PaperBackup* places = papers.data();
    const qsizetype threads =
        std::clamp<qsizetype>(records.size() / recordsPerThread, 1,
                              std::max<qsizetype>(1, std::thread::hardware_concurrency()));
    if (threads == 1) return readRecords(data, records, 0, records.size(), papersPlace, places);
    std::vector<char> read(static_cast<size_t>(threads), 0);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    const qsizetype share = (records.size() + threads - 1) / threads;
    for (qsizetype t = 0; t < threads; ++t) {
        const qsizetype from = std::min(records.size(), t * share);
        const qsizetype to = std::min(records.size(), from + share);
        workers.emplace_back([&, t, from, to] {
            try {
                read[size_t(t)] = readRecords(data, records, from, to, papersPlace, places);
            } catch (...) {
                failures[size_t(t)] = std::current_exception();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return std::find(read.cbegin(), read.cend(), 0) == read.cend();
}

// The records parsed one by one. Nothing when the document is not plainly laid out or holds a
// fault: the whole parse then finds the first fault and names it exactly as always.
std::optional<LibraryBackup> readByRecord(const QByteArray& data) {
    QByteArray topLevel;
    QList<std::pair<qsizetype, qsizetype>> records;
    if (!BackupScan(data).run(topLevel, records)) return std::nullopt;
    bool parsed = false;
    const QJsonObject json = parsedObject(topLevel, parsed);
    if (!parsed) return std::nullopt;
    LibraryBackup backup;
    const Place root;
    const Place papersPlace = root.member(u"papers");
    try {
        readTopLevel(json, backup);
        array(json, papersPlace);
    } catch (const ExchangeError&) {
        return std::nullopt;
    }
    if (!readAllRecords(data, records, papersPlace, backup.papers)) return std::nullopt;
    return backup;
}

} // namespace

LibraryBackup readLibraryBackup(const QByteArray& data) {
    if (std::optional<LibraryBackup> backup = readByRecord(data)) return std::move(*backup);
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
    readTopLevel(json, backup);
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
