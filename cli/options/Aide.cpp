#include "cli/options/MotsOptions.h"
#include "cli/options/Options.h"

namespace vantrel::cli {

using namespace mots;

std::string TexteAide()
{
    return R"(Usage : vantrel-cli [OPTIONS] tcp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] rtu PÉRIPHÉRIQUE REQUÊTE...
        vantrel-cli [OPTIONS] rtutcp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] tls HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] LIAISON scan [PREMIER-DERNIER] [-- REQUÊTE...]
        vantrel-cli ports [--json] [PÉRIPHÉRIQUE...]
        vantrel-cli listen rtu|ascii PÉRIPHÉRIQUE [--baud N...] [--timeout MS] [--duration S]
                    [--json] [--trace [FICHIER]] [--pcap FICHIER]

Envoie des requêtes Modbus à un esclave comme les pages « Modbus » (série, RTU) et
« Modbus/TCP » de Vantrel, et écrit ce qu'elles montrent : mêmes trames, mêmes contrôles des
champs, mêmes lignes de résultat et d'erreur, même ligne de compteurs.

Liaison :
  tcp HÔTE[:PORT]     client Modbus/TCP ; HÔTE est un nom (résolu par le système), une adresse
                      IPv4 ou une adresse IPv6 entre crochets ([::1]:502) ; port 502 par défaut
  rtu PÉRIPHÉRIQUE    Modbus RTU sur une ligne série (/dev/ttyUSB0, /dev/pts/3...) ; les octets
                      déjà en attente à l'ouverture sont ignorés, et une ligne le dit
  --baud N            vitesse en bauds (9600)
  --data-bits N       bits de données : 5, 6, 7 ou 8 (8)
  --parity P          parité : none, even, odd, mark ou space (none)
  --stop-bits N       bits de stop : 1, 1.5 ou 2 (1)
  --rs485             (rtu) le mode RS-485 du noyau : le pilote lève RTS pendant l'émission de
                      chaque trame et le baisse après, pour un adaptateur dont la direction suit
                      RTS. Un pilote qui ne l'a pas est dit, rien n'est envoyé, et la sortie vaut
                      2 ; le réglage d'avant revient à la fin
  --rs485-delays A,B  les délais du noyau avant la trame et après, en ms, de 0 à 1000 (0,0) ; le
                      pilote peut les borner, et une ligne dit alors ce qu'il a retenu
  --rts               (rtu) vantrel-cli lève RTS avant chaque requête et le baisse une fois la
                      trame partie (tcdrain), pour un adaptateur sans direction automatique dont
                      le pilote n'a pas de mode RS-485 ; la réponse est lue comme d'habitude. Un
                      port dont RTS ne se commande pas (un pseudo-terminal) est dit, rien n'est
                      envoyé, et la sortie vaut 2
  --rts-delays A,B    l'attente entre RTS levé et le premier octet, et entre tcdrain et RTS
                      baissé, en ms, de 0 à 1000 (0,0) : un adaptateur USB émet encore ses
                      derniers octets un moment après tcdrain
  rtutcp HÔTE[:PORT]  trames RTU (CRC compris) sur une connexion TCP, comme les porte une
                      passerelle série-Ethernet ; HÔTE comme en tcp, port 502 par défaut ; une
                      requête attend sa réponse à la fois, décodée comme sur la ligne série
  tls HÔTE[:PORT]     Modbus/TCP dans TLS 1.2 ou plus (Modbus/TCP Security) ; HÔTE comme en
                      tcp, port 802 par défaut ; jusqu'à trois requêtes en vol, comme en tcp.
                      Une poignée de main ou une vérification qui échoue n'envoie rien et sort
                      avec 2, sur une ligne qui dit pourquoi.
  --ca FICHIER        les autorités (PEM) auxquelles la chaîne du serveur doit mener ; sans
                      --ca, celles du système
  --server-name NOM   le nom que le certificat du serveur doit porter ; sans lui, l'hôte tapé :
                      son nom, ou son adresse (une entrée d'adresse IP). Comparé au certificat
                      seulement : NOM n'est jamais résolu
  --cert FICHIER      le certificat du client (PEM), qu'exigent les serveurs Modbus/TCP
  --key FICHIER       Security, et sa clé privée (PEM, en clair)
  --insecure          aucune vérification du serveur ; une ligne d'avertissement le rappelle
                      sur la sortie d'erreur à chaque démarrage
  --echo              (rtu, rtutcp) un adaptateur RS-485 deux fils renvoie chaque requête
                      avant la réponse : cet écho, s'il revient d'abord et à l'identique, est
                      retiré avant le décodage. Absent ou différent, c'est une erreur comptée,
                      « Écho local absent » ou « Écho local différent », et l'échange finit à
                      son délai de réponse, comme un timeout (tout de suite avec --timeout 0).
Plus bas, « RTU » vaut pour rtu et rtutcp, « Modbus/TCP » pour tcp et tls.

Ce qui passe sur le fil :
  --trace [FICHIER]   une ligne par trame envoyée (>>) et par lecture reçue (<<), au moment
                      où elles passent, puis une par issue d'échange (==), sur la sortie
                      d'erreur ou dans FICHIER, jamais sur la sortie (--csv et --json y restent
                      entiers) ; l'heure en UTC à la microseconde, les octets en hexadécimal
                      (en tls, les octets Modbus, pas le chiffré) :
    2026-12-16T10:42:07.123456Z >> 00 01 00 00 00 06 01 03 00 10 00 03
    2026-12-16T10:42:07.123513Z << 00 01 00 00 00 09 01 03 06 00 10 00 11 00 12
    2026-12-16T10:42:07.123514Z == 0x0001 répondue 57 µs
                      ou, après == et le numéro de l'échange, sa ligne d'erreur. Sur un
                      adaptateur USB qui en a un, la première ligne dit son latency_timer :
    2026-12-16T10:42:07.120001Z -- latency_timer 16 ms
                      Le mot qui suit --trace est son fichier, sauf s'il commence par « - »
                      ou s'il est une liaison, une requête ou scan (« --trace read-holding »
                      écrit sur la sortie d'erreur) ; --trace=FICHIER ne laisse aucun doute.
  --pcap FICHIER      une capture (pcap, microsecondes de la même horloge que la trace) de
                      chaque trame envoyée et reçue, pour Wireshark et tshark :
                      tcp, tls : chaque trame dans des en-têtes Ethernet, IPv4 (ou IPv6) et
                      TCP synthétiques entre les vraies adresses et ports (en tls, le clair
                      comme déchiffré) ; sans option sur le port 502, sinon
                      « tshark -o mbtcp.tcp.port:PORT » (« -d tcp.port==PORT,mbtcp » décode
                      aussi, mais ne distingue plus question et réponse) ;
                      rtu, rtutcp : une trame par paquet, d'un type de lien (252, « exported
                      PDU ») qui nomme le décodeur Modbus RTU : aucune option.

