# Two Redis 7 servers on loopback ports of their own, each with its own folder and config, nothing persisted:
# one requires a password (a random one made at start), the other has none. Exports:
#   VIREL_TEST_REDIS_HOST
#   VIREL_TEST_REDIS_PORT, VIREL_TEST_REDIS_PASSWORD   the server with requirepass
#   VIREL_TEST_REDIS_OPEN_PORT                         the server without a password
# Tests that flush a server or read its server-wide counters (INFO commandstats) take the ctest resource lock
# "redis_server", so that they never run beside each other.

_virel_redis_ready() {  # _virel_redis_ready <port> [password]: the server answers PING with PONG
  if [ -n "${2:-}" ]; then
    [ "$(REDISCLI_AUTH="$2" redis-cli -h 127.0.0.1 -p "$1" ping 2>/dev/null)" = PONG ]
  else
    [ "$(redis-cli -h 127.0.0.1 -p "$1" ping 2>/dev/null)" = PONG ]
  fi
}

_virel_redis_server() {  # _virel_redis_server <name> <port> [password]
  local d
  d=$(server_dir "$1")
  # The password stays out of the process list: it is read from a config file only root can read.
  (
    umask 077
    cat >"$d/redis.conf" <<EOF
port $2
bind 127.0.0.1
dir $d
logfile $d/redis.log
daemonize no
save ""
appendonly no
EOF
    if [ -n "${3:-}" ]; then echo "requirepass $3" >>"$d/redis.conf"; fi
  )
  redis-server "$d/redis.conf" &
  remember_pid $!
  wait_for 10 _virel_redis_ready "$2" "${3:-}" || { cat "$d/redis.log" >&2; return 1; }
}

start_redis() {
  local port open_port password
  port=$(free_port)
  password=$(openssl rand -hex 16)
  _virel_redis_server redis "$port" "$password"
  open_port=$(free_port)
  _virel_redis_server redis-open "$open_port"

  export VIREL_TEST_REDIS_HOST=127.0.0.1
  export VIREL_TEST_REDIS_PORT=$port
  export VIREL_TEST_REDIS_PASSWORD=$password
  export VIREL_TEST_REDIS_OPEN_PORT=$open_port
}
