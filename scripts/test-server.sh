#!/bin/sh
# Starts or stops a private MariaDB server for tests and benchmarks, in a folder of its own.
#   scripts/test-server.sh start DIR   -> starts it; prints "export VELTRASTOR_TEST_MYSQL_...=..."
#                                          lines to stdout (eval them) and writes DIR/env.sh
#   scripts/test-server.sh stop DIR    -> stops it (by its pid file)
#   scripts/test-server.sh resume DIR  -> starts a stopped server again on its existing data
# The server listens on 127.0.0.1 at a free port and on a socket in DIR; user "vt" with a
# password, database "vt_test", strict mode, LOCAL INFILE allowed.
set -eu
cmd=${1:?usage: test-server.sh start|stop DIR}
dir=${2:?usage: test-server.sh start|stop DIR}

find_bin() {
  for b in "$@"; do
    if command -v "$b" >/dev/null 2>&1; then command -v "$b"; return 0; fi
    for p in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
      if [ -x "$p/$b" ]; then echo "$p/$b"; return 0; fi
    done
  done
  echo "test-server.sh: none of $* found (apt-get install mariadb-server mariadb-client)" >&2
  return 1
}

case "$cmd" in
start|resume)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  data="$dir/data"; sock="$dir/mysqld.sock"; pid="$dir/mysqld.pid"; log="$dir/mysqld.err"
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  server=$(find_bin mariadbd mysqld)
  admin=$(find_bin mariadb-admin mysqladmin)
  client=$(find_bin mariadb mysql)
  if [ -f "$pid" ] && kill -0 "$(cat "$pid")" 2>/dev/null; then
    echo "test-server.sh: a server already runs for $dir" >&2
    cat "$dir/env.sh"
    exit 0
  fi
  if [ "$cmd" = start ]; then
    rm -rf "$data"
    "$installdb" --no-defaults --user=root --datadir="$data" --auth-root-authentication-method=normal \
       --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  [ "$cmd" = resume ] && [ -f "$dir/port" ] && VELTRASTOR_TEST_MYSQL_PORT_WANTED=$(cat "$dir/port")
  port=${VELTRASTOR_TEST_MYSQL_PORT_WANTED:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null || echo 33306)}
  echo "$port" >"$dir/port"
  "$server" --no-defaults --user=root --datadir="$data" --socket="$sock" --pid-file="$pid" \
     --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --log-error="$log" \
     --local-infile=1 --sql-mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
     --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
     --innodb-buffer-pool-size=512M --innodb-flush-log-at-trx-commit=2 --max-allowed-packet=64M \
     >/dev/null 2>&1 &
  i=0
  until "$admin" --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 120 ]; then echo "test-server.sh: the server did not start; its log:" >&2; cat "$log" >&2; exit 1; fi
    sleep 0.5
  done
  [ "$cmd" = resume ] && { cat "$dir/env.sh"; exit 0; }
  "$client" --no-defaults --socket="$sock" -uroot <<SQL
CREATE DATABASE IF NOT EXISTS vt_test CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'vt'@'127.0.0.1' IDENTIFIED BY 'vt-Secret1';
CREATE USER IF NOT EXISTS 'vt'@'localhost' IDENTIFIED BY 'vt-Secret1';
GRANT ALL PRIVILEGES ON *.* TO 'vt'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'vt'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  cat >"$dir/env.sh" <<ENV
export VELTRASTOR_TEST_MYSQL_HOST=127.0.0.1
export VELTRASTOR_TEST_MYSQL_PORT=$port
export VELTRASTOR_TEST_MYSQL_USER=vt
export VELTRASTOR_TEST_MYSQL_PASSWORD=vt-Secret1
export VELTRASTOR_TEST_MYSQL_DATABASE=vt_test
export VELTRASTOR_TEST_MYSQL_SOCKET=$sock
ENV
  cat "$dir/env.sh"
  ;;
stop)
  pid="$dir/mysqld.pid"
  if [ -f "$pid" ]; then
    p=$(cat "$pid")
    kill "$p" 2>/dev/null || true
    i=0
    while kill -0 "$p" 2>/dev/null && [ $i -lt 60 ]; do sleep 0.5; i=$((i + 1)); done
    kill -9 "$p" 2>/dev/null || true
  fi
  ;;
*) echo "usage: test-server.sh start|stop|resume DIR" >&2; exit 2 ;;
esac
