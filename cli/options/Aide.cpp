#include "cli/options/MotsOptions.h"
#include "cli/options/Options.h"
#include "cli/protocole/References.h"
#include "cli/protocole/FonctionsDiagnostic.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli {

using namespace mots;

namespace {

// The sub-functions of diagnostic known by name, from their table.
std::string aideSousFonctions()
{
    std::string aide;
    for (const diagnostic::SousFonction& s : diagnostic::SousFonctionsConnues()) {
        std::string ligne = "  " + EntierEnHexa(s.numero, 2) + " " + std::string(s.nom);
        if (!s.note.empty()) {
            ligne.append(std::max<size_t>(44, largeur(ligne) + 1) - largeur(ligne), ' ');
            ligne += s.note;
        }
        aide += ligne + "\n";
    }
    return aide;
}

} // namespace

std::string TexteAide()
{
    return R"(Usage : vantrel-cli [OPTIONS] tcp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] rtu PÉRIPHÉRIQUE REQUÊTE...
        vantrel-cli [OPTIONS] rtutcp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] tls HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] ascii PÉRIPHÉRIQUE REQUÊTE...
        vantrel-cli [OPTIONS] asciitcp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] udp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] LIAISON scan [PREMIER-DERNIER] [-- REQUÊTE...]
        vantrel-cli [OPTIONS] --map FICHIER LIAISON read NOM... | read --all | write NOM=VALEUR...
        vantrel-cli [OPTIONS] LIAISON watch REQUÊTE... | --map FICHIER LIAISON watch [NOM...]
        vantrel-cli [OPTIONS] LIAISON audit [OPTIONS D'AUDIT]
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
  --baud N            vitesse en bauds (9600) ; en rtutcp, celle de la ligne derrière la
                      passerelle (voir « Temps de la ligne série »)
  --data-bits N       bits de données : 5, 6, 7 ou 8 (8)
  --parity P          parité : none, even, odd, mark ou space (none)
  --stop-bits N       bits de stop : 1, 1.5 ou 2 (1)
  --rs485             (rtu, ascii) le mode RS-485 du noyau : le pilote lève RTS pendant
                      l'émission de chaque trame et le baisse après, pour un adaptateur dont la
                      direction suit RTS. Un pilote qui ne l'a pas est dit, rien n'est envoyé,
                      et la sortie vaut 2 ; le réglage d'avant revient à la fin
  --rs485-delays A,B  les délais du noyau avant la trame et après, en ms, de 0 à 1000 (0,0) ; le
                      pilote peut les borner, et une ligne dit alors ce qu'il a retenu
  --rts               (rtu, ascii) vantrel-cli lève RTS avant chaque requête et le baisse une
                      fois la trame partie (tcdrain), pour un adaptateur sans direction
                      automatique dont le pilote n'a pas de mode RS-485 ; la réponse est lue
                      comme d'habitude. Un port dont RTS ne se commande pas (un pseudo-terminal)
                      est dit, rien n'est envoyé, et la sortie vaut 2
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
  ascii PÉRIPHÉRIQUE  Modbus ASCII sur une ligne série : « : », l'adresse, la PDU et le LRC en
                      chiffres hexa, puis CR LF. Les réglages de la ligne comme en rtu (le 7E1
                      habituel de Modbus ASCII : --data-bits 7 --parity even), de même la
                      diffusion, le scan, --echo, --rs485 et --rts ; décodé comme en RTU. Un
                      LRC faux est « Erreur LRC », compté comme une erreur CRC ; un « : »
                      recommence une trame ; le bruit, une trame coupée, mal formée ou d'un
                      autre esclave sont dits en octets sans trame
  asciitcp HÔTE[:PORT]
                      les mêmes trames Modbus ASCII sur une connexion TCP, comme les porte une
                      passerelle ; HÔTE comme en tcp, port 502 par défaut ; une requête attend
                      sa réponse à la fois
  udp HÔTE[:PORT]     Modbus/TCP sur UDP : une trame (en-tête MBAP compris) par datagramme ;
                      HÔTE comme en tcp, port 502 par défaut ; jusqu'à trois requêtes en vol
                      (--in-flight), comme en tcp. Un datagramme qui n'est pas une trame
                      Modbus/TCP entière (trop court, longueur MBAP autre que sa taille,
                      protocole autre que 0) est ignoré tout entier, et dit ; un datagramme
                      perdu finit en timeout ; un datagramme refusé (personne n'écoute sur le
                      port) est dit, et la liaison reste ouverte
  --echo              (rtu, rtutcp, ascii, asciitcp) un adaptateur RS-485 deux fils renvoie
                      chaque requête avant la réponse : cet écho, s'il revient d'abord et à
                      l'identique, est retiré avant le décodage. Absent ou différent, c'est une
                      erreur comptée, « Écho local absent » ou « Écho local différent », et
                      l'échange finit à son délai de réponse, comme un timeout (tout de suite
                      avec --timeout 0).
  --silence MS        (rtu, rtutcp) le silence qui termine une réponse dont rien ne dit la
                      longueur (raw d'un code fonction inconnu), de 1 à 10000 ms ; par défaut
                      3,5 caractères, ou le latency_timer de l'adaptateur USB plus 2 ms s'il est
                      plus long, et 2 ms au moins (voir « Temps de la ligne série »)
Plus bas, « RTU » vaut pour rtu, rtutcp, ascii et asciitcp, « Modbus/TCP » pour tcp, tls et udp.

Ce qui passe sur le fil :
  --trace [FICHIER]   une ligne par trame envoyée (>>) et par lecture reçue (<<), au moment
                      où elles passent, puis une par issue d'échange (==), sur la sortie
                      d'erreur ou dans FICHIER, jamais sur la sortie (--csv et --json y restent
                      entiers) ; l'heure en UTC à la microseconde, les octets en hexadécimal
                      (en tls, les octets Modbus, pas le chiffré ; en ascii et asciitcp, les
                      caractères du fil, « : » donnant 3A) :
    2026-12-16T10:42:07.123456Z >> 00 01 00 00 00 06 01 03 00 10 00 03
    2026-12-16T10:42:07.123513Z << 00 01 00 00 00 09 01 03 06 00 10 00 11 00 12
    2026-12-16T10:42:07.123514Z == 0x0001 répondue 57 µs
                      ou, après == et le numéro de l'échange, sa ligne d'erreur. Sur un
                      adaptateur USB qui en a un, la première ligne dit son latency_timer :
    2026-12-16T10:42:07.120001Z -- latency_timer 16 ms
                      Le mot qui suit --trace est son fichier, sauf s'il commence par « - »
                      ou s'il est une liaison, une requête, scan ou watch (« --trace read-holding »
                      écrit sur la sortie d'erreur) ; --trace=FICHIER ne laisse aucun doute.
  --pcap FICHIER      une capture (pcap, microsecondes de la même horloge que la trace) de
                      chaque trame envoyée et reçue, pour Wireshark et tshark :
                      tcp, tls : chaque trame dans des en-têtes Ethernet, IPv4 (ou IPv6) et
                      TCP synthétiques entre les vraies adresses et ports (en tls, le clair
                      comme déchiffré) ; sans option sur le port 502, sinon
                      « tshark -o mbtcp.tcp.port:PORT » (« -d tcp.port==PORT,mbtcp » décode
                      aussi, mais ne distingue plus question et réponse) ;
                      rtu, rtutcp : une trame par paquet, d'un type de lien (252, « exported
                      PDU ») qui nomme le décodeur Modbus RTU : aucune option ;
                      udp : chaque datagramme dans des en-têtes Ethernet, IPv4 (ou IPv6) et UDP
                      synthétiques ; sans option sur le port 502, sinon « tshark -o
                      mbudp.udp.port:PORT », qui décode chaque trame mais, hors du port 502, ne
                      distingue pas question et réponse ;
                      ascii, asciitcp : refusé avant tout envoi (sortie 2) : le Wireshark de
                      Debian n'a pas de décodeur Modbus ASCII ; --trace en donne les caractères.

