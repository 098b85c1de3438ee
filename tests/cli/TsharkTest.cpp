// The pcap files of --pcap read by Debian's tshark, the decoder users will open them with:
// every Modbus transaction and function code comes out in order, with no malformed packet
// and no bad checksum, under the options the documentation gives: none for Modbus/TCP and
// Modbus/UDP on port 502 and for RTU, `-o mbtcp.tcp.port:PORT` for Modbus/TCP on another port,
// `-o mbudp.udp.port:PORT` for Modbus/UDP on another port. The usual
// `-d tcp.port==PORT,mbtcp` decodes as well, but leaves Modbus/TCP unable to tell requests
// from answers (an expert warning on each packet).
#include "tests/cli/Tshark.h"
#include "cli/fil/Pcap.h"
#include "tests/support/Octets.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace vantrel::cli::fil;
using vantrel::test::DossierTemporaire;
using vantrel::test::Execution;
using vantrel::test::Options;
using vantrel::test::paires;
using vantrel::test::plaintes;
using vantrel::test::tshark;

namespace {

using vantrel::test::operator+;
using vantrel::test::avecCrc;
using vantrel::test::Octets;

Horloge::time_point instant(int64_t us)
{
    return Horloge::time_point{std::chrono::duration_cast<Horloge::duration>(std::chrono::microseconds(us))};
}

Octets mbap(uint16_t transaction, const Octets& pdu)
{
    Octets t{static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0, 0,
        static_cast<uint8_t>((pdu.size() + 1) >> 8), static_cast<uint8_t>(pdu.size() + 1), 0x01};
    t.insert(t.end(), pdu.begin(), pdu.end());
    return t;
}

// Requests and answers as the core builds them: reads, a write, multiple writes, a
// read/write, an exception.
struct Echange {
    Octets requete, reponse;
    int fonction;
};
const std::vector<Echange> Echanges{
    {{0x03, 0x00, 0x10, 0x00, 0x03}, {0x03, 0x06, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12}, 3},
    {{0x04, 0x00, 0x00, 0x00, 0x01}, {0x04, 0x02, 0x10, 0x00}, 4},
    {{0x06, 0x00, 0x20, 0x00, 0x2A}, {0x06, 0x00, 0x20, 0x00, 0x2A}, 6},
    {{0x10, 0x00, 0x30, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02}, {0x10, 0x00, 0x30, 0x00, 0x02}, 16},
    {{0x17, 0x00, 0x00, 0x00, 0x01, 0x00, 0x40, 0x00, 0x01, 0x02, 0x12, 0x34}, {0x17, 0x02, 0x00, 0x00}, 23},
    {{0x03, 0xFF, 0x02, 0x00, 0x01}, {0x83, 0x02}, 3},
};

// Modbus/TCP with up to three requests in flight: the first answer in two reads, the next
// two glued in one read.
std::vector<std::string> ecrireTcp(const std::string& fichier, const char* local, const char* distant, uint16_t port)
{
    std::string erreur;
    auto sortie = Ecrivain::Creer(fichier, erreur);
    EXPECT_TRUE(sortie) << erreur;
    PcapTcp pcap(*sortie, *Extremite::Lire(local, 40123), *Extremite::Lire(distant, port), instant(1797417727000000));
    int64_t us = 1797417727000100;
    auto envoyer = [&](const Octets& o) { pcap.Envoye(instant(us += 10), o.data(), o.size()); };
    auto recevoir = [&](const Octets& o) { pcap.Recu(instant(us += 10), o.data(), o.size()); };
    std::vector<Octets> requetes, reponses;
    for (size_t i = 0; i < Echanges.size(); ++i) {
        requetes.push_back(mbap(static_cast<uint16_t>(i + 1), Echanges[i].requete));
        reponses.push_back(mbap(static_cast<uint16_t>(i + 1), Echanges[i].reponse));
    }
    std::vector<std::string> attendu;
    auto attendre
        = [&](size_t i) { attendu.push_back(std::to_string(i + 1) + "/" + std::to_string(Echanges[i].fonction)); };
    for (size_t i = 0; i < 3; ++i) {
        envoyer(requetes[i]);
        attendre(i);
    }
    recevoir(Octets(reponses[0].begin(), reponses[0].begin() + 9));
    recevoir(Octets(reponses[0].begin() + 9, reponses[0].end()));
    attendre(0);
    recevoir(reponses[1] + reponses[2]);
    attendre(1);
    attendre(2);
    for (size_t i = 3; i < Echanges.size(); ++i) {
        envoyer(requetes[i]);
        attendre(i);
        recevoir(reponses[i]);
        attendre(i);
    }
    pcap.Fermeture(instant(us + 10), false);
    return attendu;
}

// A capture written between two ends, read with these options.
struct CasCapture {
    const char* nom;
    const char* local;
    const char* distant;
    uint16_t port;
    Options options;
    // Expert warnings that may remain.
    std::string excepte;
};
using Ecriture = std::vector<std::string> (*)(const std::string&, const char*, const char*, uint16_t);

// Every transaction and function code in order, under the display filter given, and no
// complaint with the checksums of `controles` verified too.
void verifierCapture(const CasCapture& c, Ecriture ecrire, const std::string& filtre, const Options& controles = {})
{
    SCOPED_TRACE(c.nom);
    const DossierTemporaire dossier;
    const std::vector<std::string> attendu = ecrire(dossier.fichier("f.pcap"), c.local, c.distant, c.port);
    const Execution s = tshark(dossier, dossier.fichier("f.pcap"),
        c.options + Options{"-Y", filtre, "-T", "fields", "-e", "mbtcp.trans_id", "-e", "modbus.func_code"});
    ASSERT_EQ(s.statut, 0) << s;
    EXPECT_EQ(paires(s), attendu) << s;
    EXPECT_EQ(plaintes(dossier, dossier.fichier("f.pcap"), c.options + controles, c.excepte), std::vector<std::string>{});
}

TEST(Tshark, ModbusTcpTransactionsAndFunctionsComeOutInOrder)
{
    const CasCapture cas[] = {
        {"port 502, no option", "127.0.0.1", "127.0.0.1", 502, {}, ""},
        {"another port", "127.0.0.1", "127.0.0.1", 1502, {"-o", "mbtcp.tcp.port:1502"}, ""},
        {"another port, decoded as", "127.0.0.1", "127.0.0.1", 1502, {"-d", "tcp.port==1502,mbtcp"},
            "Cannot classify packet type"},
        {"over ::1", "::1", "::1", 502, {}, ""},
        // Modbus/TCP Security's port, the plaintext as if decrypted.
        {"port 802", "127.0.0.1", "127.0.0.1", 802, {"-o", "mbtcp.tcp.port:802"}, ""},
    };
    for (const auto& c : cas)
        verifierCapture(c, &ecrireTcp, "mbtcp");
}

// Without the option another port is not taken for Modbus: the option the documentation
// gives is the one needed.
TEST(Tshark, AnotherPortNeedsTheDecodeAsOption)
{
    const DossierTemporaire dossier;
    ecrireTcp(dossier.fichier("f.pcap"), "127.0.0.1", "127.0.0.1", 1502);
    const Execution s = tshark(dossier, dossier.fichier("f.pcap"), {"-Y", "mbtcp"});
    ASSERT_EQ(s.statut, 0) << s;
    EXPECT_EQ(s.sortie, "");
}

// Modbus/TCP over UDP: each request and each answer one datagram, up to three requests in
// flight and their answers in another order.
std::vector<std::string> ecrireUdp(const std::string& fichier, const char* local, const char* distant, uint16_t port)
{
    std::string erreur;
    auto sortie = Ecrivain::Creer(fichier, erreur);
    EXPECT_TRUE(sortie) << erreur;
    PcapUdp pcap(*sortie, *Extremite::Lire(local, 40123), *Extremite::Lire(distant, port));
    int64_t us = 1797417727000100;
    std::vector<std::string> attendu;
    const auto echange = [&](size_t i, bool envoye) {
        const Octets o = mbap(static_cast<uint16_t>(i + 1), envoye ? Echanges[i].requete : Echanges[i].reponse);
        if (envoye)
            pcap.Envoye(instant(us += 10), o.data(), o.size());
        else
            pcap.Recu(instant(us += 10), o.data(), o.size());
        attendu.push_back(std::to_string(i + 1) + "/" + std::to_string(Echanges[i].fonction));
    };
    for (size_t i = 0; i < 3; ++i)
        echange(i, true);
    for (const size_t i : {1, 0, 2})
        echange(i, false);
    for (size_t i = 3; i < Echanges.size(); ++i) {
        echange(i, true);
        echange(i, false);
    }
    return attendu;
}

TEST(Tshark, ModbusUdpTransactionsAndFunctionsComeOutInOrder)
{
    const CasCapture cas[] = {
        {"port 502, no option", "127.0.0.1", "127.0.0.1", 502, {}, ""},
        // Debian's Wireshark then decodes every datagram, but cannot tell requests from answers
        // (no preference of Modbus/UDP names the server's port for that).
        {"another port", "127.0.0.1", "127.0.0.1", 1502, {"-o", "mbudp.udp.port:1502"}, "Cannot classify packet type"},
        {"another port, decoded as", "127.0.0.1", "127.0.0.1", 1502, {"-d", "udp.port==1502,mbudp"},
            "Cannot classify packet type"},
        {"over ::1", "::1", "::1", 502, {}, ""},
    };
    for (const auto& c : cas)
        verifierCapture(c, &ecrireUdp, "mbudp", {"-o", "udp.check_checksum:TRUE"});
}

// On port 502 the requests are told from the answers.
TEST(Tshark, ModbusUdpOnPort502TellsQueriesFromResponses)
{
    const DossierTemporaire dossier;
    ecrireUdp(dossier.fichier("f.pcap"), "127.0.0.1", "127.0.0.1", 502);
    const Execution s = tshark(dossier, dossier.fichier("f.pcap"), {});
    ASSERT_EQ(s.statut, 0) << s;
    const std::vector<std::string> lignes = s.lignes();
    ASSERT_EQ(lignes.size(), 2 * Echanges.size()) << s;
    const char* const sens[] = {"Query", "Query", "Query", "Response", "Response", "Response", "Query", "Response"};
    for (size_t i = 0; i < std::size(sens); ++i)
        EXPECT_NE(lignes[i].find(std::string("Modbus/UDP")), std::string::npos) << lignes[i];
    for (size_t i = 0; i < std::size(sens); ++i)
        EXPECT_NE(lignes[i].find(std::string(sens[i]) + ": Trans:"), std::string::npos) << lignes[i];
}

Octets rtu(const Octets& pdu)
{
    return avecCrc(Octets{0x01} + pdu);
}

TEST(Tshark, RtuFramesComeOutWithNoOptionEchoesIncluded)
{
    const DossierTemporaire dossier;
    std::vector<std::string> attendu;
    {
        std::string erreur;
        auto sortie = Ecrivain::Creer(dossier.fichier("f.pcap"), erreur);
        ASSERT_TRUE(sortie) << erreur;
        PcapRtu pcap(*sortie, true);
        int64_t us = 1797417727000000;
        for (const Echange& e : Echanges) {
            const Octets requete = rtu(e.requete);
            const Octets lu = requete + rtu(e.reponse);
            pcap.Envoye(instant(us += 10), requete.data(), requete.size());
            // The echo and the answer in three reads that cut both.
            const size_t a = requete.size() / 2, b = requete.size() + 2;
            pcap.Recu(instant(us += 10), lu.data(), a);
            pcap.Recu(instant(us += 10), lu.data() + a, b - a);
            pcap.Recu(instant(us += 10), lu.data() + b, lu.size() - b);
            for (int i = 0; i < 3; ++i)
                attendu.push_back(std::to_string(e.fonction));
        }
    }
    const Execution s = tshark(dossier, dossier.fichier("f.pcap"), {"-T", "fields", "-e", "modbus.func_code"});
    ASSERT_EQ(s.statut, 0) << s;
    EXPECT_EQ(s.lignes(), attendu) << s;
    EXPECT_EQ(plaintes(dossier, dossier.fichier("f.pcap"), {}), std::vector<std::string>{});
}

} // namespace
