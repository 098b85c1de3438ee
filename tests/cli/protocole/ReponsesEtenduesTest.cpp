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
    ReponseEtendue::Avancement avancement = ReponseEtendue::Avancement::Jugee;
    vantrel::Issue issue = vantrel::Issue::Lecture;
    bool operator==(const Quoi& autre) const
    {
        return avancement == autre.avancement && (avancement != ReponseEtendue::Avancement::Jugee || issue == autre.issue);
    }
};

Quoi quoi(const ReponseEtendue& r)
{
    return {r.avancement, r.issue};
}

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
constexpr Quoi Incomplete{A::Incomplete};
constexpr Quoi Etrangere{A::Etrangere};
constexpr Quoi Lignes{A::Jugee, I::Lecture};
constexpr Quoi Ecriture{A::Jugee, I::Ecriture};
constexpr Quoi EchoDifferent{A::Jugee, I::EchoDifferent};
constexpr Quoi Exception{A::Jugee, I::Exception};
constexpr Quoi ErreurCrc{A::Jugee, I::ErreurCrc};
constexpr Quoi Malformee{A::Jugee, I::MalFormee};
constexpr Quoi CodeCommande{A::Jugee, I::CodeCommandeInconnu};
constexpr Quoi CodeErreur{A::Jugee, I::CodeErreurInconnu};
} // namespace Issue

std::string avecCrc(const std::string& trame)
{
    return trame + CrcTexte(trame);
}

std::string hexa(std::string_view texte)
{
    std::string h;
    for (const char c : texte)
        AppendHexByte(h, static_cast<uint8_t>(c));
    return h;
}

// An object of a device identification answer: id, length, value.
std::string objet(uint8_t id, std::string_view valeur)
{
    return IntToHex(id, 2) + IntToHex(valeur.size(), 2) + hexa(valeur);
}

std::string requeteRtu(FonctionCli f, const std::vector<std::string>& arguments)
{
    return TramageRtu().Envelopper("", "11", ConstruirePduEtendue(FaireRequeteEtendue(f, arguments)));
}

std::string requeteTcp(FonctionCli f, const std::vector<std::string>& arguments)
{
    return TramageTcp().Envelopper("0x0004", "11", ConstruirePduEtendue(FaireRequeteEtendue(f, arguments)));
}

// The 37 bits pymodbus 3.0 packs as CD D6 4D 70 1B (ReadCoilsResponse), first bit first.
const std::string kBits37 = "1011001101101011101100100000111011011";

std::vector<std::string> lignesDeBits(unsigned adresse, const std::string& bits)
{
    std::vector<std::string> lignes;
    for (size_t i = 0; i < bits.size(); ++i)
        lignes.push_back("(0x" + IntToHex(adresse + i, 4) + ") - " + bits[i]);
    return lignes;
}

const std::string kIdentificationBasique = objet(0x00, "Vantrel") + objet(0x01, "vantrel-slave") + objet(0x02, "3.0");
const std::vector<std::string> kLignesBasiques{
    "VendorName: Vantrel", "ProductCode: vantrel-slave", "MajorMinorRevision: 3.0"};

struct CasReponse {
    const char* nom;
    const Tramage* trame;
    std::string requete;
    std::string recu;
    Quoi issue;
    size_t longueur; // characters taken
    std::vector<std::string> lignes;
    std::string erreur;
    // Judged from its first bytes, without waiting for an end nothing tells.
    bool jugeeAvantSaFin = false;
};

void PrintTo(const CasReponse& c, std::ostream* os)
{
    *os << c.nom;
}

class Reponse : public testing::TestWithParam<CasReponse> {};

