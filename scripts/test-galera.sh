#!/bin/sh
# Starts or stops a private three-node MariaDB Galera cluster on 127.0.0.1 for tests, in a
# folder of its own (the counterpart of scripts/test-server.sh for one server).
#   scripts/test-galera.sh start DIR    -> bootstraps node 1, joins nodes 2 and 3 by rsync state
#                                          transfer; prints "export VELTRASTOR_TEST_GALERA_...=..."
#                                          lines to stdout (eval them) and writes DIR/env.sh
#   scripts/test-galera.sh stop DIR     -> stops every node (by its pid file)
#   scripts/test-galera.sh kill DIR N   -> kills node N at once (SIGKILL), as a crash would
#   scripts/test-galera.sh check        -> exits 0 when this machine can run a cluster, else
#                                          prints why not and exits 3
# Each node listens on 127.0.0.1 at a free port and on DIR/nodeN/mysqld.sock; user "vt" with a
# password, database "vt_test", strict mode, LOCAL INFILE allowed, write sets bounded by
# wsrep_max_ws_rows (VELTRASTOR_GALERA_MAX_WS_ROWS, default 10000). The exported host list
# VELTRASTOR_TEST_GALERA_HOSTS is "127.0.0.1:P1,127.0.0.1:P2,127.0.0.1:P3", the form the program
# takes as its MySQL server. VELTRASTOR_GALERA_PROVIDER names the provider library when it is
# not where Debian's galera-4 puts it. A start that fails prints the nodes' logs and exits 1;
# exit status 3 means the machine lacks what a cluster needs (the reason is printed).
set -eu
cmd=${1:?usage: test-galera.sh start|stop|kill|check DIR [N]}
nodes=3

find_bin() {
  for b in "$@"; do
    if command -v "$b" >/dev/null 2>&1; then command -v "$b"; return 0; fi
    for p in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
      if [ -x "$p/$b" ]; then echo "$p/$b"; return 0; fi
    done
  done
  return 1
}

find_provider() {
  for f in ${VELTRASTOR_GALERA_PROVIDER:-} /usr/lib/galera/libgalera_smm.so /usr/lib/galera-4/libgalera_smm.so \
           /usr/lib64/galera-4/libgalera_smm.so /usr/lib/libgalera_smm.so; do
    if [ -f "$f" ]; then echo "$f"; return 0; fi
  done
  return 1
}

# Prints why a cluster cannot run here (nothing when it can).
missing() {
  find_bin mariadbd mysqld >/dev/null || { echo "no MariaDB server (apt-get install mariadb-server)"; return; }
  find_bin mariadb-install-db mysql_install_db >/dev/null || { echo "no mariadb-install-db (apt-get install mariadb-server)"; return; }
  find_provider >/dev/null || { echo "no Galera provider libgalera_smm.so (apt-get install galera-4)"; return; }
  find_bin rsync >/dev/null || { echo "no rsync for the state transfer (apt-get install rsync)"; return; }
  find_bin wsrep_sst_rsync >/dev/null || { echo "no wsrep_sst_rsync script (apt-get install mariadb-server)"; return; }
  find_bin ss lsof sockstat >/dev/null || { echo "no ss or lsof, which the rsync state transfer needs (apt-get install iproute2)"; return; }
  command -v python3 >/dev/null 2>&1 || { echo "no python3 to find free ports"; return; }
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

stop_node() {
  pid="$1/mysqld.pid"
  [ -f "$pid" ] || return 0
  p=$(cat "$pid")
  kill "$p" 2>/dev/null || true
  i=0
  while kill -0 "$p" 2>/dev/null && [ $i -lt 60 ]; do sleep 0.5; i=$((i + 1)); done
  kill -9 "$p" 2>/dev/null || true
  rm -f "$pid"
}

# The rsync daemon of a joiner drops to an unprivileged user when it runs as root; the folders
# it writes into must be that user's.
transfer_owner() {
  [ "$(id -u)" -eq 0 ] || return 0
  if id nobody >/dev/null 2>&1; then
    grp=$(id -gn nobody 2>/dev/null || echo nogroup)
    chown -R "nobody:$grp" "$1"
  fi
}

case "$cmd" in
check)
  why=$(missing)
  if [ -n "$why" ]; then echo "test-galera.sh: $why" >&2; exit 3; fi
  ;;
