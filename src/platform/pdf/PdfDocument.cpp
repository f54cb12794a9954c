/*
 * Reads page count, Info entries and text from a PDF through poppler. New instances come only from
 * open, after poppler has loaded the file, so the other methods use the document without a null
 * check; a moved-from object has no Impl and must not be queried.
 */
#include "platform/pdf/PdfDocument.h"

#include "platform/bundle/BuildInfo.h"
#include "platform/log/Logger.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFileInfo>
#include <QStringList>

#include <mutex>

namespace platform {

struct PdfDocument::Impl {
    std::unique_ptr<Poppler::Document> document;
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
// The moves and the destructor are defaulted here because unique_ptr needs the complete Impl to
// delete it.
PdfDocument::~PdfDocument() = default;

std::optional<PdfDocument> PdfDocument::open(const QString& path) {
    // poppler reports every flaw of a damaged file on stderr; callers learn all they need from
    // the result, so the reports go to the log at the debug level instead.
    static std::once_flag quiet;
    // The error function is a setting of the whole process, so it is installed once, before the
    // first load, even when several threads open files together.
    std::call_once(quiet, [] {
        Poppler::setDebugErrorFunction(
            [](const QString& message, const QVariant&) {
                static const Logger logger(QString::fromUtf8(buildinfo::bundleIdentifier),
                                           QStringLiteral("Filing"));
                logger.debug("poppler: " +
                             platform::quotedForLog(message, platform::logQuoteLength));
            },
            QVariant());
    });
    // poppler opens only regular files here; a folder or a device is no PDF.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    auto document = Poppler::Document::load(path);
    // A file that needs a password still loads, so open succeeds and isLocked tells the caller.
    if (!document) return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->document = std::move(document);
    return PdfDocument(std::move(impl));
}

int PdfDocument::pageCount() const {
    return impl_->document->numPages();
}

bool PdfDocument::isLocked() const {
    return impl_->document->isLocked();
}

std::optional<QString> PdfDocument::info(const QString& key) const {
    if (isLocked()) return std::nullopt;
    const QString value = impl_->document->info(key);
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QDateTime> PdfDocument::date(const QString& key) const {
    if (isLocked()) return std::nullopt;
    const QDateTime value = impl_->document->date(key);
    if (!value.isValid()) return std::nullopt;
    return value;
}

QString PdfDocument::pageText(int index) const {
    if (isLocked() || index < 0 || index >= pageCount()) return {};
    // The null rectangle asks for the whole page. A page poppler cannot provide counts as empty
    // text.
    const auto page = impl_->document->page(index);
    return page ? page->text(QRectF()) : QString();
}

QString PdfDocument::text() const {
    QStringList pages;
    for (int index = 0; index < pageCount(); ++index)
        pages << pageText(index);
    return pages.join(u'\n');
}

std::optional<QString> PdfDocument::wholeText() const {
    QStringList pages;
    bool any = false;
    for (int index = 0; index < pageCount(); ++index) {
        pages << pageText(index);
        // The joined text cannot show that nothing was found: three pages without text join to two
        // line breaks, which is not empty.
        any = any || !pages.last().isEmpty();
    }
    if (!any) return std::nullopt;
    return pages.join(u'\n');
}

} // namespace platform
