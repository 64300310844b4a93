#!/bin/sh
# Starts or stops private SSH servers on 127.0.0.1 for the tunnel tests, in a folder of their own.
#   scripts/test-sshd.sh start DIR   -> starts them; prints "export VELTRASTOR_TEST_SSH_...=..."
#                                        lines to stdout (eval them) and writes DIR/env.sh
#   scripts/test-sshd.sh stop DIR    -> stops them (by their pid files)
# Two servers share a host key: one allows local port forwarding, the other refuses it. Both
# accept the generated client key (for the user running the script) and, when the script runs
# as root and the user can be made, a password user "vtsshtest".
set -eu
cmd=${1:?usage: test-sshd.sh start|stop DIR}
dir=${2:?usage: test-sshd.sh start|stop DIR}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

case "$cmd" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  sshd=$(command -v sshd || echo /usr/sbin/sshd)
  [ -x "$sshd" ] || { echo "test-sshd.sh: sshd not found (apt-get install openssh-server)" >&2; exit 1; }
  mkdir -p /run/sshd 2>/dev/null || true
  rm -f "$dir/host_key" "$dir/host_key.pub" "$dir/client_key" "$dir/client_key.pub"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key" >/dev/null
  ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key" >/dev/null
  cp "$dir/client_key.pub" "$dir/authorized_keys"
  chmod 600 "$dir/authorized_keys" "$dir/client_key"
  user=$(id -un)
  pwuser=""; pwpass=""
  if [ "$(id -u)" = 0 ] && command -v useradd >/dev/null 2>&1 && command -v chpasswd >/dev/null 2>&1; then
    id vtsshtest >/dev/null 2>&1 || useradd -M -s /bin/sh vtsshtest 2>/dev/null || true
    if id vtsshtest >/dev/null 2>&1; then
      echo 'vtsshtest:vt-Ssh-Secret1' | chpasswd && { pwuser=vtsshtest; pwpass=vt-Ssh-Secret1; }
    fi
  fi
  for name in main nofwd; do
    port=$(free_port)
    fwd=local; [ $name = nofwd ] && fwd=no
    cat >"$dir/sshd_$name.conf" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile $dir/sshd_$name.pid
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin yes
PasswordAuthentication yes
PubkeyAuthentication yes
KbdInteractiveAuthentication no
AllowTcpForwarding $fwd
AllowAgentForwarding no
X11Forwarding no
PermitTunnel no
LogLevel ERROR
CONF
    "$sshd" -D -e -f "$dir/sshd_$name.conf" >"$dir/sshd_$name.log" 2>&1 &
    echo $! >"$dir/sshd_$name.pid"
    eval "port_$name=$port"
  done
  for name in main nofwd; do
    eval "port=\$port_$name"
    i=0
    until python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null; do
      i=$((i + 1))
      if [ $i -gt 50 ]; then echo "test-sshd.sh: sshd ($name) did not start; its log:" >&2; cat "$dir/sshd_$name.log" >&2; exit 1; fi
      sleep 0.2
    done
  done
  cat >"$dir/env.sh" <<ENV
export VELTRASTOR_TEST_SSH_HOST=127.0.0.1
export VELTRASTOR_TEST_SSH_PORT=$port_main
export VELTRASTOR_TEST_SSH_NOFWD_PORT=$port_nofwd
export VELTRASTOR_TEST_SSH_USER=$user
export VELTRASTOR_TEST_SSH_KEY=$dir/client_key
export VELTRASTOR_TEST_SSH_HOST_KEY=$dir/host_key.pub
export VELTRASTOR_TEST_SSH_PASSWORD_USER=$pwuser
export VELTRASTOR_TEST_SSH_PASSWORD=$pwpass
ENV
  cat "$dir/env.sh"
  ;;
stop)
  for name in main nofwd; do
    pid="$dir/sshd_$name.pid"
    if [ -f "$pid" ]; then
      p=$(cat "$pid")
      kill "$p" 2>/dev/null || true
    fi
  done
  ;;
*) echo "usage: test-sshd.sh start|stop DIR" >&2; exit 2 ;;
esac
