/*
 * Feeds Modbus RTU answers, written as hex text, to DecoderTamponModbus and checks what it shows,
 * counts, keeps and announces. A test puts a request in the first entry of TransactionsEnCours,
 * fills TamponReception, calls the decoder and compares both the Etat and the output recorded by a
 * VueEnregistree. The first table judges one buffer per case, the fixture tests follow the state
 * across several calls, and the stream table replays the same bytes cut in different places. The
 * last tests cover the limit on skipped bytes and the frames handed to the view for judgement.
 */
#include "modbus/response/ReponseModbus.h"

#include "VueEnregistree.h"
#include "modbus/frame/Crc.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Builds a frame with a matching CRC by appending what CrcTexte returns for the same text. For
// 018302 the result is 018302C0F1, so the hand-written 018302C0F2 in the table below is the same
// exception with its last byte off by one.
std::string avecCrc(const std::string& hex)
{
    return hex + CrcTexte(hex);
}

// Counters line of the serial page from the fixture's start (7 questions, 5 errors).
std::string compteurs(int erreurs)
{
    // The 7 is fixed text and has to stay equal to the NombreQuestions set in the table test; the
    // run of spaces is compared too.
    return "compteurs[Modbus] Questions: 7     Erreurs: " + std::to_string(erreurs);
}

// Slave 01, function 03, start address 0010, three registers. The right answer therefore has byte
// count 06 and is 3 + 6 + 2 = 11 bytes long, or 22 characters of hex.
const std::string lecture = avecCrc("010300100003");
// Writes 0003 to register 0001. A function 06 answer repeats its request, so this one string
// serves as the request, as its correct echo, and as a well-formed stray answer while a read is
// pending.
const std::string ecriture = avecCrc("010600010003");

// One pending request, one buffer content and the full result expected from a single decoder call.
// The values in the table are positional, so a new field belongs at the end with a default, as
// adrEsclave has.
struct RtuCase {
    std::string nom;
    std::string requete;
    std::string reponse;
    // Compared as a whole vector, so the order of the lines counts as well as their text.
    std::vector<std::string> journal;
    int64_t erreurs;  // CompteurErreurs after, from 5
    bool tamponGarde; // the buffer still holds the response, else it is empty
    // True when the first pending entry must be reset to an empty Transaction. It is false while
    // an answer is still incomplete, and also when what came was not the answer to this request.
    bool entreeVidee;
    // How the exchange was announced: "Lecture", "CodeCommandeInconnu ouverte", or nothing.
    std::string annonce;
    // Passed to the decoder as typed. The text "1" does not match a frame from 01: that case
    // expects the buffer emptied and nothing decoded.
    std::string adrEsclave = "01";
};

// GoogleTest finds this overload through the argument's type and prints the case name in a failure
// instead of a dump of the object's bytes.
void PrintTo(const RtuCase& c, std::ostream* os)
{
    *os << c.nom;
}

class DecoderTamponModbusTest : public testing::TestWithParam<RtuCase> {};

TEST_P(DecoderTamponModbusTest, Case)
{
    const auto& c = GetParam();
    Etat etat;
    etat.NumeroTransaction = "0x0007";
    etat.NombreQuestions = 7;
    // Starting from 5 rather than 0 tells an added error from a counter that was reset. A wrong
    // echo with a bad CRC ends at 7, because the two faults are counted separately.
    etat.CompteurErreurs = 5;
    etat.TransactionsEnCours[0] = Transaction{"0x0007", c.requete};
    // A second pending exchange that no case may touch; it shows that the decoder works on the
    // first entry alone.
    etat.TransactionsEnCours[1] = Transaction{"0x0002", "000200000006010300000001"};
    etat.TamponReception = c.reponse;
    // Copied before the call, since the decoder changes the entries in place.
    const auto avant = etat.TransactionsEnCours;
    VueEnregistree vue;

    DecoderTamponModbus(etat, c.adrEsclave, vue);

    EXPECT_EQ(vue.journal, c.journal);
    EXPECT_EQ(etat.CompteurErreurs, c.erreurs);
    // The buffer is either left exactly as received or emptied. Noise in front of an incomplete
    // answer is kept with it, as NoiseThenAnAnswerNotComplete expects.
    EXPECT_EQ(etat.TamponReception, c.tamponGarde ? c.reponse : "");
    EXPECT_EQ(etat.TransactionsEnCours[0], c.entreeVidee ? Transaction{} : avant[0]);
    EXPECT_EQ(etat.TransactionsEnCours[1], avant[1]);
    ExigerAnnonce(vue, Page::Modbus, "0x0007", c.annonce);
}

