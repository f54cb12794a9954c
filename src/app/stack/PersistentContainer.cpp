/*
 * Works out one SQLite path from a name and a folder, and holds the view context opened over it.
 * Loading goes from folder to store to context, and closing reaches the store through that
 * context.
 */
#include "app/stack/PersistentContainer.h"

#include "platform/store/StoreError.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

PersistentContainer::PersistentContainer(QString name,
                                         std::shared_ptr<const platform::ManagedObjectModel> model,
                                         QString directory)
    : name_(std::move(name))
    , model_(std::move(model))
    , directory_(std::move(directory)) {}

QString PersistentContainer::defaultDirectoryURL() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Lumetra");
}

QString PersistentContainer::storePath() const {
    return directory_ + u'/' + name_ + QStringLiteral(".sqlite");
}

void PersistentContainer::loadPersistentStores() {
    // mkpath makes missing parents too and succeeds when the folder already exists.
    if (!QDir().mkpath(directory_))
        throw platform::StoreError(platform::StoreError::Code::CannotOpen,
                                   QStringLiteral("Unable to create the folder ") + directory_);
    // Assigned only after both calls return: a throw on the first load leaves viewContext_ null,
    // and close then does nothing.
    viewContext_ = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(storePath(), model_));
}

void PersistentContainer::close(platform::PersistentStore::Closing closing) {
    if (viewContext_) viewContext_->persistentStore().close(closing);
}

} // namespace app
