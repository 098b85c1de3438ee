#include "modbus/response/ReponseModbusTCP.h"

#include "VueEnregistree.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace vantrel;

namespace {

// A Modbus/TCP frame as hex text: header with the length field computed, unit 01, PDU.
std::string trame(const std::string& numero, const std::string& pdu)
{
    return numero + "0000" + EntierEnHexa(pdu.size() / 2 + 1, 4) + "01" + pdu;
}

// Counters line of the Modbus/TCP page from the fixture's start (3 questions, 5 errors).
std::string compteurs(int erreurs)
{
    return "compteurs[ModbusTCP] Questions: 3     Erreurs: " + std::to_string(erreurs);
}

// A request the Modbus/TCP page wrote, not yet awaiting its answer.
Transaction entreeTCP(const std::string& numero, const std::string& requete)
{
    // The false flag does not keep an answer from being found: the decoder still matches the entry
    // by its number, provided this page wrote it.
    return Transaction{numero, requete, false, Page::ModbusTCP};
}

const std::string lecture = trame("0001", "0300000001");
// A good write is answered by an echo, so this text serves both as the request and as its correct
// answer.
const std::string ecriture = trame("0001", "0600010003");

struct TcpCase {
    std::string nom;
    std::string requete;
    std::string reponse;
    std::vector<std::string> journal;
    int64_t erreurs;    // CompteurErreurs after, from 5
    std::string tampon; // buffer after
    // When true, entry 1 must end up equal to a default Transaction; when false, it must be
    // unchanged, number and request included.
    bool entreeVidee;
    // How the exchange of entry 1 was announced: "Lecture", "CodeCommandeInconnu ouverte", or
    // nothing.
    std::string annonce;
    std::string numero = "0x0001";
    // The page that wrote entry 1.
    Page page = Page::ModbusTCP;
};

void PrintTo(const TcpCase& c, std::ostream* os)
{
    *os << c.nom;
}

class DecoderTamponModbusTCPTest : public testing::TestWithParam<TcpCase> {};

TEST_P(DecoderTamponModbusTCPTest, Case)
{
    const auto& c = GetParam();
    Etat etat;
    etat.NumeroTransaction = "0x0003";
    etat.NombreQuestions = 3;
    etat.CompteurErreurs = 5;
    // Entries 2 and 3 hold valid requests too, so an answer credited to the wrong entry shows up
    // in the checks below.
    etat.TransactionsEnCours = {Transaction{c.numero, c.requete, false, c.page},
        entreeTCP("0x0002", trame("0002", "0300000001")), entreeTCP("0x0003", trame("0003", "0600010003"))};
    etat.TamponReception = c.reponse;
    const auto avant = etat.TransactionsEnCours;
    VueEnregistree vue;

    DecoderTamponModbusTCP(etat, vue);

    EXPECT_EQ(vue.journal, c.journal);
    EXPECT_EQ(etat.CompteurErreurs, c.erreurs);
    EXPECT_EQ(etat.TamponReception, c.tampon);
    EXPECT_EQ(etat.TransactionsEnCours[0], c.entreeVidee ? Transaction{} : avant[0]);
    EXPECT_EQ(etat.TransactionsEnCours[1], avant[1]);
    EXPECT_EQ(etat.TransactionsEnCours[2], avant[2]);
    ExigerAnnonce(vue, Page::ModbusTCP, c.numero, c.annonce);
}

INSTANTIATE_TEST_SUITE_P(Table, DecoderTamponModbusTCPTest,
    testing::Values(
        // A response not complete yet is kept for the next read.
        TcpCase{"FewerThanEightCharacters", lecture, "000100", {}, 5, "000100", false, ""},
        TcpCase{"HeaderNotComplete", lecture, "00010000000501", {}, 5, "00010000000501", false, ""},
        TcpCase{"ByteCountNotArrived", lecture, "0001000000050103", {}, 5, "0001000000050103", false, ""},
        TcpCase{"ReadNotComplete", lecture, "00010000000501030200", {}, 5, "00010000000501030200", false,
            ""},
        TcpCase{"ProtocolNotZero", lecture, "000100010005010302002A", {}, 5, "", false, ""},
        TcpCase{"UnknownTransaction", lecture, trame("0009", "0302002A"), {}, 5, "", false, ""},
        TcpCase{"FiveDigitNumberNeverMatches", lecture, trame("0000", "0302002A"), {}, 5, "", false, "", "0x10000"},
        // Entry 1 is shared with the serial page, and its number is compared whoever wrote it:
        // a serial request has no function code where a Modbus/TCP one has it.
        TcpCase{"SerialRequestInEntryOne", "010300100003", trame("0001", "0302002A"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Commande Inconnu"}, 6, "", false, "CodeCommandeInconnu ouverte",
            "0x0001", Page::Modbus},
        TcpCase{"ExceptionInTable", lecture, trame("0001", "8302"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 (0x02) Illegal Data Address", "timer 1"}, 6, "", true,
            "Exception"},
        TcpCase{"ExceptionWithoutLabel", lecture, trame("0001", "8307"),
            {compteurs(6), "erreur[ModbusTCP] 0x07", "timer 1"}, 6, "", true, "Exception"},
        TcpCase{
            "ExceptionNotComplete", lecture, trame("0001", "8302").substr(0, 16), {}, 5, "0001000000030183", false, ""},
        TcpCase{"ExceptionOfAnotherFunction", lecture, trame("0001", "9002"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Erreur Inconnu"}, 6, "", false, "CodeErreurInconnu ouverte"},
        TcpCase{"FunctionDiffersFromRequest", lecture, trame("0001", "0402002A"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Commande Inconnu"}, 6, "", false,
            "CodeCommandeInconnu ouverte"},
        TcpCase{"ReadOneRegister", lecture, "000100000005010302002A",
            {"registres[ModbusTCP] (0x0000) - 0x002A", compteurs(5), "timer 1"}, 5, "", true, "Lecture"},
        TcpCase{"ReadTwoRegisters", trame("0001", "0301000002"), trame("0001", "030400010002"),
            {"registres[ModbusTCP] (0x0100) - 0x0001 | (0x0101) - 0x0002", compteurs(5), "timer 1"}, 5, "", true,
            "Lecture"},
        // The odd last data byte is cut with its response.
        // The byte count must be two bytes per register asked, and the data fill the frame.
        TcpCase{"ReadOddByteCount", trame("0001", "0301000002"), trame("0001", "03050001000200"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"ReadByteCountZero", lecture, trame("0001", "0300"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"ReadFewerRegistersThanAsked", trame("0001", "0301000003"), trame("0001", "030400010002"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"ReadMoreRegistersThanAsked", lecture, trame("0001", "030400010002"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        // A byte count above what the frame holds: the bytes behind it are the next frame's.
        TcpCase{"ByteCountAboveTheFrame", trame("0001", "0300000002"), "00010000000701030600010002",
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        // The frame that a 307-byte answer to a read of four registers makes: its length field
        // runs past any PDU.
        TcpCase{"LengthFieldPastAnyPdu", trame("0001", "0300000004"), "00010000012D0103FF" + std::string(596, '1'),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"LengthFieldZero", lecture, "0001000000000103", {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"},
            6, "", true, "ErreurLongueur"},
        TcpCase{"LengthFieldOne", lecture, "00010000000101", {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"},
            6, "", true, "ErreurLongueur"},
        TcpCase{"LengthField65535", lecture, "0001000000FFFF0103",
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"ReadLengthFieldTwo", lecture, "00010000000201" "03",
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"ExceptionWithoutItsCode", lecture, "00010000000201" "83",
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"ExceptionLongerThanItsCode", lecture, trame("0001", "830200"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"WriteEchoShort", ecriture, trame("0001", "06000100"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"WriteEchoLong", ecriture, trame("0001", "060001000300"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Erreur Longueur", "timer 1"}, 6, "", true, "ErreurLongueur"},
        TcpCase{"ReadLowerCaseAddress", trame("0001", "0300ff0002"), trame("0001", "030400010002"),
            {"registres[ModbusTCP] (0x00ff) - 0x0001 | (0x0100) - 0x0002", compteurs(5), "timer 1"}, 5, "", true,
            "Lecture"},
        TcpCase{"ReadInputRegisters", trame("0001", "0400080001"), trame("0001", "0402ABCD"),
            {"registres[ModbusTCP] (0x0008) - 0xABCD", compteurs(5), "timer 1"}, 5, "", true, "Lecture"},
        TcpCase{"ReadWriteMultiple", trame("0001", "17000000020010000102000A"), trame("0001", "170400010002"),
            {"registres[ModbusTCP] (0x0000) - 0x0001 | (0x0001) - 0x0002", compteurs(5), "timer 1"}, 5, "", true,
            "Lecture"},
        TcpCase{"UnitFieldIgnored", lecture,
            "00010000000502"
            "0302002A",
            {"registres[ModbusTCP] (0x0000) - 0x002A", compteurs(5), "timer 1"}, 5, "", true, "Lecture"},
        // The length field says where the frame ends: the rest of a longer one is awaited.
        TcpCase{"LengthFieldLongerThanWhatCameWaits", lecture, "000100000099020302002A", {}, 5,
            "000100000099020302002A", false, ""},
        TcpCase{"ReadThenShortFragmentKept", lecture,
            "000100000005010302002A"
            "000200",
            {"registres[ModbusTCP] (0x0000) - 0x002A", compteurs(5), "timer 1"}, 5, "000200", true, "Lecture"},
        TcpCase{"WriteEchoGood", ecriture, ecriture, {"timer 1", compteurs(5)}, 5, "", true, "Ecriture"},
        TcpCase{"WriteMultipleEchoGood", trame("0001", "100001000204000A0102"), trame("0001", "1000010002"),
            {"timer 1", compteurs(5)}, 5, "", true, "Ecriture"},
        TcpCase{"WriteEchoDiffers", ecriture, trame("0001", "0600010004"), {"timer 1", compteurs(6)}, 6, "", true,
            "EchoDifferent"},
        // The request keeps the letters as typed; the echo has the same digits in upper case.
        TcpCase{"WriteTypedInLowerCase", trame("0001", "0600ab00cd"), trame("0001", "0600AB00CD"),
            {"timer 1", compteurs(5)}, 5, "", true, "Ecriture"},
        TcpCase{"WriteTypedInLowerCaseEchoDiffers", trame("0001", "0600ab00cd"), trame("0001", "0600AB00CE"),
            {"timer 1", compteurs(6)}, 6, "", true, "EchoDifferent"},
        TcpCase{"WriteNotComplete", ecriture, ecriture.substr(0, 22), {}, 5, ecriture.substr(0, 22), false, ""},
        TcpCase{"OtherFunctionEqualToRequest", trame("0001", "2B0E010000"), trame("0001", "2B0E0100"), {}, 5, "", false,
            ""},
        TcpCase{"HandTypedFunctionNotHexAgainstRead",
            "000100000006"
            "01"
            "ZZ"
            "00000001",
            trame("0001", "0302002A"), {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Commande Inconnu"}, 6, "", false,
            "CodeCommandeInconnu ouverte"},
        TcpCase{"HandTypedFunctionNotHexAgainstException",
            "000100000006"
            "01"
            "ZZ"
            "00000001",
            trame("0001", "8302"), {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Erreur Inconnu"}, 6, "", false,
            "CodeErreurInconnu ouverte"},
        // A serial request as long as a Modbus/TCP one: its characters 14-15 are no 03.
        TcpCase{"SerialRequestOfTcpLengthInEntryOne", "01100001000204000A0102D9D0", trame("0001", "0302002A"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Commande Inconnu"}, 6, "", false,
            "CodeCommandeInconnu ouverte", "0x0001", Page::Modbus},
        // Sent without a command, a request has no function code (its header is one byte short):
        // it is pending like any other, and an answer of any function is unexpected.
        TcpCase{"NoCommandAnsweredByARead", "0001000000010000000A", trame("0001", "0302002A"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Commande Inconnu"}, 6, "", false,
            "CodeCommandeInconnu ouverte"},
        TcpCase{"NoCommandAnsweredByAnUnknownException", "0001000000010000000A", trame("0001", "8301"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Erreur Inconnu"}, 6, "", false, "CodeErreurInconnu ouverte"},
        // Its characters 14-15 stand where the function code would: an exception to code 00 ends it.
        TcpCase{"NoCommandAnsweredByTheExceptionOfItsFourteenthCharacters", "0001000000010000000A",
            trame("0001", "8001"), {compteurs(6), "erreur[ModbusTCP] 0x0001 (0x01) Illegal Function", "timer 1"}, 6, "",
            true, "Exception"},
        // A request that ends before its function code: nothing behind its end is read.
        TcpCase{"RequestEndingBeforeItsFunctionCode", "00010000000601", trame("0001", "0302002A"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Commande Inconnu"}, 6, "", false,
            "CodeCommandeInconnu ouverte"},
        TcpCase{"RequestEndingBeforeItsFunctionCodeAgainstException", "00010000000601", trame("0001", "8302"),
            {compteurs(6), "erreur[ModbusTCP] 0x0001 Code Erreur Inconnu"}, 6, "", false, "CodeErreurInconnu ouverte"}),
    [](const testing::TestParamInfo<TcpCase>& info) { return info.param.nom; });

// Frames 0x0005, 0x0006 and 0x0007 pending: a read, a write and a read.
void troisTramesEnAttente(Etat& etat)
{
    etat.NumeroTransaction = "0x0007";
    etat.NombreQuestions = 7;
    etat.TransactionsEnCours = {entreeTCP("0x0005", trame("0005", "0300100001")),
        entreeTCP("0x0006", trame("0006", "0600010003")), entreeTCP("0x0007", trame("0007", "0400200002"))};
}

// The entry's index plus one is its timer number, so frame 0x0005 is entry 1 and timer 1, whatever
// the transaction number.
struct TroisTrames : testing::Test {
    Etat etat;
    VueEnregistree vue;

    void SetUp() override { troisTramesEnAttente(etat); }

    // The answer to the last request comes first, so a decoder that relied on the sending order
    // would fail. The three answers take 26, 22 and 24 characters.
    static std::string reponses()
    {
        return trame("0007",
                   "04041111"
                   "2222")
            + trame("0005", "0302AAAA") + trame("0006", "0600010003");
    }

    static std::vector<std::string> journalAttendu()
    {
        // A read gives its registers, the counters, then the timer line, while the write of 0x0006
        // has its timer line before the counters. The figures stay the same because a good answer
        // adds neither a question nor an error.
        return {"registres[ModbusTCP] (0x0020) - 0x1111 | (0x0021) - 0x2222",
            "compteurs[ModbusTCP] Questions: 7     Erreurs: 0", "timer 3", "registres[ModbusTCP] (0x0010) - 0xAAAA",
            "compteurs[ModbusTCP] Questions: 7     Erreurs: 0", "timer 1", "timer 2",
            "compteurs[ModbusTCP] Questions: 7     Erreurs: 0"};
    }

    void recevoir(const std::string& hex)
    {
        // The text is appended, not assigned: the piece of an answer left by the last decode must
        // stay in front of what arrives now.
        etat.TamponReception += hex;
        DecoderTamponModbusTCP(etat, vue);
    }

    void attendreToutFini()
    {
        EXPECT_EQ(vue.journal, journalAttendu());
        EXPECT_EQ(etat.TamponReception, "");
        for (const auto& entree : etat.TransactionsEnCours)
            EXPECT_EQ(entree, Transaction{});
        EXPECT_EQ(etat.CompteurErreurs, 0);
    }
};

TEST_F(TroisTrames, AnsweredInOrderThreeOneTwoInOneRead)
{
    recevoir(reponses());
    attendreToutFini();
}

TEST_F(TroisTrames, OneByteperReadGivesTheSameResult)
{
    const std::string flux = reponses();
    // Two characters are one byte, so the 72 characters make 36 decodes, and 33 of them end on an
    // incomplete answer that has to be kept.
    for (size_t i = 0; i < flux.size(); i += 2)
        recevoir(flux.substr(i, 2));
    attendreToutFini();
}

TEST_F(TroisTrames, AnySplitIntoReadsGivesTheSameResult)
{
    const std::string flux = reponses();
    // The fixed seed repeats the same splits with the same standard library, so a failing split
    // number can be replayed.
    std::mt19937 aleas(12345);
    for (int essai = 0; essai < 50; ++essai) {
        // SetUp refills the number, the questions and the entries only, so the journal and the
        // buffer are emptied separately. The error count carries over between rounds, and an error
        // in one of them would show in the journal's counters.
        SetUp();
        vue.journal.clear();
        etat.TamponReception.clear();
        size_t i = 0;
        while (i < flux.size()) {
            // With 1 to 12 bytes, a read may hold part of a header or run from one answer into the
            // next. substr shortens the last piece at the end of the text.
            const size_t octets = std::uniform_int_distribution<size_t>(1, 12)(aleas);
            recevoir(flux.substr(i, 2 * octets));
            i += 2 * octets;
        }
        ASSERT_EQ(vue.journal, journalAttendu()) << "split " << essai;
        ASSERT_EQ(etat.TamponReception, "");
    }
}

TEST_F(TroisTrames, UnmatchedIdentifierInFrontIsSkippedByItsLengthAndTheValidResponseDecoded)
{
    // Number 0x0009 has no entry, so its length field decides how much to skip: 12 characters up
    // to the end of that field plus 2 x 5 behind it make 22, exactly where 0x0005 begins. Nothing
    // is counted as an error.
    recevoir(trame("0009", "0302FFFF") + trame("0005", "0302AAAA"));
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{
            "registres[ModbusTCP] (0x0010) - 0xAAAA", "compteurs[ModbusTCP] Questions: 7     Erreurs: 0", "timer 1"}));
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
    EXPECT_EQ(etat.CompteurErreurs, 0);
}

// What stands in front of or between live responses, and which of them must come through.
// Frames 0x0005 to 0x0007 are pending as in TroisTrames.
struct ResyncCase {
    std::string nom;
    std::vector<std::string> lectures; // one text per read event
    std::vector<int> decodees;         // transaction numbers, in the order they are decoded
};

void PrintTo(const ResyncCase& c, std::ostream* os)
{
    *os << c.nom;
}

const std::string r5 = trame("0005", "0302AAAA");
const std::string r6 = trame("0006", "0600010003");
const std::string r7 = trame("0007",
    "04041111"
    "2222");
// The late answer to an earlier frame 1, whose entry has been rewritten since.
const std::string perimee = trame("0002", "0302BBBB");
// None of these bytes is 00, the first byte of each pending number, so no cut of this text can
// pass for the start of an answer.
const std::string bruit = "FFFEFD13374299A5C3E1";

std::string avecProtocole(std::string reponse, const std::string& protocole)
{
    // The protocol field is characters 4 to 7, right behind the identifier. The text is taken by
    // value, so r5 and r6 stay intact.
    return reponse.replace(4, 4, protocole);
}

// Each row runs twice, with its reads as listed and again byte by byte, against the same
// expectation: what is decoded must not depend on where the reads were cut.
class Resynchronisation : public testing::TestWithParam<ResyncCase> {
protected:
    Etat etat;
    VueEnregistree vue;

    void SetUp() override { troisTramesEnAttente(etat); }

    void exiger(const ResyncCase& c)
    {
        // Junk and unmatched responses leave the counters alone, so this line is the same after
        // each decoded answer.
        const std::string compteurs = "compteurs[ModbusTCP] Questions: 7     Erreurs: 0";
        std::vector<std::string> attendu;
        for (const int n : c.decodees) {
            if (n == 5)
                attendu.insert(attendu.end(), {"registres[ModbusTCP] (0x0010) - 0xAAAA", compteurs, "timer 1"});
            if (n == 6)
                attendu.insert(attendu.end(), {"timer 2", compteurs});
            if (n == 7)
                attendu.insert(attendu.end(),
                    {"registres[ModbusTCP] (0x0020) - 0x1111 | (0x0021) - 0x2222", compteurs, "timer 3"});
        }
        EXPECT_EQ(vue.journal, attendu);
        EXPECT_EQ(etat.CompteurErreurs, 0);
        EXPECT_EQ(etat.TamponReception, "");
        // n - 5 turns the number into the entry's index. A frame that is not listed must still
        // hold its number: text that was passed over must not free a pending entry.
        for (int n = 5; n <= 7; ++n) {
            const bool decodee = std::find(c.decodees.begin(), c.decodees.end(), n) != c.decodees.end();
            EXPECT_EQ(
                etat.TransactionsEnCours[static_cast<size_t>(n - 5)].numero, decodee ? "" : "0x000" + std::to_string(n))
                << "frame " << n;
        }
    }

    void recevoir(const std::string& hex)
    {
        etat.TamponReception += hex;
        DecoderTamponModbusTCP(etat, vue);
        ASSERT_LT(etat.TamponReception.size(), LongueurMaxReponseModbusTCP);
    }
};

TEST_P(Resynchronisation, AsRead)
{
    for (const auto& lecture : GetParam().lectures)
        recevoir(lecture);
    exiger(GetParam());
}

TEST_P(Resynchronisation, OneBytePerRead)
{
    for (const auto& lecture : GetParam().lectures) {
        for (size_t i = 0; i < lecture.size(); i += 2)
            recevoir(lecture.substr(i, 2));
    }
    exiger(GetParam());
}

// A stale response is skipped by its length field only when that length is possible.
// LongestStaleInFront has a PDU of 253 bytes, so the field is 254 (00FE) and 520 characters are
// skipped. LengthAboveAPduInFront has one byte more, 00FF, and counts as junk to search through.
// In ForeignProtocolOfTheSameFrameInFront the number 0005 matches a pending entry, but the
// protocol FFFF keeps it from using that entry up. In the last row the final 0006 is dropped,
// since frame 0x0006 has just been answered.
INSTANTIATE_TEST_SUITE_P(Table, Resynchronisation,
    testing::Values(ResyncCase{"StaleInFrontOfOne", {perimee + r5}, {5}},
        ResyncCase{"StaleInFrontOfTwo", {perimee + r5 + r6}, {5, 6}},
        ResyncCase{"StaleInFrontOfThree", {perimee + r7 + r5 + r6}, {7, 5, 6}},
        ResyncCase{"StaleBetweenLiveOnes", {r7 + perimee + r5 + trame("0003", "0600010003") + r6}, {7, 5, 6}},
        ResyncCase{"StaleSplitAcrossReads", {perimee.substr(0, 14), perimee.substr(14) + r5, r6}, {5, 6}},
        ResyncCase{
            "StaleSplitInItsHeader", {perimee.substr(0, 6), perimee.substr(6, 10), perimee.substr(16) + r7}, {7}},
        // The longest length field a well-formed header may carry.
        ResyncCase{"LongestStaleInFront", {trame("0002", "03FB" + std::string(502, 'B')) + r5}, {5}},
        ResyncCase{"ForeignProtocolInFrontOfALiveOne", {avecProtocole(r6, "0001") + r5}, {5}},
        ResyncCase{"ForeignProtocolOfTheSameFrameInFront", {avecProtocole(r5, "FFFF") + r5}, {5}},
        // Lengths a response cannot have: the front is junk, not a response to skip.
        ResyncCase{"LengthZeroInFront",
            {"000200000000"
             "0302"
                + r5},
            {5}},
        ResyncCase{"LengthAboveAPduInFront", {trame("0002", "03FC" + std::string(504, 'B')) + r5}, {5}},
        ResyncCase{"ThreeJunkBytesInAReadOfTheirOwn", {bruit.substr(0, 6), r5}, {5}},
        ResyncCase{"JunkInFrontOfAndBetweenLiveOnes", {bruit + r7 + bruit + r5 + bruit.substr(0, 6) + r6}, {7, 5, 6}},
        ResyncCase{
            "JunkInItsOwnReadsBetweenLiveOnes", {bruit, r7, bruit.substr(0, 2), r5, bruit.substr(4), r6}, {7, 5, 6}},
        // A byte that may start an answer is kept until the next read shows it does not.
        ResyncCase{"ByteThatMayStartAnAnswerThenALiveOne", {"00", r5}, {5}},
        ResyncCase{"JunkBehindTheLastLiveOne", {r5 + bruit, r6 + "0006"}, {5, 6}}),
    [](const testing::TestParamInfo<ResyncCase>& info) { return info.param.nom; });

TEST_F(TroisTrames, OddByteCountIsALengthErrorAndTheNextResponseIsDecoded)
{
    recevoir(trame("0007", "04050001000200") + trame("0006", "0600010003"));
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"compteurs[ModbusTCP] Questions: 7     Erreurs: 1",
            "erreur[ModbusTCP] 0x0007 Erreur Longueur", "timer 3", "timer 2",
            "compteurs[ModbusTCP] Questions: 7     Erreurs: 1"}));
    EXPECT_EQ(etat.TamponReception, "");
}

TEST_F(TroisTrames, ResponseAfterItsTimeoutFindsNoEntry)
{
    etat.ModeSerie = 0;
    etat.ModeSocket = 1;
    // Entry 2 is frame 0x0006. The timeout frees it, so the late echo matches nothing and is
    // skipped like another unmatched response.
    TimeoutReponse(etat, 2, vue);
    // Removes the timeout's own lines, so that the empty journal below speaks of the late answer
    // alone.
    vue.journal.clear();
    recevoir(trame("0006", "0600010003"));
    EXPECT_TRUE(vue.journal.empty());
    EXPECT_EQ(etat.TamponReception, "");
}

TEST_F(TroisTrames, AddressThatIsNoNumberRaisesAndEmptiesTheBuffer)
{
    etat.TransactionsEnCours[2] = entreeTCP("0x0007", trame("0007", "04ZZZZ0002"));
    etat.TamponReception = trame("0007", "040411112222") + trame("0005", "0302AAAA");
    EXPECT_THROW(DecoderTamponModbusTCP(etat, vue), ErreurConversion);
    EXPECT_TRUE(vue.journal.empty());
    EXPECT_EQ(etat.TamponReception, "");
    EXPECT_EQ(etat.TransactionsEnCours[2].numero, "0x0007");
}

TEST_F(TroisTrames, UnknownExceptionKeepsTheEntryForItsTimeout)
{
    etat.ModeSerie = 0;
    etat.ModeSocket = 1;
    // 0x90 is function 0x10 with the top bit set, but the request used 0x03. The mismatch counts
    // one error and keeps the entry, so the timeout still finds it and adds the second.
    recevoir(trame("0005", "9002"));
    TimeoutReponse(etat, 1, vue);
    EXPECT_EQ(vue.appels("erreur"),
        (std::vector<std::string>{
            "erreur[ModbusTCP] 0x0005 Code Erreur Inconnu", "erreur[ModbusTCP] (0x0005) Erreur Timeout"}));
    EXPECT_EQ(etat.CompteurErreurs, 2);
}

// A request sent without a command is as pending as the others: junk in front of its answer is
// skipped up to the answer, whole or byte by byte.
TEST_F(TroisTrames, TheAnswerToARequestWithoutCommandIsFoundBehindJunk)
{
    const std::string flux = bruit + trame("0005", "0302AAAA");
    for (const bool octetParOctet : {false, true}) {
        // A fresh state also clears the error count, which SetUp leaves alone; without it the
        // second round would start from 1 and show 2 errors.
        etat = Etat{};
        SetUp();
        // This request is only 20 characters long and has no function code. Its number must be
        // enough for the search through the junk to stop at its answer.
        etat.TransactionsEnCours[0] = entreeTCP("0x0005", "0005000000010000000A");
        vue = VueEnregistree{};
        // The same loop runs once with all 42 characters, or 21 times with one byte each.
        for (size_t i = 0; i < flux.size(); i += octetParOctet ? 2 : flux.size())
            recevoir(flux.substr(i, octetParOctet ? 2 : flux.size()));
        EXPECT_EQ(vue.journal,
            (std::vector<std::string>{
                "compteurs[ModbusTCP] Questions: 7     Erreurs: 1", "erreur[ModbusTCP] 0x0005 Code Commande Inconnu"}))
            << (octetParOctet ? "byte by byte" : "whole");
        EXPECT_EQ(vue.issues(), std::vector<std::string>{"[ModbusTCP] 1 CodeCommandeInconnu ouverte"});
        // The answer was found and used up, but its function was not expected, so the entry stays
        // pending.
        EXPECT_EQ(etat.TransactionsEnCours[0].numero, "0x0005");
        EXPECT_EQ(etat.TamponReception, "");
    }
}

} // namespace

namespace {

// A malformed answer to frame 0x0005 (a read of one register at 0010) between the well-formed
// answers of 0x0007 and 0x0006, in one read, byte by byte, and split in two at every byte: the
// answers around it are decoded whatever it holds.
struct MalformeeCase {
    std::string nom;
    std::string reponse;
    // What 0x0005's answer writes, as the journal has it; the errors it counts.
    std::vector<std::string> lignes;
    int erreurs;
    // Its exchange ended (entry emptied), or left open.
    bool terminee;
};

void PrintTo(const MalformeeCase& c, std::ostream* os)
{
    *os << c.nom;
}

const std::string longueur5 = "0005000000";

std::vector<std::string> erreur5(const std::string& quoi, bool terminee = true)
{
    std::vector<std::string> l{"compteurs[ModbusTCP] Questions: 7     Erreurs: 1", "erreur[ModbusTCP] 0x0005 " + quoi};
    if (terminee)
        l.push_back("timer 1");
    return l;
}

class Malformees : public testing::TestWithParam<MalformeeCase> {
protected:
    Etat etat;
    VueEnregistree vue;

    std::string flux() const { return r7 + GetParam().reponse + r6; }

    void recevoir(const std::string& hex)
    {
        etat.TamponReception += hex;
        DecoderTamponModbusTCP(etat, vue);
        ASSERT_LT(etat.TamponReception.size(), LongueurMaxReponseModbusTCP);
    }

    // Fresh state, the stream received in reads of these lengths (in characters).
    void rejouer(const std::vector<size_t>& morceaux)
    {
        etat = Etat{};
        troisTramesEnAttente(etat);
        vue = VueEnregistree{};
        const std::string f = flux();
        size_t i = 0;
        for (const size_t n : morceaux) {
            recevoir(f.substr(i, n));
            i += n;
        }
        if (i < f.size())
            recevoir(f.substr(i));
    }

    void exiger(const std::string& comment)
    {
        const MalformeeCase& c = GetParam();
        const std::string e = std::to_string(c.erreurs);
        std::vector<std::string> attendu{"registres[ModbusTCP] (0x0020) - 0x1111 | (0x0021) - 0x2222",
            "compteurs[ModbusTCP] Questions: 7     Erreurs: 0", "timer 3"};
        attendu.insert(attendu.end(), c.lignes.begin(), c.lignes.end());
        attendu.insert(attendu.end(), {"timer 2", "compteurs[ModbusTCP] Questions: 7     Erreurs: " + e});
        ASSERT_EQ(vue.journal, attendu) << comment;
        ASSERT_EQ(etat.CompteurErreurs, c.erreurs) << comment;
        ASSERT_EQ(etat.TamponReception, "") << comment;
        ASSERT_EQ(etat.TransactionsEnCours[0].numero, c.terminee ? "" : "0x0005") << comment;
        ASSERT_EQ(etat.TransactionsEnCours[1], Transaction{}) << comment;
        ASSERT_EQ(etat.TransactionsEnCours[2], Transaction{}) << comment;
    }
};

TEST_P(Malformees, InOneRead)
{
    rejouer({});
    exiger("one read");
}

TEST_P(Malformees, OneBytePerRead)
{
    rejouer(std::vector<size_t>(flux().size() / 2, 2));
    exiger("byte by byte");
}

TEST_P(Malformees, SplitInTwoAtEveryByte)
{
    for (size_t c = 2; c < flux().size(); c += 2) {
        rejouer({c});
        exiger("split at byte " + std::to_string(c / 2));
    }
}

const std::vector<std::string> lecture5{
    "registres[ModbusTCP] (0x0010) - 0xAAAA", "compteurs[ModbusTCP] Questions: 7     Erreurs: 0", "timer 1"};

INSTANTIATE_TEST_SUITE_P(Table, Malformees,
    testing::Values(MalformeeCase{"WellFormed", r5, lecture5, 0, true},
        // Byte counts below, equal to and above twice the quantity, the data filling the frame.
        MalformeeCase{"ByteCountZero", trame("0005", "0300"), erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"ByteCountOne", trame("0005", "0301AA"), erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"ByteCountThree", trame("0005", "0303AAAABB"), erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"ByteCountFour", trame("0005", "0304AAAABBBB"), erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"ByteCount255", trame("0005", "03FF" + std::string(510, 'A')), erreur5("Erreur Longueur"), 1,
            true},
        // A byte count two above its data: the length field still ends the frame.
        MalformeeCase{"ByteCountTwoAboveItsData", trame("0005", "0304AAAA"), erreur5("Erreur Longueur"), 1, true},
        // MBAP lengths: out of range (the header is skipped, the bytes behind it searched),
        // shorter than the PDU (the rest is junk to skip), longer (one byte inside the frame).
        MalformeeCase{"LengthZero", longueur5 + "00" "0302AAAA", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"LengthOne", longueur5 + "01" "01", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"LengthTwoRead", longueur5 + "02" "0103", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"LengthTwoException", longueur5 + "02" "0183", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"LengthThreeRead", longueur5 + "03" "010302", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"LengthShort", longueur5 + "04" "010302AA" "AA", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"LengthLong", longueur5 + "06" "010302AAAA00", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"Length255", longueur5 + "FF" "010302AAAA", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"Length65535", "00050000FFFF" "010302AAAA", erreur5("Erreur Longueur"), 1, true},
        MalformeeCase{"ExceptionWellFormed", trame("0005", "8302"),
            erreur5("(0x02) Illegal Data Address"), 1, true},
        MalformeeCase{"ExceptionLong", trame("0005", "830200"), erreur5("Erreur Longueur"), 1, true},
        // Lines that leave the exchange open cut their own frame only.
        MalformeeCase{"AnotherFunction", trame("0005", "0402AAAA"), erreur5("Code Commande Inconnu", false), 1,
            false},
        MalformeeCase{"AnotherFunctionsException", trame("0005", "9002"), erreur5("Code Erreur Inconnu", false), 1,
            false}),
    [](const testing::TestParamInfo<MalformeeCase>& info) { return info.param.nom; });

// Three reads in flight, their answers arriving in two halves; one of them goes unanswered and
// times out while the others' halves are in the buffer: they are still decoded.
TEST(TimeoutEntreMoities, AnotherEntrysTimeoutKeepsTheHalfReceivedAnswers)
{
    Etat etat;
    etat.ModeSerie = 0;
    etat.ModeSocket = 1;
    troisTramesEnAttente(etat);
    VueEnregistree vue;
    const auto recevoir = [&](const std::string& hex) {
        etat.TamponReception += hex;
        DecoderTamponModbusTCP(etat, vue);
    };
    // Half of 0x0005's answer, then 0x0006 times out; the rest of 0x0005 with half of 0x0007;
    // 0x0006's late answer in pieces around the rest of 0x0007.
    recevoir(r5.substr(0, 12));
    TimeoutReponse(etat, 2, vue);
    EXPECT_EQ(etat.TamponReception, r5.substr(0, 12));
    recevoir(r5.substr(12) + r7.substr(0, 16));
    EXPECT_EQ(etat.TamponReception, r7.substr(0, 16));
    recevoir(r7.substr(16) + r6.substr(0, 10));
    recevoir(r6.substr(10));
    EXPECT_EQ(vue.issues(),
        (std::vector<std::string>{"[ModbusTCP] 2 Timeout", "[ModbusTCP] 1 Lecture", "[ModbusTCP] 3 Lecture"}));
    EXPECT_EQ(etat.CompteurErreurs, 1);
    EXPECT_EQ(etat.TamponReception, "");
}

} // namespace

namespace {

// A request the core does not read (vantrel-cli's own function codes): its answer's frame is
// handed over whole, cut off alone, and the answers around it decoded as always; what answers
// nobody is said to be let go.
TEST(TramesJugees, TheFrameOfARequestTheCoreDoesNotReadIsHandedOverWhole)
{
    Etat etat;
    troisTramesEnAttente(etat);
    etat.TransactionsEnCours[1].jugee = true;
    VueEnregistree vue;
    const std::string bobines = trame("0006", "010105");
    etat.TamponReception = "FFFE" + r7 + bobines + trame("0009", "0302AAAA") + r5;
    DecoderTamponModbusTCP(etat, vue);
    EXPECT_EQ(vue.jugees, std::vector<std::string>{"2 " + bobines});
    EXPECT_EQ(vue.issues(), (std::vector<std::string>{"[ModbusTCP] 3 Lecture", "[ModbusTCP] 1 Lecture"}));
    EXPECT_EQ(vue.ignores, (std::vector<std::string>{"sans trame 2", "identifiant 0009 11"}));
    EXPECT_EQ(etat.TamponReception, "");
    // The judge ends its exchange itself.
    EXPECT_EQ(etat.TransactionsEnCours[1].numero, "0x0006");
    for (const auto& a : vue.annonces)
        EXPECT_EQ(a.uniteRecue, 1);
}

} // namespace
