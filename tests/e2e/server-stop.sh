#!/bin/sh
# End-to-end: the MariaDB server dies in the middle of an unattended conversion. The run must
# end with a non-zero exit status, its log must name the table and the rows that were lost,
# and nothing may be reported as converted that is not in the table afterwards. Uses a
# server of its own (the shared test server stays up) and a generated table of 200,000 rows.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build-test}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
prog="$build/src/veltrastor"
work=$(mktemp -d /tmp/vt-e2e-stop.XXXXXX)
cleanup() {
  "$top/scripts/test-server.sh" stop "$work/mysql" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$work/big"
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

"$build/bench/bench_dbf_decode" gen "$work/big" 200000 >/dev/null || { echo "FAIL cannot generate the table"; exit 1; }
eval "$("$top/scripts/test-server.sh" start "$work/mysql")" >/dev/null
export MYSQL_PWD="$VELTRASTOR_TEST_MYSQL_PASSWORD"
sql() { mariadb --no-defaults -h 127.0.0.1 -P "$(cat "$work/mysql/port")" -u "$VELTRASTOR_TEST_MYSQL_USER" -N "$@"; }
sql -e "create database stopdb"
logon="dbf_database=$work/big mysql_server=127.0.0.1 mysql_port=$VELTRASTOR_TEST_MYSQL_PORT mysql_username=$VELTRASTOR_TEST_MYSQL_USER mysql_password=$VELTRASTOR_TEST_MYSQL_PASSWORD mysql_database=stopdb"
printf '[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\nSelectedItems=PLAIN\r\nLoadType=Struct Only\r\nTableMaps=-1;PLAIN;plain\r\n' >"$work/create.ula"
# shellcheck disable=SC2086
"$prog" session="$work/create.ula" $logon >/dev/null 2>&1
printf '[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=PLAIN\r\nDestTable=plain\r\nLoadType=0\r\nErrorsToAllow=5\r\n' >"$work/append.uld"

# shellcheck disable=SC2086
"$prog" session="$work/append.uld" logfile="$work/run.log" $logon >"$work/stderr.txt" 2>&1 &
run=$!
n=0
i=0
while [ $i -lt 240 ]; do
  n=$(sql stopdb -e "select count(*) from plain" 2>/dev/null || echo 0)
  [ "${n:-0}" -gt 0 ] && break
  sleep 0.25
  i=$((i + 1))
done
pid=$(cat "$work/mysql/mysqld.pid")
kill -9 "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
wait $run
status=$?
[ "$status" -eq 2 ] && pass "the run ends with exit status 2 (the item failed)" || fail "exit status $status after the server died (expected 2)"

"$top/scripts/test-server.sh" resume "$work/mysql" >/dev/null
inTable=$(sql stopdb -e "select count(*) from plain")
claimed=$(sed -n 's/.*Total Convert Records: \([0-9]*\).*/\1/p' "$work/run.log" | tail -n 1)
if [ "${claimed:-x}" = "$inTable" ]; then
  pass "reported as converted ($claimed) = rows in the table ($inTable)"
else
  fail "reported ${claimed:-nothing} rows as converted but the table holds $inTable"
fi
if grep -q "PLAIN" "$work/run.log" && grep -q "was lost" "$work/run.log" && grep -q "could not be re-established" "$work/run.log"; then
  pass "the log names the table, the lost rows and that the connection could not be re-established"
else
  fail "the log does not name the table and the lost rows"; cat "$work/run.log"
fi
# The item stops at the outage: it does not read on through the table, and the log stays short
# (the first errors and a count, not a line per row or per batch).
lines=$(wc -l <"$work/run.log")
[ "$lines" -lt 200 ] && pass "the log is short ($lines lines)" || { fail "the log has $lines lines"; head -50 "$work/run.log"; }
rejected=$(sed -n 's/.*Total Rejected Records: \([0-9]*\).*/\1/p' "$work/run.log" | tail -n 1)
settled=$((inTable + ${rejected:-0}))
if [ "$settled" -lt 200000 ]; then
  pass "the item stopped at the outage ($inTable written, ${rejected:-0} rejected of 200000)"
else
  fail "the item read the whole table after the outage ($inTable written, ${rejected:-0} rejected)"
fi
if [ -n "$rejected" ] && [ "$(grep -c . "$HOME/Documents/Veltrastor/plain_bad.csv" 2>/dev/null || echo 0)" -ge "$rejected" ]; then
  pass "the rows not written are in the bad-record file"
else
  fail "the bad-record file does not hold the ${rejected:-?} rows not written"
fi
if [ $failures -gt 0 ]; then exit 1; fi
echo "server-stop case passed"
