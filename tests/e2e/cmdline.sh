#!/bin/sh
# End-to-end runs of the built program from the command line, against the private MariaDB
# server of scripts/test (VELTRASTOR_TEST_MYSQL_*) and the sample folder examples/dbf:
# every kind of conversion, every write mode, a workspace with a missing and a broken session,
# SQL files (missing, failing with a password in the statement; a DBF-side script that creates
# and fills a table), a password parameter that
# leaves the process's command line, a logon failure, rejected rows with their bad-record
# file, unwritable log folders, and a run from a shell script under env -i. Exits non-zero
# when any case fails.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build-test}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
prog="$build/src/veltrastor"
: "${VELTRASTOR_TEST_MYSQL_PORT:?the test server is not running (run through scripts/test)}"
work=$(mktemp -d /tmp/vt-e2e.XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
export MYSQL_PWD="$VELTRASTOR_TEST_MYSQL_PASSWORD"
db=vt_e2e
sql() { mariadb --no-defaults -h 127.0.0.1 -P "$VELTRASTOR_TEST_MYSQL_PORT" -u "$VELTRASTOR_TEST_MYSQL_USER" -N "$@"; }
sql -e "drop database if exists $db; create database $db character set utf8mb4"
dbf="dbf_database=$top/examples/dbf"
my="mysql_server=127.0.0.1 mysql_port=$VELTRASTOR_TEST_MYSQL_PORT mysql_username=$VELTRASTOR_TEST_MYSQL_USER mysql_password=$VELTRASTOR_TEST_MYSQL_PASSWORD mysql_database=$db"
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
# expect NAME EXPECTED ACTUAL
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }
contains() { if grep -qF -- "$3" "$2"; then pass "$1"; else fail "$1: [$3] not in $2"; cat "$2"; fi; }
run() { # run LOG ARGS...: the program's exit status
  log=$1; shift
  # shellcheck disable=SC2068
  "$prog" logfile="$log" $@ >"$log.stderr" 2>&1
  echo $?
}
# A one-table session: table NAME, target TABLE, write mode MODE (0..3), key KEY.
table_session() {
  printf '[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=%s\r\nDestTable=%s\r\nLoadType=%s\r\nUpdateKey=%s\r\nErrorsToAllow=0\r\n' "$2" "$3" "$4" "$5" >"$1"
}

# --- every kind of conversion ---
st=$(run "$work/all.log" session="$top/examples/sessions/all-tables.ula" $dbf $my)
expect "TableSetToTableSet exit status" 0 "$st"
expect "TableSetToTableSet rows" "5 39 4 3" "$(sql $db -e "select (select count(*) from customer),(select count(*) from orders),(select count(*) from products),(select count(*) from supplier)" | tr '\t' ' ')"
contains "TableSetToTableSet summary" "$work/all.log" "Succeeded 4 tables"
st=$(run "$work/prep.log" dest_sql="$top/examples/sessions/prepare-targets.sql" $dbf $my)
expect "SQL file exit status" 0 "$st"
contains "SQL file logged" "$work/prep.log" "[info]	end execute sql."
for s in customer-upsert.uld order-totals.ulq contacts.uls; do
  st=$(run "$work/$s.log" session="$top/examples/sessions/$s" $dbf $my)
  expect "$s exit status" 0 "$st"
done
expect "QueryToTable rows" "5" "$(sql $db -e "select count(*) from order_totals")"
expect "TableSetToTable rows" "8" "$(sql $db -e "select count(*) from contacts")"
expect "non-ASCII text arrives whole" "Москва" "$(sql $db -e "select CITY from supplier where SUPPID = 1")"

