#include "app/exchange/LibraryBackupReader.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/ExchangeValues.h"
#include "app/exchange/JsonTape.h"

#include "common/ExchangeTexts.h"
#include "platform/store/HugePageBlocks.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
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

// A record of a parsed document. Every fault throws ExchangeError naming its place.
class ParsedRecord {
public:
    explicit ParsedRecord(QJsonObject json)
        : json_(std::move(json)) {}

    std::optional<QString> optionalString(const Place& place) const {
        const std::optional<QJsonValue> value = member(place, false);
        if (!value) return std::nullopt;
        return string(*value, place);
    }
    std::optional<BackupText> optionalText(const Place& place) const {
        return optionalString(place);
    }
    // The member's text, held in `buffer`.
    std::optional<QAnyStringView> optionalView(const Place& place, QString& buffer) const {
        std::optional<QString> text = optionalString(place);
        if (!text) return std::nullopt;
        buffer = *std::move(text);
        return buffer;
    }
    std::optional<BackupURL> optionalURL(const Place& place) const {
        const std::optional<QString> text = optionalString(place);
        if (!text) return std::nullopt;
        const std::optional<QUrl> url = exchangeURL(*text);
        if (!url) fail(place, shown(*text) + common::texts::isNotAURL());
        return *url;
    }
    bool boolean(const Place& place) const {
        const QJsonValue value = *member(place, true);
        if (!value.isBool()) fail(place, shown(value) + common::texts::isNotTrueOrFalse());
        return value.toBool();
    }
    double number(const Place& place) const {
        const QJsonValue value = *member(place, true);
        if (!value.isDouble()) fail(place, shown(value) + common::texts::isNotAnInteger());
        return value.toDouble();
    }
    std::optional<ParsedRecord> optionalObject(const Place& place) const {
        const std::optional<QJsonValue> value = member(place, false);
        if (!value) return std::nullopt;
        return object(*value, place);
    }
    QStringList strings(const Place& place) const {
        const QJsonArray values = array(place);
        QStringList strings;
        strings.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            strings << string(values[i], place.element(i));
        return strings;
    }
    // The array's objects, each read into `items`.
    template <class Item, class Read>
    void objects(const Place& place, QList<Item>& items, Read read) const {
        const QJsonArray values = array(place);
        items.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            const Place at = place.element(i);
            items.append(read(object(values[i], at), at));
        }
    }
    template <class Reason> [[noreturn]] static void refuse(const Place& place, Reason reason) {
        fail(place, reason());
    }

    static ParsedRecord object(const QJsonValue& value, const Place& place) {
        if (!value.isObject()) fail(place, shown(value) + common::texts::isNotAnObject());
        return ParsedRecord(value.toObject());
    }
    // The member's value; nothing for an optional member that is missing or null.
    std::optional<QJsonValue> member(const Place& place, bool required) const {
        const QJsonValue value = json_.value(place.key);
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
    QJsonArray array(const Place& place) const {
        const QJsonValue value = *member(place, true);
        if (!value.isArray()) fail(place, shown(value) + common::texts::isNotAnArray());
        return value.toArray();
    }

private:
    static QString string(const QJsonValue& value, const Place& place) {
        if (!value.isString()) fail(place, shown(value) + common::texts::isNotAString());
        return value.toString();
    }

    QJsonObject json_;
};

// Thrown by a TapeRecord at anything it is not sure of; the parser then reads the record.
struct Unsure {};

// What the records one thread reads keep their texts in. A plain string (ASCII without
// escapes: most of a library's text) of a long text or URL is held where it lies in the
// document when the document's bytes are shared: no copy, and no fresh memory to fault in (the
// decoding's largest cost in this kind of virtual machine). The restored objects then keep the
// whole document alive as long as they hold such a text: about half as much again as the
// copies would take. Other long texts and URLs go into the arena, and each plain string of a
// list is read once and shared by every record that holds it (a library has few tags and many
// papers carrying them). The keys are copies: near each other, not spread over the whole
// document.
struct RecordTexts {
    std::shared_ptr<const char[]> document; // null when its bytes are not shared
    platform::TextArena arena;
    QHash<QByteArray, QString> listed;
};