start)
  dir=${2:?usage: test-galera.sh start DIR}
  why=$(missing)
  if [ -n "$why" ]; then echo "test-galera.sh: cannot start a Galera cluster: $why" >&2; exit 3; fi
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  server=$(find_bin mariadbd mysqld)
  client=$(find_bin mariadb mysql)
  provider=$(find_provider)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ -f "$dir/env.sh" ] && [ -f "$dir/node1/mysqld.pid" ] && kill -0 "$(cat "$dir/node1/mysqld.pid")" 2>/dev/null; then
    echo "test-galera.sh: a cluster already runs for $dir" >&2
    cat "$dir/env.sh"
    exit 0
  fi
  # The transfer's user must reach the data folders through their parents.
  d=$dir
  while [ "$d" != / ]; do chmod o+x "$d" 2>/dev/null || true; d=$(dirname "$d"); done
  maxrows=${VELTRASTOR_GALERA_MAX_WS_ROWS:-10000}
  # Ports: MySQL, group communication, incremental and full state transfer, per node.
  n=1
  gcomm=""
  while [ $n -le $nodes ]; do
    mkdir -p "$dir/node$n"
    for k in sql gcs ist sst; do free_port >"$dir/node$n/$k.port"; done
    gcomm="$gcomm${gcomm:+,}127.0.0.1:$(cat "$dir/node$n/gcs.port")"
    n=$((n + 1))
  done
  fail_start() {
    echo "test-galera.sh: $1; the nodes' logs:" >&2
    for f in "$dir"/node*/mysqld.err; do [ -f "$f" ] && { echo "== $f" >&2; tail -n 60 "$f" >&2; }; done
    for m in $(seq 1 $nodes); do stop_node "$dir/node$m"; done
    exit 1
  }
  start_node() {
    n=$1
    nd="$dir/node$n"
    cluster="gcomm://$gcomm"
    extra=""
    if [ "$n" -eq 1 ]; then extra="--wsrep-new-cluster"; fi
    gcs=$(cat "$nd/gcs.port"); ist=$(cat "$nd/ist.port"); sst=$(cat "$nd/sst.port"); sqlport=$(cat "$nd/sql.port")
    "$server" --no-defaults --user=root --datadir="$nd/data" --socket="$nd/mysqld.sock" --pid-file="$nd/mysqld.pid" \
       --port="$sqlport" --bind-address=127.0.0.1 --skip-name-resolve --log-error="$nd/mysqld.err" \
       --tmpdir="$nd/tmp" --local-infile=1 \
       --sql-mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
       --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
       --innodb-buffer-pool-size=128M --innodb-log-file-size=48M --innodb-flush-log-at-trx-commit=2 \
       --max-allowed-packet=64M --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
       --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=veltrastor-test --wsrep-node-name="node$n" \
       --wsrep-cluster-address="$cluster" --wsrep-node-address="127.0.0.1:$gcs" \
       --wsrep-node-incoming-address="127.0.0.1:$sqlport" \
       --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
       --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gcs;ist.recv_addr=127.0.0.1:$ist;gcache.size=64M;pc.wait_prim_timeout=PT30S" \
       --wsrep-max-ws-rows="$maxrows" --wsrep-slave-threads=2 \
       $extra >"$nd/stdout.log" 2>&1 &
    echo $! >"$nd/launch.pid"
  }
  # Waits until node $1 is synced with the cluster (wsrep_local_state 4).
  wait_synced() {
    nd="$dir/node$1"
    i=0
    while :; do
      state=$("$client" --no-defaults --socket="$nd/mysqld.sock" -uroot -N -e \
              "select variable_value from information_schema.global_status where variable_name='wsrep_local_state'" 2>/dev/null || true)
      [ "$state" = 4 ] && return 0
      kill -0 "$(cat "$nd/launch.pid")" 2>/dev/null || fail_start "node $1 stopped while starting"
      i=$((i + 1))
      [ $i -gt 240 ] && fail_start "node $1 did not join the cluster within 120 seconds"
      sleep 0.5
    done
  }
  mkdir -p "$dir/node1/tmp"
  rm -rf "$dir/node1/data"
  "$installdb" --no-defaults --user=root --datadir="$dir/node1/data" --auth-root-authentication-method=normal \
     --skip-test-db >"$dir/node1/install.log" 2>&1 || { cat "$dir/node1/install.log" >&2; exit 1; }
  start_node 1
  wait_synced 1
  # Users and the test database replicate to the joiners through their state transfer.
  "$client" --no-defaults --socket="$dir/node1/mysqld.sock" -uroot <<SQL || fail_start "cannot create the test user"
CREATE DATABASE IF NOT EXISTS vt_test CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'vt'@'127.0.0.1' IDENTIFIED BY 'vt-Secret1';
CREATE USER IF NOT EXISTS 'vt'@'localhost' IDENTIFIED BY 'vt-Secret1';
GRANT ALL PRIVILEGES ON *.* TO 'vt'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'vt'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  # One joiner at a time: the donor serves one rsync transfer at once.
  n=2
  while [ $n -le $nodes ]; do
    rm -rf "$dir/node$n/data"
    mkdir -p "$dir/node$n/data" "$dir/node$n/tmp"
    transfer_owner "$dir/node$n"
    start_node "$n"
    wait_synced "$n"
    n=$((n + 1))
  done
  hosts=""
  n=1
  while [ $n -le $nodes ]; do
    hosts="$hosts${hosts:+,}127.0.0.1:$(cat "$dir/node$n/sql.port")"
    n=$((n + 1))
  done
  {
    echo "export VELTRASTOR_TEST_GALERA_HOSTS=$hosts"
    n=1
    while [ $n -le $nodes ]; do
      echo "export VELTRASTOR_TEST_GALERA_PORT$n=$(cat "$dir/node$n/sql.port")"
      echo "export VELTRASTOR_TEST_GALERA_SOCKET$n=$dir/node$n/mysqld.sock"
      n=$((n + 1))
    done
    echo "export VELTRASTOR_TEST_GALERA_USER=vt"
    echo "export VELTRASTOR_TEST_GALERA_PASSWORD=vt-Secret1"
    echo "export VELTRASTOR_TEST_GALERA_DATABASE=vt_test"
  } >"$dir/env.sh"
  cat "$dir/env.sh"
  ;;
stop)
  dir=${2:?usage: test-galera.sh stop DIR}
  # Joiners first, so that the last node stops as the cluster's only member.
  n=$nodes
  while [ $n -ge 1 ]; do stop_node "$dir/node$n"; n=$((n - 1)); done
  ;;
kill)
  dir=${2:?usage: test-galera.sh kill DIR N}
  n=${3:?usage: test-galera.sh kill DIR N}
  pid="$dir/node$n/mysqld.pid"
  [ -f "$pid" ] || { echo "test-galera.sh: node $n of $dir does not run" >&2; exit 1; }
  p=$(cat "$pid")
  kill -9 "$p" 2>/dev/null || true
  while kill -0 "$p" 2>/dev/null; do sleep 0.1; done
  rm -f "$pid"
  ;;
*) echo "usage: test-galera.sh start|stop|kill|check DIR [N]" >&2; exit 2 ;;
esac
