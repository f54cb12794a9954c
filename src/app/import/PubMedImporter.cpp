#include "app/import/PubMedImporter.h"

#include "app/import/PubMedCSV.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"

#include "basekit/DateFormatting.h"
#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace app {

namespace {

// Blocks small enough to stay in the processor's cache while they are split.
constexpr qint64 blockSize = 1 << 20;
constexpr qint64 progressEvery = 500'000;
// The file is shared out to the scanning threads in stretches of this size, so that a few at a
// time are in flight whatever the file's size.
constexpr qint64 stretchSize = 8 << 20;

using platform::Predicate;
namespace notification = common::notification;

const platform::Logger& logger() {
    return storagekit::log::coreData();
}

bool logging() {
    return logger().isEnabled(platform::LogLevel::Default);
}

void progress(const QVariantMap& info) {
    platform::NotificationCenter::defaultCenter().post(notification::updateProgress(), info);
}

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The records a DOI finds, keyed by the DOI's UTF-8 bytes: open addressing over one arena of
// key bytes, so that a line's lookup hashes its field in place and allocates nothing. Most of
// the file's DOIs are not in the library: a filter of a few bits per entry, small enough to
// stay in the processor's cache, turns nearly all of them away before the slots are read.
class DOITable {
public:
    struct Entry {
        Paper* paper = nullptr;
        Supplementary* record = nullptr;
    };

    // The entry of the DOI, made when missing; it stays where it is as the table grows.
    Entry& operator[](const QByteArray& doi) {
        const std::string_view key(doi.constData(), size_t(doi.size()));
        const quint64 hash = hashOf(key);
        if (const qint64 found = find(key, hash); found >= 0) return entries_[size_t(found)].entry;
        if ((entries_.size() + 1) * 2 > slots_.size())
            grow(std::max<size_t>(64, slots_.size() * 2));
        entries_.push_back({hash, quint32(keys_.size()), quint32(key.size()), {}});
        keys_.append(key);
        place(entries_.size() - 1);
        return entries_.back().entry;
    }

    // Room for this many entries without growing.
    void reserve(size_t count) {
        if ((count + 1) * 2 > slots_.size())
            grow(std::max<size_t>(64, std::bit_ceil((count + 1) * 2)));
    }

    const Entry* find(std::string_view key) const {
        if (entries_.empty()) return nullptr;
        const quint64 hash = hashOf(key);
        if (!mayHold(hash)) return nullptr;
        const qint64 found = find(key, hash);
        return found >= 0 ? &entries_[size_t(found)].entry : nullptr;
    }

private:
    struct Stored {
        quint64 hash;
        quint32 offset;
        quint32 size;
        Entry entry;
    };

    static quint64 hashOf(std::string_view key) {
        quint64 hash = 0x9E3779B97F4A7C15ull ^ key.size();
        size_t at = 0;
        for (; at + 8 <= key.size(); at += 8) {
            quint64 word;
            std::memcpy(&word, key.data() + at, 8);
            hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
            hash ^= hash >> 31;
        }
        quint64 tail = 0;
        std::memcpy(&tail, key.data() + at, key.size() - at);
        hash = (hash ^ tail) * 0x94D049BB133111EBull;
        return hash ^ (hash >> 29);
    }

    // A slot holds the entry's index + 1 below and the hash's top half above, so that the
    // lines whose DOI the table lacks, nearly all of them, are answered from the slots alone.
    static quint64 slotFor(quint64 hash, size_t index) {
        return (hash & ~0xFFFFFFFFull) | (index + 1);
    }

    qint64 find(std::string_view key, quint64 hash) const {
        if (slots_.empty()) return -1;
        const size_t mask = slots_.size() - 1;
        const quint64 top = hash & ~0xFFFFFFFFull;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const quint64 held = slots_[slot];
            if (held == 0) return -1;
            if ((held & ~0xFFFFFFFFull) != top) continue;
            const size_t index = size_t(held & 0xFFFFFFFFull) - 1;
            const Stored& stored = entries_[index];
            if (stored.size == key.size() &&
                std::memcmp(keys_.constData() + stored.offset, key.data(), key.size()) == 0)
                return qint64(index);
        }
    }

