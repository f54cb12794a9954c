#pragma once

#include "GTestQtPrinters.h"

#include "platform/store/ManagedObjectContext.h"

#include <QStringList>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>

// A model shaped like the application's five entities (Paper, Supplementary, PDF, Tag,
// Recipient), with small entity classes whose hooks the tests watch.
namespace storetest {

std::shared_ptr<const platform::ManagedObjectModel> libraryModel();

class Paper : public platform::ManagedObject {
public:
    static std::atomic<int> insertHooks;

protected:
    void awakeFromInsert() override;
};

class Supplementary : public platform::ManagedObject {};

class PDF : public platform::ManagedObject {
public:
    // Labels of PDF records whose deletion hook ran (the file would go to the Trash).
    static QStringList trashed;
    static int fetchHooks;
    static QStringList willSaveSeen; // "label:deleted" or "label:kept"
    // When set, a PDF record saved while kept stamps its paper's title: a hook that changes
    // an object the save would not otherwise write.
    static bool stampsPaper;

protected:
    void awakeFromFetch() override;
    void willSave() override;
    void prepareForDeletion() override;
};

// A store file in a fresh folder, with a view context over it; open() again starts over on the
// same file, as a new launch would (read-only while an earlier context still writes it).
class LibraryFile {
public:
    LibraryFile();
    ~LibraryFile();
    const QString& path() const { return path_; }
    std::shared_ptr<platform::ManagedObjectContext> open();

private:
    QString folder_;
    QString path_;
};

// What a store's trouble handler was told, in order, from whichever thread told it (the store's
// watch among them); read the lists once the telling is over, or through all().
struct Told {
    std::mutex mutex;
    QList<platform::PersistentStore::Trouble> troubles;
    QStringList details;

    void listen(platform::PersistentStore& store) {
        store.setTroubleHandler(
            [this](platform::PersistentStore::Trouble trouble, const QString& said) {
                std::lock_guard lock(mutex);
                troubles << trouble;
                details << said;
            });
    }
    QList<platform::PersistentStore::Trouble> all() {
        std::lock_guard lock(mutex);
        return troubles;
    }
};

platform::ManagedObject* insertPaper(platform::ManagedObjectContext& context, const QString& title);
platform::ManagedObject* insertTag(platform::ManagedObjectContext& context, const QString& label);
// The values of one text key of the objects, in order; absent values as "-".
QStringList texts(const QList<platform::ManagedObject*>& objects, const QString& key);
// Expected texts written as a braced list.
QStringList list(std::initializer_list<const char*> items);
// The titles of the papers in the library file, sorted, read beside any writer.
QStringList storedTitles(const QString& path);
// Another program's change to the file, made with SQLite alone, past the store (which lets one
// writer in at a time).
void writeBehind(const QString& path, const QString& sql);

} // namespace storetest
