# OpenSSH's sshd on a loopback port of its own, with host keys (ed25519 and rsa), config and authorized keys in
# this run's folder, and the in-process SFTP server. Two local test accounts: one logs in with a password, the
# other with keys only. Exports:
#   VIREL_TEST_SSH_HOST, _PORT
#   VIREL_TEST_SSH_HOST_KEY, _HOST_KEY_RSA     the server's public host keys (.pub files)
#   VIREL_TEST_SSH_PASSWORD_USER, _PASSWORD    the password account
#   VIREL_TEST_SSH_KEY_USER, _KEY_FILE          the key account and its OpenSSH ed25519 key without passphrase
#   VIREL_TEST_SSH_KEY_DIR, _KEY_PASSPHRASE     further client keys of the key account (see below)
#   VIREL_TEST_SSH_WORK_DIR                     a folder both accounts may write to (tests make their own below it)
#   VIREL_TEST_SSH_CONFIG                       the config without Port, HostKey and PidFile, so that a test can run
#                                               a server of its own: sshd -D -f $CONFIG -o Port=.. -o HostKey=..
#                                               -o PidFile=..

VIREL_SSH_PASSWORD_USER=virelpw
VIREL_SSH_KEY_USER=virelkey

# The accounts outlive a run (useradd is not undone), so their password is kept in a root-only file and reused:
# concurrent runs then agree on it, and no password is written into the source.
_virel_ssh_password() {
  local f=/var/lib/virel-test/ssh-password
  if [ ! -s "$f" ]; then
    mkdir -p -m 0700 /var/lib/virel-test
    (umask 077 && openssl rand -hex 16 >"$f.$$" && mv -n "$f.$$" "$f"; rm -f "$f.$$")
  fi
  cat "$f"
}

_virel_ssh_user() {  # _virel_ssh_user <name>
  id -u "$1" >/dev/null 2>&1 || useradd -m -s /bin/bash "$1" 2>/dev/null || id -u "$1" >/dev/null
  [ -d "/home/$1" ] || { mkdir -p "/home/$1" && chown "$1:" "/home/$1"; }
}

start_sshd() {
  local d port password k
  d=$(server_dir sshd)
  port=$(free_port)
  mkdir -p /run/sshd  # privilege separation folder
  password=$(_virel_ssh_password)

  _virel_ssh_user "$VIREL_SSH_PASSWORD_USER"
  _virel_ssh_user "$VIREL_SSH_KEY_USER"
  echo "$VIREL_SSH_PASSWORD_USER:$password" | chpasswd
  # Without PAM a locked password ("!") also refuses key logins; "*" only refuses passwords.
  usermod -p '*' "$VIREL_SSH_KEY_USER"

  ssh-keygen -q -t ed25519 -N '' -C virel-test-host -f "$d/host_ed25519"
  ssh-keygen -q -t rsa -b 3072 -N '' -C virel-test-host -f "$d/host_rsa"

  # Client keys of the key account, one per format the program reads.
  local keys="$d/client-keys" passphrase
  passphrase=$(openssl rand -hex 12)
  mkdir -p "$keys"
  ssh-keygen -q -t ed25519 -N '' -C virel-test -f "$keys/id_ed25519"
  ssh-keygen -q -t ed25519 -N "$passphrase" -C virel-test -f "$keys/id_ed25519_pass"
  # legacy PEM (PKCS#1) RSA, encrypted with the passphrase
  openssl genrsa -traditional -aes256 -passout "pass:$passphrase" -out "$keys/id_rsa_pem_pass" 2048 2>/dev/null
  openssl rsa -in "$keys/id_rsa_pem_pass" -passin "pass:$passphrase" -pubout 2>/dev/null \
    | ssh-keygen -i -m PKCS8 -f /dev/stdin >"$keys/id_rsa_pem_pass.pub"
  # unencrypted PKCS#8 RSA
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$keys/id_rsa_pkcs8" 2>/dev/null
  openssl pkey -in "$keys/id_rsa_pkcs8" -pubout 2>/dev/null | ssh-keygen -i -m PKCS8 -f /dev/stdin \
    >"$keys/id_rsa_pkcs8.pub"
  # encrypted PKCS#8 ed25519: readable by the key parser, unusable for signing
  openssl genpkey -algorithm ed25519 2>/dev/null \
    | openssl pkcs8 -topk8 -v2 aes-256-cbc -passout "pass:$passphrase" -out "$keys/id_ed25519_pkcs8_enc"
  chmod 600 "$keys"/id_*

  mkdir -p "$d/authorized_keys"
  for k in "$keys"/*.pub; do cat "$k"; done >"$d/authorized_keys/$VIREL_SSH_KEY_USER"
  chmod 644 "$d/authorized_keys/$VIREL_SSH_KEY_USER"

  mkdir -p "$d/work"
  chmod 1777 "$d/work"

  # StrictModes off: the authorized keys live under /tmp, whose mode sshd would refuse.
  cat >"$d/sshd_config" <<EOF
ListenAddress 127.0.0.1
AddressFamily inet
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
UsePAM no
StrictModes no
AuthorizedKeysFile $d/authorized_keys/%u
AllowUsers $VIREL_SSH_PASSWORD_USER $VIREL_SSH_KEY_USER
MaxStartups 100:30:200
MaxSessions 50
LogLevel VERBOSE
Subsystem sftp internal-sftp
EOF

  /usr/sbin/sshd -D -f "$d/sshd_config" -E "$d/sshd.log" -o "Port=$port" -o "HostKey=$d/host_ed25519" \
    -o "HostKey=$d/host_rsa" -o "PidFile=$d/sshd.pid" &
  remember_pid $!
  wait_for 10 port_open "$port" || { cat "$d/sshd.log" >&2; return 1; }

  export VIREL_TEST_SSH_HOST=127.0.0.1
  export VIREL_TEST_SSH_PORT=$port
  export VIREL_TEST_SSH_HOST_KEY=$d/host_ed25519.pub
  export VIREL_TEST_SSH_HOST_KEY_RSA=$d/host_rsa.pub
  export VIREL_TEST_SSH_PASSWORD_USER=$VIREL_SSH_PASSWORD_USER
  export VIREL_TEST_SSH_PASSWORD=$password
  export VIREL_TEST_SSH_KEY_USER=$VIREL_SSH_KEY_USER
  export VIREL_TEST_SSH_KEY_FILE=$keys/id_ed25519
  export VIREL_TEST_SSH_KEY_DIR=$keys
  export VIREL_TEST_SSH_KEY_PASSPHRASE=$passphrase
  export VIREL_TEST_SSH_WORK_DIR=$d/work
  export VIREL_TEST_SSH_CONFIG=$d/sshd_config
}
