#pragma once

namespace platform {

// A view bound to objects that may hold input not yet written to them (a text field being
// typed in). It registers with the objects' context while it edits, and is asked to commit
// before the context's changes are used (a save, a menu command).
class Editor {
public:
    virtual ~Editor() = default;
    // Writes the pending input; false when the input is refused (the caller then stops).
    virtual bool commitEditing() = 0;
};

} // namespace platform
