// Text from a device as vantrel-cli shows it, in lines, CSV and JSON, on a terminal that shows
// UTF-8 and on one that does not: the registers of an ascii read and the objects of a
// read-device-id, from a peer of this test that answers with the text of each case. The JSON read
// back by Python's json (the device's bytes again) and by jq (no character the device did not
// send); the integers of u64 and i64 at 2^53 and at their extremes, every digit kept by both.
#include "tests/cli/CasTextes.h"
#include "tests/cli/Programme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

using namespace vantrel::e2e;
using testing::HasSubstr;
using vantrel::test::CasTexte;
using vantrel::test::lireTextes;

namespace {

// A Modbus/TCP slave on 127.0.0.1 whose holding registers, from 0000, hold the bytes of a text
// (then zeros), and whose identification names it: VendorName the text, ProductCode "P",
// MajorMinorRevision "1". Any other function gets exception 01. One connection at a time, each
// served until the client closes; it stops with this object, within 50 ms.
class PairTexte {
public:
    PairTexte()
    {
        ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t taille = sizeof adresse;
        if (ecoute_ < 0 || ::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), taille) != 0
            || ::listen(ecoute_, 4) != 0 || ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
            return;
        port_ = ntohs(adresse.sin_port);
        fil_ = std::thread([this] { tourner(); });
    }
    ~PairTexte()
    {
        arret_ = true;
        if (fil_.joinable())
            fil_.join();
        if (ecoute_ >= 0)
            ::close(ecoute_);
    }
    PairTexte(const PairTexte&) = delete;
    PairTexte& operator=(const PairTexte&) = delete;

    int port() const { return port_; }
    void texte(const std::string& t)
    {
        const std::lock_guard<std::mutex> verrou(mutex_);
        texte_ = t;
    }

private:
    void tourner()
    {
        while (!arret_) {
            pollfd p{ecoute_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            servir(client);
            ::close(client);
        }
    }

    void servir(int client)
    {
        std::string recu;
        while (!arret_) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char tampon[512];
            const ssize_t n = ::read(client, tampon, sizeof tampon);
            if (n <= 0)
                return;
            recu.append(tampon, static_cast<size_t>(n));
            // The MBAP header: transaction, protocol, length (of the unit and the PDU), unit.
            while (recu.size() >= 8) {
                const size_t longueur = static_cast<uint8_t>(recu[4]) << 8 | static_cast<uint8_t>(recu[5]);
                if (recu.size() < 6 + longueur)
                    break;
                const std::string reponse = repondre(recu.substr(0, 6 + longueur));
                recu.erase(0, 6 + longueur);
                if (::send(client, reponse.data(), reponse.size(), MSG_NOSIGNAL)
                    != static_cast<ssize_t>(reponse.size()))
                    return;
            }
        }
    }

    std::string repondre(const std::string& trame)
    {
        const std::lock_guard<std::mutex> verrou(mutex_);
        const std::string pdu = trame.substr(7);
        std::string r;
        if (pdu.size() == 5 && pdu[0] == 0x03) {
            const size_t registres = static_cast<uint8_t>(pdu[3]) << 8 | static_cast<uint8_t>(pdu[4]);
            std::string donnees = texte_;
            donnees.resize(2 * registres, '\0');
            r = std::string{0x03, static_cast<char>(donnees.size())} + donnees;
        } else if (pdu.size() >= 2 && pdu[0] == 0x2B && pdu[1] == 0x0E) {
            r = {0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x03};
            const std::pair<char, std::string> objets[] = {{0x00, texte_}, {0x01, "P"}, {0x02, "1"}};
            for (const auto& [id, valeur] : objets)
                r += std::string{id, static_cast<char>(valeur.size())} + valeur;
        } else {
            r = {static_cast<char>(pdu[0] | 0x80), 0x01};
        }
        const size_t longueur = r.size() + 1;
        return trame.substr(0, 4) + static_cast<char>(longueur >> 8) + static_cast<char>(longueur & 0xFF) + trame[6]
            + r;
    }

    int ecoute_ = -1;
    int port_ = 0;
    std::atomic<bool> arret_{false};
    std::mutex mutex_;
    std::string texte_;
    std::thread fil_;
};

class Textes : public testing::Test {
protected:
    void SetUp() override { ASSERT_GT(pair.port(), 0); }
    std::vector<std::string> requetes(const std::string& registres, const std::vector<std::string>& options) const
    {
        return avec(avec({"tcp", "127.0.0.1:" + std::to_string(pair.port()), "--type", "ascii"}, options),
            {"read-holding", "0000", registres, "read-device-id"});
    }

    PairTexte pair;
};

