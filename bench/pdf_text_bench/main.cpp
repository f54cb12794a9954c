// pdf_text_bench [--files N] [--pages N] [--folder DIR]
//
// On N generated PDFs of full text pages (default ten files of 40 pages), or on the PDFs of a
// given folder:
//   pdfs, pages      what was measured
//   pdf_text_ms      the text export of all of them, from the call to its completion
//   pdftotext_ms     `pdftotext -enc UTF-8` on the same files one after the other, same run
//   pdf_text_ratio   the first over the second (a ratio against a reference run in the same
//                    process)
// Each time is the best of three passes. Settings, the library and every file written go to a
// temporary folder, never to the user's own.

#include "TextPdf.h"

#include "app/exchange/PDFExport.h"
#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>

namespace {

double milliseconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

double best(int passes, const std::function<double()>& pass) {
    double fastest = std::numeric_limits<double>::max();
    for (int i = 0; i < passes; ++i)
        fastest = std::min(fastest, pass());
    return fastest;
}

QStringList sourceFiles(const QString& root, const QString& folder, int files, int pages) {
    QStringList found;
    if (!folder.isEmpty()) {
        for (const QFileInfo& info : QDir(folder).entryInfoList({"*.pdf", "*.PDF"}, QDir::Files))
            found << info.absoluteFilePath();
        return found;
    }
    QDir().mkpath(root + QStringLiteral("/generated"));
    for (int file = 0; file < files; ++file) {
        QList<QList<QByteArray>> content;
        for (int page = 0; page < pages; ++page)
            content << benchsupport::fullPage(file * 1000 + page);
        const QString path = root + QStringLiteral("/generated/%1.pdf").arg(file);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) out.write(benchsupport::textPdf(content));
        found << path;
    }
    return found;
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    // Before anything reads them: settings, the library and its PDFs stay in the folder.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = root.path() + u'/' + QString::fromLatin1(variable);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    QStringList arguments = application.arguments().mid(1);
    int files = 10;
    int pages = 40;
    QString folder;
    while (arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == u"--files")
            files = value.toInt();
        else if (option == u"--pages")
            pages = value.toInt();
        else if (option == u"--folder")
            folder = value;
        else
            arguments = {option};
    }
    if (!arguments.isEmpty() || files < 1 || pages < 1) {
        QTextStream(stderr) << "usage: pdf_text_bench [--files N] [--pages N] [--folder DIR]\n";
        return 2;
    }

    const QStringList sources = sourceFiles(root.path(), folder, files, pages);
    auto context = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        root.path() + QStringLiteral("/Library.sqlite"), app::libraryModel()));
    QList<app::PDF*> records;
    int pageCount = 0;
    for (const QString& source : sources) {
        if (const auto document = platform::PdfDocument::open(source))
            pageCount += document->pageCount();
        auto* paper = context->insertObject<app::Paper>(app::Paper::entityName());
        paper->setTitle(QFileInfo(source).completeBaseName());
        auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
        pdf->setPaper(paper);
        const QString stored = pdf->fileURL()->toLocalFile();
        QDir().mkpath(QFileInfo(stored).absolutePath());
        QFile::copy(source, stored);
        records << pdf;
    }
    context->save();

    int pass = 0;
    const double exportMs = best(3, [&] {
        const QString out = root.path() + QStringLiteral("/export-%1").arg(pass++);
        QDir().mkpath(out);
        std::atomic<bool> done = false;
        return milliseconds([&] {
            app::exportPDFText(*context, records, out, {{}, [&done] { done = true; }});
            while (!done)
                QThread::usleep(200);
        });
    });
    const double pdftotextMs = best(3, [&] {
        const QString out = root.path() + QStringLiteral("/pdftotext.txt");
        return milliseconds([&] {
            for (const QString& source : sources)
                QProcess::execute(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), source, out});
        });
    });

    QTextStream out(stdout);
    out << "pdfs: " << sources.size() << '\n';
    out << "pages: " << pageCount << '\n';
    out << "pdf_text_ms: " << QString::number(exportMs, 'f', 1) << '\n';
    out << "pdftotext_ms: " << QString::number(pdftotextMs, 'f', 1) << '\n';
    out << "pdf_text_ratio: " << QString::number(exportMs / pdftotextMs, 'f', 2)
        << " (against pdftotext in the same run)\n";
    return 0;
}
