#!/usr/bin/env bash
# Makes, once, a local certificate authority and a server certificate for 127.0.0.1, ::1 and
# localhost signed by it, for rotunda-services' HTTPS port; later calls reuse both. A server
# certificate that no longer verifies against the CA, or runs out within a day, is made again.
# The game trusts DIR/ca.pem (--ca-file). The keys are made here, on this machine, and must never
# be committed (build/ is ignored by git).
#
# usage: scripts/make-local-ca.sh [DIR]      (default build/local-ca; prints the CA file's path)
#   DIR/ca.pem      the CA certificate: give it to the game as --ca-file
#   DIR/ca.key      the CA's private key
#   DIR/server.pem  the server certificate: rotunda-services --cert
#   DIR/server.key  its private key: rotunda-services --key
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DIR=${1:-$ROOT/build/local-ca}

if ! command -v openssl >/dev/null; then
  echo "make-local-ca: openssl is not installed (apt-get install openssl)" >&2
  exit 1
fi

umask 077
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
CA_KEY=$DIR/ca.key CA_CERT=$DIR/ca.pem
SERVER_KEY=$DIR/server.key SERVER_CERT=$DIR/server.pem
DAY=86400

# Made in a private folder and moved in whole, so that a second call at the same time never
# reads half a file.
WORK=$(mktemp -d "$DIR/.making.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

valid_for_a_day() { openssl x509 -in "$1" -noout -checkend "$DAY" >/dev/null 2>&1; }

# A key and a certificate moved in by a call that was cut off between the two do not match.
key_matches() {
  [[ $(openssl pkey -in "$1" -pubout 2>/dev/null) == $(openssl x509 -in "$2" -noout -pubkey 2>/dev/null) ]]
}

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

make_ca() {
  new_key "$WORK/ca.key"
  openssl req -x509 -new -sha256 -days 3650 -key "$WORK/ca.key" \
    -subj "/O=Rotunda/CN=Rotunda local CA ($(hostname))" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" \
    -out "$WORK/ca.pem"
  mv -f "$WORK/ca.key" "$CA_KEY"
  mv -f "$WORK/ca.pem" "$CA_CERT"
}

make_server() {
  new_key "$WORK/server.key"
  openssl req -new -sha256 -key "$WORK/server.key" -subj "/O=Rotunda/CN=127.0.0.1" \
    -out "$WORK/server.csr"
  cat >"$WORK/server.ext" <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EXT
  # 825 days: the longest server certificate that every common client still accepts.
  openssl x509 -req -sha256 -days 825 -in "$WORK/server.csr" \
    -CA "$CA_CERT" -CAkey "$CA_KEY" -set_serial "0x$(openssl rand -hex 16)" \
    -extfile "$WORK/server.ext" -out "$WORK/server.pem" 2>/dev/null
  mv -f "$WORK/server.key" "$SERVER_KEY"
  mv -f "$WORK/server.pem" "$SERVER_CERT"
}

if [[ ! -s $CA_KEY || ! -s $CA_CERT ]] || ! valid_for_a_day "$CA_CERT" ||
  ! key_matches "$CA_KEY" "$CA_CERT"; then
  make_ca
fi
if [[ ! -s $SERVER_KEY || ! -s $SERVER_CERT ]] || ! valid_for_a_day "$SERVER_CERT" ||
  ! key_matches "$SERVER_KEY" "$SERVER_CERT" ||
  ! openssl verify -CAfile "$CA_CERT" "$SERVER_CERT" >/dev/null 2>&1; then
  make_server
fi
chmod 644 "$CA_CERT" "$SERVER_CERT"
echo "$CA_CERT"
