# Shared by the bench/<name> scripts (sourced, not run): the build folder, the quick mode,
# the database server, the tools a benchmark needs, and what runs at exit.
#   BUILD_DIR    the build to use (default build/), relative to the source folder or absolute
#   BENCH_QUICK  1: quick mode. Tiny sizes through the same code; every figure is withheld
#                and the script prints only "quick: ok" ("quick: left out (...)" when a tool
#                that scripts/install-deps.sh does not install is missing; on failure its
#                output and "quick: FAILED")
# Expects `set -eu` and `name` (the benchmark's name) from the sourcing script.
# shellcheck disable=SC2154
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
quick=0
[ "${BENCH_QUICK:-0}" = 1 ] && quick=1

# Commands to run at exit, last registered first (bench_at_exit "command").
_bench_exit=""
_bench_left_out=""
_bench_quick_log=""
bench_at_exit() { _bench_exit="$1; $_bench_exit"; }
_bench_finish() {
  rc=$?
  set +e
  eval "$_bench_exit"
  if [ "$quick" = 1 ]; then
    exec 1>&3
    if [ "$rc" = 0 ] && [ -n "$_bench_left_out" ]; then
      echo "quick: left out ($_bench_left_out)"
    elif [ "$rc" = 0 ]; then
      echo "quick: ok"
    else
      [ -z "$_bench_quick_log" ] || cat "$_bench_quick_log" >&2
      echo "quick: FAILED (status $rc)"
    fi
    [ -z "$_bench_quick_log" ] || rm -f "$_bench_quick_log"
  fi
  exit "$rc"
}
trap _bench_finish EXIT
trap 'exit 130' INT TERM
if [ "$quick" = 1 ]; then
  # Everything the benchmark prints goes aside: a figure of a tiny run would mislead. It is
  # shown when the benchmark fails.
  _bench_quick_log=$(mktemp "${TMPDIR:-/tmp}/vt-bench-$name.XXXXXX")
  exec 3>&1 1>"$_bench_quick_log"
fi

# bench_size FULL QUICK: the size to use in this mode.
bench_size() { if [ "$quick" = 1 ]; then echo "$2"; else echo "$1"; fi; }

# bench_need TOOL PACKAGE: a tool the benchmark can not do without. When it is missing the
# benchmark says so; that is a failure when scripts/install-deps.sh installs the package (the
# machine is not set up), otherwise the benchmark is left out (status 0).
bench_need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if grep -qw -- "$2" "$top/scripts/install-deps.sh"; then
    echo "$name: needs $1 (package $2; run scripts/install-deps.sh)" >&2
    exit 1
  fi
  _bench_left_out="needs $1, package $2"
  echo "$name: left out: needs $1 (package $2)" >&2
  exit 0
}

# bench_data DIR: sets `cache` to the folder for generated data that is kept between runs
# (DIR under .cache/bench/). Quick mode makes its tiny data afresh in a temporary folder,
# removed at exit, so that the generators run too.
bench_data() {
  if [ "$quick" = 1 ]; then
    cache=$(mktemp -d "${TMPDIR:-/tmp}/vt-bench-data.XXXXXX")
    bench_at_exit "rm -rf '$cache'"
  else
    cache=$top/.cache/bench/$1
    mkdir -p "$cache"
  fi
}

# bench_server: a MariaDB server for the benchmark, its address in VELTRASTOR_TEST_MYSQL_*.
# The server already named there (the one scripts/test runs) is used as it is; otherwise a
# private one is started and stopped at exit.
bench_server() {
  bench_need mariadb mariadb-client
  if [ -z "${VELTRASTOR_TEST_MYSQL_PORT:-}" ]; then
    _srv=$(mktemp -d "${TMPDIR:-/tmp}/vt-bench-srv.XXXXXX")
    bench_at_exit "'$top/scripts/test-server.sh' stop '$_srv' >/dev/null 2>&1; rm -rf '$_srv'"
    _env=$("$top/scripts/test-server.sh" start "$_srv")
    eval "$_env"
  fi
  export MYSQL_PWD="$VELTRASTOR_TEST_MYSQL_PASSWORD"
}

# bench_sql [mariadb options] -e STATEMENTS: the mariadb client on the benchmark's server.
bench_sql() {
  mariadb --no-defaults --local-infile=1 -h "${VELTRASTOR_TEST_MYSQL_HOST:-127.0.0.1}" \
    -P "$VELTRASTOR_TEST_MYSQL_PORT" -u "$VELTRASTOR_TEST_MYSQL_USER" -N "$@"
}

# bench_database NAME: a fresh database NAME on the server, dropped at exit.
bench_database() {
  bench_sql -e "drop database if exists $1; create database $1 character set utf8mb4"
  bench_at_exit "bench_sql -e 'drop database if exists $1' >/dev/null 2>&1"
}
