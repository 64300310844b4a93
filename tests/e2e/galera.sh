#!/bin/sh
# End-to-end: a MariaDB Galera cluster as the target. Starts a private three-node cluster on
# 127.0.0.1 (scripts/test-galera.sh) and runs the built program as a user would:
#   - the sample table set converts through one node, and every node then holds the same rows
#     (CHECKSUM TABLE on each); each target table without a primary key is named in a warning;
#   - a generated table of 60,000 rows with a primary key converts through the host list
#     (the reference), and again under small write-set bounds (wsrep_max_ws_rows,
#     wsrep_max_ws_size below the program's default batch; the cluster's usual 10000 rows with
#     the loader, whose batch is larger): every row is written, every node holds the
#     reference's rows;
#   - the first node of the host list is outside the cluster's primary component (isolated):
#     the run writes through the next listed host, and the node has the rows once it is back;
#   - the first node of the host list (the session file's TargetDB Server=) is killed mid-run:
#     the run goes on through the next listed host, the log says so and names it, and every
#     row is in the table exactly once.
# When this machine cannot run a cluster (no galera-4, rsync, or the cluster does not start)
# the test says why and skips (exit 0); VELTRASTOR_REQUIRE_GALERA=1 makes that a failure.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build-test}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
prog="$build/src/veltrastor"
work=$(mktemp -d /tmp/vt-e2e-galera.XXXXXX)
runpid=""
cleanup() {
  [ -n "$runpid" ] && kill "$runpid" 2>/dev/null
  "$top/scripts/test-galera.sh" stop "$work/cluster" >/dev/null 2>&1 || true
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
}
trap cleanup EXIT INT TERM
skip() {
  if [ "${VELTRASTOR_REQUIRE_GALERA:-0}" = 1 ]; then echo "FAIL galera: $1"; exit 1; fi
  echo "SKIP galera: $1"
  exit 0
}
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$work/big"
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }

why=$("$top/scripts/test-galera.sh" check 2>&1) || skip "${why#test-galera.sh: }"
if ! "$top/scripts/test-galera.sh" start "$work/cluster" >"$work/cluster.env" 2>"$work/cluster.err"; then
  cat "$work/cluster.err"
  reason=$(sed -n 's/^test-galera.sh: \([^;]*\).*/\1/p' "$work/cluster.err" | head -n 1)
  first=$(grep -m 1 '\[ERROR\]' "$work/cluster.err" | sed 's/^.*\[ERROR\] //')
  skip "the cluster did not start on this machine: ${reason:-see above}${first:+ (first error: $first)}; the nodes' logs are above"
fi
# shellcheck disable=SC1091
. "$work/cluster/env.sh"
export MYSQL_PWD="$VELTRASTOR_TEST_GALERA_PASSWORD"
export VELTRASTOR_MYSQL_PASSWORD="$VELTRASTOR_TEST_GALERA_PASSWORD"
port1=$VELTRASTOR_TEST_GALERA_PORT1
port2=$VELTRASTOR_TEST_GALERA_PORT2
# sql NODE ARGS...: the statements see every write set the cluster committed before them.
sql() {
  n=$1
  shift
  mariadb --no-defaults -h 127.0.0.1 -P "$(eval echo "\$VELTRASTOR_TEST_GALERA_PORT$n")" \
    -u "$VELTRASTOR_TEST_GALERA_USER" -N --init-command="set session wsrep_sync_wait = 15" "$@"
}
# checksums NODE DB TABLES...: "table=checksum" words, one per table.
checksums() {
  n=$1
  db=$2
  shift 2
  list=""
  wait=""
  for t in "$@"; do
    list="$list${list:+,}$db.$t"
    wait="${wait}select count(*) into @rows from $db.$t; "
  done
  # The selects wait for the node to apply what the cluster committed; CHECKSUM TABLE does not.
  sql "$n" -e "$wait checksum table $list" | awk '{ sub(/^[^.]*\./, "", $1); printf "%s=%s ", $1, $2 }'
}
# same_on_nodes LABEL DB NODES TABLES...: every listed node holds the same rows as the first.
same_on_nodes() {
  label=$1
  db=$2
  nodes=$3
  shift 3
  first=""
  ok=1
  for n in $nodes; do
    c=$(checksums "$n" "$db" "$@")
    case "$c" in *=NULL*|"") ok=0 ;; esac
    [ -z "$first" ] && first=$c
    [ "$c" = "$first" ] || ok=0
    echo "  node $n: $c"
  done
  if [ $ok = 1 ]; then pass "$label: nodes $nodes hold the same rows"; else fail "$label: the nodes differ"; fi
}
run() { # LOG SESSION LOGON...: the program's exit status
  log=$1
  session=$2
  shift 2
  # A run that hangs (a statement waiting on a dead node) ends here, not at CI's time limit.
  timeout 300 "$prog" logfile="$log" session="$session" "$@" >"$log.stderr" 2>&1
  echo $?
}
figure() { sed -n "s/.*$2: \([0-9]*\).*/\1/p" "$1" | tail -n 1; }
append_session() { # FILE TARGET
  printf '[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=BIG\r\nDestTable=%s\r\nLoadType=0\r\nErrorsToAllow=0\r\n' "$2" >"$1"
}