Requêtes, une ou plusieurs, adresses et données en hexadécimal et longueurs en décimal comme
dans les champs de la fenêtre :
)" + aideRequetes()
        + R"(  read REF LONG                     la lecture de la table que nomme REF, en notation
                                    automate (read 40001 2 : read-holding 0000 2)
  write REF VALEUR...               l'écriture de la table que nomme REF : une valeur,
                                    write-single (write-coil) ; plusieurs, write-multiple
                                    (write-coils) ; une valeur par registre (1 à 4 chiffres
                                    hexa, ou avec --type une valeur du type), 0 ou 1 par bobine
  read NOM... | read --all          (--map) les entrées de la carte par leur nom, ou toutes
  write NOM=VALEUR...               (--map) une valeur dans l'unité de l'entrée (consigne=2.5)
)"
        + R"(
Options :
  --unit HH       adresse esclave (RTU) ou identifiant d'unité (TCP), un ou deux chiffres hexa
                  avec ou sans 0x (1, 01, 0x01 ; de 0 à 255 avec --decimal) ; en RTU, 00 diffuse
                  les écritures (voir Diffusion). Une liste, 01,02,05 ou 01-04,10 : chaque tour
                  interroge chaque unité, dans l'ordre, et chaque ligne nomme la sienne
                  (« Esclave 0x02 : ... » ; en CSV la colonne unite, en JSON unit)
  --decimal       adresses, unité, DATA de write-single et write-multiple et masques de
                  mask-write en décimal (voir Adresses)
  --map FICHIER   la carte de registres d'un appareil (voir Carte), refusée avant tout envoi
                  avec chaque erreur par ligne et colonne
  --all           avec read et --map : toutes les entrées de la carte qui se lisent
  --log FICHIER   les enregistrements de l'exécution (JSON Lines, ou CSV avec --csv) aussi
                  dans FICHIER, quoi que montre la sortie (voir Journal)
  --log-rotation T  un nouveau fichier à cette taille (10k, 100M, 1G) ou durée (15s, 30min,
                  1h, 1d)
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
  --reconnect     une liaison perdue (esclave redémarré, serveur arrêté, adaptateur USB
                  débranché) est rouverte à intervalles croissants, 1 s, 2 s, 4 s... au plus
                  30 s, et le run reprend où il en était (voir Reconnexion)
  -h, --help      cette aide
  --version       « vantrel-cli » et sa version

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