// The order of the lines depends on the outcome: a good read gives registers, timer, counters; a
// bad CRC gives error, timer, counters; an exception or a wrong byte count gives counters, error,
// timer. A stray function gives no timer line, as its request goes on waiting. The first register
// address is shown as typed and later ones are computed, hence 0x00ff followed by 0x0100, and
// 0xFFFF followed by 0x10000 without wrapping. In the function 17 case with byte count 06, the
// request reads 2 registers and writes 3, so 04 was due.
INSTANTIATE_TEST_SUITE_P(Table, DecoderTamponModbusTest,
    testing::Values(RtuCase{"FewerThanEightCharacters", lecture, "010306", {}, 5, true, false, ""},
        RtuCase{"OtherSlave", lecture, avecCrc("110306000100020003"), {}, 5, false, false, ""},
        RtuCase{"SlaveEditOneDigit", lecture, avecCrc("010306000100020003"), {}, 5, false, false, "", "1"},
        // The slave address is typed hex: either letter case names the same slave.
        RtuCase{"SlaveEditLowerCase", avecCrc("0a0300100003"), avecCrc("0A0306000100020003"),
            {"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1", compteurs(5)}, 5,
            false, true, "Lecture", "0a"},
        RtuCase{"SlaveEditLowerCaseOtherSlave", avecCrc("0a0300100003"), avecCrc("0B0306000100020003"), {}, 5, false,
            false, "", "0a"},
        RtuCase{"ExceptionInTable", lecture, avecCrc("018302"),
            {compteurs(6), "erreur[Modbus] (0x02) Illegal Data Address", "timer 1"}, 6, false, true, "Exception"},
        RtuCase{"ExceptionGatewayPath", lecture, avecCrc("01830A"),
            {compteurs(6), "erreur[Modbus] (0x0A) Gateway Path Unavailable", "timer 1"}, 6, false, true, "Exception"},
        RtuCase{"ExceptionWithoutLabel", lecture, avecCrc("018307"), {compteurs(6), "erreur[Modbus] 0x07", "timer 1"},
            6, false, true, "Exception"},
        RtuCase{"ExceptionBadCrc", lecture, "018302C0F2", {compteurs(6), "erreur[Modbus] Erreur CRC", "timer 1"}, 6,
            false, true, "ErreurCrc"},
        RtuCase{"ExceptionToWriteRequest", ecriture, avecCrc("018603"),
            {compteurs(6), "erreur[Modbus] (0x03) Illegal Data Value", "timer 1"}, 6, false, true, "Exception"},
        RtuCase{"ExceptionOfAnotherFunction", lecture, avecCrc("018402"),
            {compteurs(6), "erreur[Modbus] Code Erreur Inconnu", "timer 1"}, 6, false, false, "CodeErreurInconnu"},
        // Another function's exception is taken whole, with a good CRC.
        RtuCase{"UnknownExceptionWaitsForItsWholeFrame", lecture, "01900211", {}, 5, true, false, ""},
        RtuCase{"UnknownExceptionWithABadCrcIsNoise", lecture, "0190021100", {}, 5, false, false, ""},
        // The fifth byte of a matching exception is awaited rather than reported as unknown.
        RtuCase{"MatchingExceptionNotComplete", lecture, "018302C0", {}, 5, true, false, ""},
        // A stray answer is reported and dropped; the request stays pending for its own answer.
        RtuCase{"FunctionDiffersFromRequest", lecture, ecriture, {compteurs(6), "erreur[Modbus] Code Commande Inconnu"},
            6, false, false, "CodeCommandeInconnu ouverte"},
        RtuCase{"FunctionDiffersWaitsForItsWholeFrame", ecriture, "01030600", {}, 5, true, false, ""},
        RtuCase{"FunctionDiffersWithABadCrcIsNoise", lecture, "0106000100030000", {}, 5, false, false, ""},
        RtuCase{"ReadNotComplete", lecture, avecCrc("010306000100020003").substr(0, 20), {}, 5, true, false, ""},
        RtuCase{"ReadCrcGood", lecture, avecCrc("010306000100020003"),
            {"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1", compteurs(5)}, 5,
            false, true, "Lecture"},
        RtuCase{"ReadFollowedByStrayBytes", lecture, avecCrc("010306000100020003") + "0103FF",
            {"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1", compteurs(5)}, 5,
            false, true, "Lecture"},
        RtuCase{"ReadCrcBad", lecture, "010306000100020003FFFF", {"erreur[Modbus] Erreur CRC", "timer 1", compteurs(6)},
            6, false, true, "ErreurCrc"},
        // The byte count must be two bytes per register asked (three here): nothing is shown
        // of an answer that would show fewer registers, or registers never asked for.
        RtuCase{"ReadByteCountZero", lecture, avecCrc("010300"),
            {compteurs(6), "erreur[Modbus] Erreur Longueur", "timer 1"}, 6, false, true, "ErreurLongueur"},
        RtuCase{"ReadOddByteCount", lecture, avecCrc("0103050001000200"),
            {compteurs(6), "erreur[Modbus] Erreur Longueur", "timer 1"}, 6, false, true, "ErreurLongueur"},
        RtuCase{"ReadTwoRegistersForThree", lecture, avecCrc("01030400010002"),
            {compteurs(6), "erreur[Modbus] Erreur Longueur", "timer 1"}, 6, false, true, "ErreurLongueur"},
        RtuCase{"ReadFourRegistersForThree", lecture, avecCrc("010308000100020003000F"),
            {compteurs(6), "erreur[Modbus] Erreur Longueur", "timer 1"}, 6, false, true, "ErreurLongueur"},
        RtuCase{"ReadLongestByteCountForThree", lecture, avecCrc("0103FF" + std::string(510, 'A')),
            {compteurs(6), "erreur[Modbus] Erreur Longueur", "timer 1"}, 6, false, true, "ErreurLongueur"},
        // A bad CRC wins over the byte count.
        RtuCase{"ReadByteCountWrongAndCrcBad", lecture, "0103040001000200FF",
            {"erreur[Modbus] Erreur CRC", "timer 1", compteurs(6)}, 6, false, true, "ErreurCrc"},
        // The read-write quantity that counts is its read quantity.
        RtuCase{"ReadWriteAnsweredWithItsWriteQuantity", avecCrc("0117000000020010000306000A000B000C"),
            avecCrc("011706000100020003"), {compteurs(6), "erreur[Modbus] Erreur Longueur", "timer 1"}, 6, false,
            true, "ErreurLongueur"},
        // Bytes in front of the answer that cannot start it are skipped.
        RtuCase{"OneNoiseByteInFront", lecture, "FF" + avecCrc("010306000100020003"),
            {"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1", compteurs(5)},
            5, false, true, "Lecture"},
        RtuCase{"ThreeNoiseBytesInFront", lecture, "00FE13" + avecCrc("010306000100020003"),
            {"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1", compteurs(5)},
            5, false, true, "Lecture"},
        // A noise byte that is the slave's address: its frame fails its CRC, the answer behind
        // it does not.
        RtuCase{"NoiseByteThatIsTheSlaveAddress", lecture, "01" + avecCrc("010306000100020003"),
            {"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1", compteurs(5)},
            5, false, true, "Lecture"},
        RtuCase{"AnotherSlavesFrameThenOurs", lecture, avecCrc("02030400050006") + avecCrc("010306000100020003"),
            {"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1", compteurs(5)},
            5, false, true, "Lecture"},
        RtuCase{"NoiseThenAnException", lecture, "C3" + avecCrc("018302"),
            {compteurs(6), "erreur[Modbus] (0x02) Illegal Data Address", "timer 1"}, 6, false, true, "Exception"},
        RtuCase{"NoiseThenAnAnswerNotComplete", lecture, "C3" + avecCrc("010306000100020003").substr(0, 12), {}, 5,
            true, false, ""},
        RtuCase{"ReadInputRegisters", avecCrc("010400080001"), avecCrc("010402ABCD"),
            {"registres[Modbus] (0x0008) - 0xABCD", "timer 1", compteurs(5)}, 5, false, true, "Lecture"},
        RtuCase{"ReadWriteMultiple", avecCrc("0117000000020010000102000A"), avecCrc("01170400010002"),
            {"registres[Modbus] (0x0000) - 0x0001 | (0x0001) - 0x0002", "timer 1", compteurs(5)}, 5, false, true,
            "Lecture"},
        RtuCase{"ReadStartAddressFFFF", avecCrc("0103FFFF0002"), avecCrc("01030400010002"),
            {"registres[Modbus] (0xFFFF) - 0x0001 | (0x10000) - 0x0002", "timer 1", compteurs(5)}, 5, false, true,
            "Lecture"},
        RtuCase{"ReadLowerCaseAddress", avecCrc("010300ff0002"), avecCrc("01030400010002"),
            {"registres[Modbus] (0x00ff) - 0x0001 | (0x0100) - 0x0002", "timer 1", compteurs(5)}, 5, false, true,
            "Lecture"},
        RtuCase{"WriteNotComplete", ecriture, ecriture.substr(0, 14), {}, 5, true, false, ""},
        RtuCase{"WriteEchoGood", ecriture, ecriture, {"timer 1", compteurs(5)}, 5, false, true, "Ecriture"},
        RtuCase{"WriteMultipleEchoGood", avecCrc("01100001000204000A0102"), avecCrc("011000010002"),
            {"timer 1", compteurs(5)}, 5, false, true, "Ecriture"},
        RtuCase{"WriteEchoDiffers", ecriture, avecCrc("010600010004"), {"timer 1", compteurs(6)}, 6, false, true,
            "EchoDifferent"},
        RtuCase{"WriteCrcBad", ecriture, "010600010003980C", {"erreur[Modbus] Erreur CRC", "timer 1", compteurs(6)}, 6,
            false, true, "ErreurCrc"},
        RtuCase{"WriteEchoDiffersAndCrcBad", ecriture, "0106000100040000",
            {"erreur[Modbus] Erreur CRC", "timer 1", compteurs(7)}, 7, false, true, "ErreurCrc"},
        // The request keeps the letters as typed; the echo has the same digits in upper case.
        RtuCase{"WriteTypedInLowerCase", avecCrc("010600ab00cd"), avecCrc("010600AB00CD"), {"timer 1", compteurs(5)}, 5,
            false, true, "Ecriture"},
        RtuCase{"WriteTypedInLowerCaseEchoDiffers", avecCrc("010600ab00cd"), avecCrc("010600AB00CE"),
            {"timer 1", compteurs(6)}, 6, false, true, "EchoDifferent"},
        RtuCase{
            "OtherFunctionEqualToRequest", avecCrc("012B0E010000"), avecCrc("012B0E01000000"), {}, 5, false, false, ""},
        RtuCase{"NoRequestPending", "", avecCrc("010306000100020003"), {}, 5, false, false, ""},
        RtuCase{"TerminalTextPending", "AB", avecCrc("010306000100020003"), {}, 5, false, false, ""},
        RtuCase{"RequestOfElevenCharacters", "01030010000", avecCrc("010306000100020003"), {}, 5, false, false, ""},
        RtuCase{"HandTypedFunctionNotHexAgainstException", "01ZZ00100003", avecCrc("018302"),
            {compteurs(6), "erreur[Modbus] Code Erreur Inconnu", "timer 1"}, 6, false, false, "CodeErreurInconnu"},
        RtuCase{"HandTypedFunctionNotHexAgainstRead", "01ZZ00100003", avecCrc("010306000100020003"),
            {compteurs(6), "erreur[Modbus] Code Commande Inconnu"}, 6, false, false, "CodeCommandeInconnu ouverte"}),
    [](const testing::TestParamInfo<RtuCase>& info) { return info.param.nom; });

