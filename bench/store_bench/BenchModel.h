#pragma once

#include "platform/store/ManagedObjectModel.h"

#include <memory>

namespace storebench {

// The library's shape for the store alone: the five entities with the attributes and
// relationships the application uses, without the application's classes.
std::shared_ptr<const platform::ManagedObjectModel> model();

} // namespace storebench