// A record read straight from its bytes, by the same rules as a ParsedRecord; anything but a
// clean reading throws Unsure, never a message. Its long texts go into the arena when every
// character fits Latin-1.
class TapeRecord {
public:
    TapeRecord(const JsonTape& tape, qint32 at, RecordTexts& texts)
        : tape_(tape)
        , at_(at)
        , texts_(texts) {}

    std::optional<QString> optionalString(const Place& place) const {
        const JsonTape::Node* node = member(place, false);
        if (!node) return std::nullopt;
        return string(*node);
    }
    std::optional<BackupText> optionalText(const Place& place) const {
        const JsonTape::Node* node = member(place, false);
        if (!node) return std::nullopt;
        if (node->type != JsonTape::Type::String) throw Unsure();
        if (node->plain && texts_.document)
            return BackupText(ascii(*node, platform::CompactText::Kind::Text));
        if (std::optional<platform::CompactText> bytes = JsonTape::latin1Text(*node, texts_.arena))
            return BackupText(*std::move(bytes));
        return JsonTape::text(*node);
    }
    // The member's text: a view of the record's bytes when they are the text, else held in
    // `buffer`.
    std::optional<QAnyStringView> optionalView(const Place& place, QString& buffer) const {
        const JsonTape::Node* node = member(place, false);
        if (!node) return std::nullopt;
        if (node->type == JsonTape::Type::String && node->plain)
            return QLatin1StringView(node->text);
        buffer = string(*node);
        return buffer;
    }
    // The URL's encoded form as bytes, as the store holds a URL it reads. A text of the common
    // shape is that form already; any other is parsed to find it.
    std::optional<BackupURL> optionalURL(const Place& place) const {
        const JsonTape::Node* node = member(place, false);
        if (!node) return std::nullopt;
        if (node->type == JsonTape::Type::String && node->plain && isPlainEncodedURL(node->text))
            return BackupURL(ascii(*node, platform::CompactText::Kind::EncodedUrl));
        const std::optional<QUrl> url = exchangeURL(string(*node));
        if (!url) throw Unsure();
        if (std::optional<platform::CompactText> bytes = platform::CompactText::fromUtf8(
                url->toEncoded(), &texts_.arena, platform::CompactText::Kind::EncodedUrl))
            return BackupURL(*std::move(bytes));
        return *url;
    }
    bool boolean(const Place& place) const {
        const JsonTape::Node& node = *member(place, true);
        if (node.type != JsonTape::Type::True && node.type != JsonTape::Type::False) throw Unsure();
        return node.type == JsonTape::Type::True;
    }
    double number(const Place& place) const {
        const JsonTape::Node& node = *member(place, true);
        if (node.type != JsonTape::Type::Number) throw Unsure();
        return double(JsonTape::integer(node));
    }
    std::optional<TapeRecord> optionalObject(const Place& place) const {
        const JsonTape::Node* node = member(place, false);
        if (!node) return std::nullopt;
        return object(*node);
    }
    QStringList strings(const Place& place) const {
        const JsonTape::Node& array = this->array(place);
        QStringList strings;
        strings.reserve(count(array));
        for (qint32 at = JsonTape::firstChild(index(array)); at < array.end; at = tape_[at].end) {
            const JsonTape::Node& node = tape_[at];
            if (node.type != JsonTape::Type::String || !node.plain) {
                strings << string(node);
                continue;
            }
            auto known = texts_.listed.constFind(
                QByteArray::fromRawData(node.text.data(), node.text.size()));
            if (known == texts_.listed.cend())
                known = texts_.listed.insert(node.text.toByteArray(), JsonTape::text(node));
            strings << *known;
        }
        return strings;
    }
    // The array's objects, each read into `items`.
    template <class Item, class Read>
    void objects(const Place& place, QList<Item>& items, Read read) const {
        const JsonTape::Node& array = this->array(place);
        items.reserve(count(array));
        qsizetype i = 0;
        for (qint32 at = JsonTape::firstChild(index(array)); at < array.end; at = tape_[at].end)
            items.append(read(object(tape_[at]), place.element(i++)));
    }
    template <class Reason> [[noreturn]] static void refuse(const Place&, Reason) {
        throw Unsure();
    }

private:
    qint32 index(const JsonTape::Node& node) const { return qint32(&node - &tape_[0]); }
    qsizetype count(const JsonTape::Node& array) const {
        qsizetype count = 0;
        for (qint32 at = JsonTape::firstChild(index(array)); at < array.end; at = tape_[at].end)
            ++count;
        return count;
    }
    // The member's node; nothing for an optional member that is missing or null.
    const JsonTape::Node* member(const Place& place, bool required) const {
        const qint32 at = tape_.member(at_, place.key);
        if (at == -2 || (at == -1 && required)) throw Unsure();
        if (at == -1) return nullptr;
        if (tape_[at].type == JsonTape::Type::Null) {
            if (required) throw Unsure();
            return nullptr;
        }
        return &tape_[at];
    }
    const JsonTape::Node& array(const Place& place) const {
        const JsonTape::Node& node = *member(place, true);
        if (node.type != JsonTape::Type::Array) throw Unsure();
        return node;
    }
    TapeRecord object(const JsonTape::Node& node) const {
        if (node.type != JsonTape::Type::Object) throw Unsure();
        return TapeRecord(tape_, index(node), texts_);
    }
    static QString string(const JsonTape::Node& node) {
        if (node.type != JsonTape::Type::String) throw Unsure();
        return JsonTape::text(node);
    }
    // A plain string's bytes, which are Latin-1 and a URL's encoded form as they are: where they
    // lie in the document when it is shared, else copied into the arena.
    platform::CompactText ascii(const JsonTape::Node& node,
                                platform::CompactText::Kind kind) const {
        std::optional<platform::CompactText> bytes =
            texts_.document ? platform::CompactText::within(texts_.document, node.text, kind)
                            : platform::CompactText::fromUtf8(node.text, &texts_.arena, kind);
        if (!bytes) throw Unsure(); // 4 GB or longer
        return *std::move(bytes);
    }