// State shared by the tests that call the decoder more than once: what one call leaves in the
// buffer, the counters and the pending entry is what the next call starts from.
struct Fixture : testing::Test {
    Etat etat;
    VueEnregistree vue;

    void SetUp() override
    {
        etat.NombreQuestions = 1;
        etat.TransactionsEnCours[0] = Transaction{"0x0001", lecture};
    }

    void recevoir(const std::string& hex)
    {
        // Appends instead of assigning, so a part kept by an earlier call is completed by the next
        // one.
        etat.TamponReception += hex;
        DecoderTamponModbus(etat, "01", vue);
    }
};

using DecoderTamponModbusSuite = Fixture;

TEST_F(DecoderTamponModbusSuite, ResponseByteByByteIsDecodedOnItsLastByte)
{
    const std::string reponse = avecCrc("010306000100020003");
    // Stops before the last byte: with 22 characters, i runs from 0 to 18 and ten bytes are
    // delivered. Each of them must leave the journal empty.
    for (size_t i = 0; i + 2 < reponse.size(); i += 2) {
        recevoir(reponse.substr(i, 2));
        ASSERT_TRUE(vue.journal.empty()) << "after byte " << i / 2;
    }
    // All ten bytes must still be there, or the eleventh could not complete the frame.
    EXPECT_EQ(etat.TamponReception, reponse.substr(0, reponse.size() - 2));
    recevoir(reponse.substr(reponse.size() - 2));

    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003",
            "timer 1", "compteurs[Modbus] Questions: 1     Erreurs: 0"}));
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
}

