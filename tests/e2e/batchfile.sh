#!/bin/sh
# End-to-end runs of batch files: a saved session in folders whose names hold blanks, quotes,
# $, backquotes and a line break gets its batch file from the batch-file writer (the logon
# settings go into the session file), and the script, run by sh under env -i, converts the
# same rows into the private MariaDB server of scripts/test (VELTRASTOR_TEST_MYSQL_*) as the
# program run by hand. Exits non-zero when any case fails.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build-test}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
prog="$build/src/veltrastor"
maker="$build/tests/session/vt_make_batch_file"
: "${VELTRASTOR_TEST_MYSQL_PORT:?the test server is not running (run through scripts/test)}"
[ -x "$maker" ] || { echo "FAIL $maker is not built"; exit 1; }
work=$(mktemp -d /tmp/vt-e2e-batch.XXXXXX)
trap '[ -n "${KEEP_E2E:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
export MYSQL_PWD="$VELTRASTOR_TEST_MYSQL_PASSWORD"
db=vt_e2e_batch
sql() { mariadb --no-defaults -h 127.0.0.1 -P "$VELTRASTOR_TEST_MYSQL_PORT" -u "$VELTRASTOR_TEST_MYSQL_USER" -N "$@"; }
sql -e "drop database if exists $db; create database $db character set utf8mb4"
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }

# The rows the program converts when run by hand, as the reference.
sql $db -e "create table by_hand (ORDERNO bigint primary key, CUSTID bigint, ORDERED date, TOTAL decimal(12,2), ITEMS bigint, STATUS varchar(10))"
printf '[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=ORDERS\r\nDestTable=by_hand\r\nLoadType=0\r\nErrorsToAllow=0\r\n' >"$work/by_hand.uld"
"$prog" session="$work/by_hand.uld" logfile="$work/by_hand.log" dbf_database="$top/examples/dbf" \
  mysql_server=127.0.0.1 mysql_port="$VELTRASTOR_TEST_MYSQL_PORT" mysql_username="$VELTRASTOR_TEST_MYSQL_USER" \
  mysql_password="$VELTRASTOR_TEST_MYSQL_PASSWORD" mysql_database=$db >/dev/null 2>&1
expect "the session run by hand" 39 "$(sql $db -e "select count(*) from by_hand")"
reference=$(sql $db -e "select md5(group_concat(concat_ws('|', ORDERNO, CUSTID, ORDERED, TOTAL, ITEMS, STATUS) order by ORDERNO)) from by_hand")

# A DBF folder with a blank and a quote in its name, reached through the session file's logon section.
dbf="$work/dbf it's"
mkdir -p "$dbf" && cp "$top/examples/dbf/ORDERS.dbf" "$dbf/"

# The last case keeps its session file in a plain folder: the recent-session list cannot hold a
# file name with a line break, so such a session file does not load; its log and script can.
n=0
for folder in "plain" "blanks  and 'single' \"double\" quotes" 'dollar $HOME $(touch PWNED) `touch PWNED`' "line
break; touch PWNED"; do
  n=$((n + 1))
  dir="$work/$folder"
  mkdir -p "$dir"
  session="$dir/orders.uld"
  [ $n -eq 4 ] && mkdir -p "$work/session4" && session="$work/session4/orders.uld"
  sql $db -e "create table batch_$n like by_hand"
  printf '[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=ORDERS\r\nDestTable=batch_%s\r\nLoadType=0\r\nErrorsToAllow=0\r\n' "$n" >"$session"
  if ! "$maker" "$prog" "$session" "$dir/orders.log" "$dir/orders.sh" dbf_database="$dbf" \
    mysql_server=127.0.0.1 mysql_port="$VELTRASTOR_TEST_MYSQL_PORT" mysql_username="$VELTRASTOR_TEST_MYSQL_USER" \
    mysql_password="$VELTRASTOR_TEST_MYSQL_PASSWORD" mysql_database=$db; then
    fail "batch file $n not written"
    continue
  fi
  expect "batch file $n is private and executable" "700" "$(stat -c %a "$dir/orders.sh")"
  expect "batch file $n has no password" 0 "$(grep -c -- "$VELTRASTOR_TEST_MYSQL_PASSWORD" "$dir/orders.sh")"
  (cd / && env -i HOME="$HOME" sh "$dir/orders.sh" >"$work/out_$n" 2>&1)
  expect "batch file $n exit status" 0 "$?"
  expect "batch file $n converts the same rows" "$reference" \
    "$(sql $db -e "select md5(group_concat(concat_ws('|', ORDERNO, CUSTID, ORDERED, TOTAL, ITEMS, STATUS) order by ORDERNO)) from batch_$n")"
  if grep -q "Total Convert Records: 39" "$dir/orders.log" 2>/dev/null; then pass "batch file $n log"; else fail "batch file $n log: $(cat "$dir/orders.log" "$work/out_$n" 2>&1)"; fi
  # Run directly too (the shebang line), as cron does (cron gives HOME, so do we: the settings
# store lives under it).
  (cd / && env -i HOME="$HOME" "$dir/orders.sh" >/dev/null 2>&1)
  expect "batch file $n run directly" 0 "$?"
done
expect "no path ran as shell" "" "$(find "$work" -name PWNED; ls /PWNED 2>/dev/null)"

# A refused write leaves the user's files as they were.
mkdir -p "$work/keep"
printf 'echo mine\n' >"$work/keep/orders.sh"
cp "$work/by_hand.uld" "$work/keep/orders.uld"
if "$maker" "$prog" "$work/keep/orders.uld" "$work/keep/orders.log" "/proc/orders.sh" dbf_database="$dbf" \
  mysql_server=127.0.0.1 mysql_port=1 mysql_username=u mysql_password=p mysql_database=$db 2>"$work/refused"; then
  fail "a batch file in /proc was written"
else
  expect "the refusal names the folder" 1 "$(grep -c 'the folder "/proc" is not writable' "$work/refused")"
fi
expect "the session file is untouched" "" "$(cmp "$work/by_hand.uld" "$work/keep/orders.uld")"

sql -e "drop database if exists $db"
if [ $failures -gt 0 ]; then
  echo "$failures end-to-end case(s) failed"
  exit 1
fi
echo "all end-to-end cases passed"
