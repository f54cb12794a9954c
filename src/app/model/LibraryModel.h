#pragma once

#include "platform/store/ManagedObjectModel.h"

#include <memory>

namespace app {

// The library's five entities (Paper, Supplementary, PDF, Tag, Recipient) as the store knows
// them: attributes, relationships with their inverses and delete rules, the derived keys that
// predicates and sort descriptors reach by name, and the class each entity's objects are made of.
std::shared_ptr<const platform::ManagedObjectModel> libraryModel();

} // namespace app