# A dBase III table with a unique ID 1..N, written here byte by byte.
rows=60000
python3 - "$work/big/BIG.DBF" "$rows" <<'PY' || { fail "cannot generate the table"; exit 1; }
import datetime, struct, sys
path, rows = sys.argv[1], int(sys.argv[2])
fields = [(b"ID", b"N", 9, 0), (b"NAME", b"C", 30, 0), (b"AMOUNT", b"N", 12, 2), (b"BORN", b"D", 8, 0)]
reclen = 1 + sum(f[2] for f in fields)
with open(path, "wb") as f:
    f.write(struct.pack("<BBBBIHH20x", 3, 126, 12, 13, rows, 32 + 32 * len(fields) + 1, reclen))
    for name, kind, length, dec in fields:
        f.write(struct.pack("<11sc4xBB14x", name, kind, length, dec))
    f.write(b"\r")
    for i in range(1, rows + 1):
        born = datetime.date(1950, 1, 1) + datetime.timedelta(days=(i * 37) % 20000)
        f.write(b" " + b"%9d" % i + ("Name %d ÄÖ" % (i * 7919 % 100003)).encode("cp1252").ljust(30)
                + b"%12.2f" % ((i % 100000) / 100.0 - 300) + born.strftime("%Y%m%d").encode())
    f.write(b"\x1a")
PY

# --- The sample table set through one node ------------------------------------------------
sql 1 -e "create database galset character set utf8mb4"
node1="mysql_server=127.0.0.1 mysql_port=$port1 mysql_username=$VELTRASTOR_TEST_GALERA_USER mysql_database=galset"
# shellcheck disable=SC2086
status=$(run "$work/set.log" "$top/examples/sessions/all-tables.ula" dbf_database="$top/examples/dbf" $node1)
expect "table set through node 1: exit status" 0 "$status"
[ "$status" = 0 ] || cat "$work/set.log.stderr"
expect "table set: rows on node 3 (customer orders products supplier)" "5 39 4 3" \
  "$(sql 3 galset -e "select (select count(*) from customer), (select count(*) from orders), (select count(*) from products), (select count(*) from supplier)" | tr '\t' ' ')"
same_on_nodes "table set" galset "1 2 3" customer orders products supplier
missing=""
for t in customer orders products supplier; do
  grep -q "Warning: target table \`galset\`.\`$t\` has no primary key" "$work/set.log" || missing="$missing $t"
done
if [ -z "$missing" ]; then pass "the log names each target table without a primary key"; else
  fail "no primary-key warning for:$missing"; cat "$work/set.log"; fi