    const JsonTape& tape_;
    qint32 at_;
    RecordTexts& texts_;
};

// The record's fields, read the same way from either kind of record.

template <class Record>
qint64 integer(const Record& json, const Place& place, qint64 lowest, qint64 highest,
               const QString& notInRange) {
    const double number = json.number(place);
    if (!std::isfinite(number) || number != std::floor(number))
        Record::refuse(place,
                       [&] { return shown(QJsonValue(number)) + common::texts::isNotAnInteger(); });
    if (number < double(lowest) || number > double(highest))
        Record::refuse(place, [&] { return shown(QJsonValue(number)) + notInRange; });
    return qint64(number);
}

template <class Record>
std::optional<QDateTime> optionalDate(const Record& json, const Place& place) {
    QString buffer;
    const std::optional<QAnyStringView> text = json.optionalView(place, buffer);
    if (!text) return std::nullopt;
    const std::optional<QDateTime> date = exchangeDate(*text);
    if (!date)
        Record::refuse(place,
                       [&] { return shown(text->toString()) + common::texts::isNotADate(); });
    return date;
}

template <class Record> PDFBackup pdfBackup(const Record& json, const Place& place) {
    PDFBackup pdf;
    const Place uuidPlace = place.member(u"uuid");
    QString buffer;
    if (const std::optional<QAnyStringView> text = json.optionalView(uuidPlace, buffer)) {
        pdf.uuid = exchangeUUID(*text);
        if (!pdf.uuid)
            Record::refuse(uuidPlace,
                           [&] { return shown(text->toString()) + common::texts::isNotAUUID(); });
    }
    pdf.dateAdded = optionalDate(json, place.member(u"dateAdded"));
    pdf.active = json.boolean(place.member(u"active"));
    pdf.label = json.optionalString(place.member(u"label"));
    return pdf;
}

template <class Record>
SupplementaryBackup supplementaryBackup(const Record& json, const Place& place) {
    SupplementaryBackup backup;
    backup.abstract = json.optionalText(place.member(u"abstract"));
    backup.doi = json.optionalText(place.member(u"doi"));
    backup.keywords = json.optionalString(place.member(u"keywords"));
    backup.lastOpened = optionalDate(json, place.member(u"lastOpened"));
    backup.notes = json.optionalText(place.member(u"notes"));
    backup.pmcID = json.optionalText(place.member(u"pmcID"));
    backup.priorityRead = json.boolean(place.member(u"priorityRead"));
    backup.pubMedID = json.optionalText(place.member(u"pubMedID"));
    backup.rating =
        qint16(integer(json, place.member(u"rating"), std::numeric_limits<qint16>::min(),
                       std::numeric_limits<qint16>::max(), common::texts::isNotA16BitInteger()));
    backup.openAccess = json.boolean(place.member(u"openAccess"));
    backup.readDate = optionalDate(json, place.member(u"readDate"));
    return backup;
}

