// A folder that answers as a slow network share does: preloaded into a program under test
// (LD_PRELOAD), it holds every file system call on a path under TAVIK_SLOW_FOLDER for
// TAVIK_SLOW_FOLDER_DELAY_MS milliseconds (1000 unless set), then makes the call; once the file
// TAVIK_SLOW_FOLDER_RELEASE names exists, calls pass at once (a test makes it when it has seen what
// it waits for, so the slow command then ends without waiting out its delays). Calls on every other
// path pass straight through.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int under_slow_folder(const char* path) {
    const char* folder = getenv("TAVIK_SLOW_FOLDER");
    if (!folder || !*folder || !path) return 0;
    const size_t n = strlen(folder);
    return strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

static void pause_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {}
}

// The release file is looked at with the raw system call, which no interposer sees.
static int released(void) {
    const char* release = getenv("TAVIK_SLOW_FOLDER_RELEASE");
    struct stat st;
    return release && *release && syscall(SYS_newfstatat, AT_FDCWD, release, &st, 0) == 0;
}

static void slow_down(const char* path) {
    if (!under_slow_folder(path)) return;
    const char* delay = getenv("TAVIK_SLOW_FOLDER_DELAY_MS");
    for (long left = delay && *delay ? atol(delay) : 1000; left > 0 && !released(); left -= 5) pause_ms(5);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))
// An open's mode argument, there only when it creates a file; expanded inside the open itself.
#define CREATION_MODE(flags)                            \
    ({                                                  \
        mode_t mode_ = 0;                               \
        if ((flags) & (O_CREAT | O_TMPFILE)) {          \
            va_list args_;                              \
            va_start(args_, flags);                     \
            mode_ = va_arg(args_, mode_t);              \
            va_end(args_);                              \
        }                                               \
        mode_;                                          \
    })

int stat(const char* path, struct stat* st) {
    slow_down(path);
    return NEXT(stat)(path, st);
}
int lstat(const char* path, struct stat* st) {
    slow_down(path);
    return NEXT(lstat)(path, st);
}
int fstatat(int dir, const char* path, struct stat* st, int flags) {
    slow_down(path);
    return NEXT(fstatat)(dir, path, st, flags);
}
int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* st) {
    slow_down(path);
    return NEXT(statx)(dir, path, flags, mask, st);
}
int access(const char* path, int mode) {
    slow_down(path);
    return NEXT(access)(path, mode);
}
int open(const char* path, int flags, ...) {
    const mode_t mode = CREATION_MODE(flags);
    slow_down(path);
    return NEXT(open)(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    const mode_t mode = CREATION_MODE(flags);
    slow_down(path);
    return NEXT(open64)(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
    const mode_t mode = CREATION_MODE(flags);
    slow_down(path);
    return NEXT(openat)(dir, path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
    slow_down(path);
    return NEXT(fopen)(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    slow_down(path);
    return NEXT(fopen64)(path, mode);
}
DIR* opendir(const char* path) {
    slow_down(path);
    return NEXT(opendir)(path);
}
int unlink(const char* path) {
    slow_down(path);
    return NEXT(unlink)(path);
}
int rename(const char* from, const char* to) {
    slow_down(from);
    return NEXT(rename)(from, to);
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    slow_down(from);
    return NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}
int mkdir(const char* path, mode_t mode) {
    slow_down(path);
    return NEXT(mkdir)(path, mode);
}