# --- A table with a primary key through the host list: the reference ----------------------
sql 1 -e "create database galbig character set utf8mb4"
hosts="mysql_server=$VELTRASTOR_TEST_GALERA_HOSTS mysql_username=$VELTRASTOR_TEST_GALERA_USER mysql_database=galbig"
printf '[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\nSelectedItems=BIG\r\nLoadType=Struct Only\r\nTableMaps=-1;BIG;ref\r\n' >"$work/create.ula"
# shellcheck disable=SC2086
status=$(run "$work/create.log" "$work/create.ula" dbf_database="$work/big" $hosts)
expect "the target table is created from the source" 0 "$status"
sql 1 galbig -e "alter table ref add primary key (ID)" || fail "cannot give the target table its primary key"
append_session "$work/ref.uld" ref
# shellcheck disable=SC2086
status=$(run "$work/ref.log" "$work/ref.uld" dbf_database="$work/big" $hosts)
expect "reference run: exit status" 0 "$status"
expect "reference run: rows, distinct keys, lowest and highest key" "$rows $rows 1 $rows" \
  "$(sql 3 galbig -e "select count(*), count(distinct ID), min(ID), max(ID) from ref" | tr '\t' ' ')"
same_on_nodes "reference" galbig "1 2 3" ref
if grep -q "has no primary key" "$work/ref.log"; then fail "a table with a primary key got the warning"; else
  pass "no primary-key warning for a table that has one"; fi
reference=$(checksums 1 galbig ref | sed 's/^ref=//; s/ $//')

# --- Small write-set bounds: every node holds the reference's rows ------------------------
# name wsrep_max_ws_rows wsrep_max_ws_size write-executor ("-": the default, whose batch is
# larger than these bounds; the loader's batch is larger than the cluster's usual 10000 rows)
while read -r name maxrows maxbytes executor; do
  for n in 1 2 3; do sql "$n" -e "set global wsrep_max_ws_rows = $maxrows, global wsrep_max_ws_size = $maxbytes"; done
  rm -f "$XDG_CONFIG_HOME/Veltrastor/config.ini"
  if [ "$executor" != - ]; then
    mkdir -p "$XDG_CONFIG_HOME/Veltrastor"
    printf '[DBImport]\nWriteExecutor=%s\n' "$executor" >"$XDG_CONFIG_HOME/Veltrastor/config.ini"
  fi
  sql 1 galbig -e "create table $name like ref"
  append_session "$work/$name.uld" "$name"
  # shellcheck disable=SC2086
  status=$(run "$work/$name.log" "$work/$name.uld" dbf_database="$work/big" $hosts)
  expect "$name (wsrep_max_ws_rows $maxrows, wsrep_max_ws_size $maxbytes, executor $executor): exit status" 0 "$status"
  [ "$status" = 0 ] || grep -m 3 -B2 -A6 "exceeded\|Error" "$work/$name.log"
  expect "$name: rows written" "$rows" "$(figure "$work/$name.log" "Total Convert Records")"
  for n in 1 2 3; do
    expect "$name: node $n holds the reference's rows" "$reference" "$(checksums "$n" galbig "$name" | sed "s/^$name=//; s/ $//")"
  done
done <<'CASES'
ws_rows 64 2147483647 -
ws_bytes 100000 24576 -
ws_loader 10000 2147483647 loader
CASES
rm -f "$XDG_CONFIG_HOME/Veltrastor/config.ini"
for n in 1 2 3; do sql "$n" -e "set global wsrep_max_ws_rows = 10000, global wsrep_max_ws_size = 2147483647"; done

# --- The first listed node is outside the primary component ------------------------------
# status NODE VARIABLE: a status value of a node (SHOW works on a node that is not ready).
status_of() {
  mariadb --no-defaults -h 127.0.0.1 -P "$(eval echo "\$VELTRASTOR_TEST_GALERA_PORT$1")" \
    -u "$VELTRASTOR_TEST_GALERA_USER" -N -e "show global status like '$2'" 2>/dev/null | cut -f2
}
# wait_for NODE VARIABLE VALUE: up to 60 seconds.
wait_for() {
  i=0
  while [ "$(status_of "$1" "$2")" != "$3" ]; do
    i=$((i + 1))
    [ $i -gt 240 ] && return 1
    sleep 0.25
  done
}
sql 1 galbig -e "create table isolated like ref"
sql 1 -e "set global wsrep_provider_options = 'gmcast.isolate=1'"
if wait_for 1 wsrep_ready OFF; then
  append_session "$work/isolated.uld" isolated
  # shellcheck disable=SC2086
  status=$(run "$work/isolated.log" "$work/isolated.uld" dbf_database="$work/big" $hosts)
  expect "node 1 outside the primary component: the run through the host list, exit status" 0 "$status"
  [ "$status" = 0 ] || cat "$work/isolated.log"
  expect "node 1 outside the primary component: node 2 holds the reference's rows" "$reference" \
    "$(checksums 2 galbig isolated | sed 's/^isolated=//; s/ $//')"
