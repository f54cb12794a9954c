#pragma once

#include "basekit/AttributedString.h"

#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

// "Active Tags " and the labels of the active tags, sorted without regard to case and styled as
// active tags, with grey " | " between them; nothing when no active tag has a label.
std::optional<basekit::AttributedString> activeTagsList(platform::ManagedObjectContext& context);

} // namespace app
