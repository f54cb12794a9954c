/*
 * Turns a batch of PDF links into papers on one background context and, when asked, hands the
 * saved ones to the parsing queue. The batch is announced on the caller's thread, then queued: it
 * makes the papers, reports unreadable links in one alert, saves once for the whole batch, and
 * only after a good save passes the papers on. Web links take a detour through a temporary copy,
 * after which both kinds of link share the same path from file to paper. Start and end
 * notifications are paired per link, so a link that gives no paper still needs its end.
 */
#include "app/import/PDFImporter.h"

#include "app/import/PDFDownloader.h"
#include "app/import/ParsingManager.h"
#include "app/model/Loggers.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/SupplementaryInsertTally.h"
#include "app/stack/CoreDataStack.h"
#include "app/stack/PDFAdding.h"

#include "basekit/Loggers.h"
#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "deskkit/Alerts.h"
#include "platform/log/LogBatch.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/Loggers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace app {

namespace {

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// One alert for the batch, on the main thread: the user chose these files.
void reportUnreadable(const QStringList& names) {
    // Twelve names give ten lines followed by the ellipsis; ten names are listed in full without
    // it.
    constexpr qsizetype listed = 10;
    QStringList shown = names.mid(0, listed);
    if (names.size() > listed) shown << QStringLiteral("…");
    // The caller is on the import's queue, so the alert is queued to the application object's
    // thread and the batch goes on without waiting for the user to close it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [text = common::texts::unreadablePDFsFollow().arg(shown.join(u'\n'))] {
            deskkit::showFailureAlert(common::texts::unableToImportPDFs(), text);
        },
        Qt::QueuedConnection);
}

// Links of other schemes take the local path in papersFromFiles, where one that is not a local
// file gives no paper.
bool isWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

} // namespace

PDFImporter& PDFImporter::shared() {
    // Made once and never torn down, like the queue it feeds.
    static PDFImporter* importer = new PDFImporter(
        CoreDataStack::shared().persistentContainer().viewContext().shared_from_this(),
        [](const QList<Paper*>& papers) { ParsingManager::shared().enqueue(papers, false); });
    return *importer;
}

PDFImporter::PDFImporter(std::shared_ptr<platform::ManagedObjectContext> viewContext,
                         Enqueue enqueue)
    : viewContext_(std::move(viewContext))
    , enqueue_(std::move(enqueue)) {}

PDFImporter::~PDFImporter() {
    waitForDone();
}

// The context runs its work in order, so an empty block that has run proves that the batches
// queued before it have ended. Without a context no batch was ever asked for.
void PDFImporter::waitForDone() {
    if (backgroundContext_) backgroundContext_->performAndWait([] {});
}

platform::ManagedObjectContext& PDFImporter::backgroundContext() {
    // The accessor may be reached from several threads at once; the once flag makes them share a
    // single child context, which the ordering of batches depends on.
    std::call_once(backgroundContextOnce_,
                   [this] { backgroundContext_ = viewContext_->newChildContext(); });
    return *backgroundContext_;
}

// The start notifications go out before the work is queued, so observers know the full number of
// links before the first one ends.
void PDFImporter::importPDFs(const QList<QUrl>& urls, bool moveToTrash, bool parse) {
    for (qsizetype i = 0; i < urls.size(); ++i)
        platform::NotificationCenter::defaultCenter().post(
            common::notification::startedAPDFDownload());
    platform::ManagedObjectContext& context = backgroundContext();
    context.perform([this, &context, urls, moveToTrash, parse] {
        QStringList failed;
        const QList<Paper*> papers = papersFromFiles(urls, moveToTrash, context, &failed);
        if (!failed.isEmpty()) reportUnreadable(failed);
        try {
            // One save covers the batch, so a failure loses all its papers together: after the
            // rollback none of them is handed to the parsing queue.
            context.save();
        } catch (const std::exception& error) {
            storagekit::log::coreData().error(
                "Unable to save import MOC: " +
                platform::quotedForLog(QString::fromUtf8(error.what()), platform::logQuoteLength));
            // The unsaved papers would otherwise go out with the next batch's save.
            context.rollback();
            return;
        }
        if (!parse) return;
        QStringList names;
        for (const Paper* paper : papers)
            names << paper->description();
        log::importing().info("Parse [" + platform::quotedListForLog(names) + "] on main thread");
        // This must follow the save: the parsing queue keeps only object IDs and looks the papers
        // up in other contexts. The call is made here, on the context's own queue, because the
        // receiver still reads the paper objects before it changes threads.
        if (enqueue_) enqueue_(papers);
    });
}

