#!/usr/bin/env bash
# The report to PDF beside the usual Python report library on the same
# workload: bench_report (the product's stored layout, PDF figures only) and
# the peer script drawing the same layout with the same embedded font, run in
# turn three times; prints each run and the median ratio of their times.
#   bench/report/vs_peer.sh [rows] [family-rows]     (default 100000 8)
# Needs build/bin/bench_report and python3-reportlab. The peer script is
# looked for in ../shared/perf beside the checkout (KORVA_PEER_DIR overrides).
# The machine is shared: the load average is printed before and after, and
# only the ratio of times taken side by side means anything.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
rows=${1:-100000}
family=${2:-8}
peer_dir=${KORVA_PEER_DIR:-$here/../shared/perf}
peer=$peer_dir/pdf_reportlab.py
bench=$here/build/bin/bench_report
[[ -x "$bench" ]] || { echo "vs_peer: $bench is missing (cmake --build build --target bench_report)" >&2; exit 2; }
[[ -f "$peer" ]] || { echo "vs_peer: $peer is missing (set KORVA_PEER_DIR)" >&2; exit 2; }
/usr/bin/python3 -c 'import reportlab' 2>/dev/null \
  || { echo "vs_peer: python3-reportlab is not installed (apt-get install python3-reportlab)" >&2; exit 2; }

cd "$here"
scripts/pg start >/dev/null
eval "$(scripts/pg env)"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; psql -Xqc "drop schema if exists h4_bench cascade" >/dev/null 2>&1 || true' EXIT

echo "vs_peer: $rows rows in families of $family; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Data set up once, outside the timed runs.
"$bench" "$rows" --family-rows "$family" --pdf-only --keep >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; exit 1; }

ours=() theirs=()
for round in 1 2 3; do
  line=$("$bench" "$rows" --family-rows "$family" --pdf-only --keep --out "$tmp/ours.pdf" 2>"$tmp/err" | tail -1) \
    || { cat "$tmp/err" >&2; exit 1; }
  read -r ms pages mb bytes < <(python3 -c 'import json,sys; d=json.loads(sys.argv[1]);
print(d["pdfMs"], d["pages"], d["peakMemoryMb"], d["pdfBytes"])' "$line")
  ours+=("$ms")
  printf 'round %d  ours: %5d pages %8.1f ms %6.0f pages/s  peak %5.1f MB  %s bytes\n' \
    "$round" "$pages" "$ms" "$(python3 -c "print($pages / ($ms / 1000))")" "$mb" "$bytes"
  peer_line=$(/usr/bin/python3 "$peer" "$rows" --family-rows "$family" --out "$tmp/peer.pdf" | tail -1)
  secs=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$peer_line")
  theirs+=("$(python3 -c "print($secs * 1000)")")
  echo "round $round  peer: $peer_line"
done

python3 - "${ours[*]}" "${theirs[*]}" <<'PY'
import statistics, sys
ours = [float(x) for x in sys.argv[1].split()]
peer = [float(x) for x in sys.argv[2].split()]
ratios = [p / o for o, p in zip(ours, peer)]
print("ratios (peer time / our time): " + ", ".join(f"{r:.1f}" for r in ratios))
print(f"median: ours {statistics.median(ours):.0f} ms, peer {statistics.median(peer):.0f} ms, "
      f"median ratio {statistics.median(ratios):.1f}x")
PY
echo "vs_peer: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
