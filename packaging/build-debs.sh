#!/usr/bin/env bash
# Builds the Debian packages from a build tree, as Debian ships libraries:
#   libkorva-runtime<soversion>  the shared runtime (named after its soname)
#   libkorva-module<soversion>   the report module (named after its soname)
#   korva-received-products      korva-report, korva-soap, korva-host, manual pages
#   libkorva-dev                 korva_module.h, the handle header, .so links,
#                                CMake package, pkg-config file, the Python example
# Each library package carries its shlibs, symbols and ldconfig trigger; the
# exported symbols are checked against packaging/*.symbols (dpkg-gensymbols
# -c4), so any change of the exported interface stops the build.
#   build-debs.sh BUILD_DIR OUT_DIR
# KORVA_UPDATE_SYMBOLS=1 rewrites packaging/*.symbols from the build instead
# (after a deliberate change of the interface, with a new soname if it breaks).
set -euo pipefail
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
# shellcheck disable=SC1091
source "$bin/korva-package.env" # version, soversion, libdir, maintainer
arch=$(dpkg --print-architecture)
work=$(mktemp -d "${TMPDIR:-/tmp}/korva-debs.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "build-debs: $*" >&2
  exit 1
}

rt_pkg=libkorva-runtime$soversion
mod_pkg=libkorva-module$soversion
prog_pkg=korva-received-products
dev_pkg=libkorva-dev
packages=("$rt_pkg" "$mod_pkg" "$prog_pkg" "$dev_pkg")

# The dpkg tools read debian/control and debian/shlibs.local from the folder
# they run in.
mkdir -p "$work/src/debian"
{
  printf 'Source: korva\nMaintainer: %s\n' "$maintainer"
  for pkg in "${packages[@]}"; do printf '\nPackage: %s\nArchitecture: any\n' "$pkg"; done
} >"$work/src/debian/control"
cat >"$work/src/debian/shlibs.local" <<EOF
libkorva_runtime $soversion $rt_pkg (>= $version)
libkorva_module $soversion $mod_pkg (>= $version)
EOF

# Each component into its own tree.
stage() { # stage COMPONENT PACKAGE
  cmake --install "$bin" --prefix "$work/$2/usr" --component "$1" --strip >/dev/null
}
stage runtime "$rt_pkg"
stage module "$mod_pkg"
stage programs "$prog_pkg"
stage dev "$dev_pkg"
mkdir -p "$work/$dev_pkg/usr/share/doc/$dev_pkg/examples"
install -m 0644 "$src/examples/python/korva_host.py" "$work/$dev_pkg/usr/share/doc/$dev_pkg/examples/"

# Manual pages from the programs' own --help.
man1=$work/$prog_pkg/usr/share/man/man1
mkdir -p "$man1"
while IFS='|' read -r prog name; do
  QT_QPA_PLATFORM=offscreen help2man --no-info --no-discard-stderr --version-string="$version" \
    --name="$name" --output="$man1/$prog.1" "$work/$prog_pkg/usr/bin/$prog" \
    >"$work/help2man.log" 2>&1 || {
    cat "$work/help2man.log" >&2
    fail "help2man failed for $prog"
  }
  gzip -9n "$man1/$prog.1"
done <<'EOF'
korva-report|write the received-products report to PDF or XLSX without a window
korva-soap|list, describe and call the SOAP contracts of the Korva system
korva-host|sample host of the Korva received-products report module
EOF

# Copyright and changelog in every package.
for pkg in "${packages[@]}"; do
  doc=$work/$pkg/usr/share/doc/$pkg
  mkdir -p "$doc"
  install -m 0644 "$here/copyright" "$doc/copyright"
  gzip -9nc "$here/changelog" >"$doc/changelog.gz"
  chmod 0644 "$doc/changelog.gz"
done

