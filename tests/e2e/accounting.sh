#!/bin/sh
# End-to-end: every source row ends written, skipped as the write mode intends, or rejected
# into the bad-record file, and the run log, the summary and the exit status say which, with
# counts that match the table. Runs the built program as a user would against the private
# MariaDB server of scripts/test (VELTRASTOR_TEST_MYSQL_*) and the sample folder examples/dbf:
#   - Append into a table whose unique key already holds some of the rows' keys;
#   - Upsert by a key that is not unique in the target, where an insert collides with
#     another unique key;
#   - several tables into one, one of them missing.
# Exits non-zero when any case fails.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build-test}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
prog="$build/src/veltrastor"
: "${VELTRASTOR_TEST_MYSQL_PORT:?the test server is not running (run through scripts/test)}"
work=$(mktemp -d /tmp/vt-e2e-acc.XXXXXX)
trap '[ -n "${KEEP_E2E:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
export MYSQL_PWD="$VELTRASTOR_TEST_MYSQL_PASSWORD"
db=vt_e2e_acc
sql() { mariadb --no-defaults -h 127.0.0.1 -P "$VELTRASTOR_TEST_MYSQL_PORT" -u "$VELTRASTOR_TEST_MYSQL_USER" -N "$@"; }
sql -e "drop database if exists $db; create database $db character set utf8mb4"
logon="dbf_database=$top/examples/dbf mysql_server=127.0.0.1 mysql_port=$VELTRASTOR_TEST_MYSQL_PORT mysql_username=$VELTRASTOR_TEST_MYSQL_USER mysql_database=$db"
export VELTRASTOR_MYSQL_PASSWORD="$VELTRASTOR_TEST_MYSQL_PASSWORD"
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }
contains() { if grep -qF -- "$3" "$2"; then pass "$1"; else fail "$1: [$3] not in $2"; cat "$2"; fi; }
run() { # run LOG SESSION: the program's exit status
  # shellcheck disable=SC2086
  "$prog" logfile="$1" session="$2" $logon >"$1.stderr" 2>&1
  echo $?
}
# The number after "LABEL: " on the last such line of a log ("" when missing).
figure() { sed -n "s/.*$2: \([0-9]*\).*/\1/p" "$1" | tail -n 1; }
table_session() { # FILE TABLE TARGET MODE KEY
  printf '[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=%s\r\nDestTable=%s\r\nLoadType=%s\r\nUpdateKey=%s\r\nErrorsToAllow=0\r\n' "$2" "$3" "$4" "$5" >"$1"
}
bad_file="$HOME/Documents/Veltrastor"

# --- Append: ORDERS (39 rows, customers 1..6) into a table whose unique key is the customer
# and which already holds customer 1: 5 rows arrive, 34 are skipped, none is rejected.
sql $db -e "create table dup (ORDERNO int, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, STATUS varchar(10), unique key(CUSTID));
            insert into dup values (1, 1, null, null, null, 'old')"
table_session "$work/dup.uld" ORDERS dup 0 ""
st=$(run "$work/dup.log" "$work/dup.uld")
expect "duplicate keys: exit status" 0 "$st"
expect "duplicate keys: rows in the table" 6 "$(sql $db -e "select count(*) from dup")"
expect "duplicate keys: converted = rows that arrived" 5 "$(figure "$work/dup.log" "Total Convert Records")"
expect "duplicate keys: skipped in the summary" 34 "$(figure "$work/dup.log" "Total Skipped Records")"
contains "duplicate keys: the item line" "$work/dup.log" "5 records    Elapsed: "
contains "duplicate keys: the item line says skipped" "$work/dup.log" "34 rows skipped: the key already exists in the target."
expect "duplicate keys: the old row is untouched" old "$(sql $db -e "select STATUS from dup where ORDERNO = 1")"
[ -e "$bad_file/orders_bad.csv" ] && fail "duplicate keys: a bad-record file was written" || pass "duplicate keys: no bad-record file"

# --- Upsert by NAME, which is not a unique key of the target: rows are updated by name or
# inserted. The insert of O'Brien Hardware collides with the primary key CUSTID 3 that
# another name holds: that row is rejected, never counted as written.
sql $db -e "create table su (CUSTID int primary key, NAME varchar(60), CITY varchar(60), COUNTRY varchar(60), SINCE date, CREDIT decimal(12,2), VIP tinyint, NOTES text);
            insert into su (CUSTID, NAME) values (3, 'Someone else')"
table_session "$work/su.uld" CUSTOMER su 3 NAME
st=$(run "$work/su.log" "$work/su.uld")
expect "simple upsert: exit status (a row was rejected)" 2 "$st"
expect "simple upsert: rows in the table" 5 "$(sql $db -e "select count(*) from su")"
expect "simple upsert: the other name keeps its row" "Someone else" "$(sql $db -e "select NAME from su where CUSTID = 3")"
expect "simple upsert: converted" 4 "$(figure "$work/su.log" "Total Convert Records")"
expect "simple upsert: rejected" 1 "$(figure "$work/su.log" "Total Rejected Records")"
contains "simple upsert: the item line" "$work/su.log" "4 records    Elapsed: "
if grep -q "O'Brien" "$bad_file/customer_bad.csv" 2>/dev/null && [ "$(grep -c . "$bad_file/customer_bad.csv")" -ge 1 ]; then
  pass "simple upsert: the rejected row is in the bad-record file"
else
  fail "simple upsert: the rejected row is not in the bad-record file"; ls -l "$bad_file" 2>&1; cat "$work/su.log"
fi

# --- Several tables into one, the second missing: it fails alone, the others convert with
# the session's column selection.
printf '[Load]\r\nConvertType=TableSetToTable\r\nSourceType=TableSet\r\nDestType=Table\r\nSelectedItems=CUSTOMER,NOPE,SUPPLIER\r\nColumns=2|3\r\nSelectedColumnNames=NAME|CITY\r\nMapColumns=1\r\nDestTable=contacts\r\nLoadType=1\r\nErrorsToAllow=0\r\n' >"$work/set.uls"
sql $db -e "create table contacts (NAME varchar(60), CITY varchar(60))"
st=$(run "$work/set.log" "$work/set.uls")
expect "several into one: exit status" 2 "$st"
contains "several into one: two succeeded" "$work/set.log" "Succeeded 2 tables"
contains "several into one: one failed" "$work/set.log" "Failed (partly) 1 tables"
in_table=$(sql $db -e "select count(*) from contacts")
expect "several into one: converted = rows in the table" "$in_table" "$(figure "$work/set.log" "Total Convert Records")"
expect "several into one: names and cities" 0 "$(sql $db -e "select count(*) from contacts where NAME is null or CITY is null or NAME = CITY")"

if [ $failures -gt 0 ]; then exit 1; fi
echo "accounting cases passed"