template <class Record> PaperBackup paperBackup(const Record& json, const Place& place) {
    PaperBackup paper;
    paper.authors = json.optionalText(place.member(u"authors"));
    paper.dateAdded = optionalDate(json, place.member(u"dateAdded"));
    paper.journal = json.optionalText(place.member(u"journal"));
    paper.pdfURL = json.optionalURL(place.member(u"pdfURL"));
    paper.publicationDate = optionalDate(json, place.member(u"publicationDate"));
    paper.read = json.boolean(place.member(u"read"));
    paper.title = json.optionalText(place.member(u"title"));
    paper.url = json.optionalURL(place.member(u"url"));
    paper.tags = json.strings(place.member(u"tags"));
    const Place supplementaryPlace = place.member(u"supplementaryData");
    if (const std::optional<Record> supplementary = json.optionalObject(supplementaryPlace))
        paper.supplementaryData = supplementaryBackup(*supplementary, supplementaryPlace);
    json.objects(place.member(u"pdfs"), paper.pdfs,
                 [](const Record& pdf, const Place& at) { return pdfBackup(pdf, at); });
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

// The bytes parsed; ExchangeError naming the parser's fault and where it lies in the document,
// in which the bytes start at `at`.
QJsonDocument parsedDocument(QByteArrayView bytes, qsizetype at = 0) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.constData(), bytes.size()), &error);
    if (error.error != QJsonParseError::NoError)
        throw ExchangeError(
            common::texts::notJSON().arg(error.errorString()).arg(at + error.offset));
    return document;
}

// The value of a record that starts at `at` in the document, parsed on its own. A record that is
// not JSON throws the fault a parse of the whole document names, at the same byte: the scan
// found the record where that parse begins a value, and the parser reads the same bytes the same
// way from there (an array around the record lets it be any value).
QJsonValue parsedRecord(QByteArrayView record, qsizetype at) {
    QByteArray array;
    array.reserve(record.size() + 2);
    array.append('[').append(record).append(']');
    return parsedDocument(array, at - 1).array().first();
}

// The first record from `from` on whose bytes are not JSON, as the fault a parse of the whole
// document names.
std::optional<ExchangeError> firstNotJSON(const QByteArray& data,
                                          const QList<std::pair<qsizetype, qsizetype>>& records,
                                          qsizetype from) {
    JsonTape tape;
    for (qsizetype i = from; i < records.size(); ++i) {
        const QByteArrayView bytes =
            QByteArrayView(data).sliced(records[i].first, records[i].second);
        if (tape.read(bytes)) continue; // plain JSON
        try {
            parsedRecord(bytes, records[i].first);
        } catch (const ExchangeError& error) {
            return error;
        }
    }
    return std::nullopt;
}

// A fault of the document's values, thrown as a reader of the whole text meets it: every record
// after it that is not JSON comes first, as such a reader parses the text before it reads a
// value.
[[noreturn]] void failAfterParse(const QByteArray& data,
                                 const QList<std::pair<qsizetype, qsizetype>>& records,
                                 qsizetype laterFrom, const ExchangeError& fault) {
    if (const std::optional<ExchangeError> notJSON = firstNotJSON(data, records, laterFrom))
        throw *notJSON;
    throw fault;
}

// The bytes' object; `parsed` false when they are not one (the caller reads the whole document
// again to name the fault).
QJsonObject parsedObject(QByteArrayView bytes, bool& parsed) {
    try {
        const QJsonDocument document = parsedDocument(bytes);
        parsed = document.isObject();
        return document.object();
    } catch (const ExchangeError&) {
        parsed = false;
        return {};
    }
}

// The fields of the top level; `papers` is read by the caller.
void readTopLevel(const ParsedRecord& json, LibraryBackup& backup) {
    const Place root;
    backup.version = integer(json, root.member(u"version"), -largestExactInteger,
                             largestExactInteger, common::texts::isNotAnInteger());
    const Place datePlace = root.member(u"date");
    json.member(datePlace, true);
    backup.date = *optionalDate(json, datePlace);
}