// Each text of the table, on each kind of terminal, in the lines, in CSV and in JSON.
TEST_F(Textes, DeviceTextIsShownAsTheTerminalCanAndNeverRaw)
{
    // The JSON records of the ascii values and of the objects, with the bytes each holds.
    std::vector<std::pair<std::string, std::string>> valeurs, objets;
    for (const CasTexte& c : vantrel::test::casTextes()) {
        pair.texte(c.octets);
        // Registers hold two bytes: an odd text is read with a zero after it.
        const bool impair = c.octets.size() % 2 != 0;
        const std::string registres = std::to_string((c.octets.size() + 1) / 2);
        for (const bool utf8 : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.nom << (utf8 ? " on a UTF-8 terminal" : " on an ASCII terminal"));
            const std::string locale = utf8 ? "C.UTF-8" : "C";
            const std::string ligne = utf8 ? c.ligneUtf8 : c.ligneAscii;
            std::string json = utf8 ? c.jsonUtf8 : c.jsonAscii;
            const std::string valeur = ligne + (impair ? "\\x00" : "");

            const ExecutionCli texte = vantrelCliEn(locale, requetes(registres, {}));
            EXPECT_EQ(texte.statut, 0) << texte;
            EXPECT_EQ(texte.lignesSansCompteurs(),
                (std::vector<std::string>{"(0x0000) - \"" + valeur + "\"", "VendorName: " + ligne, "ProductCode: P",
                    "MajorMinorRevision: 1"}))
                << texte;

            const ExecutionCli csv = vantrelCliEn(locale, requetes(registres, {"--csv"}));
            EXPECT_EQ(csv.statut, 0) << csv;
            const auto lignes = csv.lignes();
            ASSERT_EQ(lignes.size(), 3u) << csv;
            EXPECT_THAT(lignes[1], HasSubstr(",01,0x0001,3,0x0000,\"\"\"" + valeur + "\"\"\","));
            EXPECT_THAT(lignes[2],
                HasSubstr(",01,0x0002,43,,VendorName: " + ligne
                    + " ; ProductCode: P ; "
                      "MajorMinorRevision: 1,"));

            const ExecutionCli lignesJson = vantrelCliEn(locale, requetes(registres, {"--json"}));
            EXPECT_EQ(lignesJson.statut, 0) << lignesJson;
            EXPECT_THAT(lignesJson.sortie,
                HasSubstr("\"values\":[" + json.insert(json.size() - 1, impair ? "\\u0000" : "") + "]"));
            EXPECT_THAT(lignesJson.sortie,
                HasSubstr("\"values\":{\"VendorName\":" + (utf8 ? c.jsonUtf8 : c.jsonAscii)
                    + ",\"ProductCode\":\"P\",\"MajorMinorRevision\":\"1\"}"));

            for (const ExecutionCli* e : {&texte, &csv, &lignesJson}) {
                EXPECT_TRUE(sansControleBrut(e->sortie)) << e->sortie;
                // What the device sent, ASCII only there (the counters line is ours: "µs").
                for (const std::string& l : e->lignesSansCompteurs())
                    EXPECT_TRUE(utf8 || std::all_of(l.begin(), l.end(), [](char o) { return o > 0; })) << l;
            }
            const auto enregistrements = lignesJson.lignes();
            ASSERT_EQ(enregistrements.size(), 2u) << lignesJson;
            valeurs.emplace_back(c.octets + (impair ? std::string(1, '\0') : ""), enregistrements[0]);
            objets.emplace_back(c.octets, enregistrements[1]);
        }
    }
    // Every JSON line of the runs read back, by Python's json and by jq.
    const Execution luValeurs = lireTextes(valeurs, "/usr/bin/python3", JQ, ".values[0]", "v['values'][0]");
    EXPECT_EQ(luValeurs.statut, 0) << luValeurs;
    EXPECT_EQ(luValeurs.lignes(), std::vector<std::string>(valeurs.size(), "ok")) << luValeurs;
    const Execution luObjets
        = lireTextes(objets, "/usr/bin/python3", JQ, ".values.VendorName", "v['values']['VendorName']");
    EXPECT_EQ(luObjets.statut, 0) << luObjets;
    EXPECT_EQ(luObjets.lignes(), std::vector<std::string>(objets.size(), "ok")) << luObjets;
}

// u64 and i64 at 2^53, just past it and at their extremes, written to the simulator and read back
// as JSON: numbers up to 2^53, strings of their digits past it, every digit kept by Python's json
// and by jq.
TEST(Nombres, U64AndI64KeepEveryDigitThroughPythonAndJq)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const std::pair<std::string, std::string> types[] = {
        {"u64", "9007199254740992,9007199254740993,18446744073709551615,0"},
        {"i64", "-9007199254740992,-9007199254740993,-9223372036854775808,9223372036854775807"},
    };
    for (const auto& [type, valeurs] : types) {
        SCOPED_TRACE(type);
        const ExecutionCli e
            = banc.cli({"--json", "--type", type, "write-multiple", "0500", valeurs, "read-holding", "0500", "16"});
        EXPECT_EQ(e.statut, 0) << e;
        const auto lignes = e.lignes();
        ASSERT_EQ(lignes.size(), 2u) << e;
        DossierTemporaire dossier;
        const std::string fichier = dossier.fichier("lecture.json");
        std::ofstream(fichier) << lignes[1] << '\n';
        std::vector<std::string> chiffres;
        for (size_t debut = 0; debut <= valeurs.size();) {
            const size_t virgule = std::min(valeurs.find(',', debut), valeurs.size());
            chiffres.push_back(valeurs.substr(debut, virgule - debut));
            debut = virgule + 1;
        }
        const Execution python = executer({"/usr/bin/python3", "-c",
            "import json, sys\nfor v in json.load(open(sys.argv[1]))['values']: print(v)", fichier});
        EXPECT_EQ(python.statut, 0) << python;
        EXPECT_EQ(python.lignes(), chiffres) << python;
        const Execution jq = executer({JQ, "-r", ".values[] | tostring", fichier});
        EXPECT_EQ(jq.statut, 0) << jq;
        EXPECT_EQ(jq.lignes(), chiffres) << jq;
        // Within 2^53 a number, past it a string.
        EXPECT_THAT(lignes[1],
            HasSubstr(type == "u64" ? R"("values":[9007199254740992,"9007199254740993","18446744073709551615",0])"
                                    : R"("values":[-9007199254740992,"-9007199254740993","-9223372036854775808",)"
                                      R"("9223372036854775807"])"));
    }
}

} // namespace
