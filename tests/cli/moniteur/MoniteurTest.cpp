// The bus monitor's core: recorded exchanges fed as reads at chosen milliseconds, as an adapter
// hands them over (a request and the start of its answer in one read, a frame over several
// reads with gaps, several exchanges in one read), and what it makes of them: pairs, frames
// alone, failed checks, noise, and the counters.
#include "tests/cli/moniteur/BancEcoute.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Read 2 registers of slave 01 from 0010, and its answer.
const Octets R03 = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02});
const Octets A03 = avecCrc({0x01, 0x03, 0x04, 0x00, 0x10, 0x00, 0x11});
const Octets X03 = avecCrc({0x01, 0x83, 0x02});
// A single write, answered by its echo.
const Octets R06 = avecCrc({0x01, 0x06, 0x00, 0x20, 0x12, 0x34});
// A multiple write: 13 bytes out, 8 back.
const Octets R10 = avecCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x02, 0x04, 0x11, 0x11, 0x22, 0x22});
const Octets A10 = avecCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x02});
// Ten coils of slave 02.
const Octets R01 = avecCrc({0x02, 0x01, 0x00, 0x00, 0x00, 0x0A});
const Octets A01 = avecCrc({0x02, 0x01, 0x02, 0x49, 0x01});
// A broadcast write.
const Octets B06 = avecCrc({0x00, 0x06, 0x00, 0x20, 0x00, 0x07});
// A user-defined code, of no length anyone can tell.
const Octets R41 = avecCrc({0x01, 0x41, 0x01, 0x02, 0x03});
const Octets A41 = avecCrc({0x01, 0x41, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04});

Octets corrompu(Octets o, size_t i)
{
    o[i] ^= 0x10;
    return o;
}

// 125 registers: the longest read answer, 255 bytes.
Octets longue()
{
    Octets o{0x01, 0x03, 0xFA};
    for (int i = 0; i < 250; ++i)
        o.push_back(static_cast<uint8_t>(i));
    return avecCrc(o);
}
const Octets R03Long = avecCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x7D});

struct Cas {
    const char* nom;
    std::vector<Lecture> lectures;
    std::vector<std::string> attendus;
};

void PrintTo(const Cas& c, std::ostream* os)
{
    *os << c.nom;
}

class MoniteurRtu : public testing::TestWithParam<Cas> {};

TEST_P(MoniteurRtu, HearsWhatWentOverTheLine)
{
    BancEcoute banc;
    EXPECT_EQ(banc.resumes(GetParam().lectures), GetParam().attendus);
}

const Octets L = longue();

