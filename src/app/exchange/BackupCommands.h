#pragma once

#include "app/exchange/WorkProgress.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

// What the backup and restore commands need of the application, injected so the commands run
// before the application's windows exist and tests need no dialog.
struct BackupEnvironment {
    std::function<platform::ManagedObjectContext&()> viewContext;
    // Saves the view context when it has changes, throwing the store's error; the view
    // context's own save when not given.
    std::function<void()> saveViewContext;
    // The save panel for a backup, preset with the proposed file name: the chosen path, or
    // nothing when cancelled.
    std::function<std::optional<QString>(const QString& proposedName)> chooseBackupDestination;
    // The open panel for a backup to restore: the chosen path, or nothing when cancelled.
    std::function<std::optional<QString>()> chooseBackupToRestore;
    // Shows a modal alert with the message, the informative text and one button "OK".
    std::function<void(const QString& message, const QString& information)> showAlert;
    std::function<QDateTime()> now;
    // Ends an edit in progress in the library window (its first responder cleared); may be
    // empty while there is no window.
    std::function<void()> clearFocus;
    // The window that shows the work's progress under the title; may be empty (nothing shown).
    std::function<std::unique_ptr<WorkProgress>(const QString& title)> showProgress;
    // Whether a quit was asked that the work must end for (a termination signal the event loop
    // has not taken up yet, a quit asked during the work): the backup asks it between papers, the
    // restore, which keeps the event loop from running while it inserts, between its parts, and
    // from another thread while it saves. May be empty (never).
    std::function<bool()> quitAsked;
};

// The library's backup and restore, as the menu and the settings run them: a panel, the work
// with the view context on the main thread under a progress window (the restore reads its file
// on another thread meanwhile), and an alert with the result or the error.
class BackupCommands {
public:
    explicit BackupCommands(BackupEnvironment environment);

    // Writes every paper of the view context, unsaved changes included, into the chosen file.
    // The file is replaced only by a complete document: a failed read or write shows
    // "Backup Failed" and leaves it as it was, and a quit asked meanwhile (quitAsked) ends the
    // command there with a log line, the file as it was.
    void backupLibrary();
    // Ends editing, saves the view context, then adds the chosen backup's papers and saves. A
    // failure shows "Restore Failed" with its reason, and whatever the restore had inserted is
    // rolled back first. A refused commit of editing ends the command with a log line only, and
    // so does the application's quit during the read (the read is left behind) or a quit asked
    // while the papers are inserted or saved (they are rolled back as for a failure, the save
    // ended where it was): nothing added, and the store's next keys as they were.
    void restoreLibrary();

    // "Lumetra Library Backup yyyy-MM-dd.json", the date taken in UTC.
    static QString defaultBackupName(const QDateTime& now);
    // The informative text of "Restore Complete".
    static QString restoreSummary(qint64 added, qint64 skipped, qint64 missingPDFs);

private:
    BackupEnvironment environment_;
};

// The standard panels and alert of the commands.
std::optional<QString> chooseBackupDestination(const QString& proposedName);
std::optional<QString> chooseBackupToRestore();
void showBackupAlert(const QString& message, const QString& information);
std::unique_ptr<WorkProgress> showBackupProgress(const QString& title);

} // namespace app
