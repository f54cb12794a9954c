// import_bench [--pages N] [--papers N]
//
// On N synthetic article pages (citekit_bench's generator, 100 KB to 1 MB), each read as a
// browser capture:
//   parse_apply_ms_per_page  what the parse task does with a page: read the capture, parse,
//                            update the paper (both clean-up settings on), date it and save the
//                            parsing context into the view context; no pause, no network
//   extract_ms_per_page      reading, parsing and every getter alone, same pages, same run
//   parse_apply_ratio        the first over the second
// Each is the best of three passes.
//
// On a generated library of N papers (default 100000) with duplicate DOIs, PubMed IDs and
// addresses planted among them:
//   duplicates_100k_ms       the rebuild of the duplicates tag with its save
//   duplicate_check_ms       one paper's check, median of 20
//   duplicates_tagged        papers in the tag, beside duplicates_expected (every paper that
//                            shares a key, counted here by a plain hash) and duplicates_planted
//
// Settings and files go to a temporary folder, never to the user's own.

#include "LibraryGenerator.h"
#include "PageGenerator.h"

#include "app/import/DuplicateDetector.h"
#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "citekit/JournalHTMLParser.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

using platform::ManagedObjectContext;

double milliseconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void readEveryField(const citekit::JournalHTMLParser& parser) {
    (void)parser.title();
    (void)parser.journal();
    (void)parser.authors(false);
    (void)parser.authors(true);
    (void)parser.publicationDate();
    (void)parser.abstract();
    (void)parser.doi();
    (void)parser.canonicalURL();
    (void)parser.keywords();
    (void)parser.pubMedID();
    (void)parser.pdfURL();
}

std::shared_ptr<ManagedObjectContext> newLibrary(const QString& path) {
    return ManagedObjectContext::create(platform::PersistentStore::open(path, app::libraryModel()));
}

void pageFigures(const QString& root, int count, QTextStream& out) {
    const QString folder = root + QStringLiteral("/pages");
    QDir().mkpath(folder);
    if (generatePages(folder, count) != count) {
        QTextStream(stderr) << "import_bench: could not write the pages\n";
        return;
    }
    QList<QUrl> pages;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files))
        pages << QUrl::fromLocalFile(folder + u'/' + name);
    const auto scheme = std::optional<QString>(QStringLiteral("https"));
    const auto host = std::optional<QString>(QStringLiteral("journals.example.org"));

    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.set(common::settings::automaticallySanitiseAbstract(), true);
    defaults.set(common::settings::automaticallySanitiseAuthors(), true);

    const auto view = newLibrary(root + QStringLiteral("/pages.sqlite"));
    const auto parsing = view->newChildContext();
    parsing->setAutomaticallyMergesChangesFromParent(true);

    double bestApply = std::numeric_limits<double>::max();
    double bestExtract = std::numeric_limits<double>::max();
    for (int pass = 0; pass < 3; ++pass) {
        QList<platform::ManagedObjectID> ids;
        for (int i = 0; i < pages.size(); ++i) {
            auto* paper = view->insertObject<app::Paper>(app::Paper::entityName());
            paper->setUrl(QUrl(QStringLiteral("https://journals.example.org/article/%1").arg(i)));
            ids << paper->objectID();
        }
        view->save();
        double apply = 0;
        parsing->performAndWait([&] {
            apply = milliseconds([&] {
                for (int i = 0; i < pages.size(); ++i) {
                    const auto parser =
                        citekit::JournalHTMLParser::fromFile(pages[i], scheme, host);
                    app::Paper* paper = app::paper(*parsing, ids[i]);
                    paper->update(parser);
                    if (!paper->dateAdded()) paper->setDateAdded(QDateTime::currentDateTimeUtc());
                    parsing->save();
                }
            });
        });
        const double extract = milliseconds([&] {
            for (const QUrl& page : pages)
                readEveryField(citekit::JournalHTMLParser::fromFile(page, scheme, host));
        });
        bestApply = std::min(bestApply, apply);
        bestExtract = std::min(bestExtract, extract);
    }
    out << "pages: " << pages.size() << '\n';
    out << "parse_apply_ms_per_page: " << QString::number(bestApply / pages.size(), 'f', 2) << '\n';
    out << "extract_ms_per_page: " << QString::number(bestExtract / pages.size(), 'f', 2) << '\n';
    out << "parse_apply_ratio: " << QString::number(bestApply / bestExtract, 'f', 2)
        << " (against extract in the same run)\n";
}

