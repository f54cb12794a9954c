#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;
struct AddedFilesLog;

// Makes papers from PDF files: the document's Info gives the metadata, the subject or else the
// text gives the DOI, and the file becomes the paper's PDF. Every import goes through one
// private child of the view context, so batches run one after the other in the order asked.
class PDFImporter {
public:
    // Hands saved papers to the parsing queue; called on the background context's queue.
    using Enqueue = std::function<void(const QList<Paper*>& papers)>;

    // The application's one importer, over its view context and parsing queue.
    static PDFImporter& shared();

    // The view context must outlive the importer.
    PDFImporter(std::shared_ptr<platform::ManagedObjectContext> viewContext, Enqueue enqueue);
    // Waits for the batches still running.
    ~PDFImporter();
    PDFImporter(const PDFImporter&) = delete;
    PDFImporter& operator=(const PDFImporter&) = delete;

    // Posts "Started_PDF_Download" per link on the caller's thread and returns; the batch runs
    // on the background context, posting "Finished_PDF_Download" per link. A web link (a page
    // address ending in ".pdf") is downloaded first and its temporary file removed afterwards.
    // With moveToTrash each stored source file goes to the Trash; with parse the saved papers
    // are queued for parsing.
    void importPDFs(const QList<QUrl>& urls, bool moveToTrash, bool parse);
    // Waits until every batch asked for so far has ended.
    void waitForDone();

    platform::ManagedObjectContext& backgroundContext();

    // On the context's queue: the papers made, in order, skipping files that gave none, whose
    // names go to the failed list; logs the first addresses it imports and counts the rest.
    static QList<Paper*> papersFromFiles(const QList<QUrl>& urls, bool moveToTrash,
                                         platform::ManagedObjectContext& context,
                                         QStringList* failed = nullptr);
    // On the context's queue: a new paper from a local PDF file, or nothing when it is no PDF.
    static Paper* paperFromFile(const QUrl& url, bool moveToTrash,
                                platform::ManagedObjectContext& context, AddedFilesLog& log);
    // The stored keywords text of a document's keyword list: a single entry is split at its
    // separator (and kept whole when it has none), double quotes are removed, empty entries
    // dropped, and the rest joined with "; ".
    static QString keywordsText(const QStringList& keywords);

private:
    std::shared_ptr<platform::ManagedObjectContext> viewContext_;
    Enqueue enqueue_;
    std::once_flag backgroundContextOnce_;
    std::shared_ptr<platform::ManagedObjectContext> backgroundContext_;
};

} // namespace app
