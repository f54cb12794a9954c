#pragma once

#include <QString>

#include <optional>

namespace app {

// The style sheets of the notes pages, read from a folder of the program's resources, each
// once on first use. A missing sheet is a defect of the build and ends the program; a sheet
// that cannot be read is empty text.
class NotesCSS {
public:
    // The program's sheets (":/CSS"), kept for the process. Main thread only.
    static NotesCSS& shared();
    explicit NotesCSS(QString folder);

    // The notes page and the notes editor.
    const QString& notes();
    // The Summary tab's preview.
    const QString& notesPreview();
    // The notes page with nothing to show.
    const QString& notesUnavailable();

private:
    const QString& sheet(std::optional<QString>& field, const QString& name);

    QString folder_;
    std::optional<QString> notes_;
    std::optional<QString> notesPreview_;
    std::optional<QString> notesUnavailable_;
};

} // namespace app
