# Helpers for the test servers of one run. Each server lives in scripts/lib/servers/<name>.sh and defines
# start_<name>, which makes its folder with server_dir, starts the server in the background, records its pid
# with remember_pid, waits with wait_for and exports its address for the tests (VIREL_TEST_<NAME>_...).

VIREL_SERVER_PIDS=()

server_dir() {  # server_dir <name> -> prints the folder
  local d="$VIREL_TEST_RUN_DIR/$1"
  mkdir -p "$d"
  echo "$d"
}

remember_pid() { VIREL_SERVER_PIDS+=("$1"); }

port_open() {  # port_open <port>: whether something listens on that loopback port (without starting an interpreter)
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {  # a loopback port nothing listens on, below the range the kernel hands out to outgoing connections
  # A client socket holds its port without listening on it: a port of that range could look free and then fail to
  # bind while another run's tests are connected (two suites at once, as scripts/stress beside a build may run).
  local p lo=32768
  read -r lo _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  [ "$lo" -gt 12000 ] || lo=32768
  while :; do
    p=$((10000 + RANDOM % (lo - 10000)))
    if ! port_open "$p"; then
      echo "$p"
      return
    fi
  done
}

make_tls_cert() {  # make_tls_cert <key> <crt> <owner>: a self-signed certificate for localhost and 127.0.0.1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$1" -out "$2" >/dev/null 2>&1
  chown "$3": "$1" "$2"
  chmod 600 "$1"
}

wait_for() {  # wait_for <seconds> <command...>
  local limit=$1; shift
  local i
  for ((i = 0; i < limit * 10; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "test server did not become ready: $*" >&2
  return 1
}

start_servers() {  # start_servers all|"name name ..."
  local want=$1 fn name
  for fn in $(declare -F | awk '{print $3}' | grep '^start_' | grep -v '^start_servers$'); do
    name=${fn#start_}
    if [ "$want" = all ] || [[ " $want " == *" $name "* ]]; then
      "$fn"
    fi
  done
}

stop_servers() {
  local i pid
  for ((i = ${#VIREL_SERVER_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${VIREL_SERVER_PIDS[$i]}
    kill -TERM "$pid" 2>/dev/null || true
  done
  for ((i = ${#VIREL_SERVER_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${VIREL_SERVER_PIDS[$i]}
    local n
    for ((n = 0; n < 100; n++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  VIREL_SERVER_PIDS=()
}
