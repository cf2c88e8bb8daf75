#!/usr/bin/env bash
# Throwaway certificates for the local update service, for tests and the demo
# only. Written into the given folder (inside the build tree, never committed)
# and kept while they are valid, so the test CA trusted in the Wine prefix
# stays the same from run to run.
#   ca.pem            test CA, trusted only inside the tests' Wine prefix
#   good.pem          localhost, signed by the test CA
#   untrusted.pem     localhost, signed by a CA nobody trusts
#   selfsigned.pem    localhost, self-signed
#   wrongname.pem     wrong.invalid, signed by the test CA
#   expired.pem       localhost, signed by the test CA, expired in 2020
# Each NAME.pem has its key in NAME.key.
set -euo pipefail
OUT="${1:?usage: make-test-certs.sh FOLDER}"
mkdir -p "$OUT"
cd "$OUT"

if [ -f ca.pem ] && [ -f expired.pem ] && openssl x509 -in good.pem -noout -checkend 86400 >/dev/null 2>&1; then
  exit 0
fi
rm -rf ./*.pem ./*.key ./*.csr ./*.ext ./*.srl ./ca-db

key() { openssl genrsa -out "$1.key" 2048 2>/dev/null; }
ext() {
  cat >"$1.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:$2
EXT
}
ca() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -sha256 -days 3650 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$1.pem"
}
leaf() {  # name host ca
  key "$1"
  ext "$1" "$2"
  openssl req -new -key "$1.key" -subj "/CN=$2" -out "$1.csr"
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -sha256 -days 825 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

ca ca "Norbeck Test CA"
ca rogue-ca "Norbeck Rogue CA"
leaf good localhost ca
leaf untrusted localhost rogue-ca
leaf wrongname wrong.invalid ca

key selfsigned
ext selfsigned localhost
openssl req -x509 -new -key selfsigned.key -sha256 -days 825 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" -addext "extendedKeyUsage=serverAuth" -out selfsigned.pem

# `openssl x509` cannot date a certificate in the past; `openssl ca` can.
key expired
ext expired localhost
openssl req -new -key expired.key -subj "/CN=localhost" -out expired.csr
mkdir -p ca-db
: >ca-db/index.txt
cat >ca-db/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca-db/index.txt
new_certs_dir = ca-db
serial = ca-db/serial
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
CNF
echo 01 >ca-db/serial
openssl ca -batch -config ca-db/ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr \
  -startdate 20200101000000Z -enddate 20200201000000Z -extfile expired.ext \
  -notext -out expired.pem 2>/dev/null
rm -f ./*.csr ./*.ext ./*.srl