# --- every write mode (target with a primary key) ---
sql $db -e "create table modes (ORDERNO bigint primary key, CUSTID bigint, ORDERED date, TOTAL decimal(12,2), ITEMS bigint, STATUS varchar(10))"
table_session "$work/append.uld" ORDERS modes 0 ""
st=$(run "$work/append.log" session="$work/append.uld" $dbf $my)
expect "Append" "0 39" "$st $(sql $db -e "select count(*) from modes")"
st=$(run "$work/append2.log" session="$work/append.uld" $dbf $my)
expect "Append again skips the duplicates" "0 39" "$st $(sql $db -e "select count(*) from modes")"
contains "Append again converts none" "$work/append2.log" "Total Convert Records: 0"
contains "Append again counts the skipped rows" "$work/append2.log" "Total Skipped Records: 39"
sql $db -e "update modes set TOTAL = 0; delete from modes where ORDERNO > 1030"
table_session "$work/update.uld" ORDERS modes 2 ORDERNO
st=$(run "$work/update.log" session="$work/update.uld" $dbf $my)
expect "Update changes the rows it finds" "0 29 0" "$st $(sql $db -e "select count(*), sum(TOTAL = 0) from modes" | tr '\t' ' ')"
table_session "$work/upsert.uld" ORDERS modes 3 ORDERNO
sql $db -e "update modes set TOTAL = 0 where ORDERNO = 1001"
st=$(run "$work/upsert.log" session="$work/upsert.uld" $dbf $my)
expect "Upsert inserts and updates" "0 39 12.35" "$st $(sql $db -e "select count(*), (select TOTAL from modes where ORDERNO = 1001) from modes" | tr '\t' ' ')"
sql $db -e "insert into modes (ORDERNO) values (99999)"
table_session "$work/replace.uld" ORDERS modes 1 ""
st=$(run "$work/replace.log" session="$work/replace.uld" $dbf $my)
expect "Replace empties the table first" "0 39 0" "$st $(sql $db -e "select count(*), sum(ORDERNO = 99999) from modes" | tr '\t' ' ')"

# --- Upsert into a table without a unique key: rows are updated by the key, not inserted again ---
sql $db -e "create table modes_nokey like modes; alter table modes_nokey drop primary key"
table_session "$work/upsert-nokey.uld" ORDERS modes_nokey 3 ORDERNO
run "$work/upsert-nokey1.log" session="$work/upsert-nokey.uld" $dbf $my >/dev/null
st=$(run "$work/upsert-nokey2.log" session="$work/upsert-nokey.uld" $dbf $my)
expect "Upsert without a unique key keeps one row per key" "0 39" "$st $(sql $db -e "select count(*) from modes_nokey")"

# --- rejected rows: exit status 2 and a bad-record file with exactly those rows ---
sql $db -e "create table strict_orders (ORDERNO bigint, CUSTID bigint, ORDERED date, TOTAL decimal(12,2), ITEMS bigint, STATUS enum('Shipped'))"
table_session "$work/strict.uld" ORDERS strict_orders 0 ""
st=$(run "$work/strict.log" session="$work/strict.uld" $dbf $my)
expect "rejected rows exit status" 2 "$st"
expect "accepted rows arrive" 31 "$(sql $db -e "select count(*) from strict_orders")"
bad="$HOME/Documents/Veltrastor/orders_bad.csv"
if [ -f "$bad" ]; then
  expect "bad-record file holds the rejected rows" 8 "$(grep -c '"Open"' "$bad")"
else
  fail "no bad-record file at $bad"
fi
contains "the log counts the rejected rows" "$work/strict.log" "8 rows can not convert."
contains "the log points at the bad-record file" "$work/strict.log" "Please see the Bad File: $bad"

# --- a workspace: a missing session, one that fails to load, a good one: all tried, status 2 ---
table_session "$work/noload.uld" ORDERS modes Sideways ""
printf '%s\n%s\n%s\n' "$work/missing.uld" "$work/noload.uld" "$work/append.uld" >"$work/ws.txt"
st=$(run "$work/ws.log" workspace="$work/ws.txt" $dbf $my)
expect "workspace with a missing and a broken session" 2 "$st"
contains "workspace names the missing file" "$work/ws.log" "session file: $work/missing.uld not exists."
contains "workspace names the session that fails to load" "$work/ws.log" "unknown \"LoadType\" value \"Sideways\" in section [Load] of $work/noload.uld"
# modes holds every order already: the append skips them all, and says so.
contains "workspace runs the others" "$work/ws.log" "Total Skipped Records: 39"