// Gives some papers another paper's DOI, PubMed ID or address; answers how many it changed.
int plantDuplicates(const QList<app::Paper*>& papers, QTextStream&) {
    QRandomGenerator random(7);
    QSet<app::Paper*> planted;
    auto pick = [&] { return papers[int(random.bounded(quint32(papers.size())))]; };
    for (int i = 0; i < 300; ++i) {
        app::Paper* original = pick();
        app::Paper* copy = pick();
        if (original == copy) continue;
        switch (i % 3) {
        case 0:
            copy->supplementaryData()->setDoi(original->supplementaryData()->doi());
            break;
        case 1:
            copy->supplementaryData()->setPubMedID(original->supplementaryData()->pubMedID());
            break;
        default:
            copy->setUrl(original->url());
        }
        planted << original << copy;
    }
    return int(planted.size());
}

// Every paper that shares a key with another, by a plain hash of each key.
int expectedDuplicates(ManagedObjectContext& context) {
    QHash<QString, QList<const app::Paper*>> byKey;
    for (platform::ManagedObject* object : context.fetch(app::Paper::fetchRequest())) {
        const auto* paper = static_cast<const app::Paper*>(object);
        const app::Supplementary* data = paper->supplementaryData();
        if (data && data->doi() && !data->doi()->isEmpty() && !data->doiIsInvalid())
            byKey[QStringLiteral("doi:") + *data->doi()] << paper;
        if (data && data->pubMedID() && !data->pubMedID()->isEmpty())
            byKey[QStringLiteral("pmid:") + *data->pubMedID()] << paper;
        if (paper->url())
            byKey[QStringLiteral("url:") + paper->url()->toString(QUrl::FullyEncoded)] << paper;
    }
    QSet<const app::Paper*> shared;
    for (const auto& group : std::as_const(byKey))
        if (group.size() > 1)
            for (const app::Paper* paper : group)
                shared << paper;
    return int(shared.size());
}

void duplicateFigures(const QString& root, int count, QTextStream& out) {
    const auto view = newLibrary(root + QStringLiteral("/library.sqlite"));
    benchsupport::Generator generator(42);
    QList<platform::ManagedObject*> tags;
    for (int i = 0; i < 500; ++i) {
        platform::ManagedObject* tag = view->insertObject(app::Tag::entityName());
        tag->setText(QStringLiteral("label"), generator.word() + QString::number(i));
        tags << tag;
    }
    QList<app::Paper*> papers;
    for (int i = 0; i < count; ++i) {
        papers << static_cast<app::Paper*>(generator.insertPaper(*view, tags));
        if (i % 10000 == 9999) view->save();
    }
    const int planted = plantDuplicates(papers, out);
    view->save();
    const int expected = expectedDuplicates(*view);

    const auto rebuildContext = view->newChildContext();
    bool found = false;
    const double rebuild = milliseconds([&] {
        rebuildContext->performAndWait([&] { found = app::detectAllDuplicates(*rebuildContext); });
    });
    view->save();

    QList<double> checks;
    QRandomGenerator random(11);
    for (int i = 0; i < 20; ++i) {
        const app::Paper* subject = papers[int(random.bounded(quint32(papers.size())))];
        const auto checkContext = view->newChildContext();
        checks << milliseconds([&] {
            app::detectDuplicates(*subject, *checkContext);
            checkContext->performAndWait([] {});
        });
    }
    std::sort(checks.begin(), checks.end());

    app::Tag* tag = app::duplicatesTag(*view);
    out << "papers: " << count << '\n';
    out << "duplicates_100k_ms: " << QString::number(rebuild, 'f', 1)
        << (count == 100000 ? "" : " (not a 100k library)") << '\n';
    out << "duplicate_check_ms: " << QString::number((checks[9] + checks[10]) / 2, 'f', 2) << '\n';
    out << "duplicates_tagged: " << (found && tag ? tag->paperSet().size() : 0) << " (expected "
        << expected << ", planted " << planted << ")\n";
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    // Before anything reads them: the settings and data of this run stay in the folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/data")));
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    QStringList arguments = application.arguments().mid(1);
    int pages = 20;
    int papers = 100000;
    while (arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        const int value = arguments.takeFirst().toInt();
        if (option == u"--pages")
            pages = value;
        else if (option == u"--papers")
            papers = value;
        else
            arguments = {option};
    }
    if (!arguments.isEmpty() || pages < 1 || papers < 2) {
        QTextStream(stderr) << "usage: import_bench [--pages N] [--papers N]\n";
        return 2;
    }
    QTextStream out(stdout);
    pageFigures(root.path(), pages, out);
    out.flush();
    duplicateFigures(root.path(), papers, out);
    return 0;
}
