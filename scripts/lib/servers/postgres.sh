# Two PostgreSQL 15 clusters, each on a loopback port and in a data folder of its own, each with a login role
# virel (password made at start, CREATEDB and CREATEROLE so tests can make databases and narrower or oddly named
# roles) and a database virel_test that it owns; the superuser is reachable only through a cluster's own socket
# folder.
# - The TLS cluster: ssl=on with a self-signed certificate made at start; password logins over TCP only with TLS
#   (scram-sha-256). Exports VIREL_TEST_PG_HOST, _PORT, _USER, _PASSWORD, _DB and _CERT (its certificate).
# - The plain cluster: ssl=off, password logins over plain TCP. Exports VIREL_TEST_PG_PLAIN_HOST, _PORT, _USER,
#   _PASSWORD and _DB.
# - The TLS cluster also has _EXTENSIONS_DB, a second database of the user's with the contrib extensions whose
#   functions the SQL guard lists (dblink, adminpack, tablefunc, xml2), so that a test can check that list against
#   the server's own catalogue, and those whose functions act below the transaction (pg_surgery, pg_visibility,
#   pg_prewarm, pg_stat_statements, the last loaded at start as it must be). A superuser login role for the
#   read-only mode tests (_SUPER_USER, _SUPER_PASSWORD) may log in over TLS too, and _SCRATCH is a folder the
#   server may write files into.

# pg_cluster <folder> <port> <password> on|off: initialises, starts and fills one cluster.
pg_cluster() {
  local d=$1 port=$2 password=$3 ssl=$4 bin
  bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  # initdb refuses to run as root: the cluster belongs to the postgres account, whose files stay in this folder.
  chown postgres: "$d"
  runuser -u postgres -- "$bin/initdb" -D "$d/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 --no-sync >"$d/initdb.log" 2>&1 || { cat "$d/initdb.log" >&2; return 1; }
  runuser -u postgres -- mkdir -p "$d/sock"

  cat >>"$d/data/postgresql.conf" <<CONF
port = $port
listen_addresses = '127.0.0.1'
unix_socket_directories = '$d/sock'
password_encryption = 'scram-sha-256'
max_connections = 200
fsync = off
synchronous_commit = off
full_page_writes = off
logging_collector = off
CONF
  if [ "$ssl" = on ]; then
    make_tls_cert "$d/data/server.key" "$d/data/server.crt" postgres
    cat >>"$d/data/postgresql.conf" <<CONF
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
shared_preload_libraries = 'pg_stat_statements'
CONF
    printf 'local   all  all                 trust\nhostssl all  all  127.0.0.1/32   scram-sha-256\n' \
      >"$d/data/pg_hba.conf"
  else
    echo "ssl = off" >>"$d/data/postgresql.conf"
    printf 'local   all  all                 trust\nhost    all  all  127.0.0.1/32   scram-sha-256\n' \
      >"$d/data/pg_hba.conf"
  fi

  runuser -u postgres -- "$bin/pg_ctl" -D "$d/data" -l "$d/server.log" -w -t 30 start >/dev/null \
    || { cat "$d/server.log" >&2; return 1; }
  remember_pid "$(head -1 "$d/data/postmaster.pid")"

  local psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$d/sock" -p "$port" -U postgres -d postgres)
  runuser -u postgres -- "${psql[@]}" -c "CREATE ROLE virel LOGIN CREATEDB CREATEROLE PASSWORD '$password'" >/dev/null
  # CREATE DATABASE cannot share a transaction with anything else.
  runuser -u postgres -- "${psql[@]}" -c "CREATE DATABASE virel_test OWNER virel" >/dev/null
  runuser -u postgres -- "${psql[@]}" -c "CREATE DATABASE virel_extensions OWNER virel" >/dev/null
  runuser -u postgres -- "${psql[@]}" -d virel_extensions \
    -c "CREATE EXTENSION dblink; CREATE EXTENSION adminpack; CREATE EXTENSION tablefunc; CREATE EXTENSION xml2" \
    >/dev/null
  if [ "$ssl" = on ]; then
    runuser -u postgres -- "${psql[@]}" -d virel_extensions -c "CREATE EXTENSION pg_surgery; \
      CREATE EXTENSION pg_visibility; CREATE EXTENSION pg_prewarm; CREATE EXTENSION pg_stat_statements" >/dev/null
    runuser -u postgres -- "${psql[@]}" -c "CREATE ROLE virel_root LOGIN SUPERUSER PASSWORD '$password'" >/dev/null
    runuser -u postgres -- mkdir -p "$d/scratch"
  fi
}

start_postgres() {
  local d port password
  d=$(server_dir postgres)
  port=$(free_port)
  password=$(openssl rand -hex 16)
  pg_cluster "$d" "$port" "$password" on || return 1
  export VIREL_TEST_PG_HOST=127.0.0.1
  export VIREL_TEST_PG_PORT=$port
  export VIREL_TEST_PG_USER=virel
  export VIREL_TEST_PG_PASSWORD=$password
  export VIREL_TEST_PG_DB=virel_test
  export VIREL_TEST_PG_EXTENSIONS_DB=virel_extensions
  export VIREL_TEST_PG_CERT=$d/data/server.crt
  export VIREL_TEST_PG_SUPER_USER=virel_root
  export VIREL_TEST_PG_SUPER_PASSWORD=$password
  export VIREL_TEST_PG_SCRATCH=$d/scratch

  d=$(server_dir postgres-plain)
  port=$(free_port)
  password=$(openssl rand -hex 16)
  pg_cluster "$d" "$port" "$password" off || return 1
  export VIREL_TEST_PG_PLAIN_HOST=127.0.0.1
  export VIREL_TEST_PG_PLAIN_PORT=$port
  export VIREL_TEST_PG_PLAIN_USER=virel
  export VIREL_TEST_PG_PLAIN_PASSWORD=$password
  export VIREL_TEST_PG_PLAIN_DB=virel_test
}
