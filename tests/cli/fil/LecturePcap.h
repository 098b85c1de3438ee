/*
 * Turns the bytes of a capture back into plain structures that a test can compare with what it
 * wrote. lirePcap loads the whole file and cuts it into records; the bytes of a record then go to
 * lireSegment for Ethernet frames or to lireExporte for exported PDUs, a choice left to the
 * caller, who has typeLien to check. File and record headers are read as little-endian, packet
 * fields as big-endian. Findings come back as flags such as tronque, sommeTcpBonne and bienForme,
 * which the caller has to test.
 */
#pragma once
// Reads a classic pcap file back, written here without the program's code, for the tests of
// the pcap writer: the file header, each record, and the fields of Ethernet, IPv4/IPv6, TCP
// and exported-PDU packets.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {

struct EnregistrementPcap {
    uint32_t secondes = 0;
    uint32_t microsecondes = 0;
    uint32_t tailleCapturee = 0;
    uint32_t tailleOrigine = 0;
    std::vector<uint8_t> octets;
};

struct FichierPcap {
    // Read as little-endian, so 0xA1B2C3D4 stands for a file written in that order with
    // microsecond times.
    uint32_t magique = 0;
    uint16_t versionMajeure = 0;
    uint16_t versionMineure = 0;
    uint32_t longueurMax = 0;
    uint32_t typeLien = 0;
    std::vector<EnregistrementPcap> enregistrements;
    // Set when the file ends inside a header or a record.
    bool tronque = false;
};