    // Two bits of one word of the filter, from bits of the hash that the slots do not use.
    std::pair<size_t, quint64> filterBits(quint64 hash) const {
        const quint64 mixed = hash * 0x9E3779B97F4A7C15ull;
        const size_t word = size_t(mixed >> 40) & (filter_.size() - 1);
        return {word, (quint64(1) << ((mixed >> 20) & 63)) | (quint64(1) << ((mixed >> 26) & 63))};
    }
    bool mayHold(quint64 hash) const {
        const auto [word, bits] = filterBits(hash);
        return (filter_[word] & bits) == bits;
    }

    void place(size_t index) {
        const quint64 hash = entries_[index].hash;
        const size_t mask = slots_.size() - 1;
        size_t slot = hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = slotFor(hash, index);
        const auto [word, bits] = filterBits(hash);
        filter_[word] |= bits;
    }

    void grow(size_t slotCount) {
        slots_.assign(slotCount, 0);
        filter_.assign(slots_.size() / 16, 0); // four bits a slot: eight or more an entry
        for (size_t i = 0; i < entries_.size(); ++i)
            place(i);
    }

    std::deque<Stored> entries_;
    std::vector<quint64> slots_; // 0 is free
    std::vector<quint64> filter_;
    QByteArray keys_;
};

QString readFailure(const QString& path, const QString& reason) {
    return QStringLiteral("Unable to read %1: %2").arg(path, reason);
}

// Identifiers are a few digits; the file is outside input, and a field of any other form (a
// megabyte of junk between two commas) would be stored as it stands.
constexpr size_t longestIdentifier = 12;

bool isDigits(std::string_view field) {
    return !field.empty() && field.size() <= longestIdentifier &&
           std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPMCID(std::string_view field) {
    return field.starts_with("PMC") && isDigits(field.substr(3));
}

// What a stretch of the file holds for the run: the lines whose DOI is in the table, with the
// fields the run reads copied out, and how many lines with a DOI it has.
struct Stretch {
    enum Field { DOI, PMCID, PMID, Year, Journal, FieldCount };
    struct Hit {
        const DOITable::Entry* entry;
        qint64 row; // lines with a DOI in the stretch up to this one, this one included
        std::array<quint32, FieldCount + 1> bounds; // of each field in `bytes`
    };

    std::string_view field(const Hit& hit, Field which) const {
        return std::string_view(bytes).substr(hit.bounds[which],
                                              hit.bounds[which + 1] - hit.bounds[which]);
    }

    qint64 begin = 0;
    qint64 end = 0;
    std::vector<Hit> hits;
    std::string bytes;
    qint64 rows = 0;
    std::optional<QString> failure;
};

// Counts a line of the file as the run does: one with a DOI that is not the header's.
bool hasDOI(std::string_view doi) {
    return !doi.empty() && doi != "DOI";
}

// Scans the file on a few threads of its own, a stretch each at a time, while the run's thread
// takes the stretches in the file's order: the lines are split and looked up in parallel and
// the changes, the log and the progress still come in the file's order. Stretches start and
// end at line breaks, so each line is read whole by one thread, as the single reader would
// read it. Only a few stretches are ahead of the run at once, so memory stays flat however
// long the file is. The table must not change while the scan runs.
class FileScan {
public:
    FileScan(const QString& path, const DOITable& table)
        : path_(path)
        , table_(table) {
        QFile file(path);
        // Told when the run comes to read, after the loads, as a file read in one go would be.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            failure_ = readFailure(path, file.errorString());
            return;
        }
        const qint64 size = file.size();
        qint64 begin = 0;
        while (begin < size) {
            const qint64 end = lineStartFrom(file, begin + stretchSize, size);
            auto stretch = std::make_unique<Stretch>();
            stretch->begin = begin;
            stretch->end = end;
            stretches_.push_back(std::move(stretch));
            begin = end;
        }
        scanned_.assign(stretches_.size(), false);
        // Beside the run's own thread, which applies what they find.
        const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
        ahead_ = size_t(threads) * 2;
        for (int i = 0; i < std::min<int>(threads, int(stretches_.size())); ++i)
            threads_.emplace_back([this] { scan(); });
    }

    ~FileScan() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    FileScan(const FileScan&) = delete;
    FileScan& operator=(const FileScan&) = delete;

    // The next stretch in the file's order once it is scanned; null after the last. Throws when
    // the stretch could not be read.
    std::unique_ptr<Stretch> next() {
        if (failure_) throw std::runtime_error(failure_->toStdString());
        if (taken_ == stretches_.size()) return nullptr;
        std::unique_ptr<Stretch> stretch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return bool(scanned_[taken_]); });
            stretch = std::move(stretches_[taken_]);
            ++taken_;
        }
        changed_.notify_all();
        if (stretch->failure) throw std::runtime_error(stretch->failure->toStdString());
        return stretch;
    }

