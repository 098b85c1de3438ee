// Answers to the requests only vantrel-cli sends, decoded from the request and the bytes
// received: lines, echoes, exceptions, CRC errors, malformed answers, on RTU and Modbus/TCP;
// then the follow-up of a device identification split over several answers.
#include "cli/protocole/ReponsesEtendues.h"
#include "cli/protocole/Fonctions.h"
#include "modbus/session/Annonce.h"
#include "modbus/frame/Crc.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// What an answer comes to: an outcome of the core's, or not yet one.
struct Quoi {
    // The defaults make a judged read, so a constant built from the progress alone leaves the
    // outcome at its default.
    ReponseEtendue::Avancement avancement = ReponseEtendue::Avancement::Jugee;
    vantrel::Issue issue = vantrel::Issue::Lecture;
    bool operator==(const Quoi& autre) const
    {
        // The outcome counts just for a judged answer. While the answer is incomplete or foreign,
        // whatever the issue field holds is left out of the comparison.
        return avancement == autre.avancement && (avancement != ReponseEtendue::Avancement::Jugee || issue == autre.issue);
    }
};

// Keeps the two fields the tests compare as one value; length, lines and error text are checked
// apart.
Quoi quoi(const ReponseEtendue& r)
{
    return {r.avancement, r.issue};
}

// GoogleTest finds this function by the type of its argument and prints a name instead of raw
// bytes when a comparison fails. It has to stay in the namespace of Quoi to be found.
void PrintTo(const Quoi& q, std::ostream* os)
{
    if (q.avancement == ReponseEtendue::Avancement::Incomplete)
        *os << "Incomplete";
    else if (q.avancement == ReponseEtendue::Avancement::Etrangere)
        *os << "Etrangere";
    else
        *os << NomIssue(q.issue);
}

namespace Issue {
using A = ReponseEtendue::Avancement;
using I = vantrel::Issue;
// In these tests, the plain name Issue means this namespace, which hides the enumeration of the
// same name; that is why the enumeration is written vantrel::Issue elsewhere.
constexpr Quoi Incomplete{A::Incomplete};
constexpr Quoi Etrangere{A::Etrangere};
// A read and a write are two different successes: this one is expected where the answer carries
// data to show, Ecriture where it acknowledges a change.
constexpr Quoi Lignes{A::Jugee, I::Lecture};
constexpr Quoi Ecriture{A::Jugee, I::Ecriture};
constexpr Quoi EchoDifferent{A::Jugee, I::EchoDifferent};
constexpr Quoi Exception{A::Jugee, I::Exception};
constexpr Quoi ErreurCrc{A::Jugee, I::ErreurCrc};
constexpr Quoi Malformee{A::Jugee, I::MalFormee};
constexpr Quoi CodeCommande{A::Jugee, I::CodeCommandeInconnu};
constexpr Quoi CodeErreur{A::Jugee, I::CodeErreurInconnu};
constexpr Quoi ErreurLongueur{A::Jugee, I::ErreurLongueur};
} // namespace Issue

// Gives a frame a matching CRC, so that a row meant to test its content is not refused for its
// checksum. Rows about a bad CRC write their last two bytes by hand.
std::string avecCrc(const std::string& trame)
{
    return trame + CrcTexte(trame);
}

// Two hex digits per byte: "VT" gives 5654.
std::string hexa(std::string_view texte)
{
    // The cast to uint8_t below matters for bytes from 0x80 up, which are negative where char is
    // signed.
    std::string h;
    for (const char c : texte)
        AjouterOctetHexa(h, static_cast<uint8_t>(c));
    return h;
}

// An object of a device identification answer: id, length, value.
std::string objet(uint8_t id, std::string_view valeur)
{
    // The length counts the bytes of the value, not its hex digits: id 0x00 with "V" gives 00 01
    // 56. Two digits limit a value to 255 bytes.
    return EntierEnHexa(id, 2) + EntierEnHexa(valeur.size(), 2) + hexa(valeur);
}

// Builds the request from command-line style arguments through the product's own functions, so the
// decoder gets a request as the command would send it. The slave is 0x11, and RTU has no
// transaction to pass.
std::string requeteRtu(FonctionCli f, const std::vector<std::string>& arguments)
{
    return TramageRtu().Envelopper("", "11", ConstruirePduEtendue(FaireRequeteEtendue(f, arguments)));
}

// Same path with a transaction identifier. The one handed over is 0x0004, while the answers
// accepted below carry 0005, the number that also opens their error texts.
std::string requeteTcp(FonctionCli f, const std::vector<std::string>& arguments)
{
    return TramageTcp().Envelopper("0x0004", "11", ConstruirePduEtendue(FaireRequeteEtendue(f, arguments)));
}

// The 37 bits pymodbus 3.0 packs as CD D6 4D 70 1B (ReadCoilsResponse), first bit first.
const std::string kBits37 = "1011001101101011101100100000111011011";

// One line per bit, at consecutive addresses: the 37 bits from 0x0013 run up to 0x0013 + 36 =
// 0x0037.
std::vector<std::string> lignesDeBits(unsigned adresse, const std::string& bits)
{
    std::vector<std::string> lignes;
    for (size_t i = 0; i < bits.size(); ++i)
        lignes.push_back("(0x" + EntierEnHexa(adresse + i, 4) + ") - " + bits[i]);
    return lignes;
}

// The three objects without the count that precedes them: each row writes that byte itself, which
// lets one row announce four objects and send three.
const std::string kIdentificationBasique = objet(0x00, "Vantrel") + objet(0x01, "vantrel-slave") + objet(0x02, "3.0");
const std::vector<std::string> kLignesBasiques{
    "VendorName: Vantrel", "ProductCode: vantrel-slave", "MajorMinorRevision: 3.0"};

// One exchange and what must come of it. The request is part of the case because the answer alone
// does not say enough: how many bits were asked, or what an echo must repeat, is found there.
struct CasReponse {
    // Becomes the end of the test's name, so it must be unique within its suite and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* nom;
    // Points to the framing object the function returns by reference; the row does not own it.
    const Tramage* trame;
    // The complete frame as hex text, two characters per byte, like the answer below it.
    std::string requete;
    std::string recu;
    Quoi issue;
    // Counted in hex characters, so a ten-byte frame gives 20. It is 0 while the answer is
    // incomplete, and also for a foreign answer over Modbus/TCP; a foreign RTU frame is taken
    // whole.
    size_t longueur; // characters taken
    std::vector<std::string> lignes;
    // Empty for a success, and also for the differing echo of a write, which is told by its
    // outcome alone.
    std::string erreur;
    // Judged from its first bytes, without waiting for an end nothing tells.
    bool jugeeAvantSaFin = false;
};

// Shows a failing case by its name instead of a dump of its fields.
void PrintTo(const CasReponse& c, std::ostream* os)
{
    *os << c.nom;
}

// The fixture holds nothing: the two TEST_P below run on the rows of each suite instantiated from
// it.
class Reponse : public testing::TestWithParam<CasReponse> {};

