/*
 * Keeps a process-wide table of transformers by name, guarded by one mutex that each access to the
 * table takes.
 */
#include "platform/text/ValueTransformer.h"

#include <QHash>
#include <QMutex>

namespace platform {

namespace {
struct Registry {
    QMutex mutex;
    QStringList names;
    QHash<QString, std::shared_ptr<const ValueTransformer>> byName;
};

Registry& registry() {
    static Registry instance;
    return instance;
}
} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer,
                                           const QString& name) {
    auto& all = registry();
    QMutexLocker lock(&all.mutex);
    // A name registered again keeps its first place in the list and is not listed twice.
    if (!all.byName.contains(name)) all.names << name;
    all.byName.insert(name, std::move(transformer));
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformer(const QString& name) {
    auto& all = registry();
    QMutexLocker lock(&all.mutex);
    // An unknown name gives a null pointer; a transformer handed out survives its replacement in
    // the table.
    return all.byName.value(name);
}

QStringList ValueTransformer::valueTransformerNames() {
    auto& all = registry();
    QMutexLocker lock(&all.mutex);
    return all.names;
}

} // namespace platform