private:
    // The first line start at or after `from` (the file's size when no line starts there).
    static qint64 lineStartFrom(QFile& file, qint64 from, qint64 size) {
        if (from >= size) return size;
        char block[4096];
        for (qint64 at = from - 1; file.seek(at);) {
            const qint64 got = file.read(block, sizeof block);
            if (got <= 0) break;
            if (const void* found = std::memchr(block, '\n', size_t(got)))
                return at + (static_cast<const char*>(found) - block) + 1;
            at += got;
        }
        return size;
    }

    void scan() {
        QFile file(path_);
        const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        for (;;) {
            Stretch* stretch = nullptr;
            size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopping_ || claimed_ == stretches_.size() || claimed_ < taken_ + ahead_;
                });
                if (stopping_ || claimed_ == stretches_.size()) return;
                index = claimed_++;
                stretch = stretches_[index].get();
            }
            if (!opened || !file.seek(stretch->begin) || !read(file, *stretch))
                stretch->failure = readFailure(path_, file.errorString());
            {
                std::lock_guard lock(mutex_);
                scanned_[index] = true;
            }
            changed_.notify_all();
        }
    }

    bool read(QFile& file, Stretch& stretch) {
        return pubmedcsv::readRows(
            file, blockSize, stretch.end - stretch.begin,
            [&](std::string_view, const pubmedcsv::Fields* fields) {
                if (!fields) return;
                const std::string_view doi = (*fields)[7];
                if (!hasDOI(doi)) return;
                ++stretch.rows;
                const DOITable::Entry* found = table_.find(doi);
                if (!found) return;
                Stretch::Hit hit{found, stretch.rows, {}};
                const std::string_view kept[] = {doi, (*fields)[8], (*fields)[9], (*fields)[3],
                                                 (*fields)[0]};
                for (int i = 0; i < Stretch::FieldCount; ++i) {
                    hit.bounds[size_t(i)] = quint32(stretch.bytes.size());
                    stretch.bytes.append(kept[i]);
                }
                hit.bounds[Stretch::FieldCount] = quint32(stretch.bytes.size());
                stretch.hits.push_back(hit);
            });
    }

    const QString path_;
    const DOITable& table_;
    std::optional<QString> failure_;                  // the file could not be opened
    std::vector<std::unique_ptr<Stretch>> stretches_; // a slot each; emptied as they are taken
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> scanned_;
    size_t claimed_ = 0; // handed to a scanning thread
    size_t taken_ = 0;   // handed to the run
    size_t ahead_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// What one run holds: the run's context, the table and the row count.
class Run {
public:
    Run(platform::ManagedObjectContext& context, bool dryRun)
        : context_(context)
        , dryRun_(dryRun) {}