Requêtes, une ou plusieurs, adresses et données en hexadécimal et longueurs en décimal comme
dans les champs de la fenêtre :
)" + aideRequetes()
        + R"(
Options :
  --unit HH       adresse esclave (RTU) ou identifiant d'unité (TCP), deux chiffres hexa (01) ;
                  en RTU, 00 diffuse les écritures (voir Diffusion)
  --timeout MS    délai de réponse en millisecondes (1000 ; 200 pour un scan) ; 0 : attendre
                  sans limite ; la connexion TCP attend autant, et au moins 5 s
  --cycle MS      un tour toutes les MS millisecondes (1 ms possible)
  --count N       N tours au plus
  --duration S    des tours pendant S secondes au plus (2, 0.5) ; avec --count, la première
                  limite atteinte arrête
  --in-flight N   en Modbus/TCP, requêtes attendues à la fois : 1, 2 ou 3 (3) ; avec 1, une
                  requête ne part qu'une fois la précédente répondue ou en timeout
  --type T        valeurs des registres : hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii
                  (hex : les registres tels quels)
  --order O       place des octets d'une valeur sur le fil : ABCD, CDAB, BADC ou DCBA (ABCD)
  --csv           une ligne CSV par réponse au lieu des lignes de la fenêtre
  --json          un objet JSON par ligne pour chaque réponse, exception ou timeout
  -h, --help      cette aide