TEST_F(DecoderTamponModbusSuite, ExceptionSplitAfterItsFourthByteWaitsForTheFifth)
{
    // Four of the five bytes of an exception: slave, function with its high bit set, code, and
    // half of the CRC. Judging the CRC now would report an error that the next byte disproves.
    recevoir("018302C0");
    EXPECT_TRUE(vue.journal.empty());
    EXPECT_EQ(etat.TamponReception, "018302C0");
    recevoir("F1");
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{
            "compteurs[Modbus] Questions: 1     Erreurs: 1", "erreur[Modbus] (0x02) Illegal Data Address", "timer 1"}));
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
}

TEST_F(DecoderTamponModbusSuite, StrayAnswerIsReportedAndTheRightAnswerInTheNextReadIsDecoded)
{
    // A read response arrives while a write is pending, then the write's own echo.
    etat.TransactionsEnCours[0] = Transaction{"0x0001", ecriture};
    // The frame is well formed and from the right slave, but function 03 cannot answer the pending
    // 06. It costs one error and is removed, while the write stays pending.
    recevoir(avecCrc("010306000100020003"));
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{
            "compteurs[Modbus] Questions: 1     Erreurs: 1", "erreur[Modbus] Code Commande Inconnu"}));
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0001", ecriture}));

    // Cleared so that the next comparison covers the echo alone. The error counter is not reset,
    // which is why the second counters line still says 1.
    vue.journal.clear();
    recevoir(ecriture);
    EXPECT_EQ(vue.journal, (std::vector<std::string>{"timer 1", "compteurs[Modbus] Questions: 1     Erreurs: 1"}));
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
}

