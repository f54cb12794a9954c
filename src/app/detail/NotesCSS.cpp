/*
 * Loads three style sheets lazily: each accessor hands its own cache field and a base name to one
 * shared loader, which reads the file on the first call and returns the kept text afterwards.
 */
#include "app/detail/NotesCSS.h"

#include <QFile>
#include <QFileInfo>

namespace app {

NotesCSS& NotesCSS::shared() {
    static NotesCSS sheets(QStringLiteral(":/CSS"));
    return sheets;
}

NotesCSS::NotesCSS(QString folder)
    : folder_(std::move(folder)) {}

const QString& NotesCSS::notes() {
    return sheet(notes_, QStringLiteral("Notes"));
}

const QString& NotesCSS::notesPreview() {
    return sheet(notesPreview_, QStringLiteral("NotesPreview"));
}

const QString& NotesCSS::notesUnavailable() {
    return sheet(notesUnavailable_, QStringLiteral("NotesUnavailable"));
}

const QString& NotesCSS::sheet(std::optional<QString>& field, const QString& name) {
    if (field) return *field;
    const QString fileName = name + QStringLiteral(".css");
    const QString path = folder_ + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(path)) qFatal("Unable to get %s", qPrintable(fileName));
    QFile file(path);
    // The field is filled even when opening fails, so the empty text is kept and the file is not
    // tried again.
    field = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return *field;
}

} // namespace app
