/*
 * Logs hand-over links in place of importing them and deletes old files from the capture folder.
 */
#include "app/shell/LoggingHandOverImporter.h"

#include "app/model/Loggers.h"

#include "common/HandOver.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace app {

void LoggingHandOverImporter::handleSafariImport(const QList<QUrl>& links) {
    for (const QUrl& link : links)
        log::importing().logPublic(QStringLiteral("Hand-over link not imported yet: ") +
                                   link.toString(QUrl::FullyEncoded).left(500));
}

void LoggingHandOverImporter::purgeStaleSafariCaptures(int maxAgeSeconds) {
    const QDir folder(common::handover::captureFolder());
    // With maxAgeSeconds = 3600, files last modified more than an hour ago go.
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-maxAgeSeconds);
    // Hidden and special files are listed too, but no folders, and the listing does not descend
    // into them.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        // A file whose time cannot be read is kept.
        if (modified.isValid() && modified < cutoff) QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace app
