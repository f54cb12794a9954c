/*
 * Passes each typed read to the shared standard defaults under the struct's key; no value is kept
 * here, so two reads can differ if the setting changes between them.
 */
#include "basekit/TypeSafeUserDefaults.h"

#include "platform/defaults/UserDefaults.h"

namespace basekit {

std::optional<QString> TypeSafeUserDefaults::string() const {
    return platform::UserDefaults::standard().string(key);
}

bool TypeSafeUserDefaults::boolValue() const {
    return platform::UserDefaults::standard().boolForKey(key);
}

qint64 TypeSafeUserDefaults::integer() const {
    return platform::UserDefaults::standard().integerForKey(key);
}

double TypeSafeUserDefaults::doubleValue() const {
    return platform::UserDefaults::standard().doubleForKey(key);
}

} // namespace basekit