TEST_F(DecoderTamponModbusSuite, StrayAnswerIsCutOffAloneAndTheAnswerBehindItDecoded)
{
    // A gateway hands over another function's answer and ours in one piece.
    recevoir(ecriture + avecCrc("010306000100020003"));
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"compteurs[Modbus] Questions: 1     Erreurs: 1", "erreur[Modbus] Code Commande Inconnu",
            "registres[Modbus] (0x0010) - 0x0001 | (0x0011) - 0x0002 | (0x0012) - 0x0003", "timer 1",
            "compteurs[Modbus] Questions: 1     Erreurs: 1"}));
    EXPECT_EQ(vue.issues(), (std::vector<std::string>{"[Modbus] 1 CodeCommandeInconnu ouverte", "[Modbus] 1 Lecture"}));
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
}

TEST_F(DecoderTamponModbusSuite, LongestReadResponseIsDecoded)
{
    // Byte count FE is 254, the largest even value one byte can hold, so 127 registers. The loop
    // gives each register its own index as value, which makes a shifted or missing register
    // visible in the text.
    std::string pdu = "0103FE";
    for (int i = 0; i < 127; ++i)
        pdu += EntierEnHexa(static_cast<uint64_t>(i), 4);
    // The quantity 007F is 127, as the byte count must be twice the number of registers asked for.
    etat.TransactionsEnCours[0] = Transaction{"0x0001", avecCrc("01030000007F")};
    recevoir(avecCrc(pdu));
    ASSERT_EQ(vue.journal.size(), 3u);
    EXPECT_EQ(vue.journal[0].rfind("registres[Modbus] (0x0000) - 0x0000 | ", 0), 0u);
    // The last register has index 126, or 7E, both as address and as value.
    EXPECT_NE(vue.journal[0].find("| (0x007E) - 0x007E"), std::string::npos);
    EXPECT_EQ(etat.TamponReception, "");
}

