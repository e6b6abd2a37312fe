# MariaDB 10.11 on a loopback port of its own, with its own data folder, socket and a self-signed TLS certificate
# made at start. Clients may connect with or without TLS; root logs in only through the socket.
# Exports VIREL_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB (the user holds every privilege on this throwaway
# server, so tests can create databases and narrower users), and _CERT (the server certificate).

start_mariadb() {
  local d port password
  d=$(server_dir mariadb)
  port=$(free_port)
  password=$(openssl rand -hex 16)
  chown mysql: "$d"

  make_tls_cert "$d/server.key" "$d/server.crt" mysql

  cat >"$d/my.cnf" <<EOF
[mysqld]
user = mysql
datadir = $d/data
port = $port
bind-address = 127.0.0.1
socket = $d/mysqld.sock
pid-file = $d/mysqld.pid
log-error = $d/error.log
ssl-cert = $d/server.crt
ssl-key = $d/server.key
skip-name-resolve
skip-log-bin
innodb-buffer-pool-size = 64M
innodb-log-file-size = 16M
innodb-flush-log-at-trx-commit = 0
max-connections = 200
EOF

  mariadb-install-db --no-defaults --user=mysql --datadir="$d/data" --auth-root-authentication-method=socket \
    --skip-test-db --skip-name-resolve >"$d/install.log" 2>&1 || { cat "$d/install.log" >&2; return 1; }

  /usr/sbin/mariadbd --defaults-file="$d/my.cnf" >>"$d/error.log" 2>&1 &
  remember_pid $!
  wait_for 30 mariadb-admin --no-defaults -S "$d/mysqld.sock" -u root ping \
    || { cat "$d/error.log" >&2; return 1; }

  mariadb --no-defaults -S "$d/mysqld.sock" -u root <<EOF
CREATE USER 'virel'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'virel'@'%' WITH GRANT OPTION;
CREATE DATABASE virel_test CHARACTER SET utf8mb4;
EOF

  export VIREL_TEST_MYSQL_HOST=127.0.0.1
  export VIREL_TEST_MYSQL_PORT=$port
  export VIREL_TEST_MYSQL_USER=virel
  export VIREL_TEST_MYSQL_PASSWORD=$password
  export VIREL_TEST_MYSQL_DB=virel_test
  export VIREL_TEST_MYSQL_CERT=$d/server.crt
}
