// A full disk for one folder, for tests of a real process, loaded into it with LD_PRELOAD. While
// the file named by LUMETRA_FULL_DISK_WHILE exists, a write that would make a file under the
// folder LUMETRA_FULL_DISK_UNDER (or that one file) larger fails with ENOSPC, as a disk with no
// free block refuses it; a write within a file's size goes through, as it does there. Every other
// write is left alone. With LUMETRA_FULL_DISK_EIO set, those writes fail with EIO instead, as on a
// disk that fails every write it is given beyond what the files hold.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int failure(void) {
    return getenv("LUMETRA_FULL_DISK_EIO") ? EIO : ENOSPC;
}

static int diskFullFor(int fd, off_t offset, size_t count) {
    const char* folder = getenv("LUMETRA_FULL_DISK_UNDER");
    const char* flag = getenv("LUMETRA_FULL_DISK_WHILE");
    struct stat status;
    if (!folder || !flag || count == 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    if (offset >= 0 && offset + (off_t)count <= status.st_size) return 0;
    if (access(flag, F_OK) != 0) return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return 0;
    target[length] = '\0';
    const size_t prefix = strlen(folder);
    return strncmp(target, folder, prefix) == 0 && (target[prefix] == '/' || !target[prefix]);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    if (diskFullFor(fd, offset, count)) {
        errno = failure();
        return -1;
    }
    return NEXT(pwrite64)(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (diskFullFor(fd, offset, count)) {
        errno = failure();
        return -1;
    }
    return NEXT(pwrite)(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    // An appending file grows at its end, wherever its offset is.
    const off_t offset =
        (fcntl(fd, F_GETFL) & O_APPEND) ? (off_t)-1 : lseek(fd, 0, SEEK_CUR);
    if (diskFullFor(fd, offset, count)) {
        errno = failure();
        return -1;
    }
    return NEXT(write)(fd, buffer, count);
}
