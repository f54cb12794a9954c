/*
 * Copies stored PDFs into a temporary folder, under file names made from the papers' titles, and
 * returns the URLs of the copies. One folder serves the whole run and each copy gets a subfolder
 * of its own in it, so two papers with the same title do not collide.
 */
#include "app/window/TemporaryCopies.h"

#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace app {

namespace {

constexpr qint64 maximumNameCharacters = 36;

// The run's private folder, made on first use (QTemporaryDir creates it 0700).
const QTemporaryDir& runFolder() {
    // Never deleted and with removal switched off, so the copies handed out outlast the calls that
    // made them.
    static QTemporaryDir* folder = [] {
        auto* made = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/Lumetra-XXXXXX"));
        made->setAutoRemove(false);
        return made;
    }();
    return *folder;
}

} // namespace

QString temporaryCopyName(const Paper& paper) {
    const QString title = paper.title().value_or(QString());
    if (title.isEmpty()) return QStringLiteral("Untitled.pdf");
    QString name = basekit::truncatedToWords(title, maximumNameCharacters);
    // A slash would be read as a folder boundary: "AC/DC" becomes "AC-DC.pdf".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QChar(u'\0'), QLatin1Char('-'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Untitled");
    return name + QStringLiteral(".pdf");
}

std::optional<QUrl> temporaryCopy(const PDF& pdf, bool logged) {
    const Paper* paper = pdf.paper();
    const std::optional<QUrl> stored = pdf.fileURL();
    if (!paper || !stored) return std::nullopt;
    // The flag decides only whether the reason is logged; the caller gets no URL either way.
    const auto failed = [logged](const QString& reason) -> std::optional<QUrl> {
        if (logged) {
            basekit::log::filing().error("Unable to copy temporary PDF");
            basekit::log::filing().error(platform::quotedForLog(reason, platform::logQuoteLength));
        }
        return std::nullopt;
    };
    const QTemporaryDir& folder = runFolder();
    if (!folder.isValid()) return failed(folder.errorString());
    QTemporaryDir copyFolder(folder.path() + QStringLiteral("/XXXXXX"));
    if (!copyFolder.isValid()) return failed(copyFolder.errorString());
    const QUrl target = QUrl::fromLocalFile(copyFolder.filePath(temporaryCopyName(*paper)));
    if (logged)
        basekit::log::filing().log(
            "Copy PDF to " +
            platform::quotedForLog(target.toString(QUrl::FullyEncoded), platform::logQuoteLength));
    QFile source(stored->toLocalFile());
    if (!source.copy(target.toLocalFile()))
        return failed(source.errorString()); // the empty subfolder goes with copyFolder
    // Switched off only after the copy has succeeded, since the subfolder would otherwise be
    // deleted on return together with the file.
    copyFolder.setAutoRemove(false);
    return target;
}

// Null papers, papers without a PDF and failed copies are left out, so the result can be shorter
// than the input and positions need not match.
QList<QUrl> temporaryPDFCopies(const QList<Paper*>& papers) {
    QList<QUrl> copies;
    for (const Paper* paper : papers) {
        const PDF* pdf = paper ? paper->activeOrMostRecentPDF() : nullptr;
        if (!pdf) continue;
        if (std::optional<QUrl> copy = temporaryCopy(*pdf)) copies.append(*copy);
    }
    return copies;
}

} // namespace app
