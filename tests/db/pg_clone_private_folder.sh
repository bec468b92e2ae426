#!/usr/bin/env bash
# A clone in a folder the postgres user cannot enter (a 0700 home folder,
# used by root) still gets its private cluster: scripts/pg keeps the
# cluster's data and socket in a folder of its own, and removes it on
# `destroy`.
#   pg_clone_private_folder.sh <source checkout>
set -euo pipefail
src=$1
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: only root runs the cluster as another user"
  exit 77
fi
home=$(mktemp -d /tmp/korva-home.XXXXXX)
chmod 700 "$home"
clone="$home/checkout"
mkdir -p "$clone/scripts" "$clone/db"
cp "$src/scripts/pg" "$clone/scripts/"
cp -r "$src/db/postgres" "$clone/db/"
pg="$clone/scripts/pg"
cleanup() {
  "$pg" destroy >/dev/null 2>&1 || true
  rm -rf "$home"
}
trap cleanup EXIT
unset PGHOST PGPORT PGDATABASE PGUSER

where=$("$pg" where)
if [[ "$where" == "$clone"/* ]]; then
  echo "the cluster would live inside the unreachable checkout: $where" >&2
  exit 1
fi
"$pg" start
[[ $("$pg" status) == running ]]
eval "$("$pg" env)"
companies=$(psql -X -tAc "select count(*) from korva_fis.empresa")
if ! [[ $companies -gt 0 ]]; then
  echo "no sample data in the clone's cluster" >&2
  exit 1
fi
"$pg" destroy
if [[ -e "$where" ]]; then
  echo "destroy left $where behind" >&2
  exit 1
fi
echo "cluster of a clone under a 0700 folder: $where, started and removed"