lib=usr/$libdir
# The exported interface of a library, checked against the committed list;
# then its shlibs and the ldconfig trigger.
library_control() { # library_control PACKAGE LIBNAME
  local pkg=$1 name=$2 root=$work/$1
  local file=$root/$lib/$name.so.$soversion template=$here/$1.symbols
  mkdir -p "$root/DEBIAN"
  [[ -f $file ]] || fail "$pkg lacks $name.so.$soversion"
  chmod 0644 "$file"
  if [[ ${KORVA_UPDATE_SYMBOLS:-} == 1 ]]; then
    rm -f "$template" # an existing file would be kept as the basis
    (cd "$work/src" && dpkg-gensymbols -q -p"$pkg" -v"$version" -P"$root" -e"$file" \
      -O"$template")
    sed -i '1a\* Build-Depends-Package: libkorva-dev' "$template"
  fi
  [[ -f $template ]] || fail "no $template (KORVA_UPDATE_SYMBOLS=1 writes it)"
  # Checked as a later version: dpkg-gensymbols lets symbols of the version
  # being built vanish silently (as not yet released ones).
  if ! (cd "$work/src" && dpkg-gensymbols -p"$pkg" -v"$version+check" -P"$root" -e"$file" \
    -I"$template" -O"$root/DEBIAN/symbols" -c4 >"$work/$pkg.symbols.log" 2>&1); then
    cat "$work/$pkg.symbols.log" >&2
    fail "the exported interface of $name differs from packaging/$pkg.symbols"
  fi
  echo "$name $soversion $pkg (>= $version)" >"$root/DEBIAN/shlibs"
  echo "activate-noawait ldconfig" >"$root/DEBIAN/triggers"
  chmod 0644 "$root/DEBIAN/symbols" "$root/DEBIAN/shlibs" "$root/DEBIAN/triggers"
}
library_control "$rt_pkg" libkorva_runtime
library_control "$mod_pkg" libkorva_module

# The Depends of a package's ELF files, from dpkg-shlibdeps.
depends() { # depends PACKAGE
  local root=$work/$1 files
  mapfile -t files < <(find "$root/usr" -type f \( -name '*.so*' -o -path '*/bin/*' \) | sort)
  if ! (cd "$work/src" && dpkg-shlibdeps -O -l"$work/$rt_pkg/$lib" -l"$work/$mod_pkg/$lib" \
    "${files[@]}" >"$work/$1.substvars" 2>"$work/$1.shlibdeps.log"); then
    cat "$work/$1.shlibdeps.log" >&2
    fail "dpkg-shlibdeps failed for $1"
  fi
  sed -n 's/^shlibs:Depends=//p' "$work/$1.substvars"
}

# control PACKAGE SECTION DEPENDS [FIELD: VALUE]... -- SUMMARY DESCRIPTION-LINE...
control() {
  local pkg=$1 section=$2 deps=$3 root=$work/$1
  shift 3
  mkdir -p "$root/DEBIAN"
  {
    echo "Package: $pkg"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    echo "Depends: $deps"
    while [[ $1 != -- ]]; do
      echo "$1"
      shift
    done
    shift
    echo "Section: $section"
    echo "Priority: optional"
    echo "Description: $1"
    shift
    printf ' %s\n' "$@"
  } >"$root/DEBIAN/control"
}

rt_deps=$(depends "$rt_pkg")
mod_deps=$(depends "$mod_pkg")
prog_deps=$(depends "$prog_pkg")
control "$rt_pkg" libs "$rt_deps" -- \
  "Korva runtime library" \
  "The shared runtime of the Korva received-products report module: database" \
  "connections, forms, the report engine and the spreadsheet writer. A host and" \
  "the module both load it, so a connection handle means the same to both."
control "$mod_pkg" libs "$mod_deps" -- \
  "Korva received-products report module" \
  "The received-products report of the Korva management system as a library that" \
  "a host loads: a window, and batch output to PDF and XLSX. Its interface is the" \
  "C header korva_module.h (package $dev_pkg)."
control "$prog_pkg" misc \
  "$prog_deps, $mod_pkg (= $version), fonts-liberation | fonts-liberation2" \
  "Recommends: qt6-translations-l10n" -- \
  "Korva received-products report programs" \
  "korva-report writes the received-products report to PDF or XLSX without a" \
  "window, korva-soap lists and calls the SOAP contracts of the system, and" \
  "korva-host is a sample host that loads the report module and offers its window."
control "$dev_pkg" libdevel "$rt_pkg (= $version), $mod_pkg (= $version), qt6-base-dev" -- \
  "Korva report module - development files" \
  "The C header of the report module (korva_module.h), the header of the" \
  "runtime's connection handles, the CMake package KorvaRuntime, the pkg-config" \
  "file korva-runtime and an example host in Python (ctypes)."

# md5sums, modes, and the packages.
rm -f "$out"/*.deb
for pkg in "${packages[@]}"; do
  root=$work/$pkg
  find "$root" -type d -exec chmod 0755 {} +
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz -z1 --build "$root" "$out/${pkg}_${version}_$arch.deb" \
    >/dev/null
done
ls "$out"/*.deb