// Takes n bytes, at most four, the last being the most significant: 02 00 gives 2.
inline uint32_t lireLe(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
// The same in network order: 08 00 gives 0x0800.
inline uint32_t lireBe(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// A file that cannot be opened reads as empty, and so comes back as truncated with no records.
inline FichierPcap lirePcap(const std::string& chemin)
{
    std::ifstream in(chemin, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string texte = s.str();
    const auto* p = reinterpret_cast<const uint8_t*>(texte.data());
    const size_t n = texte.size();
    FichierPcap f;
    if (n < 24) {
        f.tronque = true;
        return f;
    }
    f.magique = lireLe(p, 4);
    f.versionMajeure = static_cast<uint16_t>(lireLe(p + 4, 2));
    f.versionMineure = static_cast<uint16_t>(lireLe(p + 6, 2));
    f.longueurMax = lireLe(p + 16, 4);
    f.typeLien = lireLe(p + 20, 4);
    size_t i = 24;
    while (i < n) {
        if (i + 16 > n) {
            f.tronque = true;
            break;
        }
        EnregistrementPcap e;
        e.secondes = lireLe(p + i, 4);
        e.microsecondes = lireLe(p + i + 4, 4);
        e.tailleCapturee = lireLe(p + i + 8, 4);
        e.tailleOrigine = lireLe(p + i + 12, 4);
        i += 16;
        // Checked before the copy, which would otherwise read past the buffer. The incomplete
        // record is dropped.
        if (i + e.tailleCapturee > n) {
            f.tronque = true;
            break;
        }
        e.octets.assign(p + i, p + i + e.tailleCapturee);
        i += e.tailleCapturee;
        f.enregistrements.push_back(std::move(e));
    }
    return f;
}

// The one's complement sum of 16-bit words, folded: 0xFFFF over a header whose checksum is right.
inline uint16_t sommeInternet(const std::vector<uint8_t>& octets, uint32_t depart = 0)
{
    // 32 bits hold the sum of up to 65537 words without overflow, more than an IP packet has. An
    // odd last byte counts as the high half of a word.
    uint32_t s = depart;
    for (size_t i = 0; i < octets.size(); i += 2)
        s += (static_cast<uint32_t>(octets[i]) << 8) + (i + 1 < octets.size() ? octets[i + 1] : 0);
    // Carries go back in at the bottom: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF. It loops because one
    // fold can carry again.
    while (s > 0xFFFF)
        s = (s & 0xFFFF) + (s >> 16);
    return static_cast<uint16_t>(s);
}

// An Ethernet, IP and TCP packet taken apart.
struct SegmentTcp {
    bool ipv6 = false;
    std::vector<uint8_t> source, destination;
    uint16_t portSource = 0, portDestination = 0;
    uint32_t sequence = 0, acquittement = 0;
    uint8_t drapeaux = 0;
    std::vector<uint8_t> donnees;
    // True from the start because IPv6 has no header checksum; the two below start false, so a
    // packet given up early counts as bad.
    bool sommeIpBonne = true;
    bool sommeTcpBonne = false;
    bool longueursCoherentes = false;
};

inline SegmentTcp lireSegment(const std::vector<uint8_t>& paquet)
{
    SegmentTcp s;
    if (paquet.size() < 14)
        return s;
    const uint16_t type = static_cast<uint16_t>(lireBe(&paquet[12], 2));
    size_t ip = 14;
    size_t tcp = 0;
    std::vector<uint8_t> pseudo;
    size_t longueurTcp = 0;
    if (type == 0x0800 && paquet.size() >= ip + 20) {
        // The header length counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
        const size_t ihl = (paquet[ip] & 0x0F) * 4u;
        const size_t total = lireBe(&paquet[ip + 2], 2);
        s.longueursCoherentes = (paquet[ip] >> 4) == 4 && ip + total == paquet.size() && paquet[ip + 9] == 6;
        s.sommeIpBonne = sommeInternet(std::vector<uint8_t>(
                             paquet.begin() + static_cast<long>(ip), paquet.begin() + static_cast<long>(ip + ihl)))
            == 0xFFFF;
        s.source.assign(&paquet[ip + 12], &paquet[ip + 16]);
        s.destination.assign(&paquet[ip + 16], &paquet[ip + 20]);
        tcp = ip + ihl;
        longueurTcp = total - ihl;
        // The TCP checksum also covers a pseudo-header: both addresses, protocol 6 and the TCP
        // length. It has 12 bytes here and 40 for IPv6, an even count, so the segment's 16-bit
        // words stay aligned behind it.
        pseudo = s.source;
        pseudo.insert(pseudo.end(), s.destination.begin(), s.destination.end());
        pseudo.insert(pseudo.end(), {0, 6, static_cast<uint8_t>(longueurTcp >> 8), static_cast<uint8_t>(longueurTcp)});
    } else if (type == 0x86DD && paquet.size() >= ip + 40) {
        s.ipv6 = true;
        // IPv6 counts its payload without the 40-byte header, so this is the TCP length as it
        // stands, provided no extension header comes between; the check on byte 6 below requires
        // that.
        longueurTcp = lireBe(&paquet[ip + 4], 2);
        s.longueursCoherentes = (paquet[ip] >> 4) == 6 && ip + 40 + longueurTcp == paquet.size() && paquet[ip + 6] == 6;
        s.source.assign(&paquet[ip + 8], &paquet[ip + 24]);
        s.destination.assign(&paquet[ip + 24], &paquet[ip + 40]);
        tcp = ip + 40;
        pseudo = s.source;
        pseudo.insert(pseudo.end(), s.destination.begin(), s.destination.end());
        pseudo.insert(pseudo.end(),
            {0, 0, static_cast<uint8_t>(longueurTcp >> 8), static_cast<uint8_t>(longueurTcp), 0, 0, 0, 6});
    } else {
        return s;
    }
    if (paquet.size() < tcp + 20)
        return s;
    s.portSource = static_cast<uint16_t>(lireBe(&paquet[tcp], 2));
    s.portDestination = static_cast<uint16_t>(lireBe(&paquet[tcp + 2], 2));
    s.sequence = lireBe(&paquet[tcp + 4], 4);
    s.acquittement = lireBe(&paquet[tcp + 8], 4);
    const size_t entete = (paquet[tcp + 12] >> 4) * 4u;
    s.drapeaux = paquet[tcp + 13];
    s.donnees.assign(paquet.begin() + static_cast<long>(tcp + entete), paquet.end());
    std::vector<uint8_t> couvert = pseudo;
    couvert.insert(couvert.end(), paquet.begin() + static_cast<long>(tcp), paquet.end());
    s.sommeTcpBonne = sommeInternet(couvert) == 0xFFFF;
    return s;
}

// An exported-PDU packet: its tags (type, value) and the PDU behind them.
struct PaquetExporte {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> tags;
    std::vector<uint8_t> pdu;
    bool bienForme = false;
};

// Walks the tags up to the one of type 0; what follows is the PDU. A value that overruns the
// packet, or a missing end tag, returns the tags read so far with an empty pdu and bienForme
// false.
inline PaquetExporte lireExporte(const std::vector<uint8_t>& paquet)
{
    PaquetExporte e;
    size_t i = 0;
    while (i + 4 <= paquet.size()) {
        const uint16_t type = static_cast<uint16_t>(lireBe(&paquet[i], 2));
        const uint16_t longueur = static_cast<uint16_t>(lireBe(&paquet[i + 2], 2));
        i += 4;
        if (type == 0) {
            e.bienForme = longueur == 0;
            e.pdu.assign(paquet.begin() + static_cast<long>(i), paquet.end());
            return e;
        }
        if (i + longueur > paquet.size())
            return e;
        e.tags.emplace_back(type,
            std::vector<uint8_t>(
                paquet.begin() + static_cast<long>(i), paquet.begin() + static_cast<long>(i + longueur)));
        i += longueur;
    }
    return e;
}

} // namespace vantrel::test
