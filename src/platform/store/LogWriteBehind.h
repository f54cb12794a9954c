#pragma once

struct sqlite3;

namespace platform {

// The store's two SQLite VFSs over the default one, registered on first use. Each file of either
// keeps the OS error of its last read, write or sync the default VFS failed until
// takeTransientOsError takes it (a write behind that fails fails the save as any write does).
// The first also writes the appends to a WAL file on a thread of that file's own, for
// connections that write large transactions, and knows their database file by the descriptor
// SQLite opened, writing nothing more into it once another program changed it; every other file
// operation goes to the default VFS as it is. See LogWriteBehind.cpp.
const char* logWriteBehindVfs();
const char* storeReadsVfs();

// The OS error that a connection's database file or log met since the last call, when it is one
// that may pass by itself (EIO, ESTALE, ENOTCONN, ETIMEDOUT: a drive or a share not answering);
// otherwise 0. Taken: each failure is answered once.
int takeTransientOsError(sqlite3* db);

// Whether a writing connection's database file is the one with this device and inode, told from
// the descriptor SQLite opened it by (its name may name another file by then).
bool isDatabaseFile(sqlite3* db, unsigned long long device, unsigned long long inode);
// Whether a program other than this writing connection changed its database file since the
// connection opened it or last wrote it. Once it did, the connection writes nothing more into the
// file (each write fails) and the answer stays true. Under the connection's own serialisation.
bool isWrittenByAnother(sqlite3* db);

} // namespace platform