// The record read from its bytes; nothing when the tape or the record's rules are not sure.
std::optional<PaperBackup> directPaper(JsonTape& tape, RecordTexts& texts, QByteArrayView record,
                                       const Place& place) {
    if (!tape.read(record)) return std::nullopt;
    try {
        return paperBackup(TapeRecord(tape, 0, texts), place);
    } catch (const Unsure&) {
        return std::nullopt;
    }
}

// The first record that does not read, and its fault.
struct RecordFault {
    qsizetype record;
    ExchangeError error;
    bool notJSON; // the record's bytes are not JSON
};

// Decodes the records in [from, to) into `papers` (the first at papers[0]), each straight from
// its bytes or else by the parser, up to the first that does not parse or read cleanly. The
// tape and texts are the calling thread's own, kept from one call to the next.
std::optional<RecordFault> readRecords(const QByteArray& data,
                                       const QList<std::pair<qsizetype, qsizetype>>& records,
                                       qsizetype from, qsizetype to, const Place& papersPlace,
                                       PaperBackup* papers, JsonTape& tape, RecordTexts& texts) {
    for (qsizetype i = from; i < to; ++i) {
        const QByteArrayView bytes =
            QByteArrayView(data).sliced(records[i].first, records[i].second);
        const Place place = papersPlace.element(i);
        if (std::optional<PaperBackup> paper = directPaper(tape, texts, bytes, place)) {
            papers[i - from] = std::move(*paper);
            continue;
        }
        QJsonValue record;
        try {
            record = parsedRecord(bytes, records[i].first);
        } catch (const ExchangeError& error) {
            return RecordFault{i, error, true};
        }
        try {
            papers[i - from] = paperBackup(ParsedRecord::object(record, place), place);
        } catch (const ExchangeError& error) {
            return RecordFault{i, error, false};
        }
    }
    return std::nullopt;
}

// Below this many records one thread decodes them all.
constexpr qsizetype recordsPerThread = 2000;
// The records are decoded, and told, in parts of this many.
constexpr qsizetype recordsPerPart = 500;