Tours. Un tour envoie chaque requête une fois, dans l'ordre de la ligne de commande. Sans
--cycle, --count ni --duration, un seul tour. En RTU, une requête attend sa réponse à la fois.
En Modbus/TCP, au plus trois (--in-flight), reconnues à leur identifiant de transaction comme
les trames n°1 à n°3 de la page Modbus/TCP : les trois premières partent ensemble, en une
écriture, et chaque réponse (ou timeout) libère une place que prend la requête suivante, s'il le
faut celle du tour suivant.
  --cycle MS      un tour commence toutes les MS millisecondes, le premier dès que la
                  liaison est ouverte. Un tour ne prend jamais la place d'une requête encore
                  attendue : si le précédent n'est pas fini à l'échéance, le suivant part dès
                  qu'il l'est, et la ligne des compteurs dit combien de tours sont partis en
                  retard. Sans --count ni --duration : jusqu'à Ctrl-C.
  sans --cycle    --count et --duration enchaînent les tours sans pause : chaque place libérée
                  repart aussitôt (trois requêtes en vol en Modbus/TCP). Le programme s'y
                  déclare tâche de fond (SCHED_BATCH) : une réponse ne l'éveille pas aux dépens
                  d'un esclave qui travaille sur le même processeur.
Après --count tours ou --duration secondes, aucun tour ne commence plus : celui qui est en
cours va au bout et ses réponses sont attendues. Ctrl-C : plus rien ne part, les réponses
attendues sont attendues ; un second Ctrl-C arrête tout, SIGTERM aussi d'emblée. Chaque requête
encore attendue écrit alors « (0x0005) Requête interrompue » (en RTU, « Requête interrompue »),
comptée comme une erreur, avant la ligne des compteurs.

Contrôles. Les champs passent les contrôles de la fenêtre avant que la liaison ne s'ouvre ; les
messages de ses boîtes s'écrivent sur la sortie d'erreur, après une ligne qui nomme la requête.
En Modbus/TCP, les requêtes prennent les numéros de trame par groupes de trois : la quatrième
est la trame n°1 du groupe suivant. Les chiffres hexa sont envoyés en majuscules.

Bits et identification. read-coils et read-discrete écrivent une ligne par bit,
« (0x0010) - 1 » ; write-coil envoie FF00 (1) ou 0000 (0) ; write-coils prend 1 à 1968 bits
dans l'ordre des adresses (write-coils 0100 10110 : 0x0100 à 1, 0x0101 à 0...).
read-device-id écrit une ligne par objet, « VendorName: Vantrel », « ProductCode: ... »,
« MajorMinorRevision: ... », puis les autres par leur numéro (« Objet 0x80: ... »), et
redemande tant que l'esclave annonce une suite.

Valeurs typées. Avec --type, une lecture de registres (read-holding, read-input, read-write)
écrit une ligne par valeur, à l'adresse de son premier registre : « (0x0010) - 3.1415927 ».
u32, i32 et f32 prennent deux registres, u64, i64 et f64 quatre ; une longueur qui ne fait pas
des valeurs entières est refusée avant tout envoi. Un réel s'écrit au plus court qui se relit à
l'identique (nan, inf, -inf tels quels). ascii écrit une ligne, « (0x0010) - "Vantrel" », deux
caractères par registre, l'octet de poids fort d'abord, le texte comme le dit « Textes ».
--order dit où se trouvent les octets d'une valeur sur le fil, A le plus significatif : ABCD
(l'ordre de Modbus), CDAB (registres inversés), BADC (octets de chaque registre échangés), DCBA
(les deux) ; sur quatre registres, les mêmes échanges. En 16 bits et en ascii, seul l'échange
des octets compte. En écriture, DATA de write-single, write-multiple et read-write est alors une
liste de valeurs séparées par des virgules (write-multiple 0010 3.5,-1.25 --type f32), en
décimal ou en 0x hexadécimal pour les entiers ; ascii prend le texte lui-même. Une valeur hors
des limites du type, ou write-single d'un type de plus de 16 bits, est refusée avant tout envoi.

Diffusion. En RTU, --unit 00 diffuse : les écritures partent vers tous les esclaves et comptent
comme questions, mais aucune réponse n'est attendue ni aucun timeout compté ; la ligne reste
ensuite muette )"
        + std::to_string(kDelaiDiffusionMs)
        + R"( ms, le temps qu'un esclave exécute l'écriture, avant la requête suivante.
