/*
 * Writes the exchanges as pcap records, each built in place in the writer's buffer: Place gives
 * the room, headers and payload fill it, Ajoute commits it. PcapTcp makes up the TCP conversation
 * around the bytes, with its handshake, sequence numbers and checksums; PcapUdp wraps datagrams in
 * the same IP headers. PcapRtu writes serial frames as exported PDUs and, because a read may hold
 * part of a frame or several, keeps received bytes until decouper can cut them or Relacher writes
 * them out. The file header must come before the records, so the constructors write it, PcapTcp
 * only when asked.
 */
#include "cli/fil/Pcap.h"

#include "modbus/frame/FinTrame.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vantrel::cli::fil {

namespace {

// Sizes in bytes. The IPv4 and TCP ones are for headers without options, which the length fields
// written below (0x45, and 5 words for TCP) rely on.
constexpr std::size_t kEnTeteEnregistrement = 16;
constexpr std::size_t kEthernet = 14;
constexpr std::size_t kIpv4 = 20;
constexpr std::size_t kIpv6 = 40;
constexpr std::size_t kTcp = 20;
constexpr std::size_t kUdp = 8;
// What one IPv4 packet can carry behind its IP and TCP headers; behind its IP and UDP headers.
constexpr std::size_t kSegmentMax = 65535 - kIpv4 - kTcp;
// 65507 bytes, against 65495 for a segment. IPv6 packets keep to the same limits, which fit since
// their length field leaves out the IP header.
constexpr std::size_t kDatagrammeMax = 65535 - kIpv4 - kUdp;

constexpr uint8_t kProtocoleTcp = 6;
constexpr uint8_t kProtocoleUdp = 17;

// Locally administered addresses: the client's and the server's.
constexpr uint8_t kMacClient[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint8_t kMacServeur[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

// Fixed initial sequence numbers: a file of the same exchanges is the same file.
constexpr uint32_t kIsnClient = 0x00010000;
constexpr uint32_t kIsnServeur = 0x00800000;

constexpr uint8_t kFin = 0x01;
constexpr uint8_t kSyn = 0x02;
constexpr uint8_t kPsh = 0x08;
constexpr uint8_t kAck = 0x10;

// The exported-PDU tags: the dissector's name, the direction (0 sent, 1 received), the end.
constexpr uint16_t kTagNomProtocole = 12;
constexpr uint16_t kTagDirection = 35;
constexpr char kDissecteurRtu[] = "mbrtu";

// The pcap headers are written little-endian whatever the machine, and the magic number tells
// readers so; the packets themselves use be16 and be32.
void le16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void be16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void be32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The Internet checksum's running sum of 16-bit big-endian words; an odd last byte is the
// high half of a word.
uint32_t somme(uint32_t s, const uint8_t* p, std::size_t n)
{
    // The bytes 01 02 03 add 0x0102 and 0x0300. Sums can be chained through s as long as only the
    // last piece has an odd length. A full packet's words stay below 32 bits, so the carries can
    // wait for replier.
    std::size_t i = 0;
    for (; i + 1 < n; i += 2)
        s += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (i < n)
        s += static_cast<uint32_t>(p[i] << 8);
    return s;
}
uint16_t replier(uint32_t s)
{
    // Folding may itself carry, hence the loop: 0x1FFFF gives 0x10000, then 1, and the complement
    // is 0xFFFE.
    while (s >> 16)
        s = (s & 0xFFFF) + (s >> 16);
    return static_cast<uint16_t>(~s);
}

void enTeteFichier(Ecrivain& sortie, uint32_t linkType)
{
    uint8_t h[24];
    // This magic number also says that the records' times are in microseconds. The format version,
    // 2.4, follows.
    le32(h, 0xA1B2C3D4);
    le16(h + 4, 2);
    le16(h + 6, 4);
    le32(h + 8, 0);
    le32(h + 12, 0);
    // The largest packet a reader should expect, well above the 65569 bytes of the longest TCP
    // record over IPv6.
    le32(h + 16, 262144);
    le32(h + 20, linkType);
    sortie.Ecrire(h, sizeof h);
}

void enTeteEnregistrement(uint8_t* p, Horloge::time_point t, std::size_t taille)
{
    const Instant i = Decomposer(t);
    // The file's seconds are 32 bits, unsigned: a time before 1970 is written as 0 and one past
    // the range as its maximum, instead of wrapping.
    const int64_t s = std::clamp<int64_t>(i.secondes, 0, UINT32_MAX);
    le32(p, static_cast<uint32_t>(s));
    le32(p + 4, i.microsecondes);
    // The length kept and the length on the wire are the same, as the record holds the whole
    // packet.
    le32(p + 8, static_cast<uint32_t>(taille));
    le32(p + 12, static_cast<uint32_t>(taille));
}

// Room in the file for a packet of `paquet` bytes, behind its record header: where its bytes go.
uint8_t* enregistrement(Ecrivain& sortie, Horloge::time_point t, std::size_t paquet)
{
    // The pointer is good only until the writer's next call, so the caller fills the packet and
    // calls Ajoute before anything else is written.
    auto* const p = reinterpret_cast<uint8_t*>(sortie.Place(kEnTeteEnregistrement + paquet));
    enTeteEnregistrement(p, t, paquet);
    return p + kEnTeteEnregistrement;
}

// A connection has one family: an IPv4 end beside an IPv6 one is written as IPv4-mapped.
void memeFamille(Extremite& local, Extremite& distant)
{
    if (local.ipv6 == distant.ipv6)
        return;
    for (Extremite* e : {&local, &distant}) {
        if (e->ipv6)
            continue;
        // Ten zero bytes, two of 0xFF, then the four of the IPv4 address. The end that is already
        // IPv6 stays as it is.
        std::array<uint8_t, 16> mappe{};
        mappe[10] = mappe[11] = 0xFF;
        std::memcpy(mappe.data() + 12, e->adresse.data(), 4);
        e->adresse = mappe;
        e->ipv6 = true;
    }
}

// The Ethernet and IP headers at p of a packet from the local end (the client) or to it, that
// carries `transport` bytes of `protocole`; p is moved past them. Gives the checksum's sum over
// the pseudo-header, the transport length included.
uint32_t enTetesIp(uint8_t*& p, bool depuisLocal, const Extremite& source, const Extremite& destination,
    uint8_t protocole, std::size_t transport, uint16_t& identifiant)
{
    const bool v6 = source.ipv6;
    // The destination comes first in an Ethernet header. The room may hold old bytes, so every
    // header byte has to be written.
    std::memcpy(p, depuisLocal ? kMacServeur : kMacClient, 6);
    std::memcpy(p + 6, depuisLocal ? kMacClient : kMacServeur, 6);
    be16(p + 12, v6 ? 0x86DD : 0x0800);
    p += kEthernet;

    uint32_t pseudo = 0;
    if (v6) {
        be32(p, 0x60000000);
        // IPv6 counts only what follows its header, whereas the IPv4 total below includes its own
        // 20 bytes.
        be16(p + 4, static_cast<uint16_t>(transport));
        p[6] = protocole;
        p[7] = 64;
        std::memcpy(p + 8, source.adresse.data(), 16);
        std::memcpy(p + 24, destination.adresse.data(), 16);
        pseudo = somme(0, p + 8, 32);
        p += kIpv6;
    } else {
        p[0] = 0x45;
        p[1] = 0;
        be16(p + 2, static_cast<uint16_t>(kIpv4 + transport));
        // Each direction counts its own packets, and the 16-bit number wraps. IPv6 has no such
        // field and leaves it untouched.
        be16(p + 4, identifiant++);
        be16(p + 6, 0x4000); // don't fragment
        p[8] = 64;
        p[9] = protocole;
        // The checksum field counts as zero while the header is summed; the result is put in its
        // place below.
        be16(p + 10, 0);
        std::memcpy(p + 12, source.adresse.data(), 4);
        std::memcpy(p + 16, destination.adresse.data(), 4);
        be16(p + 10, replier(somme(0, p, kIpv4)));
        pseudo = somme(0, p + 12, 8);
        p += kIpv4;
    }
    // Protocol and length each fit in a 16-bit word, so adding them as numbers equals summing
    // their bytes: TCP with 32 bytes of transport adds 6 + 32.
    return pseudo + protocole + static_cast<uint32_t>(transport);
}

} // namespace

Extremite Extremite::Ipv4(uint32_t adresse, uint16_t port)
{
    Extremite e;
    be32(e.adresse.data(), adresse);
    e.port = port;
    return e;
}

Extremite Extremite::Ipv6(const std::array<uint8_t, 16>& adresse, uint16_t port)
{
    static constexpr uint8_t kMappe[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    Extremite e;
    e.port = port;
    // An IPv4-mapped address, as a dual-stack socket gives it, becomes plain IPv4 and so gets an
    // IPv4 header; memeFamille maps it again if the other end is IPv6.
    if (std::memcmp(adresse.data(), kMappe, sizeof kMappe) == 0) {
        std::memcpy(e.adresse.data(), adresse.data() + 12, 4);
        return e;
    }
    e.ipv6 = true;
    e.adresse = adresse;
    return e;
}

std::optional<Extremite> Extremite::Lire(std::string_view texte, uint16_t port)
{
    // inet_pton needs a terminated string, which a string_view does not promise. It reads numeric
    // addresses only: a host name gives nullopt.
    const std::string t(texte);
    std::array<uint8_t, 16> octets{};
    if (inet_pton(AF_INET, t.c_str(), octets.data()) == 1) {
        Extremite e;
        e.adresse = octets;
        e.port = port;
        return e;
    }
    if (inet_pton(AF_INET6, t.c_str(), octets.data()) == 1)
        return Ipv6(octets, port);
    return std::nullopt;
}

PcapTcp::PcapTcp(
    Ecrivain& sortie, const Extremite& local, const Extremite& distant, Horloge::time_point ouverture, bool enTete)
    : sortie_(sortie)
    , client_{kIsnClient}
    , serveur_{kIsnServeur}
{
    // Without it, the records follow a header already in the file; the handshake is written in
    // both cases.
    if (enTete)
        enTeteFichier(sortie_, kLinkTypeEthernet);
    Connexion(local, distant, ouverture);
}

void PcapTcp::Connexion(const Extremite& local, const Extremite& distant, Horloge::time_point ouverture)
{
    local_ = local;
    distant_ = distant;
    memeFamille(local_, distant_);
    // The three segments of the handshake share the opening's time. On a later connection the
    // sequence numbers go on from where they were, since neither direction is reset.
    segment(ouverture, true, kSyn, nullptr, 0);
    segment(ouverture, false, kSyn | kAck, nullptr, 0);
    segment(ouverture, true, kAck, nullptr, 0);
}

void PcapTcp::Envoye(Horloge::time_point t, const uint8_t* octets, std::size_t n)
{
    donnees(t, true, octets, n);
}

void PcapTcp::Recu(Horloge::time_point t, const uint8_t* octets, std::size_t n)
{
    donnees(t, false, octets, n);
}

void PcapTcp::donnees(Horloge::time_point t, bool depuisLocal, const uint8_t* octets, std::size_t n)
{
    // Runs at least once, so an empty send still leaves a segment. 70000 bytes make two, of 65495
    // and 4505, with the same time.
    do {
        const std::size_t part = std::min(n, kSegmentMax);
        segment(t, depuisLocal, kPsh | kAck, octets, part);
        octets += part;
        n -= part;
    } while (n > 0);
}

void PcapTcp::Fermeture(Horloge::time_point t, bool parLeServeur)
{
    // Only the FIN of the end that closes is written, without a reply from the other.
    segment(t, !parLeServeur, kFin | kAck, nullptr, 0);
}

void PcapTcp::segment(Horloge::time_point t, bool depuisLocal, uint8_t drapeaux, const uint8_t* octets, std::size_t n)
{
    const bool v6 = local_.ipv6;
    const std::size_t ip = v6 ? kIpv6 : kIpv4;
    const std::size_t paquet = kEthernet + ip + kTcp + n;
    // Each end acknowledges the other's next sequence number, that is, all that has been written
    // the other way. After the client's SYN, its next number is 0x10001; a 12-byte request takes
    // it to 0x1000D, which the server's answer acknowledges.
    Sens& moi = depuisLocal ? client_ : serveur_;
    const Sens& autre = depuisLocal ? serveur_ : client_;
    const Extremite& source = depuisLocal ? local_ : distant_;
    const Extremite& destination = depuisLocal ? distant_ : local_;

    uint8_t* p = enregistrement(sortie_, t, paquet);

    const std::size_t longueurTcp = kTcp + n;
    const uint32_t pseudo = enTetesIp(p, depuisLocal, source, destination, kProtocoleTcp, longueurTcp, moi.identifiant);

    uint8_t* const tcp = p;
    be16(tcp, source.port);
    be16(tcp + 2, destination.port);
    // The client's SYN acknowledges nothing yet.
    const bool premierSyn = depuisLocal && (drapeaux & kSyn);
    be32(tcp + 4, moi.sequence);
    be32(tcp + 8, premierSyn ? 0 : autre.sequence);
    // The header length in 32-bit words, in the high four bits: 5 words are the 20 bytes of kTcp.
    tcp[12] = 5 << 4;
    tcp[13] = drapeaux;
    be16(tcp + 14, 65535);
    be16(tcp + 16, 0);
    be16(tcp + 18, 0);
    if (n > 0)
        std::memcpy(tcp + kTcp, octets, n);
    // Summed last, once the ports, flags and payload are in place and with the checksum field
    // still zero.
    be16(tcp + 16, replier(somme(pseudo, tcp, longueurTcp)));

    // SYN and FIN take one sequence number each.
    moi.sequence += static_cast<uint32_t>(n) + ((drapeaux & (kSyn | kFin)) ? 1 : 0);
    sortie_.Ajoute(kEnTeteEnregistrement + paquet);
}

PcapUdp::PcapUdp(Ecrivain& sortie, const Extremite& local, const Extremite& distant)
    : sortie_(sortie)
    , local_(local)
    , distant_(distant)
{
    memeFamille(local_, distant_);
    enTeteFichier(sortie_, kLinkTypeEthernet);
}

void PcapUdp::Connexion(const Extremite& local, const Extremite& distant)
{
    // Only the addresses of the datagrams to come change: UDP has no handshake to record.
    local_ = local;
    distant_ = distant;
    memeFamille(local_, distant_);
}

void PcapUdp::Envoye(Horloge::time_point t, const uint8_t* octets, std::size_t n)
{
    datagramme(t, true, octets, n);
}

void PcapUdp::Recu(Horloge::time_point t, const uint8_t* octets, std::size_t n)
{
    datagramme(t, false, octets, n);
}

void PcapUdp::datagramme(Horloge::time_point t, bool depuisLocal, const uint8_t* octets, std::size_t n)
{
    // No datagram of Modbus comes near it; a larger one is cut rather than wrongly sized.
    n = std::min(n, kDatagrammeMax);
    const std::size_t ip = local_.ipv6 ? kIpv6 : kIpv4;
    const std::size_t paquet = kEthernet + ip + kUdp + n;
    const Extremite& source = depuisLocal ? local_ : distant_;
    const Extremite& destination = depuisLocal ? distant_ : local_;

    uint8_t* p = enregistrement(sortie_, t, paquet);

    const std::size_t longueurUdp = kUdp + n;
    const uint32_t pseudo
        = enTetesIp(p, depuisLocal, source, destination, kProtocoleUdp, longueurUdp, depuisLocal ? client_ : serveur_);
    be16(p, source.port);
    be16(p + 2, destination.port);
    // The UDP length includes its own 8-byte header.
    be16(p + 4, static_cast<uint16_t>(longueurUdp));
    be16(p + 6, 0);
    if (n > 0)
        std::memcpy(p + kUdp, octets, n);
    // A sum of 0 is sent as all ones: 0 says there is none.
    const uint16_t controle = replier(somme(pseudo, p, longueurUdp));
    be16(p + 6, controle == 0 ? 0xFFFF : controle);
    sortie_.Ajoute(kEnTeteEnregistrement + paquet);
}

PcapRtu::PcapRtu(Ecrivain& sortie, bool echo)
    : sortie_(sortie)
    , echo_(echo)
{
    enTeteFichier(sortie_, kLinkTypeExportedPdu);
}

PcapRtu::~PcapRtu()
{
    // Bytes still held are written here, so the writer must outlive this object.
    Relacher();
}

void PcapRtu::Envoye(Horloge::time_point t, const uint8_t* octets, std::size_t n)
{
    // What is held belongs to the exchange before: it goes into the file ahead of the new request.
    Relacher();
    paquet(t, true, octets, n);
    // Kept for decouper, which compares the echo with it and needs it to work out the answer's
    // length.
    requete_.assign(octets, octets + n);
    // An empty request would match at once and leave an empty packet, so no echo is awaited for
    // it.
    echoAttendu_ = echo_ && n > 0;
}

void PcapRtu::Recu(Horloge::time_point t, const uint8_t* octets, std::size_t n)
{
    if (n == 0)
        return;
    tenus_.insert(tenus_.end(), octets, octets + n);
    // A frame that took several reads carries the time of the last one.
    heureTenus_ = t;
    decouper();
}

void PcapRtu::decouper()
{
    // Counts the bytes already cut. They are erased together after the loop, so the pointers into
    // tenus_ hold while it runs.
    std::size_t fait = 0;
    for (;;) {
        const uint8_t* t = tenus_.data() + fait;
        const std::size_t n = tenus_.size() - fait;
        if (n == 0)
            break;
        std::size_t trame = 0;
        if (echoAttendu_) {
            const std::size_t k = static_cast<std::size_t>(
                std::mismatch(t, t + std::min(n, requete_.size()), requete_.begin()).first - t);
            // With an 8-byte request and 15 bytes held, the first 8 become the echo's packet and
            // the next turn cuts the other 7 as the answer.
            if (k == requete_.size()) {
                trame = k;
                echoAttendu_ = false;
            } else if (k == n) {
                // All that is held matches so far, but the echo is not whole: wait for the next
                // read.
                break;
            } else {
                // Not the echo: the same bytes are taken again, this time as an answer.
                echoAttendu_ = false;
                continue;
            }
        } else {
            // The length is worked out from the bytes held and the request. While it is
            // incomplete, more bytes are awaited, up to the longest RTU frame.
            const LongueurTrame l = LongueurReponseRtu(VueOctets(t, n), VueOctets(requete_.data(), requete_.size()));
            if (l.cas == LongueurTrame::Cas::Incomplete && n < kTrameRtuMax)
                break;
            // The answer to a code whose answers' length nothing tells (raw) ends at a silence,
            // which only the run hears: held whole until the next request or the end.
            const bool sansLongueur = l.cas == LongueurTrame::Cas::Inconnue && requete_.size() >= 2 && n >= 2
                && t[0] == requete_[0] && t[1] == requete_[1];
            if (sansLongueur && n < kTrameRtuMax)
                break;
            if (l.cas == LongueurTrame::Cas::Connue && l.octets <= kTrameRtuMax) {
                if (n < l.octets)
                    break;
                // Bytes past this length stay for the next turn, which may cut another frame.
                trame = l.octets;
            } else {
                // No usable length: everything held leaves as one packet, so that noise cannot
                // pile up or hold back what follows.
                trame = n;
            }
        }
        paquet(heureTenus_, false, t, trame);
        fait += trame;
    }
    tenus_.erase(tenus_.begin(), tenus_.begin() + static_cast<std::ptrdiff_t>(fait));
}

void PcapRtu::Relacher()
{
    // Written as one packet even when it is a partial frame, so that no received byte is missing
    // from the file.
    if (!tenus_.empty()) {
        paquet(heureTenus_, false, tenus_.data(), tenus_.size());
        tenus_.clear();
    }
    echoAttendu_ = false;
}

void PcapRtu::Trame(Horloge::time_point t, bool requete, const uint8_t* octets, std::size_t n)
{
    // The frame comes already cut; held bytes go first to keep the order of the line.
    Relacher();
    paquet(t, requete, octets, n);
}

void PcapRtu::paquet(Horloge::time_point t, bool envoye, const uint8_t* octets, std::size_t n)
{
    // The dissector's name padded to four bytes, the direction, the end of the tags.
    constexpr std::size_t nom = (sizeof kDissecteurRtu - 1 + 3) / 4 * 4;
    // "mbrtu" is 5 bytes, padded to 8, so the tags take 4 + 8 + 4 + 4 + 4 = 24 bytes.
    constexpr std::size_t tags = 4 + nom + 4 + 4 + 4;
    const std::size_t paquet = tags + n;
    uint8_t* p = enregistrement(sortie_, t, paquet);
    // These zeros serve as the name's padding and as the end tag, neither of which is written
    // afterwards.
    std::memset(p, 0, tags);
    be16(p, kTagNomProtocole);
    be16(p + 2, static_cast<uint16_t>(nom));
    std::memcpy(p + 4, kDissecteurRtu, sizeof kDissecteurRtu - 1);
    p += 4 + nom;
    be16(p, kTagDirection);
    be16(p + 2, 4);
    be32(p + 4, envoye ? 0 : 1);
    p += 8 + 4; // the end tag: type 0, length 0
    if (n > 0)
        std::memcpy(p, octets, n);
    sortie_.Ajoute(kEnTeteEnregistrement + paquet);
}

} // namespace vantrel::cli::fil