TEST_F(DecoderTamponModbusSuite, AddressThatIsNoNumberRaisesAndDropsTheResponse)
{
    // ZZZZ stands where the start address belongs. With a quantity of 2 the decoder has to compute
    // a second address from it, and the conversion raises ErreurConversion.
    etat.TransactionsEnCours[0] = Transaction{"0x0001", "0103ZZZZ00020000"};
    etat.TamponReception = avecCrc("01030400010002");
    EXPECT_THROW(DecoderTamponModbus(etat, "01", vue), ErreurConversion);
    EXPECT_TRUE(vue.journal.empty());
    // The buffer is already emptied when the exception leaves the decoder, so the same answer is
    // not met again on the next call. The request stays pending.
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0001", "0103ZZZZ00020000"}));

    // One register needs no second address.
    etat.TransactionsEnCours[0] = Transaction{"0x0001", "0103ZZZZ00010000"};
    // The first address is copied from the request as text, so ZZZZ is shown unconverted and
    // nothing is raised.
    recevoir(avecCrc("0103020001"));
    EXPECT_EQ(vue.journal.front(), "registres[Modbus] (0xZZZZ) - 0x0001");
}

} // namespace

namespace {

// What may stand in front of the answer to a read of three registers at 0010, and what must come
// of it, whether it arrives in one read, byte by byte, or split in two at any byte.
struct FluxRtuCase {
    std::string nom;
    std::string flux;
    // Announcements in the order they must appear, whichever way the stream is cut.
    std::vector<std::string> issues;
    // The total at the end of a replay that starts from zero errors.
    int64_t erreurs;
};

void PrintTo(const FluxRtuCase& c, std::ostream* os)
{
    *os << c.nom;
}

const std::string reponseLecture = avecCrc("010306000100020003");

class FluxRtu : public testing::TestWithParam<FluxRtuCase> {
protected:
    // Replays the stream on a fresh Etat and view. The pieces are lengths in hex characters, not
    // bytes, and whatever they do not cover is delivered as one last piece.
    void rejouer(const std::vector<size_t>& morceaux, const std::string& comment)
    {
        Etat etat;
        etat.NombreQuestions = 1;
        etat.TransactionsEnCours[0] = Transaction{"0x0001", lecture, true};
        VueEnregistree vue;
        const std::string& f = GetParam().flux;
        size_t i = 0;
        // ASSERT_LE returns from the function it stands in, so the lambda has to return void, and
        // a failure there ends only the current delivery.
        const auto recevoir = [&](const std::string& hex) {
            etat.TamponReception += hex;
            DecoderTamponModbus(etat, "01", vue);
            // Checked after each piece: however the noise arrives, the decoder may not keep more
            // than LongueurMaxReponseModbus characters.
            ASSERT_LE(etat.TamponReception.size(), LongueurMaxReponseModbus);
        };
        for (const size_t n : morceaux) {
            recevoir(f.substr(i, n));
            i += n;
        }
        // With an empty list this delivers the whole stream. With {2} on a stream of 24 characters
        // it delivers the other 22. If the pieces covered everything, no empty delivery is made.
        if (i < f.size())
            recevoir(f.substr(i));
        ASSERT_EQ(vue.issues(), GetParam().issues) << comment;
        ASSERT_EQ(etat.CompteurErreurs, GetParam().erreurs) << comment;
        ASSERT_EQ(etat.TamponReception, "") << comment;
        // The announcement text alone would not reveal registers read from the wrong offset behind
        // noise, so the data of each read is compared too.
        for (const auto& a : vue.annonces) {
            if (a.issue == Issue::Lecture) {
                ASSERT_EQ(a.registres, "000100020003") << comment;
            }
        }
    }
};

TEST_P(FluxRtu, InOneRead)
{
    rejouer({}, "one read");
}

TEST_P(FluxRtu, OneBytePerRead)
{
    // Parentheses matter here: they make size / 2 elements of value 2, where braces would make a
    // list of two numbers.
    rejouer(std::vector<size_t>(GetParam().flux.size() / 2, 2), "byte by byte");
}

TEST_P(FluxRtu, SplitInTwoAtEveryByte)
{
    // Steps by two characters so that no byte is cut in half. The 11 bytes of the plain answer
    // give ten split points.
    for (size_t c = 2; c < GetParam().flux.size(); c += 2)
        rejouer({c}, "split at byte " + std::to_string(c / 2));
}

const std::vector<std::string> lu{"[Modbus] 1 Lecture"};

// NoiseThatLooksLikeAStart is the delicate case byte by byte: 01 03 01 reads as an answer with
// byte count 1, which would be whole after six bytes, yet nothing may be reported before the real
// answer is complete. TheLongestSkip is 512 characters, so 256 bytes of EE, the most that may
// precede an answer.
INSTANTIATE_TEST_SUITE_P(Table, FluxRtu,
    testing::Values(FluxRtuCase{"Alone", reponseLecture, lu, 0},
        FluxRtuCase{"OneNoiseByte", "7F" + reponseLecture, lu, 0},
        FluxRtuCase{"TwoNoiseBytes", "00FF" + reponseLecture, lu, 0},
        FluxRtuCase{"ThreeNoiseBytes", "FFFEFD" + reponseLecture, lu, 0},
        FluxRtuCase{"NoiseByteThatIsTheSlave", "01" + reponseLecture, lu, 0},
        FluxRtuCase{"NoiseThatLooksLikeAStart", "0103" + reponseLecture, lu, 0},
        FluxRtuCase{"AnotherSlavesWholeFrame", avecCrc("110304000A000B") + reponseLecture, lu, 0},
        FluxRtuCase{"AnotherFunctionsFrameThenOurs", ecriture + reponseLecture,
            {"[Modbus] 1 CodeCommandeInconnu ouverte", "[Modbus] 1 Lecture"}, 1},
        FluxRtuCase{"BadCrcAlone", "010306000100020003FFFF", {"[Modbus] 1 ErreurCrc"}, 1},
        FluxRtuCase{"FewerRegistersThanAsked", avecCrc("01030400010002"), {"[Modbus] 1 ErreurLongueur"}, 1},
        FluxRtuCase{"MoreRegistersThanAsked", avecCrc("010308000100020003000F"), {"[Modbus] 1 ErreurLongueur"}, 1},
        FluxRtuCase{"NoiseThenAnException", "C3" + avecCrc("018302"), {"[Modbus] 1 Exception"}, 1},
        FluxRtuCase{"TheLongestSkip", std::string(2 * 256, 'E') + reponseLecture, lu, 0}),
    [](const testing::TestParamInfo<FluxRtuCase>& info) { return info.param.nom; });

// Read together, a whole answer whose CRC fails and the good one behind it: the first is no start.
// Read apart, the first is judged alone once whole ("Erreur CRC"): nothing says more is coming.
TEST(FluxRtuLimite, ABadCrcFrameIsSkippedOnlyWhenTheGoodOneIsAlreadyBehindIt)
{
    for (const bool ensemble : {true, false}) {
        Etat etat;
        etat.TransactionsEnCours[0] = Transaction{"0x0001", lecture, true};
        VueEnregistree vue;
        const std::string mauvaise = "010306000100020003FFFF";
        // The bad frame has the right slave, function and byte count; only its CRC is wrong, so
        // nothing but the bytes behind it can make the decoder pass over it.
        etat.TamponReception = ensemble ? mauvaise + reponseLecture : mauvaise;
        DecoderTamponModbus(etat, "01", vue);
        EXPECT_EQ(vue.issues(), std::vector<std::string>{ensemble ? "[Modbus] 1 Lecture" : "[Modbus] 1 ErreurCrc"});
        EXPECT_EQ(etat.TamponReception, "");
    }
}

TEST(FluxRtuLimite, AtMost256BytesAreSkippedInFrontOfAnAnswer)
{
    Etat etat;
    etat.TransactionsEnCours[0] = Transaction{"0x0001", lecture, true};
    VueEnregistree vue;
    // 257 bytes of which the first is the slave's address: no answer starts within 256 bytes.
    etat.TamponReception = "01" + std::string(2 * 256, '3') + reponseLecture;
    DecoderTamponModbus(etat, "01", vue);
    EXPECT_TRUE(vue.annonces.empty());
    // The good answer is dropped along with the noise instead of being kept for a later call.
    EXPECT_EQ(etat.TamponReception, "");
}

} // namespace