INSTANTIATE_TEST_SUITE_P(Table, MoniteurRtu,
    testing::Values(Cas{"OneReadEach", {{0, R03}, {20, A03}}, {"paire 01 03 8+9"}},
        // An adapter's batching: the end of the request and the start of its answer in one read.
        Cas{"RequestEndAndAnswerStartInOneRead",
            {{0, morceau(R03, 0, 5)}, {16, morceau(R03 + A03, 5, 12)}, {32, morceau(A03, 4)}}, {"paire 01 03 8+9"}},
        // A frame over several reads, the gaps far longer than 3.5 characters: neither is cut.
        Cas{"FramesOverReadsWithLongGaps",
            {{0, morceau(R03, 0, 3)}, {30, morceau(R03, 3)}, {60, morceau(A03, 0, 1)}, {90, morceau(A03, 1, 6)},
                {120, morceau(A03, 6)}},
            {"paire 01 03 8+9"}},
        Cas{"TheLongestAnswerInFivePieces",
            {{0, R03Long}, {20, morceau(L, 0, 50)}, {40, morceau(L, 50, 100)}, {60, morceau(L, 100, 160)},
                {80, morceau(L, 160, 254)}, {100, morceau(L, 254)}},
            {"paire 01 03 8+255"}},
        Cas{"SeveralExchangesInOneRead", {{0, R03 + A03 + R10 + A10 + R01 + A01}},
            {"paire 01 03 8+9", "paire 01 10 13+8", "paire 02 01 8+7"}},
        // A write's answer is its echo: the same bytes, told apart by what is awaited.
        Cas{"AWriteAndItsEcho", {{0, R06}, {10, R06}}, {"paire 01 06 8+8"}},
        Cas{"AnException", {{0, R03}, {10, X03}}, {"paire 01 03 8+5"}},
        Cas{"ABroadcastThenAnExchange", {{0, B06}, {100, R03 + A03}}, {"diffusion 00 06", "paire 01 03 8+9"}},
        // A silent slave: the request alone at the response timeout, or when the next one comes.
        Cas{"ASilentSlaveAtTheTimeout", {{0, R03}, {999, {}}, {1001, {}}}, {"sans-reponse 01 03 delai"}},
        Cas{"ASilentSlaveThenTheNextRequest", {{0, R03}, {200, R01}, {210, A01}},
            {"sans-reponse 01 03 suivante", "paire 02 01 8+7"}},
        Cas{"TheEndBeforeTheAnswer", {{0, R03}}, {"sans-reponse 01 03 fin"}},
        Cas{"ALateAnswer", {{0, R03}, {1500, A03}}, {"sans-reponse 01 03 delai", "seule 01 03 tardive"}},
        // Answers that answer nothing awaited.
        Cas{"AnAnswerWithNoRequest", {{0, A03}}, {"seule 01 03 aucune"}},
        Cas{"AnotherSlavesAnswerFirst", {{0, R03}, {10, A01}, {20, A03}}, {"seule 02 01 autre", "paire 01 03 8+9"}},
        Cas{"AnAnswerOfTheWrongLength", {{0, R03}, {10, avecCrc({0x01, 0x03, 0x02, 0x00, 0x10})}}, {"seule 01 03 longueur", "sans-reponse 01 03 fin"}},
        // The 8 bytes 01 03 03 00 00 01 + CRC are a request, and an answer of three bytes, which
        // answers no read of registers: a request, answered in its turn.
        Cas{"EightBytesThatFitNoAnswerAreTheNextRequest",
            {{0, R03}, {200, avecCrc({0x01, 0x03, 0x03, 0x00, 0x00, 0x01})}, {210, avecCrc({0x01, 0x03, 0x02, 0xAB, 0xCD})}},
            {"sans-reponse 01 03 suivante", "paire 01 03 8+7"}},
        // Failed CRCs: where the announced length ends at a silence, or at a good frame.
        Cas{"ACorruptedAnswer", {{0, R03}, {10, corrompu(A03, 4)}}, {"controle 9", "sans-reponse 01 03 fin"}},
        Cas{"ACorruptedRequestGluedToTheNext", {{0, corrompu(R03, 3) + R01}, {10, A01}}, {"controle 8", "paire 02 01 8+7"}},
        // Noise glued in front of a frame, between frames, and alone.
        Cas{"NoiseInFrontOfARequest", {{0, Octets{0xFF, 0x00} + R03}, {10, A03}}, {"bruit 2", "paire 01 03 8+9"}},
        Cas{"NoiseBetweenTwoExchanges", {{0, R03 + A03}, {50, Octets{0x00, 0xF0, 0x7F}}, {100, R01 + A01}},
            {"paire 01 03 8+9", "bruit 3", "paire 02 01 8+7"}},
        Cas{"NoiseAlone", {{0, Octets{0xFF, 0xFF, 0xFE}}}, {"bruit 3"}},
        // An answer cut short, then the next request after a silence.
        Cas{"ATruncatedAnswerThenTheNextRequest", {{0, R03}, {10, morceau(A03, 0, 6)}, {300, R01}, {310, A01}},
            {"bruit 6", "sans-reponse 01 03 suivante", "paire 02 01 8+7"}},
        // A code of no known length ends with its CRC between silences.
        Cas{"AUserDefinedCodeBetweenSilences", {{0, R41}, {20, A41}, {40, R03 + A03}},
            {"paire 01 41 7+10", "paire 01 03 8+9"}}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(MoniteurRtuCounters, CountEveryKindOfEvent)
{
    BancEcoute banc;
    banc.jouer({{0, R03}, {10, A03}, {20, R03}, {30, X03}, {40, B06}, {200, R01}, {400, R03}, {410, corrompu(A03, 4)},
        {1500, Octets{0xFF, 0xFF}}, {1600, A10}});
    const auto& c = banc.moniteur().Comptes();
    EXPECT_EQ(c.trames, 8u);
    EXPECT_EQ(c.paires, 2u);
    EXPECT_EQ(c.exceptions, 1u);
    EXPECT_EQ(c.diffusions, 1u);
    EXPECT_EQ(c.sansReponse, 2u);
    EXPECT_EQ(c.reponsesSeules, 1u);
    EXPECT_EQ(c.erreursControle, 1u);
    EXPECT_EQ(c.octetsBruit, 2u);
}

// A line that never falls silent, whose bytes always look like the start of a frame: its noise
// is still written as it comes, a few hundred bytes at a time (two frames are held at most),
// not kept until the end.
TEST(MoniteurRtuNoise, ABabblingLineHasItsNoiseWrittenAsItGoes)
{
    BancEcoute banc;
    auto& m = banc.moniteur();
    Octets babil;
    for (int i = 0; i < 25; ++i)
        babil = babil + Octets{0x01, 0x03};
    size_t ecrits = 0, evenements = 0;
    for (int lecture = 0; lecture < 40; ++lecture) {
        for (const Evenement& e : m.Recevoir(babil.data(), babil.size(), aMs(lecture))) {
            ASSERT_EQ(e.quoi, Evenement::Quoi::Bruit);
            EXPECT_GE(e.octets.size(), 256u);
            ecrits += e.octets.size();
            ++evenements;
        }
    }
    EXPECT_GE(evenements, 3u);
    EXPECT_GE(ecrits, 40 * babil.size() - 520);
    m.Terminer(aMs(100));
    EXPECT_EQ(m.Comptes().octetsBruit, 40 * babil.size());
}

// The silences the program waits for: the hint, then the timeout.
TEST(MoniteurRtuTimes, SaysWhenASilenceOrATimeoutWouldSettleSomething)
{
    BancEcoute banc;
    auto& m = banc.moniteur();
    EXPECT_FALSE(m.Prochaine());
    m.Recevoir(R03.data(), R03.size(), aMs(0));
    EXPECT_EQ(m.Prochaine(), aMs(1000).t);
    const Octets debut = morceau(A03, 0, 4);
    m.Recevoir(debut.data(), debut.size(), aMs(10));
    EXPECT_EQ(m.Prochaine(), aMs(14.01).t);
    EXPECT_TRUE(m.Avancer(aMs(14.01)).empty());
    // The answer's start stays until the timeout of its request; its own bytes until theirs.
    EXPECT_EQ(m.Prochaine(), aMs(1000).t);
    const auto e = m.Avancer(aMs(1000));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(resume(e[0]), "sans-reponse 01 03 delai");
    EXPECT_EQ(m.Prochaine(), aMs(1010).t);
    const auto f = m.Avancer(aMs(1010));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(resume(f[0]), "bruit 4");
    EXPECT_FALSE(m.Prochaine());
}

// A recorded exchange of every kind of frame, cut at random places into reads with random gaps
// (some longer than 3.5 characters, some none): always the same pairs, byte for byte.
TEST(MoniteurRtuBatching, AnyCutOfARecordedExchangeGivesTheSamePairs)
{
    const std::vector<std::pair<Octets, Octets>> echanges{{R03, A03}, {R10, A10}, {R01, A01}, {R06, R06},
        {R03, X03}, {R03Long, L}, {avecCrc({0x11, 0x2B, 0x0E, 0x01, 0x00}),
                                     avecCrc({0x11, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x03, 'V', 'a', 'n'})},
        {avecCrc({0x05, 0x17, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x01, 0x02, 0x00, 0x2A}),
            avecCrc({0x05, 0x17, 0x02, 0x00, 0x2A})},
        {avecCrc({0x05, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25}), avecCrc({0x05, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25})},
        {avecCrc({0x05, 0x18, 0x04, 0xDE}), avecCrc({0x05, 0x18, 0x00, 0x06, 0x00, 0x02, 0x01, 0xB8, 0x12, 0x84})},
        {avecCrc({0x05, 0x07}), avecCrc({0x05, 0x07, 0x6D})}, {avecCrc({0x05, 0x0B}), avecCrc({0x05, 0x0B, 0x00, 0x00, 0x01, 0x08})}};
    Octets fil;
    std::vector<std::string> attendus;
    for (const auto& [q, r] : echanges) {
        fil = fil + q + r;
        attendus.push_back("paire " + deuxChiffres(q[0]) + " " + deuxChiffres(q[1]) + " " + std::to_string(q.size())
            + "+" + std::to_string(r.size()));
    }
    std::mt19937 hasard(29);
    for (int essai = 0; essai < 200; ++essai) {
        std::vector<Lecture> lectures;
        int ms = 0;
        for (size_t i = 0; i < fil.size();) {
            const size_t n = std::min<size_t>(fil.size() - i, 1 + hasard() % 40);
            lectures.push_back({ms, morceau(fil, i, i + n)});
            ms += static_cast<int>(hasard() % 25);
            i += n;
        }
        BancEcoute banc;
        const auto evenements = banc.jouer(lectures);
        std::vector<std::string> vus;
        for (const auto& e : evenements)
            vus.push_back(resume(e));
        ASSERT_EQ(vus, attendus) << "essai " << essai;
        for (size_t k = 0; k < echanges.size(); ++k) {
            EXPECT_EQ(evenements[k].requete->octets, echanges[k].first);
            EXPECT_EQ(evenements[k].reponse->octets, echanges[k].second);
        }
    }
}

// Whatever comes (frames, frames cut short or corrupted, noise, in any reads), every byte is
// accounted for once: in a frame, a failed check or noise; none lost, none counted twice.
TEST(MoniteurBytes, EveryByteHeardIsInOneEventWhateverComes)
{
    const std::vector<Octets> pieces{R03, A03, R10, A10, R01, A01, X03, B06, R06, L, corrompu(A03, 4), morceau(R10, 0, 7),
        Octets{0xFF}, Octets{0x00, 0x00}, Octets{0x01, 0x03}, R41, A41};
    std::mt19937 hasard(7);
    for (const Tramage tramage : {Tramage::Rtu, Tramage::Ascii}) {
        for (int essai = 0; essai < 100; ++essai) {
            Octets fil;
            for (int k = 0; k < 30; ++k) {
                const Octets& p = pieces[hasard() % pieces.size()];
                fil = fil + (tramage == Tramage::Ascii && hasard() % 4 != 0 ? ascii(morceau(p, 0, p.size() - 2)) : p);
            }
            std::vector<Lecture> lectures;
            int ms = 0;
            for (size_t i = 0; i < fil.size();) {
                const size_t n = std::min<size_t>(fil.size() - i, 1 + hasard() % 30);
                lectures.push_back({ms, morceau(fil, i, i + n)});
                ms += static_cast<int>(hasard() % 1200 < 1100 ? hasard() % 8 : 1100);
                i += n;
            }
            BancEcoute banc(reglages(tramage));
            // On ASCII a frame's event holds its bytes: ':', two digits a byte, CR LF on the line.
            const auto surLaLigne = [&](size_t octets) { return tramage == Tramage::Ascii ? 2 * octets + 3 : octets; };
            size_t comptes = 0;
            for (const Evenement& e : banc.jouer(lectures)) {
                comptes += e.quoi == Evenement::Quoi::ControleFaux ? surLaLigne(e.octets.size()) : e.octets.size();
                if (e.requete)
                    comptes += surLaLigne(e.requete->octets.size());
                if (e.reponse)
                    comptes += surLaLigne(e.reponse->octets.size());
            }
            ASSERT_EQ(comptes, fil.size()) << (tramage == Tramage::Ascii ? "ascii" : "rtu") << ", essai " << essai;
        }
    }
}

class MoniteurAscii : public testing::TestWithParam<Cas> {};

TEST_P(MoniteurAscii, HearsWhatWentOverTheLine)
{
    BancEcoute banc(reglages(Tramage::Ascii));
    EXPECT_EQ(banc.resumes(GetParam().lectures), GetParam().attendus);
}

const Octets Q03 = ascii({0x01, 0x03, 0x00, 0x10, 0x00, 0x02});
const Octets P03 = ascii({0x01, 0x03, 0x04, 0x00, 0x10, 0x00, 0x11});
const Octets Q06 = ascii({0x01, 0x06, 0x00, 0x20, 0x12, 0x34});

INSTANTIATE_TEST_SUITE_P(Table, MoniteurAscii,
    testing::Values(Cas{"OneReadEach", {{0, Q03}, {20, P03}}, {"paire 01 03 7+8"}},
        Cas{"CutAnywhere", {{0, morceau(Q03, 0, 9)}, {40, morceau(Q03 + P03, 9, 21)}, {80, morceau(P03, 4)}}, {"paire 01 03 7+8"}},
        Cas{"AWriteAndItsEcho", {{0, Q06 + Q06}}, {"paire 01 06 7+7"}},
        Cas{"ABroadcast", {{0, ascii({0x00, 0x06, 0x00, 0x20, 0x00, 0x07})}}, {"diffusion 00 06"}},
        Cas{"AWrongLrc", {{0, Q03}, {10, texte(":010304001000112A\r\n")}}, {"controle 8", "sans-reponse 01 03 fin"}},
        // Characters outside a frame, a frame cut by another colon, one never finished.
        Cas{"NoiseAroundFrames", {{0, texte("\r\n ") + Q03}, {10, P03 + texte("xy")}}, {"bruit 3", "paire 01 03 7+8", "bruit 2"}},
        Cas{"AFrameCutByAColon", {{0, texte(":0103") + Q03}, {10, P03}}, {"bruit 5", "paire 01 03 7+8"}},
        Cas{"AFrameNeverFinished", {{0, Q03}, {10, texte(":01030400")}, {1100, {}}}, {"sans-reponse 01 03 delai", "bruit 9"}}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace
