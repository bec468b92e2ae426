/* A host written in C: loads the module with dlopen and drives it through the
 * C-safe face only (korva_module.h): a handle of its own, DBSync, a batch
 * report to PDF, failures read back through KorvaLastError, LibExit and
 * unload. Usage: tst_c_host MODULE.so (libpq's environment names the
 * database). Exit status 0 when every check holds. */
#define _POSIX_C_SOURCE 200809L

#include "korva_module.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef const char *(*LastErrorFn)(void);
typedef int32_t (*OpenHandleFn)(const char *, const char *, KorvaHandle *);
typedef int32_t (*CloseHandleFn)(KorvaHandle);
typedef int32_t (*DBSyncFn)(int32_t, KorvaHandle, int32_t);
typedef int32_t (*ReportFn)(int32_t, int32_t);
typedef int32_t (*LibExitFn)(void);
typedef int32_t (*BatchFn)(int32_t, const char *, const char *, const char *, double, const char *,
                           const char *);

static int failures = 0;

static void check(int ok, const char *what, const char *detail)
{
    if (!ok) {
        fprintf(stderr, "FAIL: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
        ++failures;
    } else {
        printf("PASS: %s\n", what);
    }
}

/* Stores the export's address in the function pointer at fn (copied, since
 * ISO C has no conversion from an object pointer to a function pointer). */
static void resolve(void *lib, const char *name, void *fn)
{
    void *sym = dlsym(lib, name);
    if (!sym) {
        fprintf(stderr, "FAIL: the module does not export %s\n", name);
        exit(1);
    }
    memcpy(fn, &sym, sizeof sym);
}

/* A status and the text KorvaLastError gives for it. */
static void checkFailure(int32_t status, int32_t expected, LastErrorFn lastError,
                         const char *needle, const char *what)
{
    const char *text = lastError();
    char detail[600];
    snprintf(detail, sizeof detail, "status %d (expected %d), last error \"%.500s\"", (int)status,
             (int)expected, text ? text : "(null)");
    check(status == expected && text && strstr(text, needle) != NULL, what, detail);
}

/* The text of a PDF file through pdftotext. */
static int pdfContains(const char *file, const char *needle)
{
    char command[1200];
    char text[65536];
    size_t n;
    FILE *pipe;
    snprintf(command, sizeof command, "pdftotext -q '%s' -", file);
    pipe = popen(command, "r");
    if (!pipe)
        return 0;
    n = fread(text, 1, sizeof text - 1, pipe);
    text[n] = 0;
    pclose(pipe);
    return strstr(text, needle) != NULL;
}

int main(int argc, char **argv)
{
    void *lib;
    LastErrorFn lastError;
    OpenHandleFn openHandle;
    CloseHandleFn closeHandle;
    DBSyncFn dbSync;
    ReportFn report;
    LibExitFn libExit;
    BatchFn batch;
    KorvaHandle handle = 0;
    char dir[] = "/tmp/tst_c_host.XXXXXX";
    char pdf[sizeof dir + 16];

    if (argc != 2) {
        fprintf(stderr, "usage: tst_c_host MODULE.so\n");
        return 2;
    }
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "FAIL: dlopen: %s\n", dlerror());
        return 1;
    }
    resolve(lib, "KorvaLastError", &lastError);
    resolve(lib, "KorvaOpenHandle", &openHandle);
    resolve(lib, "KorvaCloseHandle", &closeHandle);
    resolve(lib, "DBSyncSafe", &dbSync);
    resolve(lib, "LibExitSafe", &libExit);
    resolve(lib, "KorvaReceivedProductsBatchSafe", &batch);
    resolve(lib, "Ex_F_RRelacaoProdutosRecepcionadosSafe", &report);

    check(lastError() != NULL && lastError()[0] == 0, "no failure yet, empty last error", NULL);

    /* Failures come back as codes with their reason. */
    checkFailure(openHandle(NULL, NULL, NULL), KORVA_BAD_ARGUMENTS, lastError, "KorvaOpenHandle",
                 "KorvaOpenHandle refuses a null result pointer");
    checkFailure(dbSync(0, 987654321, 0), KORVA_FAILED, lastError, "987654321",
                 "DBSync refuses an unknown handle");
    checkFailure(openHandle("NO SUCH DRIVER", NULL, &handle), KORVA_FAILED, lastError,
                 "NO SUCH DRIVER", "KorvaOpenHandle names an unknown driver");
    check(handle == 0, "no handle after a failed open", NULL);

    if (openHandle(NULL, NULL, &handle) != KORVA_OK) {
        fprintf(stderr, "FAIL: KorvaOpenHandle: %s\n", lastError());
        return 1;
    }
    check(handle != 0, "KorvaOpenHandle gives a handle", NULL);
    check(dbSync((int32_t)0xDEADBEEF, handle, -1) == KORVA_OK, "DBSync on the host's handle",
          lastError());

    /* Non-modal (only the low byte counts): returns with the window shown;
     * LibExit releases it. */
    check(report(0, 256) == KORVA_OK, "the report window, non-modal", lastError());

    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 1;
    }
    snprintf(pdf, sizeof pdf, "%s/out.pdf", dir);
    check(batch(1, "01/01/2026", "28/02/2026", "T", 0, pdf, NULL) == KORVA_OK,
          "batch report to PDF", lastError());
    check(pdfContains(pdf, "Recepcionados"), "the PDF holds the report", pdf);
    checkFailure(batch(1, "01/01/2026", "28/02/2026", "Z", 0, pdf, NULL), KORVA_BAD_ARGUMENTS,
                 lastError, "Tipo de recep", "a batch with an unknown kind of reception");
    unlink(pdf);
    rmdir(dir);

    check(libExit() == KORVA_OK, "LibExit", lastError());
    checkFailure(dbSync(0, handle, 0), KORVA_NOT_LOADED, lastError, "não foi iniciado",
                 "DBSync after LibExit");
    check(closeHandle(handle) == KORVA_OK, "KorvaCloseHandle", lastError());
    check(dlclose(lib) == 0, "dlclose", NULL);
    /* Really gone: nothing of the shared runtime binds into the module. */
    lib = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
    check(lib == NULL, "the module is unloaded", NULL);
    if (lib)
        dlclose(lib);

    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
