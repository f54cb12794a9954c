#include "app/import/ParsingManager.h"

#include "app/model/Loggers.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>

namespace app {

ParsingManager& ParsingManager::shared() {
    static ParsingManager manager;
    return manager;
}

ParsingManager::ParsingManager() {
    PendingImports::setCurrent(this);
}

ParsingManager::~ParsingManager() {
    PendingImports::setCurrent(nullptr);
}

bool ParsingManager::isQueued(const platform::ManagedObjectID& paper) const {
    return queuedPaperIDs_.contains(paper);
}

void ParsingManager::setViewContext(std::weak_ptr<platform::ManagedObjectContext> context) {
    viewContext_ = std::move(context);
}

void ParsingManager::enqueue(const QList<Paper*>& papers, bool ignoreHeadOnly) {
    QList<platform::ManagedObjectID> ids;
    for (const Paper* paper : papers)
        ids << paper->objectID();
    ignoreHeadOnly_ = ignoreHeadOnly;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, ids] { append(ids); }, Qt::QueuedConnection);
}

void ParsingManager::append(const QList<platform::ManagedObjectID>& ids) {
    queuedPaperIDs_ << ids;
    if (const auto context = viewContext_.lock()) {
        for (const platform::ManagedObjectID& id : ids) {
            const Paper* queued = paper(*context, id);
            if (Supplementary* data = queued ? queued->supplementaryData() : nullptr)
                data->setLastOpened(QDateTime::currentDateTimeUtc());
        }
    }
    platform::NotificationCenter::defaultCenter().post(
        common::notification::startedAnHTMLDownload(),
        {{common::notification::key::count(), int(ids.size())}});
}

void ParsingManager::dequeue(const QList<Paper*>& papers) {
    QStringList descriptions;
    QList<platform::ManagedObjectID> ids;
    for (const Paper* paper : papers) {
        descriptions << paper->description();
        ids << paper->objectID();
    }
    log::importing().logPublic(QStringLiteral("Remove from parsing queue: [") +
                               descriptions.join(QStringLiteral(", ")) + QStringLiteral("]"));
    queuedPaperIDs_.removeIf(
        [&ids](const platform::ManagedObjectID& id) { return ids.contains(id); });
}

} // namespace app
