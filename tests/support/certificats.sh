#!/bin/sh
# Makes the certificates of the TLS tests in the folder given, with OpenSSL 3.0:
#   ca.pem            the authority the tests trust
#   autre-ca.pem      an authority nobody trusts
#   serveur.pem/.key  server certificate from ca.pem naming 127.0.0.1 and ::1 (IP entries)
#                     and esclave.test (a DNS entry, never looked up)
#   etranger.pem/.key the same names, from autre-ca.pem
#   mal-nomme.pem/.key from ca.pem, naming autre.test only
#   expire.pem/.key   from ca.pem, naming 127.0.0.1, valid from 2020-01-01 to 2021-01-01
#   client.pem/.key   client certificate from ca.pem
#   intrus.pem/.key   client certificate from autre-ca.pem
# EC P-256 keys, unencrypted.
set -eu
d=$1
mkdir -p "$d"
cd "$d"
cle() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
autorite() {
  cle "$1.key"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 3650 -subj "/CN=$2" 2>/dev/null
}
# signe NOM AUTORITE SUJET EXTENSIONS
signe() {
  cle "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$3" 2>/dev/null
  printf '%s\n' "$4" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days 365 \
    -extfile "$1.ext" 2>/dev/null
}
noms_serveur='subjectAltName=IP:127.0.0.1,IP:::1,DNS:esclave.test
extendedKeyUsage=serverAuth'

autorite ca "Vantrel test CA"
autorite autre-ca "Unrelated test CA"
signe serveur ca 127.0.0.1 "$noms_serveur"
signe etranger autre-ca 127.0.0.1 "$noms_serveur"
signe mal-nomme ca autre.test 'subjectAltName=DNS:autre.test
extendedKeyUsage=serverAuth'
signe client ca "Vantrel client" 'extendedKeyUsage=clientAuth'
signe intrus autre-ca "Vantrel intrus" 'extendedKeyUsage=clientAuth'

# openssl x509 cannot backdate; openssl ca can, with a database of its own.
cle expire.key
openssl req -new -key expire.key -out expire.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf '%s\n' "$noms_serveur" >expire.ext
: >index.txt
echo 1000 >serial
cat >ca.cnf <<FIN
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = politique
[politique]
commonName = supplied
FIN
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expire.csr -out expire.pem -notext \
  -startdate 20200101000000Z -enddate 20210101000000Z -extfile expire.ext 2>/dev/null
