#!/usr/bin/python3
"""The same round trip as bench_soap_call's BM_RoundTrip_Spyne_100Ints made by
zeep, the reference client: process CPU time per call against the spyne server.

usage: zeep_roundtrip.py KORVA_SOAP_BINARY [CALLS]
"""

import os
import subprocess
import sys
import tempfile
import time

import zeep

here = os.path.dirname(os.path.abspath(__file__))
server_script = os.path.join(here, "..", "..", "tests", "soap", "interop", "spyne_server.py")


def main():
    korva = sys.argv[1]
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    server = subprocess.Popen(["/usr/bin/python3", server_script, "0"], stdout=subprocess.PIPE)
    try:
        port = int(server.stdout.readline().split()[1])
        with tempfile.NamedTemporaryFile(suffix=".wsdl") as wsdl:
            wsdl.write(subprocess.run([korva, "wsdl", "ICargas", "--address",
                                       "http://127.0.0.1:%d/cargas" % port],
                                      check=True, capture_output=True).stdout)
            wsdl.flush()
            client = zeep.Client(wsdl.name)
            ints = {"int": [i * 1000 for i in range(1, 101)]}
            client.service.AgruparCargas(ints)
            cpu, wall = time.process_time(), time.perf_counter()
            for _ in range(calls):
                result = client.service.AgruparCargas(ints)
                assert result.Objeto == 5050000
            cpu, wall = time.process_time() - cpu, time.perf_counter() - wall
        print("zeep AgruparCargas, 100 ints: %.0f us CPU, %.0f us wall per call (%d calls)"
              % (cpu / calls * 1e6, wall / calls * 1e6, calls))
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    main()