else
  fail "node 1 did not leave the primary component when isolated"
fi
sql 1 -e "set global wsrep_provider_options = 'gmcast.isolate=0'"
if wait_for 1 wsrep_ready ON && wait_for 1 wsrep_local_state 4 && wait_for 2 wsrep_cluster_size 3; then
  expect "node 1 back in the cluster: it holds the reference's rows" "$reference" \
    "$(checksums 1 galbig isolated | sed 's/^isolated=//; s/ $//')"
else
  fail "node 1 did not come back into the cluster"
fi

# --- The first listed node is killed mid-run ----------------------------------------------
# This run logs on from the session file, whose TargetDB section holds the host list.
sql 1 galbig -e "create table failover like ref"
append_session "$work/failover.uld" failover
printf '[SourceDB]\r\nDatabase=%s\r\n[TargetDB]\r\nServer=%s\r\nUsername=%s\r\nPassword=%s\r\nDatabase=galbig\r\n' \
  "$work/big" "$VELTRASTOR_TEST_GALERA_HOSTS" "$VELTRASTOR_TEST_GALERA_USER" "$VELTRASTOR_TEST_GALERA_PASSWORD" \
  >>"$work/failover.uld"
timeout 300 "$prog" logfile="$work/failover.log" session="$work/failover.uld" >"$work/failover.log.stderr" 2>&1 &
runpid=$!
i=0
n=0
while [ $i -lt 400 ]; do
  n=$(mariadb --no-defaults -h 127.0.0.1 -P "$port2" -u "$VELTRASTOR_TEST_GALERA_USER" -N galbig \
        -e "select count(*) from failover" 2>/dev/null || echo 0)
  [ "${n:-0}" -ge 2000 ] && break
  sleep 0.05
  i=$((i + 1))
done
"$top/scripts/test-galera.sh" kill "$work/cluster" 1
if grep -q "End Convert" "$work/failover.log" 2>/dev/null; then
  fail "failover: the run ended before node 1 was killed ($n rows); the case proves nothing"
fi
wait $runpid
status=$?
runpid=""
expect "failover: exit status after node 1 died ($n rows were in)" 0 "$status"
[ "$status" = 0 ] || cat "$work/failover.log"
if grep -q "Reconnected to MySQL server 127.0.0.1:$port2 (host list " "$work/failover.log"; then
  pass "failover: the run log says it reconnected, to the next host 127.0.0.1:$port2"
else
  fail "failover: the run log does not name the reconnect to 127.0.0.1:$port2"; cat "$work/failover.log"
fi
written=$(figure "$work/failover.log" "Total Convert Records")
skipped=$(figure "$work/failover.log" "Total Skipped Records")
# A batch whose commit reached the cluster but whose answer was lost with the node is written
# again; its rows collide with their own keys and count as skipped.
expect "failover: written + skipped = rows read" "$rows" "$((${written:-0} + ${skipped:-0}))"
expect "failover: every row once on node 2 (rows, distinct keys, lowest and highest key)" "$rows $rows 1 $rows" \
  "$(sql 2 galbig -e "select count(*), count(distinct ID), min(ID), max(ID) from failover" | tr '\t' ' ')"
for n in 2 3; do
  expect "failover: node $n holds the reference's rows" "$reference" "$(checksums "$n" galbig failover | sed 's/^failover=//; s/ $//')"
done

if [ $failures -gt 0 ]; then exit 1; fi
echo "galera cases passed"
