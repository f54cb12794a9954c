#include "app/exchange/BackupCommands.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/JSONSavePanel.h"
#include "app/exchange/LibraryBackupWriter.h"
#include "app/exchange/LibraryRestore.h"
#include "app/model/Loggers.h"
#include "app/model/TagQueries.h"

#include "basekit/DateFormatting.h"
#include "common/ExchangeTexts.h"
#include "common/NotificationNames.h"
#include "deskkit/Alerts.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace app {

namespace {

// The reason of a failed backup or restore, as the alert and the log show it.
template <class Body> std::optional<QString> failureOf(Body&& body) {
    try {
        body();
        return std::nullopt;
    } catch (const ExchangeError& error) {
        return error.message();
    } catch (const platform::StoreError& error) {
        return error.message();
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ExchangeError(file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) throw ExchangeError(file.errorString());
    return data;
}

} // namespace

BackupCommands::BackupCommands(BackupEnvironment environment)
    : environment_(std::move(environment)) {}

QString BackupCommands::defaultBackupName(const QDateTime& now) {
    return common::texts::backupFileNamePrefix() + basekit::yearMonthDateString(now, QTimeZone(0)) +
           QStringLiteral(".json");
}

QString BackupCommands::restoreSummary(qint64 added, qint64 skipped, qint64 missingPDFs) {
    QStringList lines{QString::number(added) + common::texts::papersAdded()};
    if (skipped > 0) lines << QString::number(skipped) + common::texts::papersSkipped();
    if (missingPDFs > 0) lines << QString::number(missingPDFs) + common::texts::pdfsNotFound();
    return lines.join(u'\n');
}

void BackupCommands::backupLibrary() {
    log::backup().log(common::texts::backupLibraryLog());
    const std::optional<QString> path =
        environment_.chooseBackupDestination(defaultBackupName(environment_.now()));
    if (!path || path->isEmpty()) return;
    qint64 count = 0;
    const std::optional<QString> failure = failureOf(
        [&] { count = writeLibraryBackup(environment_.viewContext(), *path, environment_.now()); });
    if (failure) {
        log::backup().errorPublic(common::texts::backupFailedLog() + *failure);
        environment_.showAlert(common::texts::backupFailed(), *failure);
        return;
    }
    log::backup().logPublic(common::texts::backupWrittenToLog() + *path);
    environment_.showAlert(common::texts::backupSaved(), QString::number(count) +
                                                             common::texts::papersExportedTo() +
                                                             QFileInfo(*path).fileName() + u'.');
}

void BackupCommands::restoreLibrary() {
    log::backup().log(common::texts::restoreLibraryLog());
    const std::optional<QString> path = environment_.chooseBackupToRestore();
    if (!path || path->isEmpty()) return;
    if (environment_.clearFocus) environment_.clearFocus();
    platform::ManagedObjectContext& context = environment_.viewContext();
    if (!context.commitEditing()) {
        storagekit::log::coreData().error(common::texts::unableToCommitEditingBeforeRestore());
        return;
    }
    RestoreResult result;
    const std::optional<QString> failure = failureOf([&] {
        if (environment_.saveViewContext)
            environment_.saveViewContext();
        else if (context.hasChanges())
            context.save();
        result = restoreLibraryBackup(context, readFile(*path));
    });
    if (failure) {
        log::backup().errorPublic(common::texts::restoreFailedLog() + *failure);
        environment_.showAlert(common::texts::restoreFailed(), *failure);
        return;
    }
    context.processPendingChanges();
    invalidateTagPaperCounts(context);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.post(common::notification::tagUpdated());
    center.post(common::notification::refreshLibrary());
    log::backup().logPublic(
        common::texts::restoreCompleteLog().arg(result.added).arg(result.skipped));
    environment_.showAlert(common::texts::restoreComplete(),
                           restoreSummary(result.added, result.skipped, result.missingPDFs));
}

std::optional<QString> chooseBackupDestination(const QString& proposedName) {
    return chooseJSONSaveFile(common::texts::saveLibraryBackup(), common::texts::save(),
                              proposedName);
}

std::optional<QString> chooseBackupToRestore() {
    QFileDialog panel;
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(QStringLiteral("JSON (*.json)"));
    panel.setWindowTitle(common::texts::chooseLibraryBackup());
    panel.setLabelText(QFileDialog::Accept, common::texts::restore());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first();
}

void showBackupAlert(const QString& message, const QString& information) {
    deskkit::makeInfoAlert(message, information)->exec();
}

} // namespace app
