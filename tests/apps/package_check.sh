#!/usr/bin/env bash
# The Debian package works where it lands: built from the build tree into a
# scratch folder, unpacked with dpkg-deb -x, its programs run from there (help,
# a batch report to PDF against the test database) loading only the unpacked
# libraries, no path of the checkout inside, and a host built against the
# unpacked headers through find_package(KorvaRuntime) and pkg-config.
#   package_check.sh BINARY_DIR SOURCE_DIR
# The database comes from libpq's environment (PGHOST, PGPORT, ...).
set -euo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korva-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package_check: $*" >&2
  exit 1
}
# Nothing may come from the build tree through the environment either.
unset LD_LIBRARY_PATH KORVA_LOCALE LC_ALL
export LANG=C.UTF-8 KORVA_SETTINGS=$scratch/no-settings.ini

# The package, as one command builds it.
start=$SECONDS
if ! cpack --config "$bin/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
fi
echo "cpack: $((SECONDS - start)) s"
debs=("$scratch"/pkg/*.deb)
((${#debs[@]} == 1)) || fail "expected one package, got ${debs[*]}"
deb=${debs[0]}

# Control data: what the programs need at run time.
control=$(dpkg-deb -f "$deb" Package Version Maintainer Depends Description)
for want in "Package: korva-received-products" "Version: 0.1" "Maintainer: " \
  libqt6core6 libqt6widgets6 libqt6printsupport6 libqt6sql6 libpq5 libxlsxwriter fonts-liberation; do
  grep -qF -- "$want" <<<"$control" || fail "control data lacks \"$want\":"$'\n'"$control"
done

# Contents: programs, both libraries with their version links, headers,
# CMake package and pkg-config file.
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for want in /bin/korva-report /bin/korva-host /libkorva_runtime.so.0.1 /libkorva_runtime.so.0 \
  /libkorva_report.so.0.1 /libkorva_report.so.0 /include/korva/korva_export.h \
  /include/korva/db/Database.h /include/korva/db/Query.h /include/korva/db/Handles.h \
  /cmake/KorvaRuntime/KorvaRuntimeConfig.cmake /cmake/KorvaRuntime/KorvaRuntimeTargets.cmake \
  /pkgconfig/korva-runtime.pc; do
  grep -q -- "^\./usr.*$want\$" <<<"$contents" || fail "the package lacks $want:"$'\n'"$contents"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
report=$usr/bin/korva-report
libdir=$(dirname "$(find "$usr" -name libkorva_runtime.so.0)")

# No path of the checkout or build tree in any file, and every ELF file finds
# its libraries relative to itself.
if hits=$(grep -rlF -e "$src" -e "$bin" "$root"); then
  fail "build paths inside: $hits"
fi
while IFS= read -r -d '' f; do
  [[ $(head -c 4 "$f") == $'\x7fELF' ]] || continue
  paths=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  [[ -n $paths ]] || fail "${f#$root} has no RUNPATH"
  IFS=: read -ra parts <<<"$paths"
  for p in "${parts[@]}"; do
    [[ $p == '$ORIGIN' || $p == '$ORIGIN/'* ]] || fail "${f#$root} has RUNPATH entry $p"
  done
done < <(find "$root" -type f -print0)

"$report" --help >"$scratch/help.txt" || fail "korva-report --help failed"
grep -q "usage: korva-report received-products" "$scratch/help.txt" || fail "no usage text"

# A batch report from the unpacked files; the loader's trace names every
# library it maps.
pdf=$scratch/out.pdf
if ! LD_DEBUG=libs "$report" received-products --company 1 --from 01/01/2026 --to 28/02/2026 \
  --pdf "$pdf" 2>"$scratch/run.log"; then
  grep -v '^ *[0-9]*:' "$scratch/run.log" >&2 || true
  fail "the batch report failed"
fi
loaded=$(sed -n 's/.*calling init: \(.*libkorva.*\)$/\1/p' "$scratch/run.log" | xargs -r realpath)
for lib in libkorva_runtime.so.0.1 libkorva_report.so.0.1; do
  grep -qx "$(realpath "$libdir")/$lib" <<<"$loaded" ||
    fail "$lib was not loaded from $libdir; loaded:"$'\n'"$loaded"
done
if grep -qF -e "$bin" -e "$src" "$scratch/run.log"; then
  fail "the loader looked into the checkout: $(grep -F -e "$bin" -e "$src" "$scratch/run.log" | head -3)"
fi
text=$(pdftotext -layout "$pdf" -)
for want in "Relação Produtos Recepcionados" "1 - KORVA ALIMENTOS LTDA" "01/01/2026 a 28/02/2026" \
  "Total Geral :" "Pág. 1 de"; do
  grep -qF -- "$want" <<<"$text" || fail "the PDF lacks \"$want\""
done

# A host built against the unpacked tree: the CMake package, then pkg-config.
consumer=$src/tests/apps/consumer
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$consumer" -B "$scratch/consumer" "${generator[@]}" -DCMAKE_PREFIX_PATH="$usr" \
  -DCMAKE_BUILD_TYPE=Release >"$scratch/consumer.log" 2>&1 &&
  cmake --build "$scratch/consumer" >>"$scratch/consumer.log" 2>&1 ||
  {
    cat "$scratch/consumer.log" >&2
    fail "the find_package(KorvaRuntime) host does not build"
  }
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 -fPIC -o "$scratch/pc_host" "$consumer/consumer_host.cpp" \
  $(pkg-config --cflags --libs korva-runtime Qt6Widgets) -ldl -Wl,-rpath,"$libdir" ||
  fail "the pkg-config host does not build"
for host in "$scratch/consumer/consumer_host" "$scratch/pc_host"; do
  out=$("$host" "$libdir/libkorva_report.so.0") || fail "${host##*/} failed: $out"
  [[ $out == *"answer 42"*"module bound"* ]] || fail "${host##*/} printed: $out"
done
echo "package_check: ok ($((SECONDS - start)) s)"
