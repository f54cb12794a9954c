#include "app/import/PubMedImporter.h"

#include "app/import/PubMedCSV.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"

#include "basekit/DateFormatting.h"
#include "basekit/StringHelpers.h"
#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "storagekit/Loggers.h"

#include <QFile>
#include <QHash>

#include <exception>
#include <stdexcept>

namespace app {

namespace {

constexpr qint64 blockSize = 4 << 20;
constexpr qint64 progressEvery = 500'000;

using platform::Predicate;
namespace notification = common::notification;

const platform::Logger& logger() {
    return storagekit::log::coreData();
}

void progress(const QVariantMap& info) {
    platform::NotificationCenter::defaultCenter().post(notification::updateProgress(), info);
}

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// A view as a hash key without copying its bytes.
QByteArray key(std::string_view view) {
    return QByteArray::fromRawData(view.data(), qsizetype(view.size()));
}

// What one run holds: the run's context, the tables and the row count.
class Run {
public:
    Run(platform::ManagedObjectContext& context, bool dryRun)
        : context_(context)
        , dryRun_(dryRun) {}

    void preload() {
        platform::FetchRequest papers = Paper::fetchRequest();
        papers.predicate = Predicate::either({Predicate::isNil(QStringLiteral("publicationDate")),
                                              Predicate::isNil(QStringLiteral("journal"))});
        const QList<platform::ManagedObject*> foundPapers = context_.fetch(papers);
        logger().logPublic(
            QStringLiteral("Got %1 Papers with missing data").arg(foundPapers.size()));
        for (platform::ManagedObject* object : foundPapers) {
            auto* paper = static_cast<Paper*>(object);
            const Supplementary* data = paper->supplementaryData();
            const std::optional<QString> doi = data ? data->doi() : std::nullopt;
            if (doi && !doi->isEmpty()) papers_.insert(doi->toUtf8(), paper);
        }

        platform::FetchRequest records = Supplementary::fetchRequest();
        records.predicate =
            Predicate::all({Predicate::isNotNil(QStringLiteral("doi")),
                            Predicate::either({Predicate::isNil(QStringLiteral("pubMedID")),
                                               Predicate::isNil(QStringLiteral("pmcID"))})});
        const QList<platform::ManagedObject*> foundRecords = context_.fetch(records);
        logger().logPublic(QStringLiteral("Got %1 Supplementary objects with missing data")
                               .arg(foundRecords.size()));
        for (platform::ManagedObject* object : foundRecords) {
            auto* record = static_cast<Supplementary*>(object);
            const std::optional<QString> doi = record->doi();
            if (doi && !doi->isEmpty()) records_.insert(doi->toUtf8(), record);
        }
    }

    void removeDryRunTag() {
        if (Tag* found = tag(context_, common::texts::willUpdateTagLabel()))
            context_.deleteObject(found);
    }

    void read(const QString& path) {
        QFile file(path);
        const bool read =
            file.open(QIODevice::ReadOnly) &&
            pubmedcsv::readLines(file, blockSize, [this](std::string_view text) { line(text); });
        if (!read)
            throw std::runtime_error(QStringLiteral("Unable to read %1: %2")
                                         .arg(path, file.errorString())
                                         .toStdString());
    }

    void finish() {
        if (!dryRun_) return;
        if (Tag* found = tag(context_, common::texts::willUpdateTagLabel())) found->setActive(true);
    }

private:
    void line(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!pubmedcsv::splitFields(line, fields_)) return;
        const std::string_view doi = fields_[7];
        if (doi.empty() || doi == "DOI") return;
        const std::optional<int> year = pubmedcsv::year(fields_[3]);
        ++rows_;
        updateIdentifiers(doi, fields_[8], fields_[9]);
        updatePaper(doi, year, fields_[0]);
        if (rows_ % progressEvery == 0) {
            const QString label = QStringLiteral("Processed ") + pubmedcsv::countText(rows_);
            logger().logPublic(label);
            progress({{notification::key::label(), label}});
        }
    }

    void updateIdentifiers(std::string_view doi, std::string_view pmcID,
                           std::string_view pubMedID) {
        if (records_.isEmpty()) return;
        const auto found = records_.constFind(key(doi));
        if (found == records_.constEnd()) return;
        Supplementary* record = found.value();
        if (record->pubMedID().value_or(QString()).isEmpty() && !pubMedID.empty()) {
            logger().logPublic(text(doi) + QStringLiteral(": ") + text(pubMedID));
            if (dryRun_)
                markPaper(record->paper());
            else
                record->setPubMedID(text(pubMedID));
        }
        if (record->pmcID().value_or(QString()).isEmpty() && !pmcID.empty()) {
            logger().logPublic(text(doi) + QStringLiteral(": ") + text(pmcID));
            if (dryRun_)
                markPaper(record->paper());
            else
                record->setPmcID(basekit::deletingPrefix(text(pmcID), QStringLiteral("PMC")));
        }
    }

    void updatePaper(std::string_view doi, std::optional<int> year, std::string_view journal) {
        if (papers_.isEmpty()) return;
        const auto found = papers_.constFind(key(doi));
        if (found == papers_.constEnd()) return;
        Paper* paper = found.value();
        if (!paper->publicationDate() && year)
            if (const std::optional<QDateTime> date = pubmedcsv::startOfYear(*year)) {
                logger().logPublic(text(doi) + QStringLiteral(": ") +
                                   basekit::shortDateAndTimeString(*date));
                if (dryRun_)
                    markPaper(paper);
                else
                    paper->setPublicationDate(date);
            }
        if (paper->journal().value_or(QString()).isEmpty() && !journal.empty()) {
            logger().logPublic(text(doi) + QStringLiteral(": ") + text(journal));
            if (dryRun_)
                markPaper(paper);
            else
                paper->setJournal(text(journal));
        }
    }

    void markPaper(Paper* paper) {
        if (paper) paper->tag(common::texts::willUpdateTagLabel());
    }

    platform::ManagedObjectContext& context_;
    const bool dryRun_;
    QHash<QByteArray, Paper*> papers_;
    QHash<QByteArray, Supplementary*> records_;
    pubmedcsv::Fields fields_;
    qint64 rows_ = 0;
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
            logger().logPublic(QStringLiteral("Evaluating database against PubMed CSV") +
                               (dryRun ? QStringLiteral(" [DRYRUN]") : QString()));
            progress({{notification::key::label(), QStringLiteral("Preparing")},
                      {notification::key::indeterminate(), true}});
            logger().log(QStringLiteral("Preload start"));
            Run run(*context, dryRun);
            run.preload();
            logger().log(QStringLiteral("Preload complete"));
            progress({{notification::key::label(), QStringLiteral("Processing")}});
            run.removeDryRunTag();
            run.read(csvPath_);
            run.finish();
            logger().log(QStringLiteral("Saving background MOC"));
            context->save();
            progress({{notification::key::indeterminate(), false}});
            logger().log(QStringLiteral("Completed PubMed batch analysis"));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

} // namespace app