// Checks one row three ways: the complete answer, its prefixes, and the answer followed by a copy
// of itself. The last two show that the decoder can be called again on a growing buffer.
TEST_P(Reponse, DecodesTheAnswerFromTheRequestAndTheBytes)
{
    const CasReponse& c = GetParam();
    const ReponseEtendue r = DecoderReponseEtendue(*c.trame, c.requete, c.recu);
    EXPECT_EQ(quoi(r), c.issue);
    EXPECT_EQ(r.longueur, c.longueur);
    EXPECT_EQ(r.lignes, c.lignes);
    EXPECT_EQ(r.erreur, c.erreur);
    // The checks below need an answer whose end is known. One that is not judged has none, and one
    // judged early gives its verdict on a prefix, which the loop would take for a mistake.
    if (c.jugeeAvantSaFin || c.issue.avancement != ReponseEtendue::Avancement::Jugee)
        return;
    // Incomplete until its last byte is in, however the bytes come.
    for (size_t n = 0; n < c.recu.size(); n += 2)
        EXPECT_EQ(DecoderReponseEtendue(*c.trame, c.requete, c.recu.substr(0, n)).avancement, ReponseEtendue::Avancement::Incomplete) << n;
    // A following answer glued behind it is left for the next call.
    const ReponseEtendue suivie = DecoderReponseEtendue(*c.trame, c.requete, c.recu + c.recu);
    // With the answer sent twice in a row, the outcome must not change, and the length must remain
    // that of the first copy; a longer one would swallow the second.
    EXPECT_EQ(quoi(suivie), c.issue);
    EXPECT_EQ(suivie.longueur, c.longueur);
}