// One bad link does not end the batch: it is logged, its name is added to the failed list, and the
// loop goes on. The caller saves; nothing is saved here.
QList<Paper*> PDFImporter::papersFromFiles(const QList<QUrl>& urls, bool moveToTrash,
                                           platform::ManagedObjectContext& context,
                                           QStringList* failed) {
    // The user may import thousands of files at once: the first few of each kind of line are
    // named, the rest counted.
    const platform::Logger& filing = basekit::log::filing();
    constexpr qint64 named = AddedFilesLog::named;
    platform::LogBatch imported(filing, platform::LogLevel::Default, "Import: ", named);
    platform::LogBatch undownloaded(basekit::log::networking(), platform::LogLevel::Error,
                                    "Unable to download PDF: ", named);
    platform::LogBatch unparsed(filing, platform::LogLevel::Error, "Unable to parse PDF: ", named);
    const auto notAPDF = []() -> platform::LogMessage { return "Unable to parse PDF"; };
    AddedFilesLog added;
    const SupplementaryInsertTally tally;
    QList<Paper*> papers;
    for (const QUrl& url : urls) {
        Paper* made = nullptr;
        imported.add([&] {
            return "Import " +
                   platform::quotedForLog(absoluteString(url), platform::logQuoteLength);
        });
        if (isWebLink(url)) {
            // A PDF on the web is fetched like a download, then imported from its copy.
            try {
                // An empty result means a bad response that the fetch has already logged, so no
                // further line is added, but the link still counts as failed below.
                if (const std::optional<QString> path = PDFDownloader::fetchToTemporaryFile(url)) {
                    // The copy is not sent to the Trash whatever the caller chose, because it is
                    // deleted as soon as the paper has been made from it.
                    made = paperFromFile(QUrl::fromLocalFile(*path), false, context, added);
                    QFile::remove(*path);
                    if (!made) unparsed.add(notAPDF);
                }
            } catch (const std::exception& error) {
                undownloaded.add([&] {
                    return "Unable to download PDF: " +
                           platform::quotedForLog(QString::fromUtf8(error.what()),
                                                  platform::logQuoteLength);
                });
            }
        } else {
            made = paperFromFile(url, moveToTrash, context, added);
            if (!made) unparsed.add(notAPDF);
        }
        // A failed local file is listed by its file name, a web link by the first 200 characters
        // of its encoded address, which keeps the alert readable.
        if (made)
            papers << made;
        else if (failed)
            *failed << (url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName()
                                          : url.toString(QUrl::FullyEncoded).left(200));
        platform::NotificationCenter::defaultCenter().post(
            common::notification::finishedAPDFDownload());
    }
    return papers;
}

Paper* PDFImporter::paperFromFile(const QUrl& url, bool moveToTrash,
                                  platform::ManagedObjectContext& context, AddedFilesLog& log) {
    // A readable PDF without an Info dictionary (PDF 2.0 keeps its metadata elsewhere) still
    // becomes a paper: the user asked for the file, and its text may give the DOI to complete it.
    const std::optional<platform::PdfDocument> document =
        url.isLocalFile() ? platform::PdfDocument::open(url.toLocalFile()) : std::nullopt;
    // Leaving before the insert means that an unreadable file puts no empty paper into the context
    // for the batch's save to store.
    if (!document) return nullptr;
    auto* paper = context.insertObject<Paper>(Paper::entityName());
    if (const auto title = document->info(QStringLiteral("Title"))) paper->setTitle(title);
    if (const auto authors = document->info(QStringLiteral("Author"))) paper->setAuthors(authors);
    // The creation date wins; the modification date is used only when there is none, and with
    // neither the publication date is left alone.
    if (auto date = document->date(QStringLiteral("CreationDate")))
        paper->setPublicationDate(date);
    else if (auto modified = document->date(QStringLiteral("ModDate")))
        paper->setPublicationDate(modified);
    Supplementary* supplementary = paper->supplementaryData();
    if (supplementary) {
        // The subject serves twice: as the abstract and as the first place to look for a DOI.
        if (const auto subject = document->info(QStringLiteral("Subject"))) {
            supplementary->setAbstract(subject);
            if (const auto doi = common::doiString(*subject)) supplementary->setDoi(doi);
        }
        if (const auto keywords = document->info(QStringLiteral("Keywords")))
            supplementary->setKeywords(keywordsText({*keywords}));
        // The document's text is read only when the subject gave no DOI, so a DOI found in the
        // subject is not replaced by one that the text merely cites.
        if (!supplementary->doi())
            if (const auto doi = common::doiString(document->text())) supplementary->setDoi(doi);
    }
    addPDFContentsOf(*paper, url.toLocalFile(), moveToTrash, log);
    return paper;
}

// A list of three entries, "graph" in double quotes, an empty one and tree, is not split and
// becomes: graph; tree. Only a list with exactly one entry is split.
QString PDFImporter::keywordsText(const QStringList& keywords) {
    QStringList list = keywords;
    if (list.size() == 1) {
        const QStringList split = common::keywordsArray(list.first());
        // A single keyword has no separator to split at; it stays as it is.
        if (!split.isEmpty()) list = split;
    }
    QStringList kept;
    for (QString keyword : list) {
        // Quotes are removed before the emptiness test, so an entry made of nothing but quotes is
        // dropped as well.
        keyword.remove(u'"');
        if (!keyword.isEmpty()) kept << keyword;
    }
    return kept.join(QStringLiteral("; "));
}

} // namespace app