# --- SQL files: a missing one is status 1 and named; a failing statement is status 2 and
#     neither the log nor standard error repeats its password ---
for p in dest_sql source_sql sql; do
  st=$(run "$work/nosql-$p.log" $p="$work/missing.sql" $dbf $my)
  expect "missing $p file exit status" 1 "$st"
  contains "missing $p file is named" "$work/nosql-$p.log" "sql file: $work/missing.sql not exists."
done
printf "select 1;\ncreate user 'vt_e2e_mask'@'localhost'\n identified by 'hunter2' bogus;\n" >"$work/fails.sql"
st=$(run "$work/fails.log" dest_sql="$work/fails.sql" $dbf $my)
expect "a failing SQL statement exit status" 2 "$st"
contains "the failing statement is logged masked" "$work/fails.log" "identified by '***' bogus"
expect "no password in the log or on standard error" 0 "$(cat "$work/fails.log" "$work/fails.log.stderr" | grep -c hunter2)"

# --- a source_sql script changes the DBF folder's files: a table made and filled there is read
#     back by the next run; a statement that cannot reach the files fails the script ---
cp -r "$top/examples/dbf" "$work/dbfw"
printf "create table NOTES (TXT char(20), N numeric(5));\ninsert into NOTES values ('from script', 7);\n" >"$work/dbfw.sql"
st=$(run "$work/dbfw.log" source_sql="$work/dbfw.sql" dbf_database="$work/dbfw" $my)
expect "a source_sql script that writes DBF tables exit status" 0 "$st"
expect "the script's table is a file of the folder" yes "$([ -f "$work/dbfw/NOTES.DBF" ] && echo yes || echo no)"
printf "create view V as select 1;\n" >"$work/dbfview.sql"
st=$(run "$work/dbfview.log" source_sql="$work/dbfview.sql" dbf_database="$work/dbfw" $my)
expect "a DBF statement that cannot reach the files exit status" 2 "$st"
contains "the DBF statement's failure is logged" "$work/dbfview.log" "Unexpected token VIEW"
printf "insert into NOTES select TXT || ' again', N + 1 from NOTES;\n" >"$work/dbfagain.sql"
st=$(run "$work/dbfagain.log" source_sql="$work/dbfagain.sql" dbf_database="$work/dbfw" $my)
expect "a second run reads and extends the table exit status" 0 "$st"
expect "the table has both records" 2 "$(od -An -tu4 -j4 -N4 "$work/dbfw/NOTES.DBF" | tr -d ' ')"

# --- a password parameter leaves the process's command line (ps, /proc/PID/cmdline) ---
mkfifo "$work/wait.sql"
"$prog" logfile="$work/fifo.log" dest_sql="$work/wait.sql" $dbf $my >"$work/fifo.out" 2>&1 &
pid=$!
# The program logs on, then waits for the pipe's writer.
i=0
while [ $i -lt 100 ] && ! grep -qF "$work/wait.sql" "/proc/$pid/cmdline" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
sleep 1
if [ -r "/proc/$pid/cmdline" ]; then
  cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline")
  expect "the running program's command line holds no password" 0 "$(printf '%s' "$cmdline" | grep -cF -- "$VELTRASTOR_TEST_MYSQL_PASSWORD")"
  contains_x=$(printf '%s' "$cmdline" | grep -c 'mysql_password=xxx')
  expect "the password parameter is overwritten" 1 "$contains_x"
else
  fail "the program ended before its command line could be read: $(cat "$work/fifo.out")"
fi
timeout 20 sh -c "echo \"select 1;\" >\"$work/wait.sql\"" || fail "nobody read the SQL file pipe"
wait $pid
expect "the run that waited for its SQL file" 0 "$?"

# --- a logon failure ---
st=$(run "$work/logon.log" session="$work/append.uld" $dbf mysql_server=127.0.0.1 mysql_port=$VELTRASTOR_TEST_MYSQL_PORT mysql_username=$VELTRASTOR_TEST_MYSQL_USER mysql_password=wrong mysql_database=$db)
expect "logon failure exit status" 1 "$st"
contains "logon failure names the database" "$work/logon.log" "Can not via cmd login database $db."