    // Loads what can change, then starts the scan of the file, which reads the table from then on.
    void preload(const QString& path) {
        // The records first: the store then reads their rows in one go, and the papers' records
        // below are found in memory rather than read one row at a time. The logs keep the order
        // papers, then records.
        platform::FetchRequest records = Supplementary::fetchRequest();
        records.predicate =
            Predicate::all({Predicate::isNotNil(QStringLiteral("doi")),
                            Predicate::either({Predicate::isNil(QStringLiteral("pubMedID")),
                                               Predicate::isNil(QStringLiteral("pmcID"))})});
        const QList<platform::ManagedObject*> foundRecords = context_.fetch(records);
        // Each record's DOI is read once: its entry serves the record's paper too, found by
        // halving a list sorted by record.
        std::vector<std::pair<const Supplementary*, DOITable::Entry*>> entryOf;
        entryOf.reserve(size_t(foundRecords.size()));
        table_.reserve(size_t(foundRecords.size()));
        const auto entry = [&](const Supplementary& record) -> DOITable::Entry* {
            const std::optional<QString> doi = record.doi();
            return doi && !doi->isEmpty() ? &table_[doi->toUtf8()] : nullptr;
        };
        for (platform::ManagedObject* object : foundRecords) {
            auto* record = static_cast<Supplementary*>(object);
            if (DOITable::Entry* found = entry(*record)) entryOf.emplace_back(record, found);
        }
        const auto byRecord = [](const auto& left, const auto& right) {
            return std::less<const Supplementary*>()(left.first, right.first);
        };
        std::sort(entryOf.begin(), entryOf.end(), byRecord);
        const auto entryOfRecord = [&](const Supplementary* record) -> DOITable::Entry* {
            const auto at = std::lower_bound(entryOf.begin(), entryOf.end(),
                                             std::pair(record, nullptr), byRecord);
            return at != entryOf.end() && at->first == record ? at->second : nullptr;
        };

        platform::FetchRequest papers = Paper::fetchRequest();
        papers.predicate = Predicate::either({Predicate::isNil(QStringLiteral("publicationDate")),
                                              Predicate::isNil(QStringLiteral("journal"))});
        const QList<platform::ManagedObject*> foundPapers = context_.fetch(papers);
        logger().log(platform::LogMessage("Got ") + foundPapers.size() +
                     " Papers with missing data");
        for (platform::ManagedObject* object : foundPapers) {
            auto* paper = static_cast<Paper*>(object);
            const Supplementary* data = paper->supplementaryData();
            if (!data) continue;
            DOITable::Entry* found = entryOfRecord(data);
            if (!found) found = entry(*data);
            if (found) found->paper = paper;
        }

        logger().log(platform::LogMessage("Got ") + foundRecords.size() +
                     " Supplementary objects with missing data");
        for (platform::ManagedObject* object : foundRecords) {
            auto* record = static_cast<Supplementary*>(object);
            if (DOITable::Entry* found = entryOfRecord(record)) found->record = record;
        }
        scan_ = std::make_unique<FileScan>(path, table_);
    }

    void removeDryRunTag() {
        if (Tag* found = tag(context_, common::texts::willUpdateTagLabel()))
            context_.deleteObject(found);
    }

    // Applies what the scan found, in the file's order.
    void read() {
        while (const std::unique_ptr<Stretch> stretch = scan_->next()) {
            for (const Stretch::Hit& hit : stretch->hits) {
                reportProgress(rows_ + hit.row - 1);
                const std::string_view doi = stretch->field(hit, Stretch::DOI);
                if (hit.entry->record)
                    updateIdentifiers(*hit.entry->record, doi, stretch->field(hit, Stretch::PMCID),
                                      stretch->field(hit, Stretch::PMID));
                if (hit.entry->paper)
                    updatePaper(*hit.entry->paper, doi, stretch->field(hit, Stretch::Year),
                                stretch->field(hit, Stretch::Journal));
            }
            rows_ += stretch->rows;
            reportProgress(rows_);
            // The context's list of changes to announce grows by far more than the changes
            // themselves; announced a stretch at a time, its memory is used again rather than
            // taken anew from the system, page by page, for each changed object.
            context_.processPendingChanges();
        }
        scan_.reset();
    }

    // Lines of the file's form with a DOI: none means the file is not the PMC-ids file.
    qint64 rows() const { return rows_; }

    void finish() {
        if (!dryRun_) return;
        if (Tag* found = tag(context_, common::texts::willUpdateTagLabel())) found->setActive(true);
    }

private:
    // Every 500,000 lines up to the given one, once.
    void reportProgress(qint64 rows) {
        for (; reported_ + progressEvery <= rows; reported_ += progressEvery) {
            const QString count = pubmedcsv::countText(reported_ + progressEvery);
            const QString label = QStringLiteral("Processed ") + count;
            logger().log("Processed " + platform::quotedForLog(count));
            progress({{notification::key::label(), label}});
        }
    }