Reconnexion. Sans --reconnect, une liaison perdue finit le run (code de sortie 1). Avec, la
perte est dite avec l'heure (« vantrel-cli: 10:42:07 liaison perdue avec 127.0.0.1:5020 :
connexion fermée ») ; chaque requête alors attendue finit en « (0x0005) Requête perdue » (en
RTU, « Requête perdue »), comptée comme une erreur (en JSON, l'outcome "lost") ; la liaison est
rouverte après 1 s, puis 2 s, 4 s... au plus 30 s entre deux essais, chacun dit avec l'heure,
une ligne série étant cherchée de nouveau à son chemin (un adaptateur rebranché, un lien
/dev/serial/by-id/...) ; l'attente ne revient à 1 s qu'une fois une réponse reçue (une
passerelle qui accepte la connexion et la coupe aussitôt n'est pas relancée chaque seconde).
Rétablie, elle est dite (« liaison rétablie avec ... après 7,3 s sans liaison ») et le run
reprend où il en était : les compteurs, les tours et --count ; un tour que le cycle a commencé
pendant la coupure part dès la reconnexion, compté en retard. --duration compte le temps
écoulé, coupure comprise, et finit le run même sans liaison. Une liaison qui ne s'ouvre pas au
départ est attendue de même, sauf un fichier TLS qui ne peut servir ou un pilote sans la
direction RS-485 demandée (code 2) ; --duration ne court qu'une fois la liaison ouverte. Ctrl-C
pendant l'attente finit le run aussitôt, avec ses compteurs. La ligne des compteurs finit par
« Reconnexions: 2     Sans liaison: 7,3 s » : les liaisons rétablies après une perte, et le temps
passé sans liaison depuis la première ouverture. Une perte réparée n'est pas un échec à elle
seule : le code de sortie est 1 si une requête est perdue ou en erreur, ou si le run finit sans
liaison, et 2 si la liaison ne s'est jamais ouverte.

Contrôles. Les champs passent les contrôles de la fenêtre avant que la liaison ne s'ouvre ; les
messages de ses boîtes s'écrivent sur la sortie d'erreur, après une ligne qui nomme la requête.
En Modbus/TCP, les requêtes prennent les numéros de trame par groupes de trois : la quatrième
est la trame n°1 du groupe suivant. Les chiffres hexa sont envoyés en majuscules.

Bits et identification. read-coils et read-discrete écrivent une ligne par bit,
« (0x0010) - 1 » ; write-coil envoie FF00 (1) ou 0000 (0) ; write-coils prend 1 à 1968 bits
dans l'ordre des adresses (write-coils 0100 10110 : 0x0100 à 1, 0x0101 à 0...).
read-device-id écrit une ligne par objet, « VendorName: Vantrel », « ProductCode: ... »,
« MajorMinorRevision: ... », puis les autres par leur nom (« ProductName: ... ») ou leur numéro
(« Objet 0x80: ... »), et redemande tant que l'esclave annonce une suite. Sans argument ou avec
basic, la catégorie de base ; regular et extended, les suivantes (code 02, 03) ; OBJET, un ou deux
chiffres hexa, cet objet seul (code 04), sans suite.

Diagnostics. read-exception-status écrit l'octet d'état de l'esclave et ses bits, du 7 au 0 :
« Statut d'exception: 0x49 (bits 7 à 0 : 01001001) ». diagnostic SOUS [DATA] envoie la
sous-fonction SOUS (deux ou quatre chiffres hexa, toutes acceptées) avec DATA (quatre chiffres
hexa, 0000 par défaut ; pour 00, des mots entiers jusqu'à )"
        + std::to_string(diagnostic::kDataMax) + R"( octets) :
)" + aideSousFonctions()
        + R"(00 attend l'écho exact de DATA (sinon « Écho du diagnostic différent », compté) et l'écrit,
« Écho: 1234 ABCD » ; 01, 03, 0A et 14, qui renvoient leur DATA, sont acquittées comme une
écriture ; 02 et les compteurs écrivent leur valeur (« Registre de diagnostic: 0x0001 »,
« Messages sur le bus: 12 ») ; une autre, « Sous-fonction 0x0021: 0x1234 ». 01 et 04 écrivent
d'abord une ligne d'avertissement sur la sortie d'erreur : en écoute seule (04), un esclave ne
répond plus à rien, et seul 01 l'en sort, sans répondre lui non plus. 04 n'attend donc aucune
réponse : la requête part comme une diffusion, la ligne reste muette )"
        + std::to_string(kDelaiDiffusionMs) + R"( ms, et son issue n'est ni
un timeout ni une erreur (« no_answer_expected » en JSON). comm-event-counter écrit
« Statut: 0x0000 (prêt) » (0xFFFF : occupé) et « Événements: 3 » ; comm-event-log aussi, puis
« Messages: 9 » et « Journal: 40 80 » (les événements en hexa, le plus récent d'abord).
report-server-id écrit « Identifiant: 56 54 », « Indicateur de marche: 0xFF (ON) » (0x00 :
OFF ; une autre valeur est dite ni l'un ni l'autre) et « Données: ... », en hexa ; l'identifiant
et les données qui sont du texte le sont aussi, échappés (voir « Textes »). La longueur de
l'identifiant est propre à chaque appareil : l'indicateur est le premier octet 00 ou FF après
le premier, sinon le dernier.

Fichiers et files. read-file-record FICHIER:ENREG:LONG[,...] lit des enregistrements de fichiers,
FICHIER de 1 à FFFF (0 est réservé) et ENREG de 0 à 270F en hexa, LONG en registres, en décimal :
une ligne par registre, « (0x0001:0x0010) - 0x0110 », typée par --type et --order comme une
lecture de registres. write-file-record FICHIER:ENREG:DATA[,...] les écrit, quatre chiffres hexa
par registre, ou avec --type une liste de valeurs par enregistrement (1:0010:3.5,-2,2:0000:7) ;
sa réponse doit répéter la requête. La requête et sa réponse tiennent chacune dans une PDU de
253 octets, ce qui est vérifié avant tout envoi. mask-write ADR ET OU donne au registre
(valeur ET ET) OU (OU ET NON ET) ; sa réponse doit répéter ses six octets. read-fifo ADR écrit
« Nombre: 3 » puis une ligne par valeur de la file (31 au plus), « [0] - 0x0004 », typée comme
une lecture de registres. Une réponse dont une longueur ne tient pas (un compte d'octets, un
nombre d'enregistrements ou de valeurs, plus de 31 valeurs) est une « Erreur Longueur » qui dit
pourquoi, et aucune de ses valeurs n'est écrite.

PDU brutes. « raw HEX » envoie la PDU HEX telle quelle, code fonction d'abord, en un mot de
chiffres hexa sans espace ni 0x (raw 4105, pas « 41 05 ») : 1 à 253 octets, code fonction de 01
à 7F, sinon refusée avant tout envoi. La réponse s'écrit « Réponse : 41 00 01 02 03 04 », sa PDU
entière ; une exception (code fonction + 0x80 et un octet) s'écrit comme les autres
(« (0x01) Illegal Function »), comptée comme une erreur. En Modbus/TCP, la réponse finit où le
dit sa longueur MBAP ; en RTU, où le disent son code fonction et ses octets pour un code public
(03, 2B...), sinon au silence qui la suit (--silence). En RTU, --unit 00 la diffuse comme une
écriture : rien n'est attendu. --type n'y change rien. En CSV, la PDU en chiffres hexa dans
valeurs ; en JSON, dans « pdu » (41000102), et values vaut null.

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

Adresses. Le champ d'adresse de chaque requête prend un à quatre chiffres hexa, avec ou sans
0x, ou avec --decimal un nombre décimal ; la notation automate à 5 ou 6 chiffres, dont le
premier dit la table, y vaut aussi quand sa table est celle de la requête. read REF LONG et
write REF VALEUR... ne prennent qu'elle, qui choisit la table :
)" + AideReferences()
        + R"(Un champ refusé dit la forme qu'il attend, avec un exemple, et rien n'est envoyé.

Carte. --map FICHIER lit un fichier CSV (UTF-8, virgules, champs entre guillemets permis) dont
la première ligne nomme les colonnes, dans n'importe quel ordre ; les lignes vides et celles qui
commencent par # sont ignorées :
  nom          requis : une lettre ou _, puis lettres, chiffres, _ . ou - (64 au plus), unique
  table        holding, input, coil ou discrete ; vide si l'adresse est en notation automate
  adresse      requise, comme les adresses des requêtes (0x0010, 0010, 40017)
  type         registres : hex, u16 (défaut), i16, u32, i32, f32, u64, i64, f64 ou ascii:N
               (un texte de N registres) ; vide pour les bits
  ordre        ABCD (défaut), CDAB, BADC ou DCBA, comme --order
  echelle      valeur = brut × echelle + decalage (1 et 0 par défaut), en décimal
  decalage
  unite        le texte écrit après la valeur (W, °C)
  acces        r, w ou rw : rw par défaut pour les registres de maintien et les bobines, r
               pour les autres, qui ne s'écrivent pas
  description  un texte
Deux entrées d'une table ne se chevauchent pas. read NOM... lit les entrées nommées, read --all
toutes celles qui se lisent, en aussi peu de requêtes que le permettent 125 registres et 2000
bits (les entrées qui se suivent partagent une requête). Chaque valeur s'écrit sur sa ligne,
« tension - 3.2 V [0x0020] » (la valeur mise à l'échelle, son unité, les registres bruts), ou
dit pourquoi elle manque : « tension - sans valeur : (0x0005) Erreur Timeout ». En CSV,
l'en-tête gagne nom,unite_mesure,brut et chaque valeur a sa ligne ; en JSON, values est la
liste des valeurs, {"name", "table", "address", "value", "unit", "raw", "error"}.
write NOM=VALEUR... écrit une valeur dans l'unité de l'entrée, ramenée par son décalage, son
échelle et son type ; une valeur hors des limites, entre deux pas, ou une entrée en lecture
seule est refusée avant tout envoi. --cycle, --count et --duration valent pour les noms comme
pour les requêtes ; --type et --order, non : chaque entrée a les siens. Deux cartes d'exemple,
celles de vantrel-slave et du pair pymodbus des tests, sont dans /usr/share/vantrel/cartes.

Journal. --log FICHIER écrit les enregistrements que donnerait --json (ou --csv) dans FICHIER,
créé ou vidé au départ, et la sortie reste ce qu'elle est. Avec --log-rotation, un nouveau
fichier commence à la taille ou à la durée dite : FICHIER, puis FICHIER.1, FICHIER.2...,
chacun complet (un enregistrement n'est jamais coupé entre deux, un CSV a son en-tête). Un
disque plein, une limite de taille de fichier ou une écriture refusée est dit une fois, le
journal s'arrête à son dernier enregistrement entier, l'exécution continue, et sort avec 1.

Diffusion. En RTU, --unit 00 diffuse : les écritures partent vers tous les esclaves et comptent
comme questions, mais aucune réponse n'est attendue ni aucun timeout compté ; la ligne reste
ensuite muette )"
        + std::to_string(kDelaiDiffusionMs)
        + R"( ms, le temps qu'un esclave exécute l'écriture, avant la requête suivante.
Avec --echo, l'écho de la diffusion est attendu d'abord (au plus le délai de réponse ; absent ou
différent, c'est l'erreur de l'écho) et le silence court de son retour, quand la trame a quitté
la ligne. Une lecture avec --unit 00 en RTU est refusée avant tout envoi. En Modbus/TCP, 00 est
un identifiant d'unité comme un autre.

Temps de la ligne série. En RTU, une réponse dont rien ne dit la longueur (raw d'un code
fonction qui n'est pas public) finit quand la ligne se tait --silence millisecondes après son
dernier octet ; le silence repart à chaque lecture, et le délai de réponse borne le tout. Par
défaut : 3,5 caractères à la vitesse de la ligne, mais au moins le latency_timer de l'adaptateur
USB plus 2 ms (il garde ce qu'il reçoit jusqu'à ce délai, et un trou plus court n'est pas une
fin), et 2 ms au moins. En rtutcp, les caractères sont ceux de la ligne derrière la passerelle :
11 bits à --baud, 9600 sans lui. Une réponse entendue avant que la requête ait pu quitter la
ligne (le début de l'écriture plus ses octets à la vitesse de la ligne, moins 5 % et 1 ms) est
dite : « Réponse entendue 210 µs après l'envoi, avant que les 8 octets de la requête aient pu
passer à 9600 bauds (8333 µs) : un écho local, un autre maître ou une autre vitesse de ligne ? »,
une fois sur la sortie d'erreur, à chaque fois dans la trace ; la réponse est lue quand même et
la note n'est pas comptée comme une erreur. Cela vaut pour un port série que le système connaît
comme tel (une UART, un adaptateur USB) et pour rtutcp avec --baud, pas pour un pseudo-terminal,
qui passe les octets sans vitesse de ligne, ni avec --echo. Quand le latency_timer de
l'adaptateur dépasse 2 ms, la ligne d'un timeout le nomme : « Erreur Timeout ; latency_timer
16 ms : voir vantrel-cli ports ».

Scan. « scan [PREMIER-DERNIER] » à la place des requêtes interroge les esclaves de la plage
(hexadécimal, 01-F7 par défaut ; en Modbus/TCP de 00 à FF) avec read-holding 0000 1, ou avec
les requêtes données après « scan -- », et un délai de réponse de )"
        + std::to_string(kTimeoutScanMs)
        + R"( ms sauf
--timeout : en RTU l'un après l'autre, en Modbus/TCP jusqu'à --in-flight à la fois (trois par
défaut ; --in-flight 1 pour un serveur qui perd une requête arrivée derrière une autre), les
lignes restant écrites dans l'ordre des esclaves. Chaque esclave qui répond, quoi
qu'il réponde, donne les lignes de ses réponses précédées de « Esclave 0x11 : » ; un esclave
muet ne donne rien. Les exceptions 0A et 0B d'une passerelle disent qu'elle ne joint pas
l'esclave : « Esclave 0x05 : absent derrière la passerelle : ... », et l'esclave n'est pas
compté. Avec --echo, un écho absent ou différent est la faute de la ligne, pas de l'esclave :
sa ligne est donnée (« Esclave 0x05 : Écho local absent ») et l'esclave n'est pas compté. La
dernière ligne dit « Esclaves trouvés: N », puis « Absents derrière la passerelle: M » quand il
y en a. Une réponse tardive n'est jamais prise pour celle d'un autre esclave : elle porte son
adresse en RTU, son identifiant de transaction en Modbus/TCP.

Tableau. « watch » avant les requêtes montre leurs valeurs dans un tableau tenu à jour sur le
terminal, un tour toutes les --cycle MS ()"
        + std::to_string(kCycleVeilleMs) + R"( par défaut) jusqu'à q, Ctrl-C, --count ou
--duration. Une ligne par valeur, nommée par sa table et son adresse : HR 0x0010 (registre de
maintien), IR (registre d'entrée), CO (bobine), DI (entrée discrète) ; une lecture de N
registres en donne N, ou avec --type une par valeur (ascii : une par lecture) ; read-coils et
read-discrete une par bit ; read-device-id une par objet (VendorName...). Avec --map FICHIER,
« watch NOM... » (watch seul : toute la carte) donne une ligne par entrée, nommée par la carte,
dans l'ordre de son fichier, sa valeur mise à l'échelle suivie de son unité (« 230.0 V »), et
read REF LONG y va aussi. Avec plusieurs unités (--unit 01,02), chaque unité a ses lignes,
derrière elle (« 02 HR 0x0010 »). --log FICHIER garde chaque réponse à côté. Chaque ligne dit la
valeur, son minimum et son maximum, combien de fois elle a changé et depuis quand, et sa
dernière erreur avec l'heure où elle est venue (« Erreur Timeout (10:42:07) »). Une valeur qui
vient de changer est en vidéo inverse. Le tableau se redessine au plus dix fois par seconde,
quel que soit le cycle, et suit la taille du terminal (80 × 24 et plus). En bas : les questions,
les erreurs et la latence (p50, p99) depuis la dernière remise à zéro, et l'état de la liaison
(avec --reconnect, « reconnexion… » le temps qu'elle revienne, le tableau et ses compteurs
continuant).
Touches : q quitte (plus rien ne part, les réponses attendues sont attendues ; q encore : tout
de suite), espace fige l'affichage (les lectures continuent), r remet les statistiques à zéro,
↑ ↓ et les pages font défiler. Tant que le tableau tient le terminal, rien d'autre ne s'y écrit :
les messages du programme attendent (le titre dit combien) et s'écrivent une fois le terminal
rendu tel qu'il était, quelle que soit la fin (q, Ctrl-C, SIGTERM, liaison perdue), suivis de la
ligne des compteurs de toute la course ; le code de sortie est celui de la course entière.
Quand la sortie n'est pas un terminal (un tube, un fichier), des lignes simples, au plus dix fois
par seconde, une par valeur qui a pris un autre texte et par nouvelle erreur :
  2026-12-16T10:42:07.123456Z HR 0x0010 = 0x0010 (min 0x0010, max 0x0010, 0 changement)
  2026-12-16T10:42:08.001234Z HR 0xFF02 : erreur : (0x02) Illegal Data Address (10:42:08)
watch ne prend que des lectures (read-write écrit à chaque tour), ni --csv ni --json, et pas
--trace sans fichier quand la sortie et la sortie d'erreur sont le terminal.

Sortie. Chaque réponse de lecture écrit une ligne par registre, « (0x0010) - 0x0010 » ; chaque
erreur, la ligne de « Dernières erreurs: » (« 0x0002 (0x02) Illegal Data Address »,
« (0x0005) Erreur Timeout », « Erreur CRC », « Erreur LRC »...) ; une écriture réussie n'écrit
rien. À la fin, « Questions: N     Erreurs: M », puis la latence de l'envoi à la réponse (médiane
p50 et p99).
Avec --csv : l'en-tête heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur puis
une ligne par réponse et par timeout : l'unité en deux chiffres hexa, la fonction en décimal
comme en JSON (3), les valeurs (typées) séparées par des espaces.
Avec --json : un objet par ligne pour chaque réponse, exception ou timeout : time (UTC,
RFC 3339, microsecondes), link, unit, transaction (null en RTU), function, request, address,
values (des nombres, 0 ou 1 pour les bits, des chaînes pour hex et ascii, un objet pour
read-device-id, read-exception-status, diagnostic, comm-event-counter, comm-event-log,
report-server-id et read-fifo, une liste d'objets pour read-file-record, null pour une écriture
ou une erreur), latency_us et error (null ou la ligne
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

Audit. « audit » à la place des requêtes examine l'esclave et écrit un rapport de conformité :
identité (43/14, 17, 08/00), codes fonction, limites de quantité, carte des adresses lisibles
sur 0000-FFFF, tramage (identifiants MBAP, nombre d'octets, échos), silences d'une ligne série,
concurrence (requêtes en vol, connexions à la fois, réponse tardive), temps de réponse et,
avec --robustness, trames mal formées. Chaque vérification finit réussie, échouée, non prise
en charge (exception 01), non concluante ou omise ; le résumé en français, chaque échec avec ce
qui était attendu et ce qui a été constaté, puis la carte et la durée du même audit à 9600
bauds. Sans --scratch-registers ni --scratch-coils, aucun code d'écriture n'est envoyé ; avec,
les écritures restent dans ces plages, chaque valeur lue avant et remise à la fin (Ctrl-C
compris). Jamais les diagnostics 01 et 04, ni la remise à zéro des compteurs. Une requête à la
fois (sauf la concurrence), une pause entre deux. Ctrl-C : la requête en cours attendue, les
valeurs remises, le rapport de ce qui a été fait écrit. Sa progression s'affiche sur la sortie
d'erreur quand c'est un terminal.
  --sections LISTE    les sections à faire, séparées par des virgules (toutes) : identity,
                      functions, map, limits, framing, silence, concurrency, timing, robustness
  --scratch-registers PREMIER-DERNIER
                      les registres de maintien que l'audit peut écrire
  --scratch-coils PREMIER-DERNIER
                      les bobines que l'audit peut écrire
  --robustness        les trames mal formées, en dernier : chacune suivie d'une lecture connue,
                      avec une reconnexion si l'esclave a fermé la connexion ; un esclave qui ne
                      répond plus est attendu jusqu'à --recover, et le rapport dit combien de
                      temps il est parti. Une trame mal formée peut bloquer un esclave fragile
  --recover S         l'attente d'un esclave qui ne répond plus, en secondes (30)
  --samples N         les lectures chronométrées par code de lecture (100)
  --pause MS          entre deux requêtes, en millisecondes (20 ; 0 va vite, mais un esclave
                      lent peut ne pas suivre)
  --absent-unit N     (ligne série) une unité absente du bus : elle ne doit jamais répondre
  --html FICHIER      le rapport en une page autonome (SVG et CSS en ligne, sans script)
  --json              le rapport en un document JSON sur la sortie standard
  --compare ANCIEN.json
                      ce qui a changé depuis un audit antérieur du même esclave
Code de sortie d'un audit : 0 si chaque vérification tentée a réussi, 1 si l'une a échoué, 2 s'il
n'a pu se faire (ligne de commande, fichier, liaison, esclave qui ne répond à rien).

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

Code de sortie : 0 si chaque requête a reçu sa réponse (diagnostic 04 n'en attend pas), sans
exception, erreur CRC ou LRC ni timeout ; 1 sinon, ou si la liaison se perd (avec --reconnect :
voir Reconnexion), ou si la trace ou la capture ne s'écrit plus ; 2 pour une ligne de commande
fautive, des champs que les contrôles refusent, une trace ou une capture dont le fichier ne peut
être créé ou écrit (vu avant tout envoi), ou une liaison qui ne s'ouvre pas (poignée de main TLS
comprise).
Un scan sort avec 0 si un esclave au moins a répondu, 1 sinon. « ports » sort avec 0 une fois
le rapport écrit, même sans port trouvé, et 2 pour une ligne de commande fautive.

Exemples, avec le simulateur (le registre n y vaut n, la bobine n vaut 1 si n est multiple de 3,
l'adresse FF02 répond l'exception 02, FF00 ne répond jamais, le code 0x41 renvoie autant d'octets
que le demande son premier octet de données) :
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
  vantrel-cli tcp 127.0.0.1:5020 raw 4105 raw 0300100002 --json
  vantrel-cli tcp 127.0.0.1:5020 scan 01-10
  vantrel-cli tcp 127.0.0.1:5020 read-exception-status diagnostic 00 1234ABCD diagnostic 0B comm-event-counter comm-event-log
  vantrel-cli tcp 127.0.0.1:5020 report-server-id read-device-id regular read-device-id 80
  vantrel-cli tcp 127.0.0.1:5020 write-file-record 1:0010:12345678,2:0000:0001 read-file-record 1:0010:2,2:0000:1
  vantrel-cli tcp 127.0.0.1:5020 --json --type u32 read-file-record 4:0100:2
  vantrel-cli tcp 127.0.0.1:5020 mask-write 0040 F0F0 0A0A read-holding 0040 1 read-fifo 0003
  vantrel-cli tcp 127.0.0.1:5020 watch --cycle 500 --duration 2 read-holding 0010 4 read-coils 0000 8
  vantrel-cli tcp 127.0.0.1:5020 read 40017 2 write 40033 0x12 34 read 00001 4
  vantrel-cli tcp 127.0.0.1:5020 --decimal --unit 17 read-holding 16 2 write-single 32 1000
  vantrel-cli tcp 127.0.0.1:5020 --unit 01,02,05 --count 2 read-holding 0010 2
  vantrel-cli tcp 127.0.0.1:5020 --map /usr/share/vantrel/cartes/vantrel-slave.csv read --all
  vantrel-cli tcp 127.0.0.1:5020 --map /usr/share/vantrel/cartes/vantrel-slave.csv write tension=230.0 consigne=2.5 read tension consigne
  vantrel-cli tcp 127.0.0.1:5020 --map /usr/share/vantrel/cartes/vantrel-slave.csv --cycle 100 --count 20 --log /tmp/essai.jsonl --log-rotation 10k read tension energie
  vantrel-cli tcp 127.0.0.1:5020 --map /usr/share/vantrel/cartes/vantrel-slave.csv watch --duration 2 tension energie pompe
  vantrel-cli tcp 127.0.0.1:5020 --reconnect --cycle 500 --duration 2 read-holding 0010 2
Un audit, le simulateur n'ayant que les registres de maintien 0000 à 00FF :
  vantrel-slave --tcp 5022 --ranges holding=0000-00FF &
  vantrel-cli tcp 127.0.0.1:5022 audit --scratch-registers 0080-00FF --html /tmp/audit.html
  vantrel-cli tcp 127.0.0.1:5022 audit --sections identity,map --json
En RTU, sur une ligne série simulée :
  socat pty,raw,echo=0,link=/tmp/slave-tty pty,raw,echo=0,link=/tmp/vantrel-tty &
  vantrel-slave --rtu /tmp/slave-tty &
  vantrel-cli rtu /tmp/vantrel-tty --baud 9600 read-input 0000 4
  vantrel-cli rtu /tmp/vantrel-tty --unit 00 write-single 0020 0007
  vantrel-cli rtu /tmp/vantrel-tty scan 01-05
  vantrel-cli rtu /tmp/vantrel-tty diagnostic 00 ABCD diagnostic 02 comm-event-log read-fifo 0003
  vantrel-cli rtu /tmp/vantrel-tty --silence 20 raw 4105 raw 2B0E0100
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
En Modbus ASCII, sur une autre ligne série simulée (le 7E1 de Modbus ASCII), puis sur TCP, et
en Modbus/TCP sur UDP :
  socat pty,raw,echo=0,link=/tmp/slave-ascii pty,raw,echo=0,link=/tmp/vantrel-ascii &
  vantrel-slave --ascii /tmp/slave-ascii &
  vantrel-cli ascii /tmp/vantrel-ascii --data-bits 7 --parity even read-holding 0010 2 write-coil 0005 1
  vantrel-cli ascii /tmp/vantrel-ascii --data-bits 7 --parity even --trace read-holding FF02 1
  vantrel-slave --udp 5022 --ascii-tcp 5023 &
  vantrel-cli asciitcp 127.0.0.1:5023 read-input 0000 4 read-device-id
  vantrel-cli udp 127.0.0.1:5022 --count 10 read-holding 0000 10 read-input 0000 10 read-coils 0000 8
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
  vantrel-cli udp 127.0.0.1:5022 --pcap /tmp/essai-udp.pcap write-single 0020 0001 read-holding 0020 1
  tshark -r /tmp/essai-udp.pcap -o mbudp.udp.port:5022
)";
}

} // namespace vantrel::cli