TEST_P(Reponse, DecodesTheAnswerFromTheRequestAndTheBytes)
{
    const CasReponse& c = GetParam();
    const ReponseEtendue r = DecoderReponseEtendue(*c.trame, c.requete, c.recu);
    EXPECT_EQ(quoi(r), c.issue);
    EXPECT_EQ(r.longueur, c.longueur);
    EXPECT_EQ(r.lignes, c.lignes);
    EXPECT_EQ(r.erreur, c.erreur);
    if (c.jugeeAvantSaFin || c.issue.avancement != ReponseEtendue::Avancement::Jugee)
        return;
    // Incomplete until its last byte is in, however the bytes come.
    for (size_t n = 0; n < c.recu.size(); n += 2)
        EXPECT_EQ(DecoderReponseEtendue(*c.trame, c.requete, c.recu.substr(0, n)).avancement, ReponseEtendue::Avancement::Incomplete) << n;
    // A following answer glued behind it is left for the next call.
    const ReponseEtendue suivie = DecoderReponseEtendue(*c.trame, c.requete, c.recu + c.recu);
    EXPECT_EQ(quoi(suivie), c.issue);
    EXPECT_EQ(suivie.longueur, c.longueur);
}

// A device may send anything: cut, changed or grown, an answer never makes the decoder read past
// the text (checked under AddressSanitizer) nor take more than it got.
TEST_P(Reponse, AnyBytesGiveAnOutcomeWithinTheText)
{
    const CasReponse& c = GetParam();
    const auto essayer = [&](const std::string& recu) {
        const ReponseEtendue r = DecoderReponseEtendue(*c.trame, c.requete, recu);
        EXPECT_LE(r.longueur, recu.size()) << recu;
        if (r.avancement == ReponseEtendue::Avancement::Incomplete) {
            EXPECT_TRUE(r.longueur == 0 && r.erreur.empty() && r.lignes.empty()) << recu;
        }
        // Whatever is judged is taken, so that the session moves on.
        if (r.Jugee()) {
            EXPECT_GT(r.longueur, 0u) << recu;
        }
        if (r.CompteUneErreur()) {
            EXPECT_TRUE(!r.erreur.empty() || r.issue == vantrel::Issue::EchoDifferent) << recu;
        }
    };
    for (size_t i = 0; i + 1 < c.recu.size(); i += 2) {
        for (const char* octet : {"00", "FF", "7F", "80", "01"}) {
            std::string change = c.recu;
            change.replace(i, 2, octet);
            essayer(change);
            essayer(change.substr(0, i + 2));
        }
    }
    essayer(c.recu + "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
}

const std::string rtuLecture = requeteRtu(FonctionCli::LectureBobines, {"0013", "37"});
const std::string rtuTroisBits = requeteRtu(FonctionCli::LectureEntrees, {"0010", "3"});
const std::string rtuBobine = requeteRtu(FonctionCli::EcritureBobine, {"00AC", "1"});
const std::string rtuBobines = requeteRtu(FonctionCli::EcritureBobines, {"0013", "1011001110"});
const std::string rtuIdentification = requeteRtu(FonctionCli::Identification, {});
const std::string tcpLecture = requeteTcp(FonctionCli::LectureBobines, {"0013", "37"});
const std::string tcpBobine = requeteTcp(FonctionCli::EcritureBobine, {"00AC", "1"});
const std::string tcpBobines = requeteTcp(FonctionCli::EcritureBobines, {"0013", "1011001110"});
const std::string tcpIdentification = requeteTcp(FonctionCli::Identification, {});

std::string tcp(const std::string& pdu, int longueurMbap = -1)
{
    const size_t longueur = longueurMbap >= 0 ? static_cast<size_t>(longueurMbap) : 1 + pdu.size() / 2;
    return "00050000" + IntToHex(longueur, 4) + "11" + pdu;
}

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

TEST(ReponsesEtendues, BitsAreValuesAndErrorsAreCounted)
{
    const ReponseEtendue bits = DecoderReponseEtendue(TramageRtu(), rtuTroisBits, avecCrc("110201FD"));
    EXPECT_EQ(ValeursJson(bits.valeurs), "[1,0,1]");
    EXPECT_FALSE(bits.CompteUneErreur());
    EXPECT_FALSE(DecoderReponseEtendue(TramageRtu(), rtuBobine, "110500ACFF004E8B").CompteUneErreur());
    for (const std::string& recu : {avecCrc("110500AC0000"), avecCrc("118502"), std::string("1181020000"),
             avecCrc("11030200FF"), avecCrc("110104CDD64D70")})
        EXPECT_TRUE(DecoderReponseEtendue(TramageRtu(), recu.substr(2, 2) == "01" ? rtuLecture : rtuBobine, recu)
                        .CompteUneErreur())
            << recu;
    EXPECT_FALSE(DecoderReponseEtendue(TramageRtu(), rtuLecture, avecCrc("120105CDD64D701B")).CompteUneErreur());
    EXPECT_FALSE(DecoderReponseEtendue(TramageRtu(), rtuLecture, "1101").CompteUneErreur());
}

TEST(ReponsesEtendues, DeviceIdentificationKeepsTheAnswersFields)
{
    const ReponseEtendue r
        = DecoderReponseEtendue(TramageTcp(), tcpIdentification, tcp("2B0E0182FF0201" + objet(0x01, "vantrel-slave")));
    ASSERT_EQ(quoi(r), Issue::Lignes);
    ASSERT_TRUE(r.identification);
    EXPECT_EQ(*r.identification, (Identification{0x01, 0x82, true, 0x02, {{0x01, "vantrel-slave"}}}));
    EXPECT_EQ(IdentificationJson(r.identification->objets), R"({"ProductCode":"vantrel-slave"})");
}

Identification reponse(bool suite, uint8_t suivant, std::vector<ObjetIdentification> objets)
{
    return Identification{0x01, 0x81, suite, suivant, std::move(objets)};
}

TEST(SuiteIdentification, AsksForTheNextObjectUntilTheDeviceIsDone)
{
    SuiteIdentification suite;
    EXPECT_EQ(suite.Demande(), 0x00);
    const auto e1 = suite.Apres(reponse(true, 0x01, {{0x00, "Vantrel"}}));
    EXPECT_EQ(e1.suivant, std::optional<uint8_t>(0x01));
    EXPECT_EQ(suite.Demande(), 0x01);
    const auto e2 = suite.Apres(reponse(true, 0x02, {{0x01, "vantrel-slave"}}));
    EXPECT_EQ(e2.suivant, std::optional<uint8_t>(0x02));
    const auto e3 = suite.Apres(reponse(false, 0x00, {{0x02, "3.0"}}));
    EXPECT_EQ(e3.suivant, std::nullopt);
    EXPECT_TRUE(e3.erreur.empty());
    EXPECT_EQ(
        suite.Objets(), (std::vector<ObjetIdentification>{{0x00, "Vantrel"}, {0x01, "vantrel-slave"}, {0x02, "3.0"}}));

    // The request that follows asks from that object.
    RequeteEtendue r = FaireRequeteEtendue(FonctionCli::Identification, {});
    r.objet = *e2.suivant;
    EXPECT_EQ(ConstruirePduEtendue(r), "2B0E0102");
}

TEST(SuiteIdentification, ADeviceThatDoesNotMoveOnEndsTheFollowUp)
{
    SuiteIdentification memeObjet;
    EXPECT_EQ(memeObjet.Apres(reponse(true, 0x00, {{0x00, "V"}})).erreur,
        "Identification : l'esclave annonce encore l'objet 0x00 après avoir reçu la demande de l'objet 0x00, suite "
        "abandonnée");
    EXPECT_EQ(memeObjet.Objets().size(), 1u);

    SuiteIdentification enArriere;
    ASSERT_EQ(enArriere.Apres(reponse(true, 0x03, {})).suivant, std::optional<uint8_t>(0x03));
    const auto e = enArriere.Apres(reponse(true, 0x01, {}));
    EXPECT_EQ(e.suivant, std::nullopt);
    EXPECT_EQ(e.erreur,
        "Identification : l'esclave annonce encore l'objet 0x01 après avoir reçu la demande de l'objet 0x03, suite "
        "abandonnée");

    // A device that always says "more follows" and moves on by one: bounded by the object ids.
    SuiteIdentification parUn;
    int suites = 0;
    for (int i = 0; i < 1000; ++i) {
        const auto etape = parUn.Apres(reponse(true, static_cast<uint8_t>(parUn.Demande() + 1), {}));
        if (!etape.suivant) {
            EXPECT_FALSE(etape.erreur.empty());
            break;
        }
        ++suites;
    }
    EXPECT_EQ(suites, 255);
}

} // namespace