Avec --echo, l'écho de la diffusion est attendu d'abord (au plus le délai de réponse ; absent ou
différent, c'est l'erreur de l'écho) et le silence court de son retour, quand la trame a quitté
la ligne. Une lecture avec --unit 00 en RTU est refusée avant tout envoi. En Modbus/TCP, 00 est
un identifiant d'unité comme un autre.

Scan. « scan [PREMIER-DERNIER] » à la place des requêtes interroge les esclaves de la plage
l'un après l'autre (hexadécimal, 01-F7 par défaut ; en Modbus/TCP de 00 à FF) avec
read-holding 0000 1, ou avec les requêtes données après « scan -- », et un délai de réponse de
)" + std::to_string(kTimeoutScanMs)
        + R"( ms sauf --timeout. Chaque esclave qui répond, quoi qu'il réponde, donne les lignes de
ses réponses précédées de « Esclave 0x11 : » ; un esclave muet ne donne rien. Avec --echo, un
écho absent ou différent est la faute de la ligne, pas de l'esclave : sa ligne est donnée
(« Esclave 0x05 : Écho local absent ») et l'esclave n'est pas compté. La dernière ligne
dit « Esclaves trouvés: N ». Une réponse tardive n'est jamais prise pour celle de l'esclave
suivant : elle porte son adresse en RTU, son identifiant de transaction en Modbus/TCP.

Sortie. Chaque réponse de lecture écrit une ligne par registre, « (0x0010) - 0x0010 » ; chaque
erreur, la ligne de « Dernières erreurs: » (« 0x0002 (0x02) Illegal Data Address »,
« (0x0005) Erreur Timeout », « Erreur CRC »...) ; une écriture réussie n'écrit rien. À la fin,
« Questions: N     Erreurs: M », puis la latence de l'envoi à la réponse (médiane p50 et p99).
Avec --csv : l'en-tête heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur puis
une ligne par réponse et par timeout : l'unité en deux chiffres hexa, la fonction en décimal
comme en JSON (3), les valeurs (typées) séparées par des espaces.
Avec --json : un objet par ligne pour chaque réponse, exception ou timeout : time (UTC,
RFC 3339, microsecondes), link, unit, transaction (null en RTU), function, request, address,
values (des nombres, 0 ou 1 pour les bits, des chaînes pour hex et ascii, un objet pour
read-device-id, null pour une écriture ou une erreur), latency_us et error (null ou la ligne
d'erreur). Un entier au-delà de ±2^53 (u64, i64) s'y écrit en chaîne de ses chiffres, qu'un
lecteur en virgule flottante (jq 1.6) arrondirait sinon. --csv et --json s'excluent ; avec l'un
ou l'autre, la ligne des compteurs (et celle d'un scan) passe sur la sortie d'erreur.

Textes. Un texte venu d'un esclave (ascii, read-device-id) n'atteint jamais le terminal tel
quel. Dans les lignes et en CSV : l'ASCII imprimable tel quel, la barre oblique inverse doublée
(\\) ; l'UTF-8 valide tel quel si la locale (LC_ALL, LC_CTYPE, LANG) est en UTF-8 ; tout autre
octet en \xNN : les caractères de contrôle (C0, DEL, C1), les contrôles bidirectionnels
(U+202A à U+202E, U+2066 à U+2069, U+200E, U+200F, U+061C), les octets qui ne sont pas de
l'UTF-8, et hors UTF-8 tout octet au-delà de l'ASCII. En JSON : les contrôles en \uXXXX
(\u001B, \u202E), l'UTF-8 tel quel ou, hors UTF-8, en \uXXXX, et un octet qui n'est pas de
l'UTF-8 en \uDCNN (NN l'octet, comme le lit le « surrogateescape » de Python ; jq y lit U+FFFD).
Ce que vous tapez est cité de même dans les messages.

Ports série. « vantrel-cli ports » examine les ports série de la machine (ttyS avec une UART,
ttyUSB, ttyACM), ou ceux qu'on lui donne (un lien /dev/serial/by-id/... compris) : le pilote,
l'adaptateur USB (fabricant:produit, ses textes, son numéro de série), latency_timer et
low_latency, le droit de l'ouvrir (sinon le groupe à rejoindre), les programmes qui le tiennent
et le fichier de verrou LCK.. qui le réserve. Un latency_timer au-dessus de 2 ms retarde chaque
réponse d'autant : la fin dit comment le mettre à 1 ms. Chaque port que l'on peut ouvrir l'est
un instant, pour ce que seul son pilote dit. --json donne le tout en un document JSON.
  vantrel-cli ports
  vantrel-cli ports --json /dev/ttyUSB0 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0

