# The update server of the tests (update_peer.py: Python's http.server over TLS with a certificate made here),
# scripted per scenario by the tests themselves. Exports:
#   VIREL_TEST_UPDATE_URL    https://127.0.0.1:<port>; a test's cloud base address is this + /s/<scenario>
#   VIREL_TEST_UPDATE_CERT   the server's certificate (PEM), for the client's trust anchors
#   VIREL_TEST_UPDATE_PIN    the SHA-256 of the certificate's DER bytes, as a pin is written

start_update_peer() {
  local d port
  d=$(server_dir update_peer)
  port=$(free_port)
  make_tls_cert "$d/server.key" "$d/server.crt" root
  chmod 644 "$d/server.crt"
  python3 "$VIREL_ROOT/scripts/lib/servers/update_peer.py" --port "$port" --cert "$d/server.crt" \
    --key "$d/server.key" >"$d/peer.log" 2>&1 &
  remember_pid $!
  wait_for 10 port_open "$port" || { cat "$d/peer.log" >&2; return 1; }

  export VIREL_TEST_UPDATE_URL="https://127.0.0.1:$port"
  export VIREL_TEST_UPDATE_CERT="$d/server.crt"
  VIREL_TEST_UPDATE_PIN=$(openssl x509 -in "$d/server.crt" -outform der | sha256sum | cut -d' ' -f1)
  export VIREL_TEST_UPDATE_PIN
}