// The records in document order, decoded in parts on several threads when there are many:
// each record is read on its own and nothing is shared but the bytes and the list. The list is
// fresh memory (some 65 MB for 100,000 records), and in this kind of virtual machine the first
// touch of each fresh page is what makes it dear: made by this thread alone, it took longer than
// reading all the records. So each thread first touches its share of the list's reserved room,
// several threads doing so four times faster than one; this thread then makes the list in
// those pages. The threads then take the parts in document order, one at a time, and this one
// tells each part as soon as it and every part before it are read: the caller's work on the
// first records (a restore's inserts) goes on beside the reading of the later ones. Answers the
// first record in document order that does not read, and stops there.
std::optional<RecordFault> readAllRecords(const QByteArray& data,
                                          const std::shared_ptr<const char[]>& document,
                                          const QList<std::pair<qsizetype, qsizetype>>& records,
                                          const Place& papersPlace, QList<PaperBackup>& papers,
                                          const DecodedRecords& decoded) {
    // A caller told the records works beside the threads (a restore inserts them while its store
    // writes those before): two cores are left to it.
    const qsizetype cores = qsizetype(std::thread::hardware_concurrency()) - (decoded ? 2 : 0);
    const qsizetype threads =
        std::clamp<qsizetype>(records.size() / recordsPerThread, 1, std::max<qsizetype>(1, cores));
    if (threads == 1) {
        papers.resize(records.size());
        JsonTape tape;
        RecordTexts texts;
        texts.document = document;
        if (std::optional<RecordFault> fault = readRecords(data, records, 0, records.size(),
                                                           papersPlace, papers.data(), tape, texts))
            return fault;
        if (decoded) decoded(papers, 0, papers.size());
        return std::nullopt;
    }
    papers.reserve(records.size());
    char* const room = reinterpret_cast<char*>(papers.data()); // the list is made there
    const qsizetype parts = (records.size() + recordsPerPart - 1) / recordsPerPart;
    enum class Part : char { Reading, Read, Unread };
    std::vector<Part> outcomes(size_t(parts), Part::Reading); // guarded by `mutex`
    std::vector<std::optional<RecordFault>> faults(
        static_cast<size_t>(parts)); // an unread part's, if any
    std::mutex mutex;
    std::condition_variable partDone;
    std::atomic<qsizetype> nextPart = 0;
    std::atomic<bool> stopping = false;
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    std::latch touched(threads);
    std::latch made(1);
    PaperBackup* places = nullptr; // set before `made` counts down, read after it
    std::vector<std::thread> workers;
    const qsizetype share = (records.size() + threads - 1) / threads;
    for (qsizetype t = 0; t < threads; ++t) {
        const qsizetype from = std::min(records.size(), t * share);
        const qsizetype to = std::min(records.size(), from + share);
        workers.emplace_back([&, t, from, to] {
            platform::touchPages(room + from * qsizetype(sizeof(PaperBackup)),
                                 room + to * qsizetype(sizeof(PaperBackup)));
            touched.count_down();
            made.wait();
            if (!places) return;
            JsonTape tape;
            RecordTexts texts; // this thread's own
            texts.document = document;
            for (qsizetype part = nextPart++; part < parts && !stopping; part = nextPart++) {
                const qsizetype first = part * recordsPerPart;
                const qsizetype last = std::min(records.size(), first + recordsPerPart);
                Part outcome = Part::Unread;
                std::optional<RecordFault> fault;
                try {
                    fault = readRecords(data, records, first, last, papersPlace, places + first,
                                        tape, texts);
                    if (!fault) outcome = Part::Read;
                } catch (...) {
                    failures[size_t(t)] = std::current_exception();
                }
                {
                    std::lock_guard lock(mutex);
                    outcomes[size_t(part)] = outcome;
                    faults[size_t(part)] = std::move(fault);
                }
                partDone.notify_all();
            }
        });
    }
    touched.wait();
    std::exception_ptr unmade;
    try {
        papers.resize(records.size()); // in the reserved room: nothing is moved
        places = papers.data();
    } catch (...) {
        unmade = std::current_exception();
    }
    made.count_down();
    // Every part a thread takes is finished, so each wait below ends.
    bool clean = places != nullptr;
    std::optional<RecordFault> fault;
    std::exception_ptr untold;
    try {
        for (qsizetype part = 0; clean && part < parts; ++part) {
            {
                std::unique_lock lock(mutex);
                partDone.wait(lock, [&] { return outcomes[size_t(part)] != Part::Reading; });
                clean = outcomes[size_t(part)] == Part::Read;
                fault = std::move(faults[size_t(part)]);
            }
            if (clean && decoded)
                decoded(papers, part * recordsPerPart,
                        std::min(records.size(), (part + 1) * recordsPerPart));
        }
    } catch (...) {
        untold = std::current_exception();
    }
    stopping = true;
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : {unmade, untold})
        if (failure) std::rethrow_exception(failure);
    if (fault) return fault;
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return std::nullopt;
}

// The document's bytes, shared with every text held where it lies in them; null when `data`
// does not own them (raw data, which its owner may free).
std::shared_ptr<const char[]> sharedBytes(const QByteArray& data) {
    QByteArray shared = data; // the same bytes, not a copy
    if (!shared.data_ptr().isMutable()) return nullptr;
    const char* const bytes = shared.constData();
    return std::shared_ptr<const char[]>(std::make_shared<const QByteArray>(std::move(shared)),
                                         bytes);
}

// The records parsed one by one. Nothing when the scan cannot vouch for the document's layout or
// its top level does not parse: the whole parse then reads it, or finds the first fault and
// names it. A fault found anywhere else is named here, as the whole parse would name it, without
// a parse of the whole document: that parse's tree would come on top of the records read and of
// what the caller made of them (a restore's inserted papers).
std::optional<LibraryBackup> readByRecord(const QByteArray& data, const DecodedRecords& decoded) {
    QByteArray topLevel;
    QList<std::pair<qsizetype, qsizetype>> records;
    if (!BackupScan(data).run(topLevel, records)) return std::nullopt;
    bool parsed = false;
    const ParsedRecord json(parsedObject(topLevel, parsed));
    if (!parsed) return std::nullopt;
    LibraryBackup backup;
    const Place root;
    const Place papersPlace = root.member(u"papers");
    try {
        readTopLevel(json, backup);
    } catch (const ExchangeError& fault) {
        failAfterParse(data, records, 0, fault);
    }
    if (const std::optional<RecordFault> fault =
            readAllRecords(data, sharedBytes(data), records, papersPlace, backup.papers, decoded)) {
        if (fault->notJSON) throw fault->error;
        failAfterParse(data, records, fault->record + 1, fault->error);
    }
    return backup;
}

