/*
 * Asks for a CSV file and a dry-run choice, runs the import on a pool thread and reports back on
 * the application's thread. run returns as soon as the work is queued; the closures hold the
 * importer, the flag and the callback themselves, so the command object need not outlive the call.
 */
#include "app/import/PubMedImportCommand.h"

#include "app/import/PubMedAccessoryView.h"
#include "app/import/PubMedImporter.h"
#include "app/stack/CoreDataStack.h"

#include "common/ExchangeTexts.h"
#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/Loggers.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QPointer>
#include <QThreadPool>

#include <exception>

namespace app {

namespace {

std::optional<QString> choosePubMedFile(QWidget* parent, PubMedAccessoryView& accessory) {
    QFileDialog panel(parent);
    // The accessory needs the widget-based panel: a portal's panel takes no widgets.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(QStringLiteral("CSV (*.csv)"));
    panel.setWindowTitle(common::texts::choosePubMedCSVFile());
    panel.setLabelText(QFileDialog::Accept, common::texts::choose());
    // If the panel's layout is not a grid, it still opens, but without the accessory.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(&accessory, grid->rowCount(), 0, 1, grid->columnCount());
    const bool chosen = panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty();
    // Adding the view to the layout made the panel its parent, and a QWidget deletes its children;
    // without this the view would be destroyed with the panel and again by its owner.
    accessory.setParent(nullptr); // the caller owns it
    if (!chosen) return std::nullopt;
    return panel.selectedFiles().first();
}

} // namespace

PubMedImportCommand::Ports PubMedImportCommand::applicationPorts() {
    return {
        [] {
            return CoreDataStack::shared().persistentContainer().viewContext().shared_from_this();
        },
        choosePubMedFile};
}

PubMedImportCommand::PubMedImportCommand(Ports ports)
    : ports_(std::move(ports)) {}

void PubMedImportCommand::run(QWidget* parent, std::function<void()> finished) {
    bool dryRun = false;
    const std::unique_ptr<PubMedAccessoryView> accessory = PubMedAccessoryView::loadFromNib();
    // The reference to dryRun is used while the panel runs inside this call; the worker gets a
    // copy of the final state, false if the box was never toggled.
    accessory->completion = [&dryRun](bool on) { dryRun = on; };
    const std::optional<QString> file = ports_.chooseFile(parent, *accessory);
    // Cancelling ends the command here, and finished is not called.
    if (!file) return;
    auto importer = std::make_shared<PubMedImporter>(*file, ports_.viewContext());
    // The run blocks the thread it is on while it reads the whole file.
    QThreadPool::globalInstance()->start([importer, dryRun, finished = std::move(finished)] {
        std::optional<QString> failure;
        try {
            importer->run(dryRun);
        } catch (const std::exception& error) {
            // The exception is caught on the pool thread, and just its text crosses to the other
            // one.
            failure = QString::fromUtf8(error.what());
        }
        // Queued delivery makes the log entry, the notification and finished run on the
        // application's thread after the import has ended, with finished last whether it failed or
        // not.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [dryRun, failure, finished] {
                if (failure)
                    storagekit::log::coreData().error(
                        "PubMed import failed: " +
                        platform::quotedForLog(*failure, platform::logQuoteLength));
                else if (dryRun)
                    platform::NotificationCenter::defaultCenter().post(
                        common::notification::tagToggled());
                if (finished) finished();
            },
            Qt::QueuedConnection);
    });
}

} // namespace app
