// A slow disk under one file, for tests of a real process, loaded into it with LD_PRELOAD: each
// write into the file named by LUMETRA_SLOW_DISK_FILE waits LUMETRA_SLOW_DISK_MICROSECONDS
// first, as on a slow USB stick or network share. It stretches a copy into that file so that a
// test can stop the process at chosen moments of it. Every other write is left alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static void waitIfSlow(int fd) {
    const char* file = getenv("LUMETRA_SLOW_DISK_FILE");
    const char* pause = getenv("LUMETRA_SLOW_DISK_MICROSECONDS");
    if (!file || !pause) return;
    // The look leaves errno as the caller's write will.
    const int error = errno;
    struct stat written;
    struct stat named;
    if (fstat(fd, &written) == 0 && S_ISREG(written.st_mode) && stat(file, &named) == 0 &&
        written.st_dev == named.st_dev && written.st_ino == named.st_ino)
        usleep((useconds_t)strtoul(pause, NULL, 10));
    errno = error;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    waitIfSlow(fd);
    return NEXT(pwrite64)(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    waitIfSlow(fd);
    return NEXT(pwrite)(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    waitIfSlow(fd);
    return NEXT(write)(fd, buffer, count);
}
