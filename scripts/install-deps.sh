#!/bin/sh
# Installs everything the build, the tests and the benchmarks need (Debian 12, as root):
# Xvfb for the GUI tests on a real X server, dpkg-dev for the Debian package (dpkg-shlibdeps),
# man and desktop-file-utils for the checks of the installed files, pgdbf for the query-tool
# benchmark's comparison, galera-4, rsync and iproute2 (ss) for the private Galera cluster of
# tests/e2e/galera.sh, python3-dbf and python3-dbfread to read back the DBF files we write.
set -eu
packages="build-essential cmake ninja-build ccache pkg-config python3 git
  libsqlite3-dev libmariadb-dev libpcre2-dev libssl-dev libssh-dev libcurl4-openssl-dev libfmt-dev
  qt6-base-dev libqscintilla2-qt6-dev libgl-dev googletest libgtest-dev
  mariadb-server mariadb-client galera-4 rsync iproute2 openssh-server openssh-client cron clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core
  dpkg-dev man-db groff-base desktop-file-utils
  pgdbf python3-dbf python3-dbfread"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: missing packages:$missing (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # shellcheck disable=SC2086
  apt-get install -y -q --no-install-recommends $missing
fi
