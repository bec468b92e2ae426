#!/usr/bin/env bash
# The received-products report over a million item rows, through the same
# form, query and layout as the window (korva-report, batch export):
# prints the report query's time, the pages, the pages per second and the
# peak memory. Runs on a database of its own (korva_bench) in the private
# cluster, so the test database stays as it is.
#   bench/report/received_products.sh [items]   (default 1000000)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
items=${1:-1000000}
cd "$here"
scripts/pg start
eval "$(scripts/pg env)"
export PGDATABASE=korva_bench
if ! psql -d postgres -XtAc "select 1 from pg_database where datname='korva_bench'" | grep -q 1; then
  psql -U postgres -d postgres -Xqc "create database korva_bench owner \"$PGUSER\" template template0 encoding 'UTF8'"
  for f in db/postgres/*.sql; do psql -X -q -v ON_ERROR_STOP=1 -f "$f" >/dev/null; done
  echo "bench: generating $items item rows"
  time psql -XtAc "select korva_gen.generate_items($items)"
  psql -Xqc "analyze korva_ven.item_recepcao_produto; analyze korva_ven.recepcao_produto"
fi
echo "bench: report query (whole year, every kind, company 1)"
out=$(mktemp -d)/received-products.pdf
KORVA_BATCH_TIMING=1 /usr/bin/time -v build/bin/korva-report received-products --company 1 --from 01/01/2026 \
  --to 31/12/2026 --db "dbname=korva_bench" --pdf "$out" 2> "$out.time"
grep '^timing:' "$out.time" || true
secs=$(grep 'Elapsed (wall clock)' "$out.time" | awk '{print $NF}')
rss=$(grep 'Maximum resident set size' "$out.time" | awk '{print $NF}')
pages=$(pdfinfo "$out" | awk '/^Pages:/ {print $2}')
python3 - "$secs" "$pages" "$rss" <<'PY'
import sys
t = sys.argv[1]
parts = [float(p) for p in t.split(':')]
secs = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
pages = int(sys.argv[2]); rss = int(sys.argv[3]) / 1024
print(f"bench: {pages} pages in {secs:.1f} s = {pages / secs:.0f} pages/s (whole run, query included); peak {rss:.0f} MB")
PY