Écoute du bus. « vantrel-cli listen rtu PÉRIPHÉRIQUE » (ou « ascii » pour Modbus ASCII)
écoute une ligne où un autre maître parle à ses esclaves, sans jamais rien y envoyer : le port
s'ouvre en lecture seule, et vantrel-cli ne touche ni à DTR ni à RTS (Linux les lève à
l'ouverture d'un port que personne ne tient). Les octets se découpent en trames
par leur longueur et leur CRC (en ASCII, par « : », CR LF et le LRC) ; le silence n'est qu'un
indice, si bien qu'un adaptateur qui livre la fin d'une requête et le début de sa réponse d'un
coup, ou une trame en plusieurs lectures espacées, ne coupe ni ne colle de trames. Chaque
requête est appariée à sa réponse : le même esclave, la même fonction ou son exception, une
longueur qui lui répond (N registres lus : 2N octets). Une ligne par événement, l'heure en UTC
d'abord, puis la requête (>>) et la réponse (<<) en hexadécimal, puis ce que dit la réponse
quand vantrel-cli sait la lire, comme une requête de la ligne de commande :
    2026-12-16T10:42:07.123456Z esclave 0x01, 03 (0x03) Read Holding Registers : réponse en 4312 µs
      >> 01 03 00 10 00 02 C5 CE
      << 01 03 04 00 10 00 11 3B FA
      (0x0010) - 0x0010
      (0x0011) - 0x0011
