#include "OpenLibrary.h"

#include "app/model/LibraryModel.h"
#include "platform/store/StoreError.h"

#include <cstdio>

namespace devtool {

std::shared_ptr<platform::ManagedObjectContext> openLibraryForWriting(const QString& path,
                                                                      QTextStream& err) {
    try {
        auto store = platform::PersistentStore::open(path, app::libraryModel());
        // Told on whichever thread met it (the store's watch among them): one write each.
        store->setTroubleHandler([](platform::PersistentStore::Trouble, const QString& details) {
            std::fputs(qPrintable(details + u'\n'), stderr);
        });
        return platform::ManagedObjectContext::create(std::move(store));
    } catch (const platform::StoreError& error) {
        err << path << ": " << error.message() << '\n';
        return nullptr;
    }
}

} // namespace devtool
