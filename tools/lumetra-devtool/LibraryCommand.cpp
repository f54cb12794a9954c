/*
 * Creates library files for trying things out and lists what a library holds. Creation comes in
 * two forms, a fixed handful of samples or a generated set of a chosen size; both refuse an
 * existing path and save once, after the last insert. Listing opens the file read-only and
 * collects its text in memory, because a problem found late must not leave a partial listing on
 * stdout. The function run only picks one of the three by the first argument and the number of
 * arguments.
 */
#include "Command.h"
#include "LibraryGenerator.h"

#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/model/TypedObjects.h"
#include "basekit/DateFormatting.h"
#include "common/SavingTexts.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <QUuid>

#include <algorithm>

namespace {

using platform::ManagedObjectContext;

// The texts are UTF-8 literals, and pdfs is the number of PDF records to insert, for which no
// actual files are made.
struct Sample {
    const char* title;
    const char* journal;
    int year;
    const char* doi;
    QStringList tags;
    int pdfs;
};

// A few papers with tags and PDF records, enough to look at by hand.
int create(const QString& path, QTextStream& out, QTextStream& err) {
    // Checked before the store is opened, so samples are never added to a library that is already
    // there.
    if (QFileInfo::exists(path)) {
        err << path << ": already exists, not overwritten\n";
        return 1;
    }
    try {
        auto context = ManagedObjectContext::create(
            platform::PersistentStore::open(path, app::libraryModel()));
        const Sample samples[] = {
            {"Fatigue after infection: a cohort study",
             "The Lancet",
             2021,
             "10.1016/S0140-1",
             {"Cohort", "Fatigue"},
             1},
            {"Exercise testing on two days",
             "Journal of Translational Medicine",
             2019,
             "10.1186/s12967-2",
             {"Exercise", "Fatigue"},
             2},
            {"Untagged preprint", "medRxiv", 2023, "10.1101/2023.01.01", {}, 0},
        };
        for (const Sample& sample : samples) {
            auto* paper = context->insertObject<app::Paper>(app::Paper::entityName());
            paper->setTitle(QString::fromUtf8(sample.title));
            paper->setJournal(QString::fromUtf8(sample.journal));
            // Only the year is given, so the date is set to 1 January, midnight UTC.
            paper->setPublicationDate(QDateTime(QDate(sample.year, 1, 1), QTime(0, 0), Qt::UTC));
            // The supplementary record is not inserted here: the code relies on a newly inserted
            // paper already having one.
            paper->supplementaryData()->setDoi(QString::fromUtf8(sample.doi));
            for (const QString& label : sample.tags)
                paper->tag(label);
            for (int i = 0; i < sample.pdfs; ++i) {
                auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
                pdf->setUuid(QUuid::createUuid());
                pdf->setDateAdded(QDateTime::currentDateTimeUtc());
                pdf->setLabel(QStringLiteral("PDF %1").arg(i + 1));
                // Only a paper's first PDF is active: with two, "PDF 1" is and "PDF 2" is not.
                pdf->setActive(i == 0);
                pdf->setPaper(paper);
            }
        }
        context->save();
    } catch (const platform::StoreError& error) {
        err << path << ": " << error.message() << '\n';
        return 1;
    }
    out << "created " << path << '\n';
    return 0;
}

// A synthetic library of the given size: realistic texts, up to 5,000 tags, 0–3 PDF records.
int generate(const QString& countText, const QString& path, QTextStream& out, QTextStream& err) {
    bool ok = false;
    const int count = countText.toInt(&ok);
    // Zero is allowed and gives a library without papers, though still with a tag, since at least
    // one is asked for below.
    if (!ok || count < 0) {
        err << countText << ": not a number of papers\n";
        return 2;
    }
    if (QFileInfo::exists(path)) {
        err << path << ": already exists, not overwritten\n";
        return 1;
    }
    // The model logs each paper's further data as it is made; at this scale that is noise.
    QLoggingCategory::setFilterRules(QStringLiteral("*Core Data*=false"));
    try {
        auto context = ManagedObjectContext::create(
            platform::PersistentStore::open(path, app::libraryModel()));
        benchsupport::Generator generator(21);
        // One tag is asked for per 20 papers, within 1 to 5000: 1000 papers give 50, 10 papers
        // give 0 raised to 1, and 200000 give 10000 cut to 5000.
        const auto tags = generator.insertTags(*context, std::clamp(count / 20, 1, 5000));
        for (int i = 0; i < count; ++i)
            generator.insertPaper(*context, tags);
        context->save();
        out << "generated " << path << ": " << count << " papers, " << tags.size() << " tags\n";
    } catch (const platform::StoreError& error) {
        err << path << ": " << error.message() << '\n';
        return 1;
    }
    return 0;
}

// Works in three steps: open the store, build the listing while a handler notes any trouble, then
// print either the listing or the trouble. A store that does not open at all is reported at once,
// with extra advice if it is damaged.
int list(const QString& path, QTextStream& out, QTextStream& err) {
    std::shared_ptr<ManagedObjectContext> context;
    try {
        context = ManagedObjectContext::create(platform::PersistentStore::open(
            path, app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
    } catch (const platform::StoreError& error) {
        err << path << ": cannot be opened as a library: " << error.message() << '\n';
        if (error.code() == platform::StoreError::Code::Damaged)
            err << common::texts::libraryDamagedInformation().arg(path) << '\n';
        return 1;
    }
    // A library that could not be read whole is never listed as a smaller one: the listing is
    // made first and printed only when every read of it succeeded.
    QString damage;
    QString failedRead;
    // Installed before the page check and the first fetch, so that trouble in either is noted.
    // Damage and failed reads keep separate details, and a later report of the same kind replaces
    // the earlier one.
    context->persistentStore().setTroubleHandler([&](platform::PersistentStore::Trouble trouble,
                                                     const QString& details) {
        (trouble == platform::PersistentStore::Trouble::Damaged ? damage : failedRead) = details;
    });
    QString listing;
    QTextStream lines(&listing);
    try {
        // A damaged page the listing would not read (an index's) still makes it no library.
        context->persistentStore().checkPages();
        const QList<app::Paper*> papers = app::typedObjects<app::Paper>(
            storagekit::arrayOfObjects(*context, app::Paper::entityName(), std::nullopt,
                                       {platform::SortDescriptor(QStringLiteral("title"))}));
        for (const app::Paper* paper : papers) {
            const auto published = paper->publicationDate();
            const QStringList tags = paper->sortedTagLabels();
            lines << paper->title().value_or(QStringLiteral("(untitled)")) << " ("
                  << (published ? basekit::yearString(*published) : QString()) << ")\n"
                  << "  tags: " << (tags.isEmpty() ? QStringLiteral("Untagged") : tags.join(" | "))
                  << "\n  PDFs: " << paper->pdfsArray().size() << '\n';
            const app::Supplementary* data = paper->supplementaryData();
            // A missing supplementary record, a missing DOI and an empty DOI are treated alike: no
            // DOI line is written.
            if (const auto doi = data ? data->doi() : std::nullopt; doi && !doi->isEmpty())
                lines << "  DOI: " << *doi << '\n';
        }
        const QList<app::Tag*> tags = app::typedObjects<app::Tag>(
            storagekit::arrayOfObjects(*context, app::Tag::entityName(), std::nullopt,
                                       {platform::SortDescriptor(QStringLiteral("label"))}));
        // Every tag's count in one pass over the papers that carry the active tags, as the sidebar
        // counts: a tag's count is then how many of those carry it too.
        const QList<app::Tag*> active = app::activeTags(*context);
        // Starts from all papers and drops those that lack any active tag. With tag A active, a
        // paper tagged A and B stays and one tagged only B goes, so B counts 1. With no active
        // tags all_of is true for every paper and none is dropped.
        QList<app::Paper*> carryingActive = papers;
        carryingActive.removeIf([&](const app::Paper* paper) {
            return !std::all_of(active.begin(), active.end(), [&](const app::Tag* tag) {
                return paper->containsObject(QStringLiteral("tags"), tag);
            });
        });
        // Has to run before the loop below, which reads each tag's count from the tag itself.
        app::tagPaperCounts(*context, carryingActive);
        for (const app::Tag* tag : tags)
            lines << "tag " << tag->activeLabel() << ": " << tag->numberOfTaggedPapers()
                  << " papers\n";
        // These totals are counted in the store by entity, whereas the paper and tag totals are
        // the sizes of the lists fetched above.
        const auto count = [&](const QString& entity) {
            return QString::number(storagekit::countOfObjects(*context, entity));
        };
        lines << "papers: " << papers.size() << ", tags: " << tags.size()
              << ", PDFs: " << count(app::PDF::entityName())
              << ", supplementary records: " << count(app::Supplementary::entityName())
              << ", recipients: " << count(QStringLiteral("Recipient")) << '\n';
    } catch (const platform::StoreError&) {
        // Damage and a failed read were told through the trouble handler, and are said below.
        if (!context->persistentStore().isDamaged() &&
            !context->persistentStore().hasFailedToRead())
            throw;
    }
    // Reached after a full listing or after trouble that the handler was told of; any other store
    // error has been rethrown to the caller by now. Flushing moves text still held by the stream
    // into listing before it is printed.
    lines.flush();
    // The state of the store is asked even if nothing was thrown, so trouble noted along the way
    // also withholds the listing. Damage is tested first and is the one reported if both occurred.
    if (context->persistentStore().isDamaged()) {
        err << path << ": " << common::texts::libraryDamaged() << " (" << damage << ")\n"
            << common::texts::libraryDamagedInformation().arg(path) << '\n';
        return 1;
    }
    if (context->persistentStore().hasFailedToRead()) {
        err << path << ": " << common::texts::libraryUnreadable() << " (" << failedRead << ")\n";
        return 1;
    }
    out << listing;
    return 0;
}

// The argument count is part of each match, so "--list" without a file, or with two, ends at the
// usage text and exit code 2.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() == 2 && arguments[0] == u"--new") return create(arguments[1], out, err);
    if (arguments.size() == 2 && arguments[0] == u"--list") return list(arguments[1], out, err);
    if (arguments.size() == 3 && arguments[0] == u"--generate")
        return generate(arguments[1], arguments[2], out, err);
    err << "usage: lumetra-devtool library --new FILE | --list FILE | --generate N FILE\n";
    return 2;
}

const devtool::Registration registration{
    "library",
    "create a sample or generated library file, or list the papers, tags and counts of one", run};

} // namespace
