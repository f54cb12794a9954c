#include "OpenLibrary.h"

#include "app/model/LibraryModel.h"
#include "platform/store/StoreError.h"

namespace devtool {

std::shared_ptr<platform::ManagedObjectContext> openLibraryForWriting(const QString& path,
                                                                      QTextStream& err) {
    try {
        return platform::ManagedObjectContext::create(
            platform::PersistentStore::open(path, app::libraryModel()));
    } catch (const platform::StoreError& error) {
        err << path << ": " << error.message() << '\n';
        return nullptr;
    }
}

} // namespace devtool