# --- an unwritable log folder: the run still converts and says why the log is missing ---
mkdir -p "$work/ro" && chmod 0555 "$work/ro"
if [ "$(id -u)" -ne 0 ]; then
  st=$(run "$work/ro/run.log" session="$work/append.uld" $dbf $my 2>/dev/null || true)
  expect "unwritable log folder: the run itself succeeds" 0 "$st"
fi
"$prog" logfile=/proc/no-such-dir/run.log session="$work/append.uld" $dbf $my >"$work/nolog.out" 2>&1
expect "a log file that cannot be written does not stop the run" 0 "$?"
expect "the missing log is reported once" 1 "$(grep -c "further log lines may be lost" "$work/nolog.out")"

# --- a generated shell script under env -i ---
cat >"$work/run.sh" <<SH
#!/bin/sh
exec '$prog' 'session=$work/append.uld' 'logfile=$work/script.log' '$dbf' 'mysql_server=127.0.0.1' 'mysql_port=$VELTRASTOR_TEST_MYSQL_PORT' 'mysql_username=$VELTRASTOR_TEST_MYSQL_USER' 'mysql_database=$db'
SH
chmod 0700 "$work/run.sh"
env -i HOME="$HOME" VELTRASTOR_MYSQL_PASSWORD="$VELTRASTOR_TEST_MYSQL_PASSWORD" "$work/run.sh" >/dev/null 2>&1
expect "env -i shell script exit status" 0 "$?"
contains "env -i shell script log" "$work/script.log" "Total Skipped Records: 39"

# --- through the SSH tunnel (the private sshd of scripts/test) ---
if [ -n "${VELTRASTOR_TEST_SSH_PORT:-}" ] && [ -n "${VELTRASTOR_TEST_SSH_PASSWORD_USER:-}" ]; then
  sql $db -e "create table tunnel_t like modes"
  {
    printf '[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=ORDERS\r\nDestTable=tunnel_t\r\nLoadType=0\r\nErrorsToAllow=0\r\n'
    printf '[SourceDB]\r\nDatabase=%s\r\n' "$top/examples/dbf"
    printf '[TargetDB]\r\nServer=127.0.0.1\r\nPort=%s\r\nUsername=%s\r\nPassword=%s\r\nDatabase=%s\r\n' \
      "$VELTRASTOR_TEST_MYSQL_PORT" "$VELTRASTOR_TEST_MYSQL_USER" "$VELTRASTOR_TEST_MYSQL_PASSWORD" "$db"
    printf 'UseSSH=1\r\nSSHHost=127.0.0.1\r\nSSHPort=%s\r\nSSHUserName=%s\r\nSSHPassword=%s\r\n' \
      "$VELTRASTOR_TEST_SSH_PORT" "$VELTRASTOR_TEST_SSH_PASSWORD_USER" "$VELTRASTOR_TEST_SSH_PASSWORD"
  } >"$work/tunnel.uld"
  st=$(run "$work/tunnel-unknown.log" session="$work/tunnel.uld")
  expect "an unknown SSH host key is refused unattended" 1 "$st"
  contains "the refusal names the SSH connection" "$work/tunnel-unknown.log" "At SSH connect: "
  expect "nothing was written without the tunnel" 0 "$(sql $db -e "select count(*) from tunnel_t")"
  mkdir -p "$XDG_CONFIG_HOME/Veltrastor"
  printf '[127.0.0.1]:%s %s\n' "$VELTRASTOR_TEST_SSH_PORT" "$(cut -d' ' -f1,2 "$VELTRASTOR_TEST_SSH_HOST_KEY")" >>"$XDG_CONFIG_HOME/Veltrastor/known_hosts"
  st=$(run "$work/tunnel.log" session="$work/tunnel.uld")
  expect "a session through the SSH tunnel" "0 39" "$st $(sql $db -e "select count(*) from tunnel_t")"
elif [ "${VELTRASTOR_REQUIRE_SERVICES:-}" = 1 ]; then
  fail "the test sshd is not running (VELTRASTOR_TEST_SSH_*)"
fi

sql -e "drop database if exists $db"
if [ $failures -gt 0 ]; then
  echo "$failures end-to-end case(s) failed"
  exit 1
fi
echo "all end-to-end cases passed"
