// The pcap files of --pcap, read back by a reader of this test's own: synthetic Ethernet, IP
// and TCP headers whose checksums, sequence and acknowledgement numbers hold, and RTU frames
// as exported-PDU packets gathered whole from the reads.
#include "cli/fil/Pcap.h"
#include "tests/cli/fil/LecturePcap.h"
#include "tests/support/Octets.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel::cli::fil;
using vantrel::test::DossierTemporaire;
using vantrel::test::FichierPcap;
using vantrel::test::lireExporte;
using vantrel::test::lirePcap;
using vantrel::test::lireSegment;
using vantrel::test::SegmentTcp;

namespace {

using vantrel::test::avecCrc;
using vantrel::test::Octets;
using vantrel::test::operator+;
using vantrel::test::morceau;

Horloge::time_point instant(int64_t us)
{
    // The cast lets this compile whatever the tick of the clock; without it, a clock coarser than
    // a microsecond would refuse the conversion.
    return Horloge::time_point{std::chrono::duration_cast<Horloge::duration>(std::chrono::microseconds(us))};
}

Octets suite(size_t n, uint8_t graine)
{
    // The i / 251 term keeps the pattern from repeating every 256 bytes: with a seed of 0, byte 0
    // is 0 but byte 256 is 1. A block dropped or moved by a multiple of 256 therefore still shows.
    Octets o(n);
    for (size_t i = 0; i < n; ++i)
        o[i] = static_cast<uint8_t>(graine + i * 7 + i / 251);
    return o;
}

// What one side sent, checked packet by packet: each data segment starts where that side's
// bytes ended and acknowledges everything the other side has sent so far.
struct Flux {
    // Payloads joined in file order, to be compared with what the test passed to the writer.
    Octets client, serveur;
    // Faults are gathered rather than asserted on the spot, so one run shows all of them; packets
    // are numbered from 1.
    std::vector<std::string> fautes;
};

// Replays the connection while keeping the next sequence number expected from each side. The first
// two packets set these numbers, and every later one, starting with the handshake's last ACK, goes
// through the general checks at the end of the loop.
Flux verifierTcp(const FichierPcap& f, const Extremite& local, const Extremite& distant)
{
    Flux flux;
    auto faute = [&](size_t i, const std::string& quoi) {
        flux.fautes.push_back("packet " + std::to_string(i + 1) + ": " + quoi);
    };
    if (f.enregistrements.size() < 3) {
        flux.fautes.push_back("no handshake");
        return flux;
    }
    uint32_t seqClient = 0, seqServeur = 0;
    // An IPv4 address fills only the first 4 bytes of the array, so just that part is compared
    // with the packet's.
    const size_t longueurAdresse = local.ipv6 ? 16 : 4;
    const Octets adresseLocale(local.adresse.begin(), local.adresse.begin() + static_cast<long>(longueurAdresse));
    const Octets adresseDistante(distant.adresse.begin(), distant.adresse.begin() + static_cast<long>(longueurAdresse));
    for (size_t i = 0; i < f.enregistrements.size(); ++i) {
        const auto& e = f.enregistrements[i];
        // Equal lengths mean the packet was stored whole, not cut at the capture limit.
        if (e.tailleCapturee != e.tailleOrigine)
            faute(i, "captured and original lengths differ");
        const SegmentTcp s = lireSegment(e.octets);
        if (!s.longueursCoherentes)
            faute(i, "lengths do not add up");
        if (!s.sommeIpBonne)
            faute(i, "bad IPv4 header checksum");
        if (!s.sommeTcpBonne)
            faute(i, "bad TCP checksum");
        if (s.ipv6 != local.ipv6)
            faute(i, "wrong IP version");
        const bool duClient = s.portSource == local.port;
        if (duClient
                ? (s.portDestination != distant.port || s.source != adresseLocale || s.destination != adresseDistante)
                : (s.portSource != distant.port || s.portDestination != local.port || s.source != adresseDistante
                    || s.destination != adresseLocale))
            faute(i, "wrong addresses or ports");
        // Flag 0x02 is SYN alone. A SYN uses up one sequence number although it carries no data,
        // hence the + 1.
        if (i == 0) {
            if (!duClient || s.drapeaux != 0x02 || !s.donnees.empty())
                faute(i, "not the client's SYN");
            seqClient = s.sequence + 1;
            continue;
        }
        // 0x12 is SYN with ACK, and it must acknowledge the client's SYN, that is, the client's
        // first number plus one.
        if (i == 1) {
            if (duClient || s.drapeaux != 0x12 || s.acquittement != seqClient)
                faute(i, "not the server's SYN-ACK");
            seqServeur = s.sequence + 1;
            continue;
        }
        // A reference, so that advancing it below updates the sender's counter for the next
        // packets; the other side's number is only read.
        uint32_t& moi = duClient ? seqClient : seqServeur;
        const uint32_t autre = duClient ? seqServeur : seqClient;
        if (s.sequence != moi)
            faute(i, "sequence " + std::to_string(s.sequence) + ", expected " + std::to_string(moi));
        if (s.acquittement != autre)
            faute(i, "acknowledgement " + std::to_string(s.acquittement) + ", expected " + std::to_string(autre));
        if (!(s.drapeaux & 0x10))
            faute(i, "no ACK flag");
        // Data moves the counter by its length and a FIN by one more: 12 bytes add 12, an empty
        // FIN adds 1. The 32-bit unsigned sum wraps round as TCP's own numbers do. After a
        // mismatch the counter isn't realigned on the packet, so later packets can report the same
        // gap again.
        moi += static_cast<uint32_t>(s.donnees.size()) + ((s.drapeaux & 0x01) ? 1 : 0);
        Octets& cote = duClient ? flux.client : flux.serveur;
        cote.insert(cote.end(), s.donnees.begin(), s.donnees.end());
    }
    return flux;
}

TEST(PcapTcp, HeadersChecksumsAndSequenceNumbersHoldOverIpv4AndIpv6)
{
    // The same steps run over both families, as the address length, the IP header and its checksum
    // differ between them.
    const struct {
        const char* nom;
        const char* local;
        const char* distant;
    } familles[] = {{"IPv4", "127.0.0.1", "127.0.0.1"}, {"IPv6", "::1", "::1"}};
    for (const auto& famille : familles) {
        SCOPED_TRACE(famille.nom);
        const Extremite local = *Extremite::Lire(famille.local, 49152);
        const Extremite distant = *Extremite::Lire(famille.distant, 502);
        const DossierTemporaire dossier;
        std::string erreur;
        Octets envoye, recu;
        {
            // The inner block destroys the writer before the file is read back. PcapTcp holds on
            // to the writer it is given, so it is declared after it and destroyed first.
            auto sortie = Ecrivain::Creer(dossier.fichier("f.pcap"), erreur);
            ASSERT_TRUE(sortie) << erreur;
            // This instant dates the handshake: the first record is expected at 1797417727 seconds
            // and 0 microseconds.
            PcapTcp pcap(*sortie, local, distant, instant(1797417727000000));
            // Odd and even lengths, one byte, three requests in flight, a read far larger
            // than one IP packet.
            const std::vector<std::pair<bool, size_t>> pas{
                {true, 12}, {true, 12}, {true, 13}, {false, 1}, {false, 28}, {true, 12}, {false, 150000}, {false, 7}};
            // The first step comes 100 µs after the opening and each next one 57 µs later, which
            // gives the 100 and 157 expected of records 3 and 4.
            int64_t us = 1797417727000100;
            uint8_t graine = 0;
            // Each step gets its own seed, so two blocks of equal length differ and a swap would
            // show. The 150000 bytes exceed what one IP packet can hold: over IPv4, 65535 less 40
            // bytes of headers leaves 65495, so they split into 65495, 65495 and 19010 at the
            // fullest.
            for (const auto& [versServeur, n] : pas) {
                const Octets o = suite(n, graine++);
                if (versServeur) {
                    pcap.Envoye(instant(us), o.data(), o.size());
                    envoye.insert(envoye.end(), o.begin(), o.end());
                } else {
                    pcap.Recu(instant(us), o.data(), o.size());
                    recu.insert(recu.end(), o.begin(), o.end());
                }
                us += 57;
            }
            pcap.Fermeture(instant(us), false);
        }
        const FichierPcap f = lirePcap(dossier.fichier("f.pcap"));
        EXPECT_FALSE(f.tronque);
        EXPECT_EQ(f.magique, 0xA1B2C3D4u);
        EXPECT_EQ(f.versionMajeure, 2);
        EXPECT_EQ(f.versionMineure, 4);
        // The limit must leave room for the largest packet: 65535 bytes, 14 of Ethernet header and
        // 40 of IPv6 header, which IPv6 doesn't count in its payload length.
        EXPECT_GE(f.longueurMax, 65535u + 14 + 40);
        EXPECT_EQ(f.typeLien, 1u);
        // The handshake, eight data steps (the large one in three packets), the FIN.
        ASSERT_EQ(f.enregistrements.size(), 3u + 7 + 3 + 1);
        const Flux flux = verifierTcp(f, local, distant);
        // Comparing with an empty list, rather than testing for emptiness, prints the faults when
        // the expectation fails.
        EXPECT_EQ(flux.fautes, std::vector<std::string>{});
        EXPECT_TRUE(flux.client == envoye);
        EXPECT_TRUE(flux.serveur == recu);
        EXPECT_EQ(f.enregistrements[0].secondes, 1797417727u);
        EXPECT_EQ(f.enregistrements[0].microsecondes, 0u);
        EXPECT_EQ(f.enregistrements[3].microsecondes, 100u);
        EXPECT_EQ(f.enregistrements[4].microsecondes, 157u);
        // FIN and ACK together: the closing packet is the last in the file.
        EXPECT_EQ(lireSegment(f.enregistrements.back().octets).drapeaux, 0x11);
    }
}

TEST(PcapTcp, AddressesComeFromEitherFamilyAndMappedOnesAreIpv4)
{
    // Only numeric addresses are read: a host name gives no value, and neither does a number above
    // 255.
    EXPECT_FALSE(Extremite::Lire("localhost", 502));
    EXPECT_FALSE(Extremite::Lire("127.0.0.256", 502));
    const Extremite mappe = *Extremite::Lire("::ffff:127.0.0.1", 502);
    EXPECT_FALSE(mappe.ipv6);
    // The address is given as a number with its first byte highest: 0x7F000001 is 127.0.0.1.
    const Extremite v4 = Extremite::Ipv4(0x7F000001, 1502);
    EXPECT_FALSE(v4.ipv6);
    EXPECT_EQ(v4.port, 1502);
    EXPECT_EQ(Octets(v4.adresse.begin(), v4.adresse.begin() + 4), (Octets{127, 0, 0, 1}));
    EXPECT_EQ(Octets(mappe.adresse.begin(), mappe.adresse.begin() + 4), (Octets{127, 0, 0, 1}));
    EXPECT_TRUE(Extremite::Lire("::1", 502)->ipv6);

    // An IPv4 end beside an IPv6 one: the packets are IPv6, the IPv4 address mapped.
    const DossierTemporaire dossier;
    std::string erreur;
    {
        auto sortie = Ecrivain::Creer(dossier.fichier("f.pcap"), erreur);
        ASSERT_TRUE(sortie) << erreur;
        // There is no call to Fermeture here, and the file must then hold just the three handshake
        // packets and the one sent, with no FIN.
        PcapTcp pcap(*sortie, v4, *Extremite::Lire("::1", 502), instant(0));
        const Octets o = suite(12, 1);
        pcap.Envoye(instant(1), o.data(), o.size());
    }
    const FichierPcap f = lirePcap(dossier.fichier("f.pcap"));
    ASSERT_EQ(f.enregistrements.size(), 4u);
    const SegmentTcp s = lireSegment(f.enregistrements[3].octets);
    EXPECT_TRUE(s.ipv6);
    EXPECT_TRUE(s.sommeTcpBonne);
    // The mapped form is ten zero bytes, two 0xFF, then the four bytes of the IPv4 address.
    EXPECT_EQ(s.source, (Octets{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}));
}

// RTU packets read back: the direction tag and the frame.
struct PaquetRtu {
    bool envoye;
    Octets trame;
    uint32_t microsecondes;
    // Lets whole lists of packets be compared with EXPECT_EQ, including their times.
    bool operator==(const PaquetRtu&) const = default;
};

// GoogleTest finds this function through the argument's namespace, so it has to stay in the same
// one as PaquetRtu; a failure then shows direction, bytes and time.
void PrintTo(const PaquetRtu& p, std::ostream* os)
{
    *os << (p.envoye ? ">> " : "<< ") << testing::PrintToString(p.trame) << " at " << p.microsecondes;
}

std::vector<PaquetRtu> paquetsRtu(const std::string& chemin)
{
    const FichierPcap f = lirePcap(chemin);
    // Link type 252 is the one for exported PDUs, where tags come before the frame in place of
    // network headers.
    EXPECT_EQ(f.typeLien, 252u);
    EXPECT_FALSE(f.tronque);
    std::vector<PaquetRtu> paquets;
    for (const auto& e : f.enregistrements) {
        const auto p = lireExporte(e.octets);
        EXPECT_TRUE(p.bienForme);
        // The dissector's name, NUL-padded to four bytes, then the direction.
        EXPECT_EQ(p.tags.size(), 2u);
        // A failed EXPECT doesn't stop the function, and ASSERT can't be used in one that returns
        // a value, so a packet without both tags is skipped before they are indexed.
        if (p.tags.size() != 2)
            continue;
        EXPECT_EQ(p.tags[0].first, 12);
        EXPECT_EQ(p.tags[0].second, (Octets{'m', 'b', 'r', 't', 'u', 0, 0, 0}));
        EXPECT_EQ(p.tags[1].first, 35);
        EXPECT_EQ(p.tags[1].second.size(), 4u);
        // Four zero bytes mean sent; any other value is taken as received.
        paquets.push_back({p.tags[1].second == Octets{0, 0, 0, 0}, p.pdu, e.microsecondes});
    }
    return paquets;
}

const Octets Lecture = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x03});
// The third byte announces 6 data bytes, so the frame is 3 + 6 + 2 = 11 bytes long, and its length
// can be told from its third byte on.
const Octets ReponseLecture = avecCrc({0x01, 0x03, 0x06, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12});
const Octets Ecriture = avecCrc({0x01, 0x06, 0x00, 0x10, 0x00, 0x2A});
// 0x86 is function 0x06 with the high bit set: an exception in answer to the write above.
const Octets Exception = avecCrc({0x01, 0x86, 0x02});

