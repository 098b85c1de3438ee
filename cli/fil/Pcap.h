#pragma once
// --pcap: a classic pcap file (microsecond timestamps, the trace's clock) of every frame sent
// and received, for Wireshark and tshark.
//  - Modbus/TCP (plain or inside TLS, then as if decrypted): each frame in synthetic Ethernet,
//    IPv4 or IPv6, and TCP headers between the connection's real addresses and ports, after a
//    synthetic handshake, with sequence and acknowledgement numbers that follow the bytes and
//    right checksums. Decoded with no setting when the server port is 502, else with
//    `-o mbtcp.tcp.port:PORT` (`-d tcp.port==PORT,mbtcp` decodes too, but then Wireshark
//    cannot tell requests from answers).
//  - Modbus/TCP over UDP: each datagram in synthetic Ethernet, IPv4 or IPv6, and UDP headers
//    between the link's real addresses and ports, with right checksums. Decoded with no setting
//    when the server port is 502, else with `-d udp.port==PORT,mbudp`.
//  - Modbus RTU, on a serial line or over TCP: each frame as one packet of Wireshark's
//    exported-PDU link type (252), which names the Modbus RTU dissector and the direction in
//    the packet itself: no setting needed. Reads are gathered into frames, so that a frame
//    delivered in pieces is one packet (Wireshark's own reassembly of RTU over TCP does not
//    cope with answers cut across segments). The bus monitor hands its frames whole, each a
//    request or an answer; Wireshark tells them apart by their lengths, as it must on a line.
// The writer must outlive the objects that write into it.
#include "cli/fil/Ecrivain.h"
#include "cli/fil/Horodatage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::cli::fil {

// One end of a TCP connection or of connected UDP.
struct Extremite {
    bool ipv6 = false;
    // Network order; IPv4 in the first four bytes.
    std::array<uint8_t, 16> adresse{};
    uint16_t port = 0;

    // From the host-order number QHostAddress::toIPv4Address gives.
    static Extremite Ipv4(uint32_t adresse, uint16_t port);
    // From the 16 bytes of an IPv6 address; an IPv4-mapped one (::ffff:a.b.c.d) becomes IPv4.
    static Extremite Ipv6(const std::array<uint8_t, 16>& adresse, uint16_t port);
    // From numeric text ("127.0.0.1", "::1"); nothing for anything else.
    static std::optional<Extremite> Lire(std::string_view texte, uint16_t port);
};

// The link types used here.
inline constexpr uint32_t kLinkTypeEthernet = 1;
inline constexpr uint32_t kLinkTypeExportedPdu = 252;

class PcapTcp {
public:
    // Writes the file header and a handshake (SYN, SYN-ACK, ACK) dated `ouverture`. Without
    // `enTete`, the handshake only: another connection in a file already begun (a reconnection,
    // an extra connection), its packets among the others'.
    PcapTcp(Ecrivain& sortie, const Extremite& local, const Extremite& distant, Horloge::time_point ouverture,
        bool enTete = true);

    // Bytes sent to the server; bytes read from it. One packet each (more past 65,495 bytes).
    void Envoye(Horloge::time_point t, const uint8_t* octets, std::size_t n);
    void Recu(Horloge::time_point t, const uint8_t* octets, std::size_t n);
    // A FIN from the side that closed.
    void Fermeture(Horloge::time_point t, bool parLeServeur);
    // A new connection once the last one has closed (--reconnect): its handshake, between its
    // own ends, in the same file; the sequence numbers go on from the last connection's.
    void Connexion(const Extremite& local, const Extremite& distant, Horloge::time_point ouverture);

private:
    struct Sens {
        uint32_t sequence;
        uint16_t identifiant = 0;
    };
    // Bytes one way, in as many segments as they need (one even when there are none).
    void donnees(Horloge::time_point t, bool depuisLocal, const uint8_t* octets, std::size_t n);
    void segment(Horloge::time_point t, bool depuisLocal, uint8_t drapeaux, const uint8_t* octets, std::size_t n);

    Ecrivain& sortie_;
    Extremite local_;
    Extremite distant_;
    Sens client_;
    Sens serveur_;
};

class PcapUdp {
public:
    // Writes the file header.
    PcapUdp(Ecrivain& sortie, const Extremite& local, const Extremite& distant);
    // The link opened again (--reconnect), maybe from another local port: the same file goes on.
    void Connexion(const Extremite& local, const Extremite& distant);

    // A datagram sent to the server; one read from it. One packet each.
    void Envoye(Horloge::time_point t, const uint8_t* octets, std::size_t n);
    void Recu(Horloge::time_point t, const uint8_t* octets, std::size_t n);

private:
    void datagramme(Horloge::time_point t, bool depuisLocal, const uint8_t* octets, std::size_t n);

    Ecrivain& sortie_;
    Extremite local_;
    Extremite distant_;
    // The IPv4 identification of each side's packets.
    uint16_t client_ = 0;
    uint16_t serveur_ = 0;
};

class PcapRtu {
public:
    // `echo`: the line hands each request back before its answer (--echo).
    PcapRtu(Ecrivain& sortie, bool echo);
    // Writes out what it still holds.
    ~PcapRtu();
    PcapRtu(const PcapRtu&) = delete;
    PcapRtu& operator=(const PcapRtu&) = delete;

    // A request handed to the line: what is still held goes out first, then the request.
    void Envoye(Horloge::time_point t, const uint8_t* octets, std::size_t n);
    // A read: each frame goes out once whole, dated by the read that completed it (the echo
    // when it equals the request, then the answer by the length its bytes announce). An answer
    // of the request's own function code whose length nothing tells (raw) is held whole until
    // the next request or the end; other bytes whose length cannot be told go out as they are.
    void Recu(Horloge::time_point t, const uint8_t* octets, std::size_t n);
    // Writes out what is held (an incomplete frame) as one packet.
    void Relacher();
    // A frame already cut out of what a line carried (the bus monitor's), as one packet: a
    // request as sent, an answer as received.
    void Trame(Horloge::time_point t, bool requete, const uint8_t* octets, std::size_t n);

private:
    void paquet(Horloge::time_point t, bool envoye, const uint8_t* octets, std::size_t n);
    void decouper();

    Ecrivain& sortie_;
    bool echo_;
    bool echoAttendu_ = false;
    std::vector<uint8_t> requete_;
    std::vector<uint8_t> tenus_;
    Horloge::time_point heureTenus_{};
};

} // namespace vantrel::cli::fil