namespace {

TEST(TramesJugees, AnRtuFrameOfARequestTheCoreDoesNotReadIsFoundBehindNoiseAndHandedOver)
{
    Etat etat;
    // Reads five coils from 0010 with function 01. Unlike the reads above, the frames found for
    // this request are passed to the view, whose verdict decides what happens next.
    etat.TransactionsEnCours[0] = Transaction{"0x0001", avecCrc("010100100005"), true, Page::Modbus, true};
    VueEnregistree vue;
    // One data byte is enough for five coils: 15 is binary 10101. The adjacent literals are joined
    // into 01010115 before the CRC is added.
    const std::string bobines = avecCrc("010101" "15");
    // A stray frame the judge says is of another function, then the answer.
    vue.jugement = false;
    etat.TamponReception = "FF00" + ecriture;
    DecoderTamponModbus(etat, "01", vue);
    EXPECT_EQ(vue.jugees, std::vector<std::string>{"1 " + ecriture});
    // The two noise bytes FF 00 are reported by their number, apart from the frame that followed
    // them.
    EXPECT_EQ(vue.ignores, std::vector<std::string>{"sans trame 2"});
    EXPECT_EQ(etat.TamponReception, "");
    vue.jugement = true;
    // This time the surplus is behind the frame: the two bytes 00 00 are counted as ignored in the
    // same way and do not stay in the buffer.
    etat.TamponReception = bobines + "0000";
    DecoderTamponModbus(etat, "01", vue);
    EXPECT_EQ(vue.jugees, (std::vector<std::string>{"1 " + ecriture, "1 " + bobines}));
    EXPECT_EQ(vue.ignores, (std::vector<std::string>{"sans trame 2", "sans trame 2"}));
    EXPECT_EQ(etat.TamponReception, "");
    // The decoder announces no result of its own for either frame.
    EXPECT_TRUE(vue.annonces.empty());
    // A whole answer whose CRC fails goes over as such.
    etat.TransactionsEnCours[0] = Transaction{"0x0002", avecCrc("010200100005"), true, Page::Modbus, true};
    // Byte count 01 makes the frame complete at six bytes, so it can be handed over at once, with
    // the failed CRC noted beside it.
    etat.TamponReception = "01020115AAAA";
    DecoderTamponModbus(etat, "01", vue);
    EXPECT_EQ(vue.jugees.back(), "1 01020115AAAA crc faux");
}

TEST(TramesJugees, TheSlaveAnAnswerCameFromIsAnnounced)
{
    Etat etat;
    etat.TransactionsEnCours[0] = Transaction{"0x0001", lecture, true};
    VueEnregistree vue;
    etat.TamponReception = avecCrc("010306000100020003");
    DecoderTamponModbus(etat, "01", vue);
    // Fatal on purpose: the next line indexes the first element, which must exist.
    ASSERT_EQ(vue.annonces.size(), 1u);
    EXPECT_EQ(vue.annonces[0].uniteRecue, 1);
}

} // namespace
