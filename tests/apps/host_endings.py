#!/usr/bin/env python3
"""Hosts of the module end cleanly, however they end.

For each ending (LibExitSafe + unload; LibExitSafe without unloading; neither)
the C host and the Python host (examples/python/korva_host.py's KorvaModule)
run a batch report in a process of their own; the process must exit 0, its
buffered last line must arrive, and nothing may be reported on stderr by a
sanitizer. Then a Python host calls the module from two other threads at
once: both get KORVA_WRONG_THREAD with a reason at once, and the loading
thread is served afterwards.

    host_endings.py MODULE [C_HOST] [--no-python]
(--no-python: a sanitizer build, whose module Python cannot load.)
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "examples", "python")
ENDINGS = ("unload", "libexit", "none")

PYTHON_HOST = r"""
import sys
sys.path.insert(0, sys.argv[1])
import korva_host
module_path, ending, pdf = sys.argv[2:5]
m = korva_host.KorvaModule(module_path)
rc, handle = m.open_handle()
assert rc == 0, m.last_error()
assert m.bind(handle) == 0, m.last_error()
assert m.batch(1, "01/01/2026", "28/02/2026", pdf=pdf) == 0, m.last_error()
if ending in ("unload", "libexit"):
    assert m.release() == 0, m.last_error()
    assert m.close_handle(handle) == 0, m.last_error()
if ending == "unload":
    m.unload()
sys.stdout.write("host ended: %s\n" % ending)
"""

THREADS = r"""
import sys, threading
sys.path.insert(0, sys.argv[1])
import korva_host
module_path, pdf = sys.argv[2:4]
m = korva_host.KorvaModule(module_path)
rc, handle = m.open_handle()
assert rc == 0, m.last_error()
assert m.bind(handle) == 0, m.last_error()
results = {}
start = threading.Barrier(2)
def call(n):
    start.wait()
    rc = m.batch(1, "01/01/2026", "28/02/2026", pdf=pdf)
    results[n] = (rc, m.last_error())
threads = [threading.Thread(target=call, args=(n,)) for n in range(2)]
for t in threads:
    t.start()
for t in threads:
    t.join(30)
    assert not t.is_alive(), "a call from another thread hangs"
for n in range(2):
    rc, why = results[n]
    assert rc == korva_host.KORVA_WRONG_THREAD, results
    assert "thread" in why, why
# Nothing reached the file; the loading thread is still served.
import os
assert not os.path.exists(pdf)
assert m.batch(1, "01/01/2026", "28/02/2026", pdf=pdf) == 0, m.last_error()
assert m.release() == 0 and m.close_handle(handle) == 0
print("threads refused")
"""

failures = []


def run(what, command, expect):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        p = subprocess.run(command, capture_output=True, text=True, timeout=120, env=env)
    except subprocess.TimeoutExpired:
        failures.append("%s: no end in 120 s" % what)
        return
    bad = [s for s in ("AddressSanitizer", "LeakSanitizer", "runtime error:", "Traceback")
           if s in p.stderr]
    if p.returncode != 0 or expect not in p.stdout or bad:
        failures.append("%s: exit %d, stdout %r, stderr:\n%s" % (what, p.returncode, p.stdout,
                                                                  p.stderr[-3000:]))
    else:
        print("PASS:", what)


def main():
    args = [a for a in sys.argv[1:] if a != "--no-python"]
    python = "--no-python" not in sys.argv
    module = os.path.abspath(args[0])
    c_host = args[1] if len(args) > 1 else None
    with tempfile.TemporaryDirectory() as tmp:
        for ending in ENDINGS:
            pdf = os.path.join(tmp, "c-%s.pdf" % ending)
            if c_host:
                run("C host, ending %s" % ending, [c_host, module, ending, pdf],
                    "host ended: %s" % ending)
            if not python:
                continue
            pdf = os.path.join(tmp, "py-%s.pdf" % ending)
            run("Python host, ending %s" % ending,
                [sys.executable, "-c", PYTHON_HOST, EXAMPLE, module, ending, pdf],
                "host ended: %s" % ending)
        if python:
            run("Python host, two other threads at once",
                [sys.executable, "-c", THREADS, EXAMPLE, module, os.path.join(tmp, "t.pdf")],
                "threads refused")
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
