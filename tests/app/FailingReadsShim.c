// A part of one file that cannot be read, for tests of a real process, loaded into it with
// LD_PRELOAD. While the file named by LUMETRA_FAILING_READS_WHILE exists, a read of the file
// LUMETRA_FAILING_READS_OF that touches its bytes from LUMETRA_FAILING_READS_FROM, for
// LUMETRA_FAILING_READS_LENGTH bytes, fails with EIO, as a sector of a disk gone bad or a network
// share that stopped answering does. Every other read is left alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int unreadable(int fd, off_t offset, size_t count) {
    const char* file = getenv("LUMETRA_FAILING_READS_OF");
    const char* from = getenv("LUMETRA_FAILING_READS_FROM");
    const char* length = getenv("LUMETRA_FAILING_READS_LENGTH");
    const char* flag = getenv("LUMETRA_FAILING_READS_WHILE");
    if (!file || !from || !length || !flag || count == 0 || offset < 0) return 0;
    const off_t start = (off_t)strtoll(from, NULL, 10);
    const off_t end = start + (off_t)strtoll(length, NULL, 10);
    if (offset >= end || offset + (off_t)count <= start) return 0;
    if (access(flag, F_OK) != 0) return 0;
    struct stat opened;
    struct stat named;
    return fstat(fd, &opened) == 0 && stat(file, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    if (unreadable(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return NEXT(pread64)(fd, buffer, count, offset);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (unreadable(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return NEXT(pread)(fd, buffer, count, offset);
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (getenv("LUMETRA_FAILING_READS_OF")) {
        // Only a file that has an offset can hold the bytes: a pipe or socket answers -1. The
        // look leaves errno as the caller's read will.
        const int error = errno;
        const int fails = unreadable(fd, lseek(fd, 0, SEEK_CUR), count);
        errno = fails ? EIO : error;
        if (fails) return -1;
    }
    return NEXT(read)(fd, buffer, count);
}