struct Etape {
    bool envoi;
    Octets octets;
};

// Plays the steps through a new file and reads it back. Step number n happens at n microseconds,
// counted from 1, so the time of an expected packet names the step that dated it.
std::vector<PaquetRtu> ecrireRtu(bool echo, const std::vector<Etape>& etapes)
{
    const DossierTemporaire dossier;
    std::string erreur;
    {
        auto sortie = Ecrivain::Creer(dossier.fichier("f.pcap"), erreur);
        EXPECT_TRUE(sortie) << erreur;
        // Closing this block destroys the writer, which puts out the bytes still held; the file
        // must be read only after that.
        PcapRtu pcap(*sortie, echo);
        int64_t us = 0;
        for (const Etape& e : etapes) {
            ++us;
            if (e.envoi)
                pcap.Envoye(instant(us), e.octets.data(), e.octets.size());
            else
                pcap.Recu(instant(us), e.octets.data(), e.octets.size());
        }
    }
    return paquetsRtu(dossier.fichier("f.pcap"));
}

TEST(PcapRtu, ReadsAreGatheredIntoWholeFrames)
{
    const auto paquets = ecrireRtu(false,
        {
            {true, Lecture},
            {false, morceau(ReponseLecture, 0, 1)},
            {false, morceau(ReponseLecture, 1, 3)},
            {false, morceau(ReponseLecture, 3)},
            {true, Ecriture},
            {false, Exception + morceau(Ecriture, 0, 2)},
            {false, morceau(Ecriture, 2)},
        });
    // The answer comes in at steps 2, 3 and 4 and takes the time of the last. Step 6 completes the
    // exception and leaves two bytes of the write's answer, which step 7 completes: one read can
    // end a frame and begin another.
    const std::vector<PaquetRtu> attendus{{true, Lecture, 1}, {false, ReponseLecture, 4}, {true, Ecriture, 5},
        {false, Exception, 6}, {false, Ecriture, 7}};
    EXPECT_EQ(paquets, attendus);
}

