#!/usr/bin/env python3
"""A host of the Korva report module in Python, through ctypes only.

It loads the module (libkorva_module.so), opens a database connection
(KorvaOpenHandle), binds the module to it (DBSyncSafe), writes the
received-products report as PDF and XLSX (KorvaReceivedProductsBatchSafe),
shows the reason of a failure (KorvaLastError) and releases the module
(LibExitSafe, KorvaCloseHandle, unload).

Threads: call the module only from the thread that loaded it (here the main
thread, the thread of the module's application object). A call from another
thread does nothing and returns KORVA_WRONG_THREAD (5).

    korva_host.py --module /usr/lib/libkorva_module.so.0.1 --out-dir /tmp/out \
        [--db CONNINFO] [--company 1] [--from 01/01/2026] [--to 28/02/2026]

The database comes from --db (a libpq connection string) or libpq's
environment (PGHOST, PGPORT, PGDATABASE, PGUSER). Exit status: 0 done,
1 a call failed.
"""
import argparse
import ctypes
import os
import sys

# Status codes of korva_module.h.
KORVA_OK = 0
KORVA_FAILED = 1
KORVA_BAD_ARGUMENTS = 2
KORVA_NO_DATA = 3
KORVA_NOT_LOADED = 4
KORVA_WRONG_THREAD = 5


class KorvaModule:
    """The module's C-safe face, with its argument and result types."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        c = ctypes
        self._declare("KorvaLastError", c.c_char_p, [])
        self._declare("KorvaOpenHandle", c.c_int32,
                      [c.c_char_p, c.c_char_p, c.POINTER(c.c_uint64)])
        self._declare("KorvaCloseHandle", c.c_int32, [c.c_uint64])
        self._declare("DBSyncSafe", c.c_int32, [c.c_int32, c.c_uint64, c.c_int32])
        self._declare("LibExitSafe", c.c_int32, [])
        self._declare("KorvaReceivedProductsBatchSafe", c.c_int32,
                      [c.c_int32, c.c_char_p, c.c_char_p, c.c_char_p, c.c_double,
                       c.c_char_p, c.c_char_p])

    def _declare(self, name, restype, argtypes):
        fn = getattr(self.lib, name)
        fn.restype = restype
        fn.argtypes = argtypes

    def last_error(self):
        return self.lib.KorvaLastError().decode("utf-8")

    def open_handle(self, conninfo=None, driver="POSTGRES"):
        handle = ctypes.c_uint64(0)
        rc = self.lib.KorvaOpenHandle(_utf8(driver), _utf8(conninfo), ctypes.byref(handle))
        return rc, handle.value

    def close_handle(self, handle):
        return self.lib.KorvaCloseHandle(handle)

    def bind(self, handle):
        return self.lib.DBSyncSafe(0, handle, 0)

    def batch(self, company, date_from, date_to, kind="T", reception=0, pdf=None, xlsx=None):
        return self.lib.KorvaReceivedProductsBatchSafe(
            company, _utf8(date_from), _utf8(date_to), _utf8(kind), float(reception),
            _utf8(pdf), _utf8(xlsx))

    def release(self):
        return self.lib.LibExitSafe()

    def unload(self):
        """Unloads the library (dlclose); call release() first."""
        import _ctypes
        _ctypes.dlclose(self.lib._handle)
        self.lib = None


def _utf8(text):
    # Paths keep their bytes (surrogate escapes); other text is UTF-8.
    return None if text is None else os.fsencode(text)


def main(argv=None):
    cli = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    cli.add_argument("--module", required=True, help="path of libkorva_module.so")
    cli.add_argument("--out-dir", required=True, help="folder for report.pdf and report.xlsx")
    cli.add_argument("--db", help="libpq connection string (default: libpq's environment)")
    cli.add_argument("--company", type=int, default=1)
    cli.add_argument("--from", dest="date_from", default="01/01/2026")
    cli.add_argument("--to", dest="date_to", default="28/02/2026")
    args = cli.parse_args(argv)

    module = KorvaModule(args.module)
    rc, handle = module.open_handle(args.db)
    if rc != KORVA_OK:
        print("cannot connect:", module.last_error(), file=sys.stderr)
        module.release()
        return 1
    failed = False
    try:
        if module.bind(handle) != KORVA_OK:
            print("cannot bind:", module.last_error(), file=sys.stderr)
            return 1
        pdf = os.path.join(args.out_dir, "report.pdf")
        xlsx = os.path.join(args.out_dir, "report.xlsx")
        rc = module.batch(args.company, args.date_from, args.date_to, pdf=pdf, xlsx=xlsx)
        if rc == KORVA_OK:
            print("written:", pdf, xlsx)
        else:
            print("report failed (%d): %s" % (rc, module.last_error()), file=sys.stderr)
            failed = True
        # A failure and its reason: a company that does not exist.
        rc = module.batch(999, args.date_from, args.date_to, pdf=pdf)
        print("company 999: status %d, reason: %s" % (rc, module.last_error()))
    finally:
        module.release()
        module.close_handle(handle)
        module.unload()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