Une diffusion (esclave 00) n'attend aucune réponse ; une requête sans réponse au bout de
--timeout (1000 ms ; 0 : jusqu'à la requête suivante) ou avant la requête suivante s'écrit
seule, comme une réponse qui ne répond à aucune requête attendue, une trame dont le CRC (le LRC)
est faux et les octets qui ne font pas de trame (« Bruit »). Les mêmes octets peuvent être une
requête et une réponse (l'écho d'une écriture simple) : c'est la requête attendue qui tranche.
Ctrl-C (ou SIGTERM, ou la fin de --duration) termine par la ligne des compteurs : trames,
paires, exceptions, diffusions, requêtes sans réponse, réponses seules, erreurs CRC (LRC),
octets de bruit, latence de la requête à sa réponse (p50, p99). --json : un objet par événement
(event : pair, broadcast, no_answer, lone_answer, crc_error ou lrc_error, noise), les compteurs
sur la sortie d'erreur. --trace : chaque lecture (<<) puis chaque événement (==). --pcap (rtu
seulement : Wireshark n'a pas de décodeur Modbus ASCII) : chaque trame en un paquet, que
Wireshark lit sans option. Sortie : 0 quoi qu'on ait entendu, 1 si la ligne se perd ou si la
trace ou la capture ne s'écrit plus, 2 pour une ligne de commande fautive ou un port qui ne
s'ouvre pas.

Code de sortie : 0 si chaque requête a reçu sa réponse, sans exception, erreur CRC ni timeout ;
1 sinon, ou si la liaison se perd, ou si la trace ou la capture ne s'écrit plus ; 2 pour une
ligne de commande fautive, des champs que les contrôles refusent, une trace ou une capture dont
le fichier ne peut être créé ou écrit (vu avant tout envoi), ou une liaison qui ne s'ouvre pas
(poignée de main TLS comprise).
Un scan sort avec 0 si un esclave au moins a répondu, 1 sinon. « ports » sort avec 0 une fois
le rapport écrit, même sans port trouvé, et 2 pour une ligne de commande fautive.

Exemples, avec le simulateur (le registre n y vaut n, la bobine n vaut 1 si n est multiple de 3,
l'adresse FF02 répond l'exception 02, FF00 ne répond jamais) :
  vantrel-slave --tcp 5020 &
  vantrel-cli tcp 127.0.0.1:5020 read-holding 0010 10
  vantrel-cli tcp 127.0.0.1:5020 write-single 0020 1234 read-holding 0020 1
  vantrel-cli tcp 127.0.0.1:5020 read-holding FF02 1
  vantrel-cli tcp 127.0.0.1:5020 --cycle 1 --duration 2 read-holding 0000 10 read-input 0000 10 read-holding 0010 10
  vantrel-cli tcp 127.0.0.1:5020 --csv --count 100 read-write 0000 2 0030 11112222
  vantrel-cli tcp localhost:5020 read-coils 0000 8 read-discrete 0000 4 read-device-id
  vantrel-cli tcp 127.0.0.1:5020 write-coils 0100 10110 write-coil 0105 1 read-coils 0100 6
  vantrel-cli tcp 127.0.0.1:5020 --type f32 --order CDAB write-multiple 0200 3.1415927,-2.5 read-holding 0200 4
  vantrel-cli tcp 127.0.0.1:5020 --type ascii write-multiple 0300 Vantrel read-holding 0300 4
  vantrel-cli tcp 127.0.0.1:5020 --json --type i32 read-holding 0010 4 read-device-id
  vantrel-cli tcp 127.0.0.1:5020 --in-flight 1 --count 10 read-holding 0000 1 read-input 0000 1
  vantrel-cli tcp 127.0.0.1:5020 scan 01-10
En RTU, sur une ligne série simulée :
  socat pty,raw,echo=0,link=/tmp/slave-tty pty,raw,echo=0,link=/tmp/vantrel-tty &
  vantrel-slave --rtu /tmp/slave-tty &
  vantrel-cli rtu /tmp/vantrel-tty --baud 9600 read-input 0000 4
  vantrel-cli rtu /tmp/vantrel-tty --unit 00 write-single 0020 0007
  vantrel-cli rtu /tmp/vantrel-tty scan 01-05
En RTU sur TCP, socat tenant lieu de passerelle série-Ethernet (une connexion) :
  socat pty,raw,echo=0,link=/tmp/slave-rtu tcp-listen:5021,bind=127.0.0.1,reuseaddr &
  vantrel-slave --rtu /tmp/slave-rtu &
  vantrel-cli rtutcp 127.0.0.1:5021 read-holding 0010 2 read-holding FF02 1
En Modbus/TCP Security, socat en serveur TLS devant le simulateur, avec un certificat fait
pour l'essai qui sert d'autorité, de certificat du serveur et de certificat du client :
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout /tmp/essai.key -out /tmp/essai.pem
  socat openssl-listen:8020,bind=127.0.0.1,reuseaddr,fork,cert=/tmp/essai.pem,key=/tmp/essai.key,cafile=/tmp/essai.pem tcp:127.0.0.1:5020 &
  vantrel-cli tls 127.0.0.1:8020 --ca /tmp/essai.pem --cert /tmp/essai.pem --key /tmp/essai.key read-holding 0010 2
  vantrel-cli tls 127.0.0.1:8020 --insecure --cert /tmp/essai.pem --key /tmp/essai.key read-holding 0010 2
Une écoute du bus, sans rien y envoyer : socat relie le maître et l'esclave et copie les deux
sens (-r, -R) sur une troisième ligne, qu'écoute vantrel-cli listen :
  socat pty,raw,echo=0,link=/tmp/derivation pty,raw,echo=0,link=/tmp/ecoute-tty &
  socat -r /tmp/derivation -R /tmp/derivation pty,raw,echo=0,link=/tmp/bus-esclave pty,raw,echo=0,link=/tmp/bus-maitre &
  vantrel-slave --rtu /tmp/bus-esclave &
  vantrel-cli listen rtu /tmp/ecoute-tty --duration 2 &
  vantrel-cli rtu /tmp/bus-maitre read-holding 0010 2 read-coils 0000 8 read-holding FF02 1
La trace, et des captures que tshark lit :
  vantrel-cli tcp 127.0.0.1:5020 --trace --pcap /tmp/essai-tcp.pcap write-single 0020 0001 read-holding FF02 1
  tshark -r /tmp/essai-tcp.pcap -o mbtcp.tcp.port:5020
  vantrel-cli rtu /tmp/vantrel-tty --trace /tmp/essai.trace --pcap /tmp/essai-rtu.pcap read-input 0000 4
  tshark -r /tmp/essai-rtu.pcap
)";
}

} // namespace vantrel::cli