TEST(PcapRtu, TheEchoIsAFrameOfItsOwnWhenItEqualsTheRequest)
{
    // 8 bytes of echo and 11 of answer, cut at 5 and 12: the second read ends the echo and already
    // holds the first 4 bytes of the answer.
    const Octets lu = Lecture + ReponseLecture;
    const auto paquets = ecrireRtu(true,
        {
            {true, Lecture},
            {false, morceau(lu, 0, 5)},
            {false, morceau(lu, 5, 12)},
            {false, morceau(lu, 12)},
            // No echo this time: the answer is still one frame.
            {true, Lecture},
            {false, ReponseLecture},
        });
    // The echo is recorded as received, at step 3. In the second exchange the answer begins with
    // the same two bytes as the request, 01 03, and must still come out as a single frame.
    const std::vector<PaquetRtu> attendus{{true, Lecture, 1}, {false, Lecture, 3}, {false, ReponseLecture, 4},
        {true, Lecture, 5}, {false, ReponseLecture, 6}};
    EXPECT_EQ(paquets, attendus);
}

// Bytes that are no frame go out as they came: at once when their length cannot be told,
// before the next request (or at the end) when they are an unfinished frame.
TEST(PcapRtu, WhatIsNoFrameStillGoesOutInOrder)
{
    // Function 0x41 has no known answer length, and the request before it was a read, so these
    // bytes don't wait for more.
    const Octets inconnu{0x01, 0x41, 0x00};
    // 6 of the 11 bytes: the length is known but never reached.
    const Octets debutReponse = morceau(ReponseLecture, 0, 6);
    const auto paquets = ecrireRtu(false,
        {
            {true, Lecture},
            {false, inconnu},
            {true, Lecture},
            {false, debutReponse},
            {true, Lecture},
            {false, morceau(ReponseLecture, 0, 2)},
        });
    // The unfinished answer keeps the time of its read, 4, although only the request of step 5
    // pushes it out, and it stays ahead of that request. The last two bytes go out when the writer
    // is destroyed.
    const std::vector<PaquetRtu> attendus{{true, Lecture, 1}, {false, inconnu, 2}, {true, Lecture, 3},
        {false, debutReponse, 4}, {true, Lecture, 5}, {false, morceau(ReponseLecture, 0, 2), 6}};
    EXPECT_EQ(paquets, attendus);
}

// raw of a code whose answers' length nothing tells: its answer, in whatever pieces it came, is
// one packet, dated by its last piece, once the next request goes (or at the end).
TEST(PcapRtu, AnAnswerOfNoToldLengthIsOnePacket)
{
    const Octets brute = avecCrc({0x01, 0x41, 0x03});
    // The first piece, 01 41 00, equals the bytes that left at once in the test above. Here the
    // request itself was function 0x41, so they are held and joined with the two pieces that
    // follow.
    const Octets reponse = avecCrc({0x01, 0x41, 0x00, 0x01, 0x02});
    const auto paquets = ecrireRtu(false,
        {
            {true, brute},
            {false, morceau(reponse, 0, 3)},
            {false, morceau(reponse, 3, 5)},
            {false, morceau(reponse, 5)},
            {true, brute},
            {false, reponse},
        });
    const std::vector<PaquetRtu> attendus{
        {true, brute, 1}, {false, reponse, 4}, {true, brute, 5}, {false, reponse, 6}};
    EXPECT_EQ(paquets, attendus);
}

} // namespace
