// The removal of papers from the papers table, kept beside the controller's filtering.
#include "app/window/LibraryArrayController.h"

#include "app/model/Paper.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/window/ChildContextWork.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/PapersTableTexts.h"
#include "hostkit/Alerts.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <algorithm>

namespace app {

namespace {

bool runRemovalAlert(QMessageBox& alert) {
    alert.exec();
    // Escape answers Cancel; an alert closed without any answer deletes nothing either.
    QAbstractButton* clicked = alert.clickedButton();
    return clicked && alert.buttonRole(clicked) != QMessageBox::RejectRole;
}

} // namespace

void LibraryArrayController::removeObjectsAtArrangedObjectIndexes(const QList<int>& indexes) {
    namespace notification = common::notification;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) {
        basekit::log::ui().error("NSArrayController unable to get MOC when removing papers");
        return;
    }
    const std::unique_ptr<QMessageBox> alert = hostkit::removeItemsAlert(
        common::texts::paperNoun(), common::texts::papersNoun(), indexes.size());
    const bool confirmed = confirmRemoval_ ? confirmRemoval_(*alert) : runRemovalAlert(*alert);
    if (!confirmed) return;

    QList<int> ascending = indexes;
    std::sort(ascending.begin(), ascending.end());
    QList<Paper*> removed;
    for (const int index : ascending)
        if (auto* paper = index >= 0 && index < arrangedObjects().size()
                              ? dynamic_cast<Paper*>(arrangedObjects().at(index))
                              : nullptr)
            removed << paper;
    // The papers go first, all or none: when a record they hold cannot be read (the store has told
    // the user), nothing else changes either.
    bool deleted = false;
    storagekit::stoppedByFailedRead("Removal of papers", [&] {
        ArrayController::removeObjectsAtArrangedObjectIndexes(indexes);
        deleted = true;
    });
    if (!deleted) return;
    auto& centre = platform::NotificationCenter::defaultCenter();
    // One per paper, queued or not: the import counters never drop below zero.
    for (qsizetype i = 0; i < removed.size(); ++i)
        centre.post(notification::finishedAnHTMLDownload());
    if (!removed.isEmpty()) {
        if (services_.dequeue) services_.dequeue(removed);
        withChildContext(*context, [&](platform::ManagedObjectContext& child) {
            if (services_.cleanUpDuplicates) services_.cleanUpDuplicates(removed, child);
        });
    }
    context->processPendingChanges();
    // An active tag whose last paper went would go on narrowing the table, and naming itself in
    // the status line, with nothing left to show: it is switched off.
    bool switchedOff = false;
    for (Tag* tag : activeTags(*context))
        if (tag->paperSet().isEmpty()) {
            tag->setActive(false);
            switchedOff = true;
        }
    invalidateTagPaperCounts(*context);
    centre.post(notification::tagUpdated());
    centre.post(notification::paperDeleted());
    if (switchedOff) centre.post(notification::tagToggled());
}

} // namespace app
