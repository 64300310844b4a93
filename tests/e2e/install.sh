#!/bin/sh
# Installs the build (BUILD_DIR, default build-test) into a temporary prefix with
# `cmake --install` and checks what lands there: both programs run from it, the menu entry
# validates, the icon is well-formed SVG, and both manual pages render without a single
# warning and name every parameter that `--help` lists.
# Then it makes the Debian package (`cpack -G DEB`, into the temporary folder; about 15 s) and
# checks its files, its dependencies, that apt can resolve them here, and that the unpacked
# program runs. A package made from a sanitizer build (scripts/test's) depends on the
# sanitizer runtimes; only a Release build's package is checked to be free of them.
# VELTRASTOR_CHECK_DEB=0 leaves the package out. Exits non-zero when any check fails.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build-test}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
work=$(mktemp -d /tmp/vt-install.XXXXXX)
trap '[ -n "${KEEP_E2E:-}" ] || rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
check() { # check NAME COMMAND...
  name=$1; shift
  if "$@" >"$work/out" 2>&1; then pass "$name"; else fail "$name"; cat "$work/out"; fi
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL cmake --install $build"
  exit 1
fi
gui=$(sed -n 's/^VELTRASTOR_BUILD_GUI:BOOL=//p' "$build/CMakeCache.txt")

files="bin/veltrastor bin/veltrastor-sql share/man/man1/veltrastor.1 share/man/man1/veltrastor-sql.1"
[ "$gui" = ON ] && files="$files share/applications/veltrastor.desktop share/icons/hicolor/scalable/apps/veltrastor.svg"
for f in $files; do
  if [ -f "$prefix/$f" ]; then pass "installed $f"; else fail "installed $f: missing"; fi
done
for f in bin/veltrastor bin/veltrastor-sql; do
  if [ -x "$prefix/$f" ]; then pass "$f is executable"; else fail "$f is not executable"; fi
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
out=$("$prefix/bin/veltrastor" --version 2>&1)
if [ "$out" = "veltrastor $version" ]; then pass "installed veltrastor --version"; else fail "installed veltrastor --version: [$out]"; fi
check "installed veltrastor-sql runs a statement" sh -c \
  "'$prefix/bin/veltrastor-sql' '$top/examples/dbf' 'select count(*) as n from CUSTOMER' | grep -qx '{\"n\":5}'"

if [ "$gui" = ON ]; then
  if command -v desktop-file-validate >/dev/null; then
    check "veltrastor.desktop validates" desktop-file-validate "$prefix/share/applications/veltrastor.desktop"
  else
    fail "desktop-file-validate is missing (scripts/install-deps.sh installs desktop-file-utils)"
  fi
  check "the icon is well-formed SVG" python3 -c \
    "import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); sys.exit(d.documentElement.tagName != 'svg')" \
    "$prefix/share/icons/hicolor/scalable/apps/veltrastor.svg"
fi

# Manual pages: rendered as man(1) does, every warning of troff counts as a failure.
for page in veltrastor veltrastor-sql; do
  src="$prefix/share/man/man1/$page.1"
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$src" >/dev/null 2>"$work/$page.err"
  st=$?
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$src" >"$work/$page.txt" 2>>"$work/$page.err"
  if [ $st -eq 0 ] && [ ! -s "$work/$page.err" ] && [ -s "$work/$page.txt" ]; then
    pass "man page $page renders without warnings"
  else
    fail "man page $page renders without warnings"
    cat "$work/$page.err"
  fi
  # Every parameter of --help is described (the page keeps up with the program).
  "$prefix/bin/$page" --help >"$work/$page.help" 2>&1
  missing=""
  for p in $(grep -oE -- '(^| )(--?[a-z][a-z-]*|[a-z_]+=)' "$work/$page.help" | tr -d ' ' | sort -u); do
    grep -qF -- "$p" "$work/$page.txt" || missing="$missing $p"
  done
  if [ -z "$missing" ]; then pass "man page $page names every parameter of --help"; else fail "man page $page lacks:$missing"; fi
  for section in SYNOPSIS "EXIT STATUS" EXAMPLES FILES; do
    grep -q "^$section" "$work/$page.txt" || fail "man page $page has no $section section"
  done
done

if [ "${VELTRASTOR_CHECK_DEB:-1}" != 0 ]; then
  if (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1; then
    pass "cpack -G DEB"
  else
    fail "cpack -G DEB"
    cat "$work/cpack.log"
  fi
  deb=$(find "$work/package" -maxdepth 1 -name 'veltrastor_*.deb' | head -n 1)
  if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for lib in libqt6widgets6 libmariadb3 libsqlite3-0 libpcre2-8-0 libssl3 libssh-4 libcurl4 libfmt9; do
      case "$depends" in *"$lib"*) pass "package depends on $lib" ;; *) fail "package depends on $lib" ;; esac
    done
    if [ "$(sed -n 's/^VELTRASTOR_SANITIZE:BOOL=//p' "$build/CMakeCache.txt")" = ON ]; then
      echo "NOTE: $build is a sanitizer build: its package depends on the sanitizer runtimes; make packages from a Release build"
    else
      case "$depends" in
        *libasan* | *libubsan*) fail "package of a Release build depends on a sanitizer runtime" ;;
        *) pass "package does not depend on a sanitizer runtime" ;;
      esac
    fi
    dpkg-deb -c "$deb" >"$work/deb.list"
    for f in $files; do
      if grep -q "\./usr/$f\$" "$work/deb.list"; then pass "package holds /usr/$f"; else fail "package holds /usr/$f"; fi
    done
    check "apt resolves the package's dependencies" apt-get install --simulate -q "$deb"
    dpkg-deb -x "$deb" "$work/unpacked"
    out=$("$work/unpacked/usr/bin/veltrastor" --version 2>&1)
    if [ "$out" = "veltrastor $version" ]; then pass "packaged veltrastor runs"; else fail "packaged veltrastor runs: [$out]"; fi
  else
    fail "cpack made no .deb"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "install.sh: $failures check(s) failed"
  exit 1
fi
echo "install.sh: all checks passed"
