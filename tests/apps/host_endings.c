/* A C host that ends in one of the ways a host may end, after real work
 * (a connection, DBSync, a batch report to PDF):
 *   unload   LibExitSafe, KorvaCloseHandle, dlclose, return from main
 *   libexit  LibExitSafe, KorvaCloseHandle, return from main (the module
 *            stays loaded until the process exits)
 *   none     return from main with the module bound and loaded
 * Usage: host_endings MODULE.so ENDING PDF. The last line goes out through
 * stdio's buffer: it reaches the reader only if the process ends cleanly. */
#define _POSIX_C_SOURCE 200809L

#include "korva_module.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef const char *(*LastErrorFn)(void);
typedef int32_t (*OpenHandleFn)(const char *, const char *, KorvaHandle *);
typedef int32_t (*CloseHandleFn)(KorvaHandle);
typedef int32_t (*DBSyncFn)(int32_t, KorvaHandle, int32_t);
typedef int32_t (*LibExitFn)(void);
typedef int32_t (*BatchFn)(int32_t, const char *, const char *, const char *, double, const char *,
                           const char *);

static void *resolve(void *lib, const char *name)
{
    void *sym = dlsym(lib, name);
    if (!sym)
        fprintf(stderr, "host_endings: the module does not export %s\n", name);
    return sym;
}

int main(int argc, char **argv)
{
    void *lib;
    void *sym[6];
    LastErrorFn lastError;
    OpenHandleFn openHandle;
    CloseHandleFn closeHandle;
    DBSyncFn dbSync;
    LibExitFn libExit;
    BatchFn batch;
    KorvaHandle handle = 0;
    const char *ending;
    int i;

    if (argc != 4) {
        fprintf(stderr, "usage: host_endings MODULE.so unload|libexit|none PDF\n");
        return 2;
    }
    ending = argv[2];
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "host_endings: dlopen: %s\n", dlerror());
        return 1;
    }
    sym[0] = resolve(lib, "KorvaLastError");
    sym[1] = resolve(lib, "KorvaOpenHandle");
    sym[2] = resolve(lib, "KorvaCloseHandle");
    sym[3] = resolve(lib, "DBSyncSafe");
    sym[4] = resolve(lib, "LibExitSafe");
    sym[5] = resolve(lib, "KorvaReceivedProductsBatchSafe");
    for (i = 0; i < 6; ++i)
        if (!sym[i])
            return 1;
    memcpy(&lastError, &sym[0], sizeof sym[0]);
    memcpy(&openHandle, &sym[1], sizeof sym[1]);
    memcpy(&closeHandle, &sym[2], sizeof sym[2]);
    memcpy(&dbSync, &sym[3], sizeof sym[3]);
    memcpy(&libExit, &sym[4], sizeof sym[4]);
    memcpy(&batch, &sym[5], sizeof sym[5]);

    if (openHandle(NULL, NULL, &handle) != KORVA_OK || dbSync(0, handle, 0) != KORVA_OK) {
        fprintf(stderr, "host_endings: %s\n", lastError());
        return 1;
    }
    if (batch(1, "01/01/2026", "28/02/2026", "T", 0, argv[3], NULL) != KORVA_OK) {
        fprintf(stderr, "host_endings: batch: %s\n", lastError());
        return 1;
    }
    if (strcmp(ending, "unload") == 0 || strcmp(ending, "libexit") == 0) {
        if (libExit() != KORVA_OK || closeHandle(handle) != KORVA_OK) {
            fprintf(stderr, "host_endings: %s\n", lastError());
            return 1;
        }
    }
    if (strcmp(ending, "unload") == 0 && dlclose(lib) != 0) {
        fprintf(stderr, "host_endings: dlclose: %s\n", dlerror());
        return 1;
    }
    printf("host ended: %s\n", ending); /* left in stdio's buffer on purpose */
    return 0;
}
