#pragma once

#include "app/import/HandOverImporter.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// The hand-over into the library, on the main thread and the view context: a page the library
// holds (by its cleaned address, or by the DOI of a "dx." resolver link) is marked opened and
// selected; a new page becomes a saved paper that the parsing queue completes, from the capture
// when there is one; a PDF link goes to the PDF importer and a forum link to the library window.
// A page is taken for new only when every read of the library so far succeeded: after a failed
// read (told by the store) the hand-over and the drop stop and add nothing.
class LibraryHandOverImporter : public HandOverImporter {
public:
    struct Ports {
        // Looked up at each use, so that making the importer opens no library.
        std::function<platform::ManagedObjectContext&()> viewContext;
        QString captureFolder;
        // Queues papers for fetching and parsing.
        std::function<void(const QList<Paper*>& papers)> enqueue;
        // Queues papers made from dropped HTML files, whose pages are read from those files.
        std::function<void(const QList<Paper*>& papers)> enqueueDroppedPages;
        // Queues a paper whose capture is parsed instead of its page; the queue then owns the file.
        std::function<void(Paper& paper, const QUrl& captureFile)> enqueueCapture;
        // Imports the PDF at a web address, without parsing.
        std::function<void(const QUrl& url)> importPDF;
        std::function<QDateTime()> now;
    };
    // The application's view context, hand-over folder, parsing queue and PDF importer.
    static Ports applicationPorts();

    explicit LibraryHandOverImporter(Ports ports = applicationPorts());

    void handleSafariImport(const QList<QUrl>& links) override;
    void purgeStaleSafariCaptures(int maxAgeSeconds) override;

    // Dropped HTML files: each becomes a queued paper unless the library holds it.
    void addReferences(const QList<QUrl>& urls);
    void addReference(const QString& urlText);
    void importSuppliedHTML(const QString& fileName, const QString& urlText);

    // The first value of each name among the items that have one.
    static std::optional<QString> firstValue(const QUrl& link, const QString& name);
    // Only an absolute http or https address is a page: a file or other link would let a
    // hand-over read local files.
    static std::optional<QUrl> pageURL(const QString& text);
    // The forum's host or one of its sub-domains.
    static bool isForumLink(const QUrl& url);
    // The path's extension is "pdf", in lower case.
    static bool isPDFLink(const QUrl& url);

private:
    void handleEach(const QList<QUrl>& links);
    std::optional<QString> captureFilePath(const QString& name) const;
    bool findExistingPaper(const QUrl& url);
    void markOpenedAndSelect(Paper& paper);
    // The new paper, saved; none when the save fails.
    Paper* createSavedPaper(const QUrl& url);
    void createPaper(const QUrl& url, const QString& capturePath);
    // Throws StoreError, inserting nothing, when a read of the library has failed.
    Paper* insertPaper(const QUrl& url);

    Ports ports_;
};

} // namespace app
