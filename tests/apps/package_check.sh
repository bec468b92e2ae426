#!/usr/bin/env bash
# The Debian packages work where they land: built from the build tree into a
# scratch folder (symbols checked), their control data, contents and lintian's
# verdict checked, unpacked with dpkg-deb -x, the programs run from there
# (help, a batch report to PDF against the test database) loading only the
# unpacked libraries, no path of the checkout inside, a host built against the
# unpacked headers through find_package(KorvaRuntime) and pkg-config, and the
# Python example host run from the unpacked tree.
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

# The packages, as one command builds them (the exported interfaces are
# checked against packaging/*.symbols on the way).
start=$SECONDS
if ! "$src/packaging/build-debs.sh" "$bin" "$scratch/pkg" >"$scratch/debs.log" 2>&1; then
  cat "$scratch/debs.log" >&2
  fail "the package build failed"
fi
echo "packages: $((SECONDS - start)) s"
deb() { # deb PACKAGE: its file
  local f=("$scratch"/pkg/"$1"_*.deb)
  [[ -f ${f[0]} ]] || fail "no package $1 among: $(ls "$scratch/pkg")"
  echo "${f[0]}"
}
rt=$(deb libkorva-runtime0.1)
mod=$(deb libkorva-module0.1)
progs=$(deb korva-received-products)
dev=$(deb libkorva-dev)
(($(ls "$scratch"/pkg/*.deb | wc -l) == 4)) || fail "expected four packages: $(ls "$scratch/pkg")"

# Control data: what each package needs at run time, and nothing of Qt Test.
check_control() { # check_control DEB WANT...
  local control
  control=$(dpkg-deb -f "$1" Package Version Maintainer Depends Section Description)
  shift
  for want in "Version: 0.1" "Maintainer: " "$@"; do
    grep -qF -- "$want" <<<"$control" || fail "control data lacks \"$want\":"$'\n'"$control"
  done
  ! grep -q libqt6test <<<"$control" || fail "a package depends on Qt Test:"$'\n'"$control"
}
check_control "$rt" "Section: libs" libqt6core6 libqt6widgets6 libqt6printsupport6 libqt6sql6 \
  libpq5 libxlsxwriter
check_control "$mod" "Section: libs" "libkorva-runtime0.1 (>= 0.1)" libqt6core6
check_control "$progs" "libkorva-module0.1 (= 0.1)" "libkorva-runtime0.1 (>= 0.1)" \
  fonts-liberation
check_control "$dev" "Section: libdevel" "libkorva-runtime0.1 (= 0.1)" "libkorva-module0.1 (= 0.1)"
for d in "$rt" "$mod"; do
  ctrl=$(dpkg-deb --ctrl-tarfile "$d" | tar -t)
  for part in shlibs symbols triggers; do
    grep -qx "./$part" <<<"$ctrl" || fail "${d##*/} lacks $part"
  done
done

# Contents of each package.
check_contents() { # check_contents DEB PATH-SUFFIX...
  local contents
  contents=$(dpkg-deb -c "$1" | awk '{ print $6 }')
  shift
  for want in "$@"; do
    grep -q -- "^\./usr.*$want\$" <<<"$contents" || fail "the package lacks $want:"$'\n'"$contents"
  done
}
doc=/share/doc
check_contents "$rt" /libkorva_runtime.so.0.1 "$doc/libkorva-runtime0.1/copyright" \
  "$doc/libkorva-runtime0.1/changelog.gz"
check_contents "$mod" /libkorva_module.so.0.1 "$doc/libkorva-module0.1/copyright"
check_contents "$progs" /bin/korva-report /bin/korva-soap /bin/korva-host \
  /man1/korva-report.1.gz /man1/korva-soap.1.gz "$doc/korva-received-products/copyright"
check_contents "$dev" /include/korva/korva_module.h /include/korva/korva_export.h \
  /include/korva/db/Handles.h /libkorva_runtime.so /libkorva_module.so \
  /cmake/KorvaRuntime/KorvaRuntimeConfig.cmake /cmake/KorvaRuntime/KorvaRuntimeTargets.cmake \
  /pkgconfig/korva-runtime.pc "$doc/libkorva-dev/examples/korva_host.py"

# Debian's own checks: no error.
lintian --no-tag-display-limit "$scratch"/pkg/*.deb >"$scratch/lintian.log" 2>&1 || true
if grep -q '^E: ' "$scratch/lintian.log"; then
  cat "$scratch/lintian.log" >&2
  fail "lintian reports errors"
fi
echo "lintian: $(grep -c '^W: ' "$scratch/lintian.log") warnings, no error"

root=$scratch/root
for d in "$scratch"/pkg/*.deb; do
  dpkg-deb -x "$d" "$root"
done
usr=$root/usr
report=$usr/bin/korva-report
libdir=$(dirname "$(find "$usr" -name libkorva_runtime.so.0.1)")

# No path of the checkout or build tree in any file, and every ELF file finds
# its libraries relative to itself.
if hits=$(grep -rlF -e "$src" -e "$bin" "$root"); then
  fail "build paths inside: $hits"
fi
while IFS= read -r -d '' f; do
  cmp -s -n 4 "$f" <(printf '\177ELF') || continue
  paths=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  # Whatever links our libraries finds them relative to itself.
  if readelf -d "$f" | grep -q 'NEEDED.*libkorva'; then
    [[ -n $paths ]] || fail "${f#$root} has no RUNPATH"
  fi
  IFS=: read -ra parts <<<"$paths"
  for p in "${parts[@]}"; do
    [[ $p == '$ORIGIN' || $p == '$ORIGIN/'* ]] || fail "${f#$root} has RUNPATH entry $p"
  done
done < <(find "$root" -type f -print0)

"$usr/bin/korva-soap" list | grep -q "interfaces" || fail "korva-soap list failed"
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
for lib in libkorva_runtime.so.0.1 libkorva_module.so.0.1; do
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
  out=$("$host" "$libdir/libkorva_module.so.0.1") || fail "${host##*/} failed: $out"
  [[ $out == *"handle open: 1"*"module bound"* ]] || fail "${host##*/} printed: $out"
done

# The Python example host from the unpacked tree: a PDF and an XLSX, and a
# failure's reason.
example=$usr/share/doc/libkorva-dev/examples/korva_host.py
mkdir "$scratch/py"
out=$(/usr/bin/python3 "$example" --module "$libdir/libkorva_module.so.0.1" --out-dir "$scratch/py") ||
  fail "the Python example failed: $out"
[[ $out == *"company 999: status 1, reason: "?* ]] || fail "the Python example printed: $out"
pdftotext "$scratch/py/report.pdf" - | grep -qF "Recepcionados" || fail "the example's PDF is wrong"
/usr/bin/python3 -c 'import openpyxl, sys; ws = openpyxl.load_workbook(sys.argv[1]).active
sys.exit(0 if ws.max_row > 1 else 1)' "$scratch/py/report.xlsx" || fail "the example's XLSX is wrong"

# A change of the exported interface stops the package build: the symbols
# check fails for a symbol added and for one removed.
mkdir -p "$scratch/gensym/debian"
printf 'Source: korva\n\nPackage: libkorva-module0.1\nArchitecture: any\n' \
  >"$scratch/gensym/debian/control"
symbols=$src/packaging/libkorva-module0.1.symbols
sed '/^ DBSync@Base/d' "$symbols" >"$scratch/added.symbols"
{
  cat "$symbols"
  echo " KorvaRemovedFunction@Base 0.1"
} >"$scratch/removed.symbols"
for change in added removed; do
  if (cd "$scratch/gensym" && dpkg-gensymbols -plibkorva-module0.1 -v0.1+check -P"$root" \
    -e"$libdir/libkorva_module.so.0.1" -I"$scratch/$change.symbols" -O"$scratch/out.symbols" \
    -c4 >/dev/null 2>&1); then
    fail "dpkg-gensymbols accepts a symbol $change"
  fi
done
echo "package_check: ok ($((SECONDS - start)) s)"
