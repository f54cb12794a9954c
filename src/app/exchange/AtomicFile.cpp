#include "app/exchange/AtomicFile.h"

#include "app/exchange/ExchangeError.h"

#include <QSaveFile>

namespace app {

void writeFileAtomically(const QString& path, const std::function<void(QIODevice& device)>& body) {
    QSaveFile file(path);
    // Unbuffered: the writer buffers, and a refused write then reports the system's reason at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ExchangeError(file.errorString());
    try {
        body(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit()) throw ExchangeError(file.errorString());
}

} // namespace app
