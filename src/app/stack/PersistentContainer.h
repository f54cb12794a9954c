#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QString>

#include <memory>

namespace app {

// The library's store file and the view context over it. The store is "<name>.sqlite" in the
// container's folder; nothing is opened until loadPersistentStores.
class PersistentContainer {
public:
    PersistentContainer(QString name, std::shared_ptr<const platform::ManagedObjectModel> model,
                        QString directory = defaultDirectoryURL());

    // $XDG_DATA_HOME/Lumetra.
    static QString defaultDirectoryURL();

    const QString& name() const { return name_; }
    QString storePath() const;

    // Creates the folder when needed, opens (or creates) the store and makes the main-queue
    // view context over it. Throws StoreError.
    void loadPersistentStores();

    // Only after loadPersistentStores.
    platform::ManagedObjectContext& viewContext() const { return *viewContext_; }

    // Closes the store file (see PersistentStore::close); the view context stays for those who
    // hold it, but every read or save through it fails from now on. Nothing when never loaded.
    void close(
        platform::PersistentStore::Closing closing = platform::PersistentStore::Closing::Whole);

private:
    QString name_;
    std::shared_ptr<const platform::ManagedObjectModel> model_;
    QString directory_;
    std::shared_ptr<platform::ManagedObjectContext> viewContext_;
};

} // namespace app
