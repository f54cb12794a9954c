// The browser's hand-over link, which any web page can make the desktop open: the input, read
// as UTF-8, is the link's query, handed to the library's importer over a small library with one
// capture in its folder. Nothing outside the capture folder may be read as a capture or removed,
// a queued capture must lie in that folder, a page address taken must be http or https with a
// host, and the library is emptied again after each input.

#include "app/import/LibraryHandOverImporter.h"
#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void require(bool condition, const char* what, const QString& detail) {
    if (condition) return;
    std::fprintf(stderr, "hand-over fuzz: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

bool isWebPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

struct Fixture {
    Fixture() {
        QDir(root.path()).mkpath(QStringLiteral("import"));
        captures = root.filePath(QStringLiteral("import"));
        context = platform::ManagedObjectContext::create(platform::PersistentStore::open(
            root.filePath(QStringLiteral("library.sqlite")), app::libraryModel()));
        importer =
            std::make_unique<app::LibraryHandOverImporter>(app::LibraryHandOverImporter::Ports{
                [this]() -> platform::ManagedObjectContext& { return *context; }, captures,
                [](const QList<app::Paper*>&) {},
                [](const QList<app::Paper*>& papers) {
                    require(papers.isEmpty(), "a handed-over page was queued as a dropped file",
                            QString::number(papers.size()));
                },
                [this](app::Paper&, const QUrl& capture) {
                    require(QFileInfo(capture.toLocalFile()).absolutePath() == captures,
                            "a capture outside the folder was queued", capture.toString());
                },
                [](const QUrl& url) {
                    require(isWebPage(url), "a PDF that is no web page", url.toString());
                },
                [] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()); }});
    }

    void write(const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("<html></html>");
    }

    QTemporaryDir root;
    QString captures;
    std::shared_ptr<platform::ManagedObjectContext> context;
    std::unique_ptr<app::LibraryHandOverImporter> importer;
};

Fixture* fixture = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    // Made after the application, so it is gone before it at exit, its folder with it.
    static Fixture instance;
    fixture = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString query =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Fixture& f = *fixture;
    // Names a link might reach: the one real capture, and files beside and above the folder.
    const QStringList sentinels = {f.root.filePath(QStringLiteral("outside.html")),
                                   f.root.filePath(QStringLiteral("library.html"))};
    for (const QString& path : sentinels)
        f.write(path);
    f.write(f.captures + QStringLiteral("/known.html"));

    const QUrl link(QStringLiteral("lumetra://localhost?") + query);
    f.importer->handleSafariImport({link});
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    for (const QString& path : sentinels)
        require(QFileInfo::exists(path), "a file outside the capture folder was removed", path);
    for (platform::ManagedObject* paper : f.context->fetch(app::Paper::fetchRequest()))
        f.context->deleteObject(paper);
    f.context->save();
    return 0;
}
