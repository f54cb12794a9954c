#include "app/exchange/AtomicFile.h"

#include "app/exchange/ExchangeError.h"

#include <QSaveFile>

namespace app {

void writeFileAtomically(const QString& path, const std::function<void(QIODevice& device)>& body) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw ExchangeError(file.errorString());
    try {
        body(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit()) throw ExchangeError(file.errorString());
}

} // namespace app
