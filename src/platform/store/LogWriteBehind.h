#pragma once

namespace platform {

// The name of a SQLite VFS (registered on first use) that writes the appends to a WAL file on
// a thread of that file's own, for connections that write large transactions; every other
// file operation goes to the default VFS as it is. See LogWriteBehind.cpp.
const char* logWriteBehindVfs();

} // namespace platform
