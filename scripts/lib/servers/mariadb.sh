# Two MariaDB 10.11 servers on loopback ports of their own, each with its own data folder and socket:
# - the main one with a self-signed TLS certificate made at start, which accepts TCP clients only over TLS;
# - a plain one without TLS at all, for the clients that must fall back to plaintext.
# Root logs in only through each server's socket.
# Exports VIREL_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB (the user holds every privilege on these throwaway
# servers, so tests can create databases and narrower users), _CERT (the main server's certificate) and
# _PLAIN_PORT (the server without TLS, with the same user, password and database). The main server writes a binary
# log and may write files (SELECT ... INTO OUTFILE) only into _SCRATCH.

mariadb_config() {  # mariadb_config <dir> <port> <buffer pool> [extra lines]: writes <dir>/my.cnf
  cat >"$1/my.cnf" <<EOF
[mysqld]
user = mysql
datadir = $1/data
port = $2
bind-address = 127.0.0.1
socket = $1/mysqld.sock
pid-file = $1/mysqld.pid
log-error = $1/error.log
skip-name-resolve
innodb-buffer-pool-size = $3
innodb-log-file-size = 16M
innodb-flush-log-at-trx-commit = 0
max-connections = 200
${4:-}
EOF
}

mariadb_run() {  # mariadb_run <dir> <password>: starts the server of <dir> and creates the test user and database
  /usr/sbin/mariadbd --defaults-file="$1/my.cnf" >>"$1/error.log" 2>&1 &
  remember_pid $!
  wait_for 30 mariadb-admin --no-defaults -S "$1/mysqld.sock" -u root ping \
    || { cat "$1/error.log" >&2; return 1; }
  mariadb --no-defaults -S "$1/mysqld.sock" -u root <<EOF
CREATE USER 'virel'@'%' IDENTIFIED BY '$2';
GRANT ALL PRIVILEGES ON *.* TO 'virel'@'%' WITH GRANT OPTION;
CREATE DATABASE virel_test CHARACTER SET utf8mb4;
EOF
}

start_mariadb() {
  local d plain port plain_port password
  d=$(server_dir mariadb)
  plain=$(server_dir mariadb-plain)
  port=$(free_port)
  plain_port=$(free_port)
  while [ "$plain_port" = "$port" ]; do plain_port=$(free_port); done
  password=$(openssl rand -hex 16)
  chown mysql: "$d" "$plain"

  make_tls_cert "$d/server.key" "$d/server.crt" mysql
  mkdir -p "$d/scratch"
  chown mysql: "$d/scratch"
  mariadb_config "$d" "$port" 64M "ssl-cert = $d/server.crt
ssl-key = $d/server.key
require-secure-transport = ON
log-bin = $d/binlog
server-id = 1
log-bin-trust-function-creators = 1
secure-file-priv = $d/scratch"
  mariadb_config "$plain" "$plain_port" 16M "skip-ssl
skip-log-bin"

  mariadb-install-db --no-defaults --user=mysql --datadir="$d/data" --auth-root-authentication-method=socket \
    --skip-test-db --skip-name-resolve >"$d/install.log" 2>&1 || { cat "$d/install.log" >&2; return 1; }
  # A fresh data folder is the same for both servers: copying it is quicker than a second install.
  cp -a "$d/data" "$plain/data"

  mariadb_run "$d" "$password"
  mariadb_run "$plain" "$password"

  export VIREL_TEST_MYSQL_HOST=127.0.0.1
  export VIREL_TEST_MYSQL_PORT=$port
  export VIREL_TEST_MYSQL_USER=virel
  export VIREL_TEST_MYSQL_PASSWORD=$password
  export VIREL_TEST_MYSQL_DB=virel_test
  export VIREL_TEST_MYSQL_CERT=$d/server.crt
  export VIREL_TEST_MYSQL_PLAIN_PORT=$plain_port
  export VIREL_TEST_MYSQL_SCRATCH=$d/scratch
}