    void updateIdentifiers(Supplementary& record, std::string_view doi, std::string_view pmcID,
                           std::string_view pubMedID) {
        if (!pubMedID.empty() && !isDigits(pubMedID)) {
            logger().log(platform::quotedForLog(text(doi), platform::logQuoteLength) +
                         ": skipped a PubMed ID that is not digits");
            pubMedID = {};
        }
        if (!pmcID.empty() && !isPMCID(pmcID)) {
            logger().log(platform::quotedForLog(text(doi), platform::logQuoteLength) +
                         ": skipped a PMC ID that is not PMC and digits");
            pmcID = {};
        }
        if (!pubMedID.empty() && record.pubMedID().value_or(QString()).isEmpty()) {
            if (logging())
                logger().log(platform::quotedForLog(text(doi), platform::logQuoteLength) + ": " +
                             platform::quotedForLog(text(pubMedID), platform::logQuoteLength));
            if (dryRun_)
                markPaper(record.paper());
            else
                record.setPubMedID(text(pubMedID));
        }
        if (!pmcID.empty() && record.pmcID().value_or(QString()).isEmpty()) {
            if (logging())
                logger().log(platform::quotedForLog(text(doi), platform::logQuoteLength) + ": " +
                             platform::quotedForLog(text(pmcID), platform::logQuoteLength));
            if (dryRun_)
                markPaper(record.paper());
            else
                record.setPmcID(text(pmcID.substr(3)));
        }
    }

    void updatePaper(Paper& paper, std::string_view doi, std::string_view yearField,
                     std::string_view journal) {
        if (!paper.publicationDate())
            if (const std::optional<int> year = pubmedcsv::year(yearField))
                if (const std::optional<QDateTime> date = pubmedcsv::startOfYear(*year)) {
                    if (logging())
                        logger().log(platform::quotedForLog(text(doi), platform::logQuoteLength) +
                                     ": " +
                                     platform::quotedForLog(basekit::shortDateAndTimeString(*date),
                                                            platform::logQuoteLength));
                    if (dryRun_)
                        markPaper(&paper);
                    else
                        paper.setPublicationDate(date);
                }
        if (!journal.empty() && paper.journal().value_or(QString()).isEmpty()) {
            if (logging())
                logger().log(platform::quotedForLog(text(doi), platform::logQuoteLength) + ": " +
                             platform::quotedForLog(text(journal), platform::logQuoteLength));
            if (dryRun_)
                markPaper(&paper);
            else
                paper.setJournal(text(journal));
        }
    }

    void markPaper(Paper* paper) {
        if (paper) paper->tag(common::texts::willUpdateTagLabel());
    }

    platform::ManagedObjectContext& context_;
    const bool dryRun_;
    DOITable table_;
    std::unique_ptr<FileScan> scan_; // reads the table: declared after it, so it stops first
    qint64 rows_ = 0;                // lines with a DOI applied so far
    qint64 reported_ = 0;            // lines with a DOI whose progress went out
};

} // namespace

PubMedImporter::PubMedImporter(QString csvPath,
                               std::shared_ptr<platform::ManagedObjectContext> context)
    : csvPath_(std::move(csvPath))
    , context_(std::move(context)) {}

void PubMedImporter::run(bool dryRun) {
    const std::shared_ptr<platform::ManagedObjectContext> context = context_->newChildContext();
    std::exception_ptr failure;
    // Every step, progress included, on the run's queue, so that the progress arrives in order
    // whichever thread started the run.
    context->performAndWait([&] {
        try {
            logger().log(platform::LogMessage("Evaluating database against PubMed CSV") +
                         (dryRun ? platform::LogMessage(" [DRYRUN]") : platform::LogMessage("")));
            progress({{notification::key::label(), QStringLiteral("Preparing")},
                      {notification::key::indeterminate(), true}});
            logger().log("Preload start");
            Run run(*context, dryRun);
            run.preload(csvPath_);
            logger().log("Preload complete");
            progress({{notification::key::label(), QStringLiteral("Processing")}});
            run.removeDryRunTag();
            run.read();
            // Empty, cut off after its header, or something else altogether: had it been read
            // as done, the user would think the library checked against it.
            if (run.rows() == 0)
                throw std::runtime_error(QStringLiteral("%1 holds no line of the PMC-ids file")
                                             .arg(csvPath_)
                                             .toStdString());
            run.finish();
            // A record that could not be read reads as none: what was filled in may be short.
            storagekit::checkNothingUnread(*context);
            logger().log("Saving background MOC");
            context->save();
            progress({{notification::key::indeterminate(), false}});
            logger().log("Completed PubMed batch analysis");
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

} // namespace app
