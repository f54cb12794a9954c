#pragma once

#include "platform/log/Logger.h"

namespace forumkit::log {

// "Xenforo": reading forum thread pages and their links.
const platform::Logger& xenforo();

} // namespace forumkit::log
