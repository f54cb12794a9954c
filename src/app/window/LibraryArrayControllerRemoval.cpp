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

    auto& centre = platform::NotificationCenter::defaultCenter();
    QList<int> ascending = indexes;
    std::sort(ascending.begin(), ascending.end());
    QList<Paper*> removed;
    for (const int index : ascending) {
        auto* paper = index >= 0 && index < arrangedObjects().size()
                          ? dynamic_cast<Paper*>(arrangedObjects().at(index))
                          : nullptr;
        if (!paper) continue;
        removed << paper;
        // One per paper, queued or not: the import counters never drop below zero.
        centre.post(notification::finishedAnHTMLDownload());
    }
    if (!removed.isEmpty()) {
        if (services_.dequeue) services_.dequeue(removed);
        withChildContext(*context, [&](platform::ManagedObjectContext& child) {
            if (services_.cleanUpDuplicates) services_.cleanUpDuplicates(removed, child);
        });
    }
    ArrayController::removeObjectsAtArrangedObjectIndexes(indexes);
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
