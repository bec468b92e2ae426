/* The report module's entry points for C hosts and foreign-function
 * interfaces: every function here catches whatever goes wrong inside the
 * module and returns a status code instead; KorvaLastError() then gives the
 * reason. Plain C (C99 or later); load the module with dlopen and resolve the
 * names with dlsym, or link it.
 *
 * Call order: KorvaOpenHandle (or a handle from korva::db::openHandle of the
 * shared runtime), DBSyncSafe, then Ex_F_RRelacaoProdutosRecepcionadosSafe or
 * KorvaReceivedProductsBatchSafe as often as needed, LibExitSafe,
 * KorvaCloseHandle, unload. A host may also end without LibExitSafe or
 * without unloading: the module then releases itself at process exit.
 *
 * Threads: call the module only from the thread that loaded it (for a host
 * with its own Qt application object, that object's thread). A call from any
 * other thread does nothing and returns KORVA_WRONG_THREAD; KorvaLastError()
 * may be called from any thread.
 *
 * The C++ exports of the same names without "Safe" (DBSync,
 * Ex_F_RRelacaoProdutosRecepcionados, LibExit) throw C++ exceptions derived
 * from std::exception instead; KorvaReceivedProductsBatch returns the codes
 * below and writes the reason into a buffer of the caller's. */
#ifndef KORVA_MODULE_H
#define KORVA_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    KORVA_OK = 0, /* done */
    KORVA_FAILED = 1, /* the call failed; KorvaLastError() says why */
    KORVA_BAD_ARGUMENTS = 2, /* a null or malformed argument; nothing was done */
    KORVA_NO_DATA = 3, /* batch report: the filters select no rows; no file written */
    KORVA_NOT_LOADED = 4, /* the module's load failed (the cause is in KorvaLastError())
                             or LibExit has run */
    KORVA_WRONG_THREAD = 5 /* called from a thread the module does not serve; nothing
                              was done */
};

/* A database connection handle shared by host and module (an opaque number). */
typedef uint64_t KorvaHandle;

/* The UTF-8 message of the last failure of a call of this header on the
 * calling thread ("" before the first one). A success leaves it as it is, so
 * read it right after a nonzero status. The text stays valid until the next
 * failure on the thread; long messages are cut at 4 KiB on a character
 * boundary. Never null. */
const char *KorvaLastError(void);

/* Opens a database connection for the host and stores its handle in
 * *handle. driver: "POSTGRES" (default when null) or "ORACLE"; conninfo: a
 * libpq connection string or URI, or an Oracle service name; null or "" uses
 * libpq's environment (PGHOST, PGPORT, PGDATABASE, PGUSER). */
int32_t KorvaOpenHandle(const char *driver, const char *conninfo, KorvaHandle *handle);
/* Closes a handle of KorvaOpenHandle. An unknown handle is ignored. */
int32_t KorvaCloseHandle(KorvaHandle handle);

/* Binds the module to the host's open connection and takes the hand-off
 * rows of the session (language among them). The outer arguments are
 * ignored. */
int32_t DBSyncSafe(int32_t ignored, KorvaHandle handle, int32_t ignored2);

/* Opens the received-products report window; only the low byte of modal
 * counts (0 non-modal, anything else modal: returns when the window has
 * closed). */
int32_t Ex_F_RRelacaoProdutosRecepcionadosSafe(int32_t ignored, int32_t modal);

/* Releases the module's objects; call before unloading. */
int32_t LibExitSafe(void);

/* The received-products report without a window, into a PDF and/or XLSX file
 * (pdfFile and xlsxFile may be null, not both). Call after DBSyncSafe. Dates
 * are "dd/mm/yyyy"; kind is one of E X R N C A I M D T (null: T, all);
 * reception 0 means every reception. Returns KORVA_OK, KORVA_FAILED,
 * KORVA_BAD_ARGUMENTS, KORVA_NO_DATA, KORVA_NOT_LOADED or KORVA_WRONG_THREAD.
 * KORVA_BAD_ARGUMENTS, with nothing written: a null, malformed or impossible date, a start after
 * the end, an unknown kind, a reception that is negative, not whole or not a
 * number, no output file, a file name that is not valid UTF-8. Reasons are in
 * the language of the hand-off. */
int32_t KorvaReceivedProductsBatchSafe(int32_t company, const char *from, const char *to,
                                       const char *kind, double reception, const char *pdfFile,
                                       const char *xlsxFile);

#ifdef __cplusplus
}
#endif

#endif /* KORVA_MODULE_H */
