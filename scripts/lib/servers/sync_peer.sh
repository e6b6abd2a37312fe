# The cloud sync peer (scripts/lib/servers/sync_peer.py): Python's http.server behind TLS on a loopback port,
# with a certificate of its own, one vault per bearer token (so tests run in parallel), scripted answers and
# recorded requests; beside it a plain-HTTP listener that records what a redirect would have sent it. Exports:
#   VIREL_TEST_SYNC_URL    https://127.0.0.1:<port>
#   VIREL_TEST_SYNC_CERT   the peer's certificate (PEM), for the tests to trust
#   VIREL_TEST_SYNC_PIN    SHA-256 of the certificate's DER bytes in hexadecimal
#   VIREL_TEST_SYNC_LISTENER_PORT

_virel_sync_ready() {  # _virel_sync_ready <port> <cert>: the peer answers a GET over TLS
  curl -s --cacert "$2" -o /dev/null "https://127.0.0.1:$1/control/listener"
}

start_sync_peer() {
  local d port listener
  d=$(server_dir sync_peer)
  make_tls_cert "$d/peer.key" "$d/peer.crt" "$(id -un)"
  port=$(free_port)
  listener=$(free_port)
  python3 "$VIREL_ROOT/scripts/lib/servers/sync_peer.py" "$port" "$d/peer.crt" "$d/peer.key" "$listener" \
    >"$d/peer.log" 2>&1 &
  remember_pid $!
  wait_for 10 _virel_sync_ready "$port" "$d/peer.crt" || { cat "$d/peer.log" >&2; return 1; }

  export VIREL_TEST_SYNC_URL="https://127.0.0.1:$port"
  export VIREL_TEST_SYNC_CERT="$d/peer.crt"
  export VIREL_TEST_SYNC_PIN
  VIREL_TEST_SYNC_PIN=$(openssl x509 -in "$d/peer.crt" -outform DER | sha256sum | cut -d' ' -f1)
  export VIREL_TEST_SYNC_LISTENER_PORT=$listener
}