// Two PDF records of one uuid name one file: deleting either paper would trash the other's PDF.
// The uuids are sorted with their places rather than hashed one by one: a backup of 100,000
// papers holds some 150,000, and the check with a hash took a tenth of the decoding (57-80 ms;
// sorted, 38-51).
// The fault named is the one a walk in document order meets first: the earliest record whose
// uuid an earlier record has.
LibraryBackup withUniquePDFUUIDs(LibraryBackup backup) {
    struct Seen {
        std::array<quint64, 2> uuid; // its bytes, only compared for equality
        qsizetype paper;
        qsizetype pdf;
        auto operator<=>(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    seen.reserve(size_t(backup.papers.size()) * 2);
    for (qsizetype i = 0; i < backup.papers.size(); ++i) {
        const QList<PDFBackup>& pdfs = backup.papers[i].pdfs;
        for (qsizetype j = 0; j < pdfs.size(); ++j) {
            if (!pdfs[j].uuid) continue;
            const QUuid& uuid = *pdfs[j].uuid;
            Seen entry{
                {quint64(uuid.data1) << 32 | quint64(uuid.data2) << 16 | uuid.data3, 0}, i, j};
            std::memcpy(&entry.uuid[1], uuid.data4, sizeof(uuid.data4));
            seen.push_back(entry);
        }
    }
    std::sort(seen.begin(), seen.end());
    // Within a uuid the places are in document order: the second is where a walk would stop.
    const Seen* later = nullptr;
    const Seen* first = nullptr;
    for (size_t k = 1; k < seen.size(); ++k) {
        if (seen[k].uuid != seen[k - 1].uuid || (k >= 2 && seen[k - 2].uuid == seen[k].uuid))
            continue;
        if (!later || std::pair(seen[k].paper, seen[k].pdf) < std::pair(later->paper, later->pdf)) {
            later = &seen[k];
            first = &seen[k - 1];
        }
    }
    if (!later) return backup;
    const Place root;
    const Place papers = root.member(u"papers");
    const Place paper = papers.element(later->paper);
    const Place pdfsPlace = paper.member(u"pdfs");
    const Place pdf = pdfsPlace.element(later->pdf);
    const Place firstPaper = papers.element(first->paper);
    const Place firstPDFs = firstPaper.member(u"pdfs");
    const QUuid& uuid = *backup.papers[later->paper].pdfs[later->pdf].uuid;
    fail(pdf.member(u"uuid"), shown(uuid.toString(QUuid::WithoutBraces).toUpper()) +
                                  common::texts::isAlsoTheUUIDOf() +
                                  firstPDFs.element(first->pdf).text());
}

} // namespace

PaperBackup readPaperRecord(QByteArrayView record, qsizetype index) {
    const QJsonDocument document = parsedDocument(record);
    const Place root;
    const Place papers = root.member(u"papers");
    const Place at = papers.element(index);
    const QJsonValue value =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    return paperBackup(ParsedRecord::object(value, at), at);
}

std::optional<PaperBackup> readPaperRecordDirectly(QByteArrayView record) {
    JsonTape tape;
    RecordTexts texts;
    return directPaper(tape, texts, record, Place());
}

LibraryBackup readLibraryBackup(const QByteArray& data) {
    return readLibraryBackup(data, {});
}

LibraryBackup readLibraryBackup(const QByteArray& data, const DecodedRecords& decoded) {
    if (std::optional<LibraryBackup> backup = readByRecord(data, decoded))
        return withUniquePDFUUIDs(std::move(*backup));
    const QJsonDocument document = parsedDocument(data);
    const Place root;
    if (!document.isObject())
        fail(root, (document.isArray() ? QStringLiteral("an array") : shown(QJsonValue())) +
                       common::texts::isNotAnObject());
    const ParsedRecord json(document.object());
    LibraryBackup backup;
    readTopLevel(json, backup);
    json.objects(root.member(u"papers"), backup.papers,
                 [](const ParsedRecord& paper, const Place& at) { return paperBackup(paper, at); });
    // The reading by record gave up before it told any.
    if (decoded) decoded(backup.papers, 0, backup.papers.size());
    return withUniquePDFUUIDs(std::move(backup));
}

} // namespace app