// A device may send anything: cut, changed or grown, an answer never makes the decoder read past
// the text (checked under AddressSanitizer) nor take more than it got.
TEST_P(Reponse, AnyBytesGiveAnOutcomeWithinTheText)
{
    // Starts from the row's good or bad answer and damages it byte by byte. The exact outcome is
    // not known in advance, so what is checked are rules that hold whatever the bytes are.
    const CasReponse& c = GetParam();
    const auto essayer = [&](const std::string& recu) {
        const ReponseEtendue r = DecoderReponseEtendue(*c.trame, c.requete, recu);
        // The caller removes this many characters from its buffer, so the decoder may not claim
        // more than it was given.
        EXPECT_LE(r.longueur, recu.size()) << recu;
        if (r.avancement == ReponseEtendue::Avancement::Incomplete) {
            // An incomplete answer takes nothing and reports nothing: the same bytes will come
            // back with more behind them, and what was said now would be said twice.
            EXPECT_TRUE(r.longueur == 0 && r.erreur.empty() && r.lignes.empty()) << recu;
        }
        // Whatever is judged is taken, so that the session moves on.
        if (r.Jugee()) {
            EXPECT_GT(r.longueur, 0u) << recu;
        }
        if (r.CompteUneErreur()) {
            // An error that is counted must come with a text, except a differing echo: coil writes
            // leave it silent, while the diagnostic gives one.
            EXPECT_TRUE(!r.erreur.empty() || r.issue == vantrel::Issue::EchoDifferent) << recu;
        }
    };
    // Steps over whole bytes, two characters at a time; the bound keeps a full pair available for
    // the replacement.
    for (size_t i = 0; i + 1 < c.recu.size(); i += 2) {
        // 00 and FF are the extremes for counts and lengths. 7F and 80 lie on either side of the
        // top bit, the one that marks an exception when it falls on the function code.
        for (const char* octet : {"00", "FF", "7F", "80", "01"}) {
            std::string change = c.recu;
            change.replace(i, 2, octet);
            essayer(change);
            // Cut just behind the changed byte: a count of FF with nothing after it is where a
            // decoder trusting the count would read too far.
            essayer(change.substr(0, i + 2));
        }
    }
    // Surplus bytes behind a whole answer, as noise or the start of another one would leave them.
    essayer(c.recu + "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
}

// 37 bits fill four bytes and five bits of a fifth, so the answer must announce 5 bytes; the rows
// with a wrong count are measured against this.
const std::string rtuLecture = requeteRtu(FonctionCli::LectureBobines, {"0013", "37"});
// Three bits fit one byte, which leaves five padding bits to set in the answer.
const std::string rtuTroisBits = requeteRtu(FonctionCli::LectureEntrees, {"0010", "3"});
// Switching a coil on is sent as the value FF00, so its echo reads 05 00AC FF00.
const std::string rtuBobine = requeteRtu(FonctionCli::EcritureBobine, {"00AC", "1"});
// Ten coils: the answer repeats the address and the count 000A, not the values written.
const std::string rtuBobines = requeteRtu(FonctionCli::EcritureBobines, {"0013", "1011001110"});
// Without arguments, the identification asks for the basic objects with read code 01.
const std::string rtuIdentification = requeteRtu(FonctionCli::Identification, {});
const std::string tcpLecture = requeteTcp(FonctionCli::LectureBobines, {"0013", "37"});
const std::string tcpBobine = requeteTcp(FonctionCli::EcritureBobine, {"00AC", "1"});
const std::string tcpBobines = requeteTcp(FonctionCli::EcritureBobines, {"0013", "1011001110"});
const std::string tcpIdentification = requeteTcp(FonctionCli::Identification, {});

// Wraps a PDU in the MBAP header: transaction 0005, protocol 0000, length, unit 11. A length
// passed by the caller replaces the computed one, to announce something the PDU does not hold.
std::string tcp(const std::string& pdu, int longueurMbap = -1)
{
    // The MBAP length counts the unit byte as well as the PDU: 8102 is two bytes, so the field
    // says 3.
    const size_t longueur = longueurMbap >= 0 ? static_cast<size_t>(longueurMbap) : 1 + pdu.size() / 2;
    return "00050000" + EntierEnHexa(longueur, 4) + "11" + pdu;
}

// An RTU frame does not carry its length, so the decoder deduces the end from the function, the
// counts inside and the request. The good coil answer has ten bytes: slave, function, count, five
// of data and two of CRC, so 20 characters. In the padding row, FD is 11111101: its three low bits
// read 1, 0, 1 and the rest is dropped. An answer with an unexpected function has no known end, so
// it is judged at once, as its last flag says.
INSTANTIATE_TEST_SUITE_P(Rtu, Reponse,
    testing::Values(
        // pymodbus 3.0's ReadCoilsResponse for these 37 bits.
        CasReponse{"rtu_coils", &TramageRtu(), rtuLecture, "110105CDD64D701B701A", Issue::Lignes, 20,
            lignesDeBits(0x13, kBits37), ""},
        // Only the bits asked: the padding bits of the last byte are set and left out.
        CasReponse{"rtu_padding_bits_ignored", &TramageRtu(), rtuTroisBits, avecCrc("110201FD"), Issue::Lignes, 12,
            {"(0x0010) - 1", "(0x0011) - 0", "(0x0012) - 1"}, ""},
        CasReponse{
            "rtu_bad_crc", &TramageRtu(), rtuLecture, "110105CDD64D701B701B", Issue::ErreurCrc, 20, {}, "Erreur CRC"},
        CasReponse{"rtu_byte_count_short", &TramageRtu(), rtuLecture, avecCrc("110104CDD64D70"), Issue::Malformee, 18, {},
            "Réponse mal formée : 4 octets de bits pour 37 bits demandés (5 attendus)"},
        CasReponse{"rtu_byte_count_long", &TramageRtu(), rtuTroisBits, avecCrc("110202FD00"), Issue::Malformee, 14, {},
            "Réponse mal formée : 2 octets de bits pour 3 bits demandés (1 attendus)"},
        CasReponse{"rtu_exception", &TramageRtu(), rtuLecture, avecCrc("118102"), Issue::Exception, 10, {},
            "(0x02) Illegal Data Address"},
        // A code without label is its text alone, as the core writes it.
        CasReponse{
            "rtu_exception_without_label", &TramageRtu(), rtuLecture, avecCrc("118107"), Issue::Exception, 10, {}, "0x07"},
        CasReponse{
            "rtu_exception_bad_crc", &TramageRtu(), rtuLecture, "1181020000", Issue::ErreurCrc, 10, {}, "Erreur CRC"},
        CasReponse{
            "rtu_other_slave", &TramageRtu(), rtuLecture, avecCrc("120105CDD64D701B"), Issue::Etrangere, 20, {}, ""},
        CasReponse{"rtu_other_function", &TramageRtu(), rtuLecture, avecCrc("11030200FF"), Issue::CodeCommande, 14, {},
            "Code Commande Inconnu", true},
        CasReponse{"rtu_other_exception", &TramageRtu(), rtuLecture, avecCrc("118302"), Issue::CodeErreur, 10, {},
            "Code Erreur Inconnu", true},
        CasReponse{"rtu_write_coil_echo", &TramageRtu(), rtuBobine, "110500ACFF004E8B", Issue::Ecriture, 16, {}, ""},
        // A differing echo counts one error and writes no line, as 06 and 16 do.
        CasReponse{"rtu_write_coil_other_value", &TramageRtu(), rtuBobine, avecCrc("110500AC0000"), Issue::EchoDifferent,
            16, {}, ""},
        CasReponse{"rtu_write_coil_other_address", &TramageRtu(), rtuBobine, avecCrc("110500ADFF00"), Issue::EchoDifferent,
            16, {}, ""},
        CasReponse{
            "rtu_write_coils_echo", &TramageRtu(), rtuBobines, avecCrc("110F0013000A"), Issue::Ecriture, 16, {}, ""},
        CasReponse{"rtu_write_coils_other_count", &TramageRtu(), rtuBobines, avecCrc("110F0013000B"), Issue::EchoDifferent,
            16, {}, ""},
        CasReponse{"rtu_write_coils_bad_crc", &TramageRtu(), rtuBobines, "110F0013000A0000", Issue::ErreurCrc, 16, {},
            "Erreur CRC"},
        // pymodbus 3.0's ReadDeviceInformationResponse for these objects.
        CasReponse{"rtu_device_id", &TramageRtu(), rtuIdentification,
            "112B0E0183000003000756616E7472656C010D76616E7472656C2D736C6176650203332E30CACE", Issue::Lignes, 78,
            kLignesBasiques, ""},
        CasReponse{"rtu_device_id_no_object", &TramageRtu(), rtuIdentification, avecCrc("112B0E0101000000"), Issue::Lignes,
            20, {}, ""},
        CasReponse{"rtu_device_id_escaped", &TramageRtu(), rtuIdentification,
            avecCrc("112B0E0181000002" + objet(0x80, "\x01\xFFok\\") + objet(0x05, "")), Issue::Lignes, 38,
            {"Objet 0x80: \\x01\\xFFok\\\\", "ModelName: "}, ""},
        CasReponse{"rtu_device_id_exception", &TramageRtu(), rtuIdentification, avecCrc("11AB01"), Issue::Exception, 10,
            {}, "(0x01) Illegal Function"},
        CasReponse{"rtu_device_id_other_mei", &TramageRtu(), rtuIdentification, avecCrc("112B0D01"), Issue::Malformee, 12,
            {}, "Réponse mal formée : type MEI 0x0D au lieu de 0x0E", true},
        CasReponse{"rtu_device_id_bad_more_follows", &TramageRtu(), rtuIdentification,
            avecCrc("112B0E0181010001" + objet(0, "V")), Issue::Malformee, 26, {},
            "Réponse mal formée : « more follows » vaut 0x01 au lieu de 0x00 ou 0xFF"},
        // An object list that would run past the 256 bytes of an RTU frame.
        CasReponse{"rtu_device_id_past_256_bytes", &TramageRtu(), rtuIdentification, "112B0E01810000010AFF41",
            Issue::Malformee, 22, {}, "Réponse mal formée : la réponse dépasse les 256 octets d'une trame RTU", true},
        // Announcing more objects than it sends: nothing tells where an RTU frame ends, so it waits.
        CasReponse{"rtu_device_id_objects_missing", &TramageRtu(), rtuIdentification,
            avecCrc("112B0E0181000002" + objet(0, "Vantrel")), Issue::Incomplete, 0, {}, ""},
        CasReponse{"rtu_device_id_bad_crc", &TramageRtu(), rtuIdentification, "112B0E0181000001" + objet(0, "V") + "0000",
            Issue::ErreurCrc, 26, {}, "Erreur CRC"},
        CasReponse{"rtu_too_short_to_judge", &TramageRtu(), rtuLecture, "11", Issue::Incomplete, 0, {}, ""},
        CasReponse{"rtu_request_too_short", &TramageRtu(), "1101", "110105CDD64D701B701A", Issue::Malformee, 20, {},
            "Requête trop courte pour attendre une réponse", true}),
    [](const testing::TestParamInfo<CasReponse>& info) { return std::string(info.param.nom); });

// Seven header bytes and seven of PDU make the 28 characters of the good coil answer. The MBAP
// length must match what the PDU implies: 5 is refused for seven bytes of PDU, where 8 is due.
// Error texts open with the transaction, except for an exception without label. A wrong
// transaction or protocol is noticed from the first byte that differs and takes nothing, while a
// different unit is accepted.
INSTANTIATE_TEST_SUITE_P(Tcp, Reponse,
    testing::Values(CasReponse{"tcp_coils", &TramageTcp(), tcpLecture, tcp("0105CDD64D701B"), Issue::Lignes, 28,
                        lignesDeBits(0x13, kBits37), ""},
        CasReponse{"tcp_exception", &TramageTcp(), tcpLecture, tcp("8102"), Issue::Exception, 18, {},
            "0x0005 (0x02) Illegal Data Address"},
        // The core writes a code without label alone on the Modbus/TCP page too.
        CasReponse{
            "tcp_exception_without_label", &TramageTcp(), tcpLecture, tcp("8107"), Issue::Exception, 18, {}, "0x07"},
        CasReponse{"tcp_exception_long", &TramageTcp(), tcpLecture, tcp("810200", 4), Issue::Malformee, 20, {},
            "0x0005 Réponse mal formée : la longueur MBAP 4 ne correspond pas à la PDU (2 octets)"},
        CasReponse{"tcp_byte_count_short", &TramageTcp(), tcpLecture, tcp("0104CDD64D70"), Issue::Malformee, 26, {},
            "0x0005 Réponse mal formée : 4 octets de bits pour 37 bits demandés (5 attendus)"},
        CasReponse{"tcp_mbap_longer_than_the_bits", &TramageTcp(), tcpLecture, tcp("0105CDD64D701B0000"), Issue::Malformee,
            32, {}, "0x0005 Réponse mal formée : la longueur MBAP 10 ne correspond pas à la PDU (7 octets)"},
        CasReponse{"tcp_mbap_shorter_than_the_bits", &TramageTcp(), tcpLecture, tcp("0105CDD6"), Issue::Malformee, 22, {},
            "0x0005 Réponse mal formée : la longueur MBAP 5 ne correspond pas à la PDU (7 octets)"},
        CasReponse{"tcp_mbap_length_out_of_range", &TramageTcp(), tcpLecture, tcp("0105CDD64D701B", 0x0100),
            Issue::Malformee, 28, {}, "0x0005 Réponse mal formée : longueur MBAP 256 hors de 2 à 254", true},
        CasReponse{"tcp_mbap_length_1", &TramageTcp(), tcpLecture, tcp("", 1), Issue::Malformee, 14, {},
            "0x0005 Réponse mal formée : longueur MBAP 1 hors de 2 à 254", true},
        CasReponse{"tcp_other_transaction", &TramageTcp(), tcpLecture,
            "00060000000811"
            "0105CDD64D701B",
            Issue::Etrangere, 0, {}, ""},
        CasReponse{"tcp_other_transaction_first_byte", &TramageTcp(), tcpLecture, "01", Issue::Etrangere, 0, {}, ""},
        CasReponse{"tcp_other_protocol", &TramageTcp(), tcpLecture, "00050001", Issue::Etrangere, 0, {}, ""},
        // The unit identifier is not checked, as the core does not.
        CasReponse{"tcp_other_unit_taken", &TramageTcp(), tcpLecture, "000500000008FF0105CDD64D701B", Issue::Lignes, 28,
            lignesDeBits(0x13, kBits37), ""},
        CasReponse{"tcp_other_function", &TramageTcp(), tcpLecture, tcp("0302002A"), Issue::CodeCommande, 22, {},
            "0x0005 Code Commande Inconnu"},
        CasReponse{"tcp_other_exception", &TramageTcp(), tcpLecture, tcp("8302"), Issue::CodeErreur, 18, {},
            "0x0005 Code Erreur Inconnu"},
        CasReponse{"tcp_write_coil_echo", &TramageTcp(), tcpBobine, tcp("0500ACFF00"), Issue::Ecriture, 24, {}, ""},
        CasReponse{
            "tcp_write_coil_other_value", &TramageTcp(), tcpBobine, tcp("0500AC0000"), Issue::EchoDifferent, 24, {}, ""},
        CasReponse{"tcp_write_coils_echo", &TramageTcp(), tcpBobines, tcp("0F0013000A"), Issue::Ecriture, 24, {}, ""},
        CasReponse{"tcp_write_coils_echo_long", &TramageTcp(), tcpBobines, tcp("0F0013000A02CD01"), Issue::Malformee, 30,
            {}, "0x0005 Réponse mal formée : la longueur MBAP 9 ne correspond pas à la PDU (5 octets)"},
        CasReponse{"tcp_device_id", &TramageTcp(), tcpIdentification, tcp("2B0E0183000003" + kIdentificationBasique),
            Issue::Lignes, 86, kLignesBasiques, ""},
        CasReponse{"tcp_device_id_objects_past_the_end", &TramageTcp(), tcpIdentification,
            tcp("2B0E0183000004" + kIdentificationBasique), Issue::Malformee, 86, {},
            "0x0005 Réponse mal formée : la liste des objets dépasse la fin de la réponse"},
        CasReponse{"tcp_device_id_object_cut", &TramageTcp(), tcpIdentification,
            tcp("2B0E0183000001"
                "0007"
                + hexa("Van")),
            Issue::Malformee, 38, {}, "0x0005 Réponse mal formée : la liste des objets dépasse la fin de la réponse"},
        CasReponse{"tcp_device_id_bytes_left", &TramageTcp(), tcpIdentification,
            tcp("2B0E0183000002" + objet(0, "V") + objet(1, "P") + "0000"), Issue::Malformee, 44, {},
            "0x0005 Réponse mal formée : 2 octets en trop après les objets"},
        CasReponse{"tcp_device_id_other_mei", &TramageTcp(), tcpIdentification, tcp("2B0D0183000000"), Issue::Malformee,
            28, {}, "0x0005 Réponse mal formée : type MEI 0x0D au lieu de 0x0E"},
        CasReponse{"tcp_device_id_exception", &TramageTcp(), tcpIdentification, tcp("AB02"), Issue::Exception, 18, {},
            "0x0005 (0x02) Illegal Data Address"},
        CasReponse{"tcp_header_incomplete", &TramageTcp(), tcpLecture, "000500000008", Issue::Incomplete, 0, {}, ""}),
    [](const testing::TestParamInfo<CasReponse>& info) { return std::string(info.param.nom); });

// The others: each good answer, its exception, and every length that does not hold together.
using F = FonctionCli;
// The requests below have no arguments or short ones; the answers are what varies in the rows that
// use them.
const std::string rtuStatut = requeteRtu(F::StatutException, {});
// Sub-function 00 must come back with its data intact, so both the sub-function and the four data
// bytes are compared with this request.
const std::string rtuEcho = requeteRtu(F::Diagnostic, {"00", "1234ABCD"});
const std::string rtuMessages = requeteRtu(F::Diagnostic, {"0B"});
// A restart changes the device instead of reading it, so its exact echo counts as a write and
// shows no line.
const std::string rtuRedemarrage = requeteRtu(F::Diagnostic, {"01", "FF00"});
const std::string rtuRegistre = requeteRtu(F::Diagnostic, {"02"});
// The data sent is 5678 and the expected answer holds 1234: a sub-function without a name is shown
// as received, not compared as an echo.
const std::string rtuInconnue = requeteRtu(F::Diagnostic, {"0021", "5678"});
const std::string rtuCompteur = requeteRtu(F::CompteurEvenements, {});
const std::string rtuJournal = requeteRtu(F::JournalEvenements, {});
const std::string rtuServeur = requeteRtu(F::IdentifiantServeur, {});
// The protocol's own examples: two records read, one written, a mask, a FIFO.
const std::string rtuFichiers = requeteRtu(F::LectureFichier, {"4:1:2,3:9:2"});
// File 4, record 7 and three registers. The answer to a file write repeats the request, data
// included.
const std::string rtuEcritureFichier = requeteRtu(F::EcritureFichier, {"4:0007:06AF04BE100D"});
// Address, AND mask, then OR mask; the three must come back unchanged.
const std::string rtuMasque = requeteRtu(F::EcritureMasque, {"0004", "00F2", "0025"});
const std::string rtuFifo = requeteRtu(F::LectureFifo, {"04DE"});
// An object given by number is read alone, and the answers to this request carry read code 04
// instead of 01.
const std::string rtuObjet = requeteRtu(F::Identification, {"80"});
// 0C is the total of 12 bytes. Each record is a length of 05, the reference type 06 and two
// registers; the 05 counts the type byte and the four data bytes, not itself.
const std::string kDeuxEnregistrements = "0C" "0506" "0DFE0020" "0506" "33CD0040";
// The second number of a line moves on with the registers: the record asked at 9 fills 0x0009 and
// 0x000A.
const std::vector<std::string> kLignesEnregistrements{"(0x0004:0x0001) - 0x0DFE", "(0x0004:0x0002) - 0x0020",
    "(0x0003:0x0009) - 0x33CD", "(0x0003:0x000A) - 0x0040"};
// The queue's values are numbered from 0, behind a line that gives their count.
const std::vector<std::string> kLignesFifo{"Nombre: 3", "[0] - 0x0004", "[1] - 0x0005", "[2] - 0x0006"};

// The byte count, the announced count and the number of values are separate on purpose, so that a
// row can make them disagree. A consistent queue of three is fifo(8, 3, 3): two bytes for the
// count and six for the values 4, 5 and 6.
std::string fifo(unsigned octets, unsigned compte, unsigned valeurs)
{
    std::string pdu = "18" + EntierEnHexa(octets, 4) + EntierEnHexa(compte, 4);
    for (unsigned i = 0; i < valeurs; ++i)
        pdu += EntierEnHexa(4 + i, 4);
    return pdu;
}

// In a server id, the rows expect the run indicator at the first 00 or FF behind the first byte:
// FF 00 1B 5B has the id FF and is off. Without one, the last byte is taken: 41 42 43 gives the id
// 41 42 and the indicator 0x43. An event log counts six fixed bytes plus its events, so 8 means
// two events. The queue of 32 has consistent counts, 2 + 64 = 66, and is refused for its size
// alone.
INSTANTIATE_TEST_SUITE_P(RtuAutres, Reponse,
    testing::Values(
        CasReponse{"rtu_exception_status", &TramageRtu(), rtuStatut, avecCrc("110749"), Issue::Lignes, 10,
            {"Statut d'exception: 0x49 (bits 7 à 0 : 01001001)"}, ""},
        CasReponse{"rtu_exception_status_exception", &TramageRtu(), rtuStatut, avecCrc("118701"), Issue::Exception, 10,
            {}, "(0x01) Illegal Function"},
        // 00 echoes its data whole, as long as the request.
        CasReponse{"rtu_query_data_echoed", &TramageRtu(), rtuEcho, avecCrc("110800001234ABCD"), Issue::Lignes, 20,
            {"Écho: 1234 ABCD"}, ""},
        CasReponse{"rtu_query_data_differs", &TramageRtu(), rtuEcho, avecCrc("110800001234ABCE"), Issue::EchoDifferent,
            20, {}, "Écho du diagnostic différent"},
        CasReponse{"rtu_query_data_other_sub_function", &TramageRtu(), rtuEcho, avecCrc("110800011234ABCD"),
            Issue::EchoDifferent, 20, {}, "Écho du diagnostic différent"},
        CasReponse{"rtu_bus_messages", &TramageRtu(), rtuMessages, avecCrc("1108000B000C"), Issue::Lignes, 16,
            {"Messages sur le bus: 12"}, ""},
        CasReponse{"rtu_counter_of_another_sub_function", &TramageRtu(), rtuMessages, avecCrc("1108000C000C"),
            Issue::EchoDifferent, 16, {}, "Écho du diagnostic différent"},
        CasReponse{"rtu_restart_acknowledged", &TramageRtu(), rtuRedemarrage, avecCrc("11080001FF00"), Issue::Ecriture,
            16, {}, ""},
        CasReponse{"rtu_restart_other_data", &TramageRtu(), rtuRedemarrage, avecCrc("110800010000"),
            Issue::EchoDifferent, 16, {}, "Écho du diagnostic différent"},
        CasReponse{"rtu_diagnostic_register", &TramageRtu(), rtuRegistre, avecCrc("110800020001"), Issue::Lignes, 16,
            {"Registre de diagnostic: 0x0001"}, ""},
        CasReponse{"rtu_sub_function_without_name", &TramageRtu(), rtuInconnue, avecCrc("110800211234"), Issue::Lignes,
            16, {"Sous-fonction 0x0021: 0x1234"}, ""},
        CasReponse{"rtu_diagnostic_exception", &TramageRtu(), rtuInconnue, avecCrc("118801"), Issue::Exception, 10, {},
            "(0x01) Illegal Function"},
        CasReponse{"rtu_event_counter", &TramageRtu(), rtuCompteur, avecCrc("110B0000000C"), Issue::Lignes, 16,
            {"Statut: 0x0000 (prêt)", "Événements: 12"}, ""},
        CasReponse{"rtu_event_counter_busy", &TramageRtu(), rtuCompteur, avecCrc("110BFFFF0001"), Issue::Lignes, 16,
            {"Statut: 0xFFFF (occupé)", "Événements: 1"}, ""},
        CasReponse{"rtu_event_log", &TramageRtu(), rtuJournal, avecCrc("110C080000000300094080"), Issue::Lignes, 26,
            {"Statut: 0x0000 (prêt)", "Événements: 3", "Messages: 9", "Journal: 40 80"}, ""},
        CasReponse{"rtu_event_log_empty", &TramageRtu(), rtuJournal, avecCrc("110C06123400000000"), Issue::Lignes, 22,
            {"Statut: 0x1234", "Événements: 0", "Messages: 0", "Journal: vide"}, ""},
        CasReponse{"rtu_event_log_too_short", &TramageRtu(), rtuJournal, avecCrc("110C050000000300"),
            Issue::ErreurLongueur, 20, {}, "Erreur Longueur : compte d'octets 5, 6 au moins attendus"},
        // The run indicator wherever the device puts it: behind a two-byte id, behind a text id,
        // behind a one-byte id with text after it.
        CasReponse{"rtu_server_id", &TramageRtu(), rtuServeur, avecCrc("1111055654FF4142"), Issue::Lignes, 20,
            {"Identifiant: 56 54", "Identifiant (texte): \"VT\"", "Indicateur de marche: 0xFF (ON)", "Données: 41 42",
                "Données (texte): \"AB\""},
            ""},
        CasReponse{"rtu_server_id_text_then_run", &TramageRtu(), rtuServeur, avecCrc("111104414243FF"), Issue::Lignes, 18,
            {"Identifiant: 41 42 43", "Identifiant (texte): \"ABC\"", "Indicateur de marche: 0xFF (ON)"}, ""},
        CasReponse{"rtu_server_id_off", &TramageRtu(), rtuServeur, avecCrc("11110401004C4D"), Issue::Lignes, 18,
            {"Identifiant: 01", "Indicateur de marche: 0x00 (OFF)", "Données: 4C 4D", "Données (texte): \"LM\""}, ""},
        CasReponse{"rtu_server_id_run_neither", &TramageRtu(), rtuServeur, avecCrc("111103414243"), Issue::Lignes, 16,
            {"Identifiant: 41 42", "Identifiant (texte): \"AB\"", "Indicateur de marche: 0x43 (ni 0x00 OFF ni 0xFF ON)"},
            ""},
        // Control bytes are no text: in hex only.
        CasReponse{"rtu_server_id_controls", &TramageRtu(), rtuServeur, avecCrc("111104FF001B5B"), Issue::Lignes, 18,
            {"Identifiant: FF", "Indicateur de marche: 0x00 (OFF)", "Données: 1B 5B"}, ""},
        CasReponse{"rtu_server_id_too_short", &TramageRtu(), rtuServeur, avecCrc("11110156"), Issue::ErreurLongueur, 12,
            {}, "Erreur Longueur : compte d'octets 1, 2 au moins attendus"},
        CasReponse{"rtu_file_records", &TramageRtu(), rtuFichiers, avecCrc("1114" + kDeuxEnregistrements),
            Issue::Lignes, 34, kLignesEnregistrements, ""},
        CasReponse{"rtu_file_record_of_another_length", &TramageRtu(), rtuFichiers,
            avecCrc("11140E070600000DFE00200506" "33CD0040"), Issue::ErreurLongueur, 38, {},
            "Erreur Longueur : l'enregistrement 1 annonce 7 octets pour 2 registres demandés (5 attendus)"},
        CasReponse{"rtu_file_record_missing", &TramageRtu(), rtuFichiers, avecCrc("1114060506" "0DFE0020"),
            Issue::ErreurLongueur, 22, {}, "Erreur Longueur : la réponse s'arrête après 1 enregistrement(s) sur 2"},
        // pymodbus 3.0 reads no file: a byte count of 0.
        CasReponse{"rtu_no_file_record", &TramageRtu(), rtuFichiers, avecCrc("111400"), Issue::ErreurLongueur, 10, {},
            "Erreur Longueur : la réponse s'arrête après 0 enregistrement(s) sur 2"},
        CasReponse{"rtu_file_record_past_the_end", &TramageRtu(), rtuFichiers, avecCrc("1114080506" "0DFE00200506"),
            Issue::ErreurLongueur, 26, {}, "Erreur Longueur : l'enregistrement 2 dépasse la fin de la réponse"},
        CasReponse{"rtu_file_records_bytes_left", &TramageRtu(), rtuFichiers,
            avecCrc("11140E0506" "0DFE00200506" "33CD00400000"), Issue::ErreurLongueur, 38, {},
            "Erreur Longueur : 2 octets en trop après les enregistrements"},
        CasReponse{"rtu_file_record_reference_type", &TramageRtu(), rtuFichiers,
            avecCrc("11140C0507" "0DFE00200506" "33CD0040"), Issue::Malformee, 34, {},
            "Réponse mal formée : type de référence 0x07 au lieu de 0x06 (enregistrement 1)"},
        CasReponse{"rtu_file_record_written", &TramageRtu(), rtuEcritureFichier,
            avecCrc("11150D0600040007000306AF04BE100D"), Issue::Ecriture, 36, {}, ""},
        CasReponse{"rtu_file_record_echo_differs", &TramageRtu(), rtuEcritureFichier,
            avecCrc("11150D0600040007000306AF04BE100E"), Issue::EchoDifferent, 36, {}, ""},
        CasReponse{"rtu_mask_write", &TramageRtu(), rtuMasque, avecCrc("1116000400F20025"), Issue::Ecriture, 20, {}, ""},
        CasReponse{"rtu_mask_write_other_mask", &TramageRtu(), rtuMasque, avecCrc("1116000400F20026"),
            Issue::EchoDifferent, 20, {}, ""},
        CasReponse{"rtu_fifo", &TramageRtu(), rtuFifo, avecCrc("11" + fifo(8, 3, 3)), Issue::Lignes, 28, kLignesFifo, ""},
        CasReponse{"rtu_fifo_empty", &TramageRtu(), rtuFifo, avecCrc("11" + fifo(2, 0, 0)), Issue::Lignes, 16,
            {"Nombre: 0"}, ""},
        CasReponse{"rtu_fifo_of_32", &TramageRtu(), rtuFifo, avecCrc("11" + fifo(66, 32, 32)), Issue::ErreurLongueur, 144,
            {}, "Erreur Longueur : 32 valeurs annoncées, une file en tient 31 au plus"},
        CasReponse{"rtu_fifo_count_not_the_byte_counts", &TramageRtu(), rtuFifo, avecCrc("11" + fifo(8, 2, 3)),
            Issue::ErreurLongueur, 28, {}, "Erreur Longueur : compte d'octets 8 pour 2 valeurs (6 attendus)"},
        CasReponse{"rtu_fifo_byte_count_short", &TramageRtu(), rtuFifo, avecCrc("11" + fifo(1, 0, 0).substr(0, 8)),
            Issue::ErreurLongueur, 14, {}, "Erreur Longueur : compte d'octets 1, 2 au moins attendus"},
        CasReponse{"rtu_one_object", &TramageRtu(), rtuObjet, avecCrc("112B0E04830000018003" + hexa("ABC")),
            Issue::Lignes, 30, {"Objet 0x80: ABC"}, ""}),
    [](const testing::TestParamInfo<CasReponse>& info) { return std::string(info.param.nom); });

const std::string tcpStatut = requeteTcp(F::StatutException, {});
// The request's PDU is seven bytes. An answer of five still holds a sub-function and data, so it
// is a differing echo; one of two bytes holds neither, so it is a length error.
const std::string tcpEcho = requeteTcp(F::Diagnostic, {"00", "1234ABCD"});
// A counter answer is five bytes: function, sub-function and value. One byte more makes the MBAP
// length 7 where 6 is due.
const std::string tcpMessages = requeteTcp(F::Diagnostic, {"0B"});
// A count of 8 implies a PDU of ten bytes and so an MBAP length of 11. The row sends nine bytes
// and announces 10, which is why its message shows 10 against 10 and is still an error.
const std::string tcpJournal = requeteTcp(F::JournalEvenements, {});
// A count of 2 gives a PDU of four bytes while five are sent: the byte that the count leaves out
// is reported, not dropped.
const std::string tcpServeur = requeteTcp(F::IdentifiantServeur, {});
const std::string tcpFichiers = requeteTcp(F::LectureFichier, {"4:1:2,3:9:2"});
// The shorter echo in its row is coherent in itself, 0B being seven bytes of description and two
// registers. It differs from the request, so it is an echo error and not a length error.
const std::string tcpEcritureFichier = requeteTcp(F::EcritureFichier, {"4:0007:06AF04BE100D"});
const std::string tcpMasque = requeteTcp(F::EcritureMasque, {"0004", "00F2", "0025"});
// With a byte count of 10, the PDU should have 1 + 2 + 10 = 13 bytes, but the row sends 11 and
// announces 12.
const std::string tcpFifo = requeteTcp(F::LectureFifo, {"04DE"});

// Over Modbus/TCP the MBAP length says where the answer ends: what the PDU says of its own length
// must agree with it.
INSTANTIATE_TEST_SUITE_P(TcpAutres, Reponse,
    testing::Values(CasReponse{"tcp_exception_status", &TramageTcp(), tcpStatut, tcp("0749"), Issue::Lignes, 18,
                        {"Statut d'exception: 0x49 (bits 7 à 0 : 01001001)"}, ""},
        CasReponse{"tcp_exception_status_long", &TramageTcp(), tcpStatut, tcp("074900"), Issue::ErreurLongueur, 20, {},
            "0x0005 Erreur Longueur : la longueur MBAP 4 ne correspond pas à la PDU (2 octets)"},
        CasReponse{"tcp_query_data_echoed", &TramageTcp(), tcpEcho, tcp("080000" "1234ABCD"), Issue::Lignes, 28,
            {"Écho: 1234 ABCD"}, ""},
        // Shorter is no echo either.
        CasReponse{"tcp_query_data_short", &TramageTcp(), tcpEcho, tcp("0800001234"), Issue::EchoDifferent, 24, {},
            "0x0005 Écho du diagnostic différent"},
        CasReponse{"tcp_query_data_cut", &TramageTcp(), tcpEcho, tcp("0800"), Issue::ErreurLongueur, 18, {},
            "0x0005 Erreur Longueur : la longueur MBAP 3 ne correspond pas à la PDU (7 octets)"},
        CasReponse{"tcp_counter_long", &TramageTcp(), tcpMessages, tcp("08000B000C00"), Issue::ErreurLongueur, 26, {},
            "0x0005 Erreur Longueur : la longueur MBAP 7 ne correspond pas à la PDU (5 octets)"},
        CasReponse{"tcp_event_log_byte_count_long", &TramageTcp(), tcpJournal, tcp("0C0800000003000940"),
            Issue::ErreurLongueur, 32, {},
            "0x0005 Erreur Longueur : la longueur MBAP 10 ne correspond pas à la PDU (10 octets)"},
        CasReponse{"tcp_server_id_byte_count_short", &TramageTcp(), tcpServeur, tcp("11025654FF"), Issue::ErreurLongueur,
            24, {}, "0x0005 Erreur Longueur : la longueur MBAP 6 ne correspond pas à la PDU (4 octets)"},
        CasReponse{"tcp_file_records", &TramageTcp(), tcpFichiers, tcp("14" + kDeuxEnregistrements), Issue::Lignes, 42,
            kLignesEnregistrements, ""},
        CasReponse{"tcp_file_records_byte_count_short", &TramageTcp(), tcpFichiers,
            tcp("140B" + kDeuxEnregistrements.substr(2)), Issue::ErreurLongueur, 42, {},
            "0x0005 Erreur Longueur : la longueur MBAP 15 ne correspond pas à la PDU (13 octets)"},
        CasReponse{"tcp_file_record_written", &TramageTcp(), tcpEcritureFichier,
            tcp("150D0600040007000306AF04BE100D"), Issue::Ecriture, 44, {}, ""},
        CasReponse{"tcp_file_record_echo_shorter", &TramageTcp(), tcpEcritureFichier,
            tcp("150B0600040007000206AF04BE"), Issue::EchoDifferent, 40, {}, ""},
        CasReponse{"tcp_mask_write", &TramageTcp(), tcpMasque, tcp("16000400F20025"), Issue::Ecriture, 28, {}, ""},
        CasReponse{"tcp_mask_write_short", &TramageTcp(), tcpMasque, tcp("16000400F2"), Issue::ErreurLongueur, 24, {},
            "0x0005 Erreur Longueur : la longueur MBAP 6 ne correspond pas à la PDU (7 octets)"},
        CasReponse{"tcp_fifo", &TramageTcp(), tcpFifo, tcp(fifo(8, 3, 3)), Issue::Lignes, 36, kLignesFifo, ""},
        CasReponse{"tcp_fifo_byte_count_past_the_frame", &TramageTcp(), tcpFifo, tcp(fifo(10, 3, 3)),
            Issue::ErreurLongueur, 36, {}, "0x0005 Erreur Longueur : la longueur MBAP 12 ne correspond pas à la PDU (13 octets)"},
        CasReponse{"tcp_fifo_exception", &TramageTcp(), tcpFifo, tcp("9803"), Issue::Exception, 18, {},
            "0x0005 (0x03) Illegal Data Value"}),
    [](const testing::TestParamInfo<CasReponse>& info) { return std::string(info.param.nom); });

// What --json gives as values where they are no list, and the registers read again as --type
// says, in the same answer.
TEST(ReponsesEtendues, ValuesForJsonAndTypedRegisters)
{
    // Decodes an RTU answer given without its CRC and keeps just the JSON text.
    const auto json = [](const std::string& requete, const std::string& recu) {
        return DecoderReponseEtendue(TramageRtu(), requete, avecCrc(recu)).valeursJson;
    };
    // 0x49 is 73. The array starts with bit 0, the reverse of the printed line, which goes from
    // bit 7 down to bit 0.
    EXPECT_EQ(json(rtuStatut, "110749"), R"({"status":73,"bits":[1,0,0,1,0,0,1,0]})");
    EXPECT_EQ(json(rtuEcho, "110800001234ABCD"), R"({"sub_function":0,"data":"1234ABCD"})");
    // The sub-function is a decimal number in JSON: 0x0B becomes 11, and the value 000C becomes
    // 12.
    EXPECT_EQ(json(rtuMessages, "1108000B000C"), R"({"sub_function":11,"value":12})");
    EXPECT_EQ(json(rtuJournal, "110C080000000300094080"),
        R"({"status":0,"event_count":3,"message_count":9,"events":[64,128]})");
    // Bytes that are no printable text give null for the text key, which stays present. The hex
    // form is given in both cases.
    EXPECT_EQ(json(rtuServeur, "111104FF001B5B"),
        R"({"server_id":"FF","server_id_text":null,"run_indicator":0,"running":false,)"
        R"("additional_data":"1B5B","additional_data_text":null})");
    // With nothing behind the run indicator, the two keys for additional data are absent rather
    // than empty.
    EXPECT_EQ(json(rtuServeur, "111104414243FF"),
        R"({"server_id":"414243","server_id_text":"ABC","run_indicator":255,"running":true})");
    // Registers are grouped by the record asked, with the file and the first record number beside
    // them; untyped, they are hex strings.
    EXPECT_EQ(json(rtuFichiers, "1114" + kDeuxEnregistrements),
        R"([{"file":4,"record":1,"values":["0x0DFE","0x0020"]},{"file":3,"record":9,"values":["0x33CD","0x0040"]}])");
    EXPECT_EQ(json(rtuFifo, "11" + fifo(8, 3, 3)), R"({"count":3,"values":["0x0004","0x0005","0x0006"]})");

    ReponseEtendue fichiers = DecoderReponseEtendue(TramageRtu(), rtuFichiers, avecCrc("1114" + kDeuxEnregistrements));
    // The typing works from the request's PDU, so the slave byte is skipped first. The answer is
    // rewritten in place: lines and JSON both change.
    TyperReponseEtendue(VueOctets::DeTexteHexa(rtuFichiers).Depuis(1), fichiers, TypeValeur::U32, Ordre::CDAB, "");
    // CDAB puts the second register first: 0DFE 0020 is read as 0x00200DFE, which is 2100734. Two
    // registers now make one line, at the number of the first.
    EXPECT_EQ(fichiers.lignes, (std::vector<std::string>{"(0x0004:0x0001) - 2100734", "(0x0003:0x0009) - 4207565"}));
    // Typed values are plain JSON numbers, no longer quoted strings.
    EXPECT_EQ(fichiers.valeursJson,
        R"([{"file":4,"record":1,"values":[2100734]},{"file":3,"record":9,"values":[4207565]}])");
    EXPECT_TRUE(fichiers.erreur.empty());

    // A queue of three registers makes one u32 and leaves one: said, as a read of registers says it.
    ReponseEtendue file = DecoderReponseEtendue(TramageTcp(), tcpFifo, tcp(fifo(8, 3, 3)));
    // Over Modbus/TCP, seven header bytes come before the PDU. The last argument is the prefix for
    // the error text, here the transaction.
    TyperReponseEtendue(VueOctets::DeTexteHexa(tcpFifo).Depuis(7), file, TypeValeur::U32, Ordre::ABCD, "0x0005 ");
    // With ABCD the first register is the high half: 0004 0005 is 0x00040005 = 262149.
    EXPECT_EQ(file.lignes, (std::vector<std::string>{"Nombre: 3", "[0] - 262149"}));
    // The complete value is kept beside the error, and [2] is the index of the register left over.
    EXPECT_EQ(file.erreur, "0x0005 [2] Valeur u32 incomplète : 1 registre sur 2");
    // The count is still that of the registers in the queue, 3, not that of the typed values.
    EXPECT_EQ(file.valeursJson, R"({"count":3,"values":[262149]})");

    // hex leaves the answer as it is; an answer that is not a read is not typed.
    ReponseEtendue hexa = DecoderReponseEtendue(TramageRtu(), rtuFifo, avecCrc("11" + fifo(8, 3, 3)));
    // The order passed, DCBA, would reverse the bytes of a typed value, so it would show if it
    // were applied here.
    TyperReponseEtendue(VueOctets::DeTexteHexa(rtuFifo).Depuis(1), hexa, TypeValeur::Hexa, Ordre::DCBA, "");
    EXPECT_EQ(hexa.lignes, kLignesFifo);
}

// One object read alone is never followed up, whatever the device says of more.
TEST(ReponsesEtendues, AnObjectReadAloneHasNoFollowUp)
{
    // The answer sets "more follows" to FF and names 81 as the next object, which would start a
    // follow-up for a request by category.
    const ReponseEtendue r
        = DecoderReponseEtendue(TramageRtu(), rtuObjet, avecCrc("112B0E0483FF81018003" + hexa("ABC")));
    ASSERT_EQ(quoi(r), Issue::Lignes);
    // Checked before the next line reads through the optional.
    ASSERT_TRUE(r.identification);
    EXPECT_FALSE(r.identification->suite);
}

// Sorts the outcomes by whether they count as errors: successes, foreign answers and incomplete
// ones do not.
TEST(ReponsesEtendues, BitsAreValuesAndErrorsAreCounted)
{
    const ReponseEtendue bits = DecoderReponseEtendue(TramageRtu(), rtuTroisBits, avecCrc("110201FD"));
    // Three values for the three bits asked; the padding bits of the byte do not reach the JSON.
    EXPECT_EQ(ValeursJson(bits.valeurs), "[1,0,1]");
    EXPECT_FALSE(bits.CompteUneErreur());
    EXPECT_FALSE(DecoderReponseEtendue(TramageRtu(), rtuBobine, "110500ACFF004E8B").CompteUneErreur());
    // A differing echo, an exception, a bad CRC, another function and a wrong byte count. The
    // request is chosen from the answer's second byte: 01 goes with the coil read, the others with
    // the coil write.
    for (const std::string& recu : {avecCrc("110500AC0000"), avecCrc("118502"), std::string("1181020000"),
             avecCrc("11030200FF"), avecCrc("110104CDD64D70")})
        EXPECT_TRUE(DecoderReponseEtendue(TramageRtu(), recu.substr(2, 2) == "01" ? rtuLecture : rtuBobine, recu)
                        .CompteUneErreur())
            << recu;
    // An answer from slave 0x12 concerns another exchange, so it is not held against this one.
    EXPECT_FALSE(DecoderReponseEtendue(TramageRtu(), rtuLecture, avecCrc("120105CDD64D701B")).CompteUneErreur());
    EXPECT_FALSE(DecoderReponseEtendue(TramageRtu(), rtuLecture, "1101").CompteUneErreur());
}

TEST(ReponsesEtendues, DeviceIdentificationKeepsTheAnswersFields)
{
    // After 2B 0E come read code 01, conformity 82, FF for more to come, 02 as the next object,
    // and a count of one object.
    const ReponseEtendue r
        = DecoderReponseEtendue(TramageTcp(), tcpIdentification, tcp("2B0E0182FF0201" + objet(0x01, "vantrel-slave")));
    ASSERT_EQ(quoi(r), Issue::Lignes);
    ASSERT_TRUE(r.identification);
    EXPECT_EQ(*r.identification, (Identification{0x01, 0x82, true, 0x02, {{0x01, "vantrel-slave"}}}));
    // In JSON, a known object is keyed by its name instead of its number.
    EXPECT_EQ(IdentificationJson(r.identification->objets), R"({"ProductCode":"vantrel-slave"})");
}

// Builds a decoded answer directly, without a frame, as the follow-up works on these fields. The
// first two are fixed, since the tests below vary the others.
Identification reponse(bool suite, uint8_t suivant, std::vector<ObjetIdentification> objets)
{
    return Identification{0x01, 0x81, suite, suivant, std::move(objets)};
}

// Walks through one follow-up in three answers: Demande says which object is being asked, Apres
// takes the answer and says which one to ask next, and Objets gives what has been gathered.
TEST(SuiteIdentification, AsksForTheNextObjectUntilTheDeviceIsDone)
{
    SuiteIdentification suite;
    // A new follow-up starts at object 0x00, before any answer has been given to it.
    EXPECT_EQ(suite.Demande(), 0x00);
    const auto e1 = suite.Apres(reponse(true, 0x01, {{0x00, "Vantrel"}}));
    EXPECT_EQ(e1.suivant, std::optional<uint8_t>(0x01));
    // Apres has moved the current request on by itself; the next announcement will be measured
    // against 0x01.
    EXPECT_EQ(suite.Demande(), 0x01);
    const auto e2 = suite.Apres(reponse(true, 0x02, {{0x01, "vantrel-slave"}}));
    EXPECT_EQ(e2.suivant, std::optional<uint8_t>(0x02));
    // With "more follows" off, the next object of 0x00 is not looked at; otherwise it would be
    // taken for a step backwards.
    const auto e3 = suite.Apres(reponse(false, 0x00, {{0x02, "3.0"}}));
    EXPECT_EQ(e3.suivant, std::nullopt);
    EXPECT_TRUE(e3.erreur.empty());
    // The objects of the three answers stand in the order received, as one list.
    EXPECT_EQ(
        suite.Objets(), (std::vector<ObjetIdentification>{{0x00, "Vantrel"}, {0x01, "vantrel-slave"}, {0x02, "3.0"}}));

    // The request that follows asks from that object.
    RequeteEtendue r = FaireRequeteEtendue(FonctionCli::Identification, {});
    // Only the object changes in an ordinary identification request, which gives the last byte,
    // 02, of the PDU below.
    r.objet = *e2.suivant;
    EXPECT_EQ(ConstruirePduEtendue(r), "2B0E0102");
}

// A follow-up goes on only if the announced object is beyond the one just asked. The same object
// or an earlier one would make the client ask in circles.
TEST(SuiteIdentification, ADeviceThatDoesNotMoveOnEndsTheFollowUp)
{
    SuiteIdentification memeObjet;
    EXPECT_EQ(memeObjet.Apres(reponse(true, 0x00, {{0x00, "V"}})).erreur,
        "Identification : l'esclave annonce encore l'objet 0x00 après avoir reçu la demande de l'objet 0x00, suite "
        "abandonnée");
    // Giving up does not lose what came with the last answer.
    EXPECT_EQ(memeObjet.Objets().size(), 1u);

    SuiteIdentification enArriere;
    // A jump is allowed: from 0x00 to 0x03, even with no object in the answer.
    ASSERT_EQ(enArriere.Apres(reponse(true, 0x03, {})).suivant, std::optional<uint8_t>(0x03));
    // 0x01 is behind the 0x03 just asked, so the follow-up ends with an error instead of going
    // back.
    const auto e = enArriere.Apres(reponse(true, 0x01, {}));
    EXPECT_EQ(e.suivant, std::nullopt);
    EXPECT_EQ(e.erreur,
        "Identification : l'esclave annonce encore l'objet 0x01 après avoir reçu la demande de l'objet 0x03, suite "
        "abandonnée");

    // A device that always says "more follows" and moves on by one: bounded by the object ids.
    SuiteIdentification parUn;
    int suites = 0;
    // The limit of 1000 just keeps the test from running forever if the follow-up were not to stop
    // by itself.
    for (int i = 0; i < 1000; ++i) {
        // At 0xFF, adding one wraps to 0x00 in eight bits. That is not beyond 0xFF, so this is the
        // step that ends the loop.
        const auto etape = parUn.Apres(reponse(true, static_cast<uint8_t>(parUn.Demande() + 1), {}));
        if (!etape.suivant) {
            EXPECT_FALSE(etape.erreur.empty());
            break;
        }
        ++suites;
    }
    // From 0x00, the objects 0x01 to 0xFF are accepted in turn, which makes 255 steps before the
    // one that wraps.
    EXPECT_EQ(suites, 255);
}

} // namespace
