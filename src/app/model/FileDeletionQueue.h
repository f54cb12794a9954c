#pragma once

#include <functional>

// Where a saved deletion of a PDF record sends the trashing of its file: the serial
// file-deletion queue of the application's store stack. The stack lies above the model, so it
// installs its queue here; a program without the stack trashes the file at once.
namespace app::fileDeletionQueue {

using Work = std::function<void()>;

void install(std::function<void(Work)> queue);
void async(Work work);

} // namespace app::fileDeletionQueue
