// What came back for a probe, cut into frames as leniently as one probe in flight allows: a
// Modbus/TCP frame by its MBAP length whatever its identifiers, an RTU frame by its function's
// length, one datagram a frame, Modbus ASCII between ':' and CR LF; a frame shorter than it says
// taken as it is once the line falls silent; frames before the probe kept apart; what ends the
// wait.
#include "cli/protocole/Sonde.h"

#include "cli/protocole/TrameAscii.h"
#include "modbus/frame/FinTrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

using Instant = Cueillette::Instant;

std::string o(std::initializer_list<int> octets)
{
    std::string s;
    for (const int b : octets)
        s += static_cast<char>(b);
    return s;
}

// An RTU frame: its bytes and their CRC, low byte first.
std::string rtu(std::initializer_list<int> octets)
{
    std::string s = o(octets);
    const uint16_t crc = CrcRtu(VueOctets(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return s + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

// The same address and PDU as Modbus ASCII's characters.
std::string ascii(std::initializer_list<int> octets)
{
    const std::string s = o(octets);
    return EnvelopperAscii(VueOctets(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// A read's answer in pieces, each some time after the probe left.
struct Piece {
    std::string octets;
    int apresMs;
};

struct Cas {
    const char* nom;
    const Tramage* tramage;
    FilSonde fil;
    std::vector<Piece> pieces;
    // The line falls silent after the last piece.
    bool silence;
    // The frames cut, each as it came, and whether it came whole.
    std::vector<std::pair<std::string, bool>> trames;
    std::string reste;
};

TEST(Cueillette, CutsWhatCameIntoFramesAsLenientlyAsOneProbeAllows)
{
    const std::string lecture = o({0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x12, 0x34});
    const std::string autre = o({0x00, 0x08, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x56, 0x78});
    // One more in its length field than the bytes behind it.
    const std::string longueFausse = o({0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x02, 0x12, 0x34});
    const std::string protocoleFaux = o({0x00, 0x07, 0x00, 0x01, 0x00, 0x05, 0x01, 0x03, 0x02, 0x12, 0x34});
    const std::string reponseRtu = rtu({0x01, 0x03, 0x02, 0x12, 0x34});
    // A byte count of 3 for two bytes, the CRC good over what was sent.
    const std::string compteFaux = rtu({0x01, 0x03, 0x03, 0x12, 0x34});
    const std::string inconnue = rtu({0x01, 0x41, 0x00, 0x01, 0x02});
    const Cas cas[] = {
        {"tcp, one piece", &TramageTcp(), FilSonde::Flux, {{lecture, 1}}, false, {{lecture, true}}, ""},
        {"tcp, two answers in one piece", &TramageTcp(), FilSonde::Flux, {{lecture + autre, 1}}, false,
            {{lecture, true}, {autre, true}}, ""},
        {"tcp, an answer over three pieces", &TramageTcp(), FilSonde::Flux,
            {{lecture.substr(0, 3), 1}, {lecture.substr(3, 5), 2}, {lecture.substr(8), 3}}, false, {{lecture, true}}, ""},
        {"tcp, another protocol is still a frame", &TramageTcp(), FilSonde::Flux, {{protocoleFaux, 1}}, false, {{protocoleFaux, true}},
            ""},
        {"tcp, a length one too long waits, then the frame is taken at the silence", &TramageTcp(), FilSonde::Flux,
            {{longueFausse, 1}}, true, {{longueFausse, false}}, ""},
        {"tcp, not yet silent: nothing cut", &TramageTcp(), FilSonde::Flux, {{longueFausse, 1}}, false, {}, ""},
        {"tcp, a length of zero ends nothing", &TramageTcp(), FilSonde::Flux, {{o({0, 1, 0, 0, 0, 0, 1, 3, 2, 0, 0}), 1}}, true,
            {{o({0, 1, 0, 0, 0, 0, 1, 3, 2, 0, 0}), false}}, ""},
        {"tcp, a few bytes are no frame", &TramageTcp(), FilSonde::Flux, {{o({0x00, 0x07, 0x00}), 1}}, true, {}, o({0x00, 0x07, 0x00})},
        {"rtu, by the byte count", &TramageRtu(), FilSonde::Flux, {{reponseRtu.substr(0, 4), 1}, {reponseRtu.substr(4), 2}}, false,
            {{reponseRtu, true}}, ""},
        {"rtu, a byte count at odds with a good CRC, taken at the silence", &TramageRtu(), FilSonde::Flux, {{compteFaux, 1}}, true,
            {{compteFaux, false}}, ""},
        {"rtu, a function whose length nothing tells", &TramageRtu(), FilSonde::Flux, {{inconnue, 1}}, true, {{inconnue, false}}, ""},
        {"udp, a datagram a frame, its length wrong or not", &TramageUdp(), FilSonde::Datagrammes, {{lecture, 1}, {longueFausse, 2}},
            false, {{lecture, true}, {longueFausse, false}}, ""},
        {"ascii, between ':' and CR LF, noise set aside", &TramageAscii(), FilSonde::Ascii,
            {{"xx" + ascii({0x01, 0x03, 0x02, 0x12, 0x34}).substr(0, 6), 1},
                {ascii({0x01, 0x03, 0x02, 0x12, 0x34}).substr(6), 2}},
            false, {{reponseRtu, true}}, "xx"},
        {"ascii, a frame never ended is bytes of no frame", &TramageAscii(), FilSonde::Ascii, {{":010302", 1}}, true, {}, ":010302"},
    };
    for (const Cas& c : cas) {
        Cueillette cueillette(*c.tramage, c.fil);
        const Instant t0{};
        cueillette.Ouvrir();
        cueillette.Debut({}, t0);
        for (const Piece& p : c.pieces)
            cueillette.Recu(reinterpret_cast<const uint8_t*>(p.octets.data()), p.octets.size(),
                t0 + std::chrono::milliseconds(p.apresMs));
        if (c.silence)
            cueillette.Silence();
        std::vector<std::pair<std::string, bool>> trames;
        for (const TrameRecue& t : cueillette.Trames())
            trames.emplace_back(t.octets, t.entiere);
        EXPECT_EQ(trames, c.trames) << c.nom;
        if (c.silence) {
            EXPECT_EQ(cueillette.Fin(t0 + std::chrono::milliseconds(100)).reste, c.reste) << c.nom;
        }
    }
}

TEST(Cueillette, TimesEachFrameFromTheProbesLastByteAndKeepsEarlierFramesApart)
{
    const std::string tardive = o({0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x01});
    const std::string reponse = o({0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x02});
    Cueillette c(TramageTcp(), FilSonde::Flux);
    const Instant t0{};
    // An answer to the request before, come before this probe left.
    c.Recu(reinterpret_cast<const uint8_t*>(tardive.data()), tardive.size(), t0);
    c.Ouvrir();
    c.Debut({}, t0 + std::chrono::milliseconds(10));
    c.Recu(reinterpret_cast<const uint8_t*>(reponse.data()), 4, t0 + std::chrono::milliseconds(12));
    c.Recu(reinterpret_cast<const uint8_t*>(reponse.data()) + 4, reponse.size() - 4, t0 + std::chrono::milliseconds(15));
    const RecuSonde r = c.Fin(t0 + std::chrono::milliseconds(40));
    ASSERT_EQ(r.avant.size(), 1u);
    EXPECT_EQ(r.avant[0].octets, tardive);
    ASSERT_EQ(r.trames.size(), 1u);
    EXPECT_EQ(r.trames[0].premierUs, 2000);
    EXPECT_EQ(r.trames[0].dernierUs, 5000);
    EXPECT_EQ(r.trames[0].ecartMaxUs, 3000);
    EXPECT_EQ(r.attenteUs, 30000);
    // The next probe starts with nothing.
    EXPECT_TRUE(c.Fin(t0 + std::chrono::milliseconds(50)).trames.empty());
}

TEST(Cueillette, AnAsciiFrameWhoseLrcFailsIsAFrameThatSaysSo)
{
    std::string caracteres = ascii({0x01, 0x06, 0x00, 0x10, 0x00, 0x2A});
    caracteres[caracteres.size() - 3] = caracteres[caracteres.size() - 3] == '0' ? '1' : '0';
    Cueillette c(TramageAscii(), FilSonde::Ascii);
    c.Ouvrir();
    c.Debut({}, Instant{});
    c.Recu(reinterpret_cast<const uint8_t*>(caracteres.data()), caracteres.size(), Instant{});
    ASSERT_EQ(c.Trames().size(), 1u);
    EXPECT_FALSE(c.Trames()[0].controle);
    EXPECT_EQ(c.Trames()[0].fil, caracteres);
    EXPECT_EQ(c.Trames()[0].octets, rtu({0x01, 0x06, 0x00, 0x10, 0x00, 0x2A}));
}

TEST(Cueillette, TheWaitEndsAtTheFrameItAwaits)
{
    const std::string lecture = o({0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x12, 0x34});
    const std::string exception = o({0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02});
    const std::string autre = o({0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0, 0, 0, 0});
    const auto trames = [](std::initializer_list<std::string> t) {
        std::vector<TrameRecue> v;
        for (const std::string& s : t)
            v.push_back({s, s});
        return v;
    };
    Sonde premiere;
    Sonde deux;
    deux.attente = Sonde::Attente::Nombre;
    deux.trames = 2;
    Sonde forme;
    forme.attente = Sonde::Attente::Forme;
    forme.fonction = 0x03;
    forme.octetsPdu = 4;
    Sonde silence;
    silence.attente = Sonde::Attente::Silence;
    const struct {
        const Sonde& sonde;
        std::vector<TrameRecue> trames;
        bool fin;
    } cas[] = {
        {premiere, {}, false},
        {premiere, trames({autre}), true},
        {deux, trames({lecture}), false},
        {deux, trames({lecture, autre}), true},
        // A frame of another shape (a late answer) is kept, and the wait goes on.
        {forme, trames({autre}), false},
        {forme, trames({autre, lecture}), true},
        {forme, trames({exception}), true},
        {silence, trames({lecture, autre}), false},
    };
    for (std::size_t i = 0; i < std::size(cas); ++i)
        EXPECT_EQ(AttenteSatisfaite(cas[i].sonde, cas[i].trames, TramageTcp()), cas[i].fin) << i;
}

} // namespace
