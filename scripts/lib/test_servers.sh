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

free_port() {  # a loopback port nothing listens on (checked without starting an interpreter)
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return
    fi
  done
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
