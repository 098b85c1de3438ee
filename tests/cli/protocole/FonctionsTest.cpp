// The requests only vantrel-cli sends: their checks, then their frames over both links.
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/Tramage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel::cli;

namespace {

// Checks, from the words typed to the digits sent, how a request is built and when it is refused.
// FaireRequeteEtendue turns a function and its words into a request, VerifierRequeteEtendue judges
// it and reports each failed check through a callback, ConstruirePduEtendue writes its PDU in hex,
// and TramageRtu and TramageTcp put that PDU in a frame. Verification rows compare the messages;
// Trames rows must pass the same check first, then are compared digit for digit on both links.
// Plain tests cover the size of a list of records, typed registers and the table of words. Each
// test builds its own request, so they can run in any order.
struct CasVerification {
    FonctionCli fonction;
    // The words behind the request's own, exactly as typed: blanks, signs and letter case are part
    // of what is tested.
    std::vector<std::string> arguments;
    // In the order the checks report them; an empty list means that the request must be accepted.
    std::vector<std::string> messages;
    // How registers written are typed (--type).
    TypeValeur type = TypeValeur::Hexa;
};

// gtest finds this by the argument's type and shows its text for a failing row, whose test name
// holds only an index. The row's type is not passed on here, so the text does not show it: look at
// the row itself when a typed value fails.
void PrintTo(const CasVerification& c, std::ostream* os)
{
    *os << FaireRequeteEtendue(c.fonction, c.arguments).texte;
}

// Carries no state; it only ties the rows to the test. Its instances run as Table/Verification and
// Autres/Verification, which is why the plain TEST further down can also use the suite name
// Verification without a clash.
class Verification : public testing::TestWithParam<CasVerification> {};

// The callback collects the messages and the whole list is compared, so a missing message, an
// extra one or a change of order fails the row. A request with two bad fields must report both:
// the checks go on after the first failure.
TEST_P(Verification, ReportsEachFailedCheckBehindTheRequest)
{
    const CasVerification& c = GetParam();
    std::vector<std::string> messages;
    // Unlike PrintTo, this passes the row's type: it decides whether 3.5 is a value or bad hex,
    // and whether 3 registers can hold whole u32 values. The lambda writes to the local list by
    // reference, and the list outlives the call.
    const bool valide = VerifierRequeteEtendue(
        FaireRequeteEtendue(c.fonction, c.arguments, c.type), [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(messages, c.messages);
    // The return value and the messages must agree: a refusal without a message, or a message with
    // a request accepted, fails here even when the list above is as expected.
    EXPECT_EQ(valide, c.messages.empty());
}

using F = FonctionCli;

// Most limits are tested from both sides: 2000 coils pass and 2001 do not, 1968 written bits pass
// and 1969 do not. Messages start with the request's text in brackets, its words joined by single
// blanks, so two empty arguments leave two blanks after read-coils. For raw, 41 and 504 zeros make
// 1 + 252 = 253 bytes, the longest taken; two more digits make 254. The digits 410 fail only on
// their odd count, since 41 is a valid function code, while a lone 0 fails on both checks.
INSTANTIATE_TEST_SUITE_P(Table, Verification,
    testing::Values(CasVerification{F::LectureBobines, {"0010", "5"}, {}},
        CasVerification{F::LectureBobines, {"0010", "2000"}, {}}, CasVerification{F::LectureEntrees, {"ffff", "1"}, {}},
        CasVerification{F::LectureBobines, {"0010", "5000"}, {"(read-coils 0010 5000) Longueur non valide !!!"}},
        CasVerification{F::LectureBobines, {"0010", "2001"}, {"(read-coils 0010 2001) Longueur non valide !!!"}},
        CasVerification{F::LectureEntrees, {"0010", "0"}, {"(read-discrete 0010 0) Longueur non valide !!!"}},
        // Lengths are decimal: no sign, no hex, no blank.
        CasVerification{F::LectureEntrees, {"0010", "0x10"}, {"(read-discrete 0010 0x10) Longueur non valide !!!"}},
        CasVerification{F::LectureEntrees, {"0010", "-1"}, {"(read-discrete 0010 -1) Longueur non valide !!!"}},
        CasVerification{F::LectureEntrees, {"0010", " 8"}, {"(read-discrete 0010  8) Longueur non valide !!!"}},
        CasVerification{
            F::LectureEntrees, {"0010", "99999999999"}, {"(read-discrete 0010 99999999999) Longueur non valide !!!"}},
        CasVerification{F::LectureBobines, {"10", "5"}, {"(read-coils 10 5) Adresse non valide !!!"}},
        CasVerification{F::LectureBobines, {"00100", "5"}, {"(read-coils 00100 5) Adresse non valide !!!"}},
        CasVerification{F::LectureBobines, {"00G0", "5"}, {"(read-coils 00G0 5) Adresse non valide !!!"}},
        CasVerification{F::LectureBobines, {"", ""},
            {"(read-coils  ) Adresse non valide !!!", "(read-coils  ) Longueur non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", "1"}, {}}, CasVerification{F::EcritureBobine, {"0010", "0"}, {}},
        CasVerification{F::EcritureBobine, {"0010", "2"}, {"(write-coil 0010 2) Data non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", "01"}, {"(write-coil 0010 01) Data non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", "ON"}, {"(write-coil 0010 ON) Data non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", ""}, {"(write-coil 0010 ) Data absent !!!"}},
        CasVerification{F::EcritureBobines, {"0010", "10110"}, {}},
        CasVerification{F::EcritureBobines, {"0010", std::string(1968, '1')}, {}},
        CasVerification{F::EcritureBobines, {"0010", std::string(1969, '0')},
            {"(write-coils 0010 " + std::string(1969, '0') + ") Data non valide !!!"}},
        CasVerification{F::EcritureBobines, {"0010", "1012"}, {"(write-coils 0010 1012) Data non valide !!!"}},
        CasVerification{F::EcritureBobines, {"0010", "1 0"}, {"(write-coils 0010 1 0) Data non valide !!!"}},
        CasVerification{F::EcritureBobines, {"XYZ", ""},
            {"(write-coils XYZ ) Adresse non valide !!!", "(write-coils XYZ ) Data absent !!!"}},
        CasVerification{F::Identification, {}, {}},
        // raw: one word of hex digits, whole bytes, 1 to 253 of them, a function code of 01 to 7F.
        CasVerification{F::Brute, {"4105"}, {}}, CasVerification{F::Brute, {"2b0e0100"}, {}},
        CasVerification{F::Brute, {"7F"}, {}}, CasVerification{F::Brute, {"41" + std::string(504, '0')}, {}},
        CasVerification{F::Brute, {""}, {"(raw ) PDU absente !!!"}},
        CasVerification{F::Brute, {"41 05"},
            {"(raw 41 05) PDU non valide : des chiffres hexadécimaux seulement, sans espace !!!"}},
        CasVerification{F::Brute, {"0x4105"},
            {"(raw 0x4105) PDU non valide : des chiffres hexadécimaux seulement, sans espace !!!"}},
        CasVerification{F::Brute, {"410"}, {"(raw 410) PDU non valide : un nombre impair de chiffres !!!"}},
        CasVerification{F::Brute, {"0"},
            {"(raw 0) PDU non valide : un nombre impair de chiffres !!!",
                "(raw 0) Code fonction non valide : de 01 à 7F !!!"}},
        CasVerification{F::Brute, {"41" + std::string(506, '0')},
            {"(raw 41" + std::string(506, '0') + ") PDU trop longue : 254 octets, 253 au plus !!!"}},
        // 00 is no function code; from 80 on, the answer could not be told from an exception.
        CasVerification{F::Brute, {"00"}, {"(raw 00) Code fonction non valide : de 01 à 7F !!!"}},
        CasVerification{F::Brute, {"8101"}, {"(raw 8101) Code fonction non valide : de 01 à 7F !!!"}},
        CasVerification{F::Brute, {"FF"}, {"(raw FF) Code fonction non valide : de 01 à 7F !!!"}}));

// The others' limits, each checked before anything is sent.
INSTANTIATE_TEST_SUITE_P(Autres, Verification,
    testing::Values(CasVerification{F::StatutException, {}, {}}, CasVerification{F::CompteurEvenements, {}, {}},
        CasVerification{F::JournalEvenements, {}, {}}, CasVerification{F::IdentifiantServeur, {}, {}},
        // Read Device Identification: a category, or an object read alone.
        CasVerification{F::Identification, {"basic"}, {}}, CasVerification{F::Identification, {"REGULAR"}, {}},
        CasVerification{F::Identification, {"extended"}, {}}, CasVerification{F::Identification, {"80"}, {}},
        CasVerification{F::Identification, {"5"}, {}},
        CasVerification{F::Identification, {"full"},
            {"(read-device-id full) Catégorie non valide : basic, regular, extended ou un objet, 00 à FF !!!"}},
        CasVerification{F::Identification, {"100"},
            {"(read-device-id 100) Catégorie non valide : basic, regular, extended ou un objet, 00 à FF !!!"}},
        // Diagnostics: any sub-function in two or four digits; one word of data, or for 00 whole
        // words up to what the PDU holds.
        CasVerification{F::Diagnostic, {"00"}, {}}, CasVerification{F::Diagnostic, {"00", "1234abcd"}, {}},
        CasVerification{F::Diagnostic, {"0000", "1234"}, {}}, CasVerification{F::Diagnostic, {"0B"}, {}},
        CasVerification{F::Diagnostic, {"0021", "FFFF"}, {}},
        CasVerification{F::Diagnostic, {"00", std::string(500, 'A')}, {}},
        CasVerification{F::Diagnostic, {"0G"}, {"(diagnostic 0G) Sous-fonction non valide !!!"}},
        CasVerification{F::Diagnostic, {"000"}, {"(diagnostic 000) Sous-fonction non valide !!!"}},
        CasVerification{F::Diagnostic, {"12345"}, {"(diagnostic 12345) Sous-fonction non valide !!!"}},
        CasVerification{F::Diagnostic, {"0B", "12"}, {"(diagnostic 0B 12) Data non valide !!!"}},
        CasVerification{F::Diagnostic, {"0B", "00000000"}, {"(diagnostic 0B 00000000) Data non valide !!!"}},
        CasVerification{F::Diagnostic, {"00", "123"}, {"(diagnostic 00 123) Data non valide !!!"}},
        CasVerification{F::Diagnostic, {"00", "12G4"}, {"(diagnostic 00 12G4) Data non valide !!!"}},
        CasVerification{F::Diagnostic, {"00", std::string(504, 'A')},
            {"(diagnostic 00 " + std::string(504, 'A') + ") Data trop longue : 252 octets, 250 au plus !!!"}},
        // File records: file 0 is reserved, records end at 270F, and the request and its answer
        // each fit a PDU.
        CasVerification{F::LectureFichier, {"1:0010:4"}, {}},
        CasVerification{F::LectureFichier, {"1:10:2,ffff:270F:1"}, {}},
        CasVerification{F::LectureFichier, {"1:0:124"}, {}},
        CasVerification{F::LectureFichier, {"0:0010:4"},
            {"(read-file-record 0:0010:4) Fichier non valide : « 0:0010:4 » : 0 est réservé (1 à FFFF) !!!"}},
        CasVerification{F::LectureFichier, {"1:2710:1"},
            {"(read-file-record 1:2710:1) Enregistrement non valide : « 1:2710:1 » : 0x2710 au-delà de 0x270F !!!"}},
        CasVerification{F::LectureFichier, {"1:0010:0"},
            {"(read-file-record 1:0010:0) Longueur non valide : « 1:0010:0 » !!!"}},
        CasVerification{F::LectureFichier, {"1:0010:x"},
            {"(read-file-record 1:0010:x) Longueur non valide : « 1:0010:x » !!!"}},
        CasVerification{F::LectureFichier, {"1:0010"},
            {"(read-file-record 1:0010) Enregistrement non valide : « 1:0010 » (FICHIER:ENREG:LONG) !!!"}},
        CasVerification{F::LectureFichier, {"10000:0:1"},
            {"(read-file-record 10000:0:1) Enregistrement non valide : « 10000:0:1 » (FICHIER:ENREG:LONG) !!!"}},
        CasVerification{F::LectureFichier, {"1:0:1,"},
            {"(read-file-record 1:0:1,) Enregistrement non valide : «  » (FICHIER:ENREG:LONG) !!!"}},
        CasVerification{F::LectureFichier, {"1:0:125"},
            {"(read-file-record 1:0:125) Réponse trop longue : 254 octets de PDU, 253 au plus !!!"}},
        CasVerification{F::LectureFichier, {"1:0010:3"},
            {"(read-file-record 1:0010:3) Longueur non valide pour u32 : 3 registres, pas un multiple de 2 !!!"},
            TypeValeur::U32},
        CasVerification{F::EcritureFichier, {"1:0010:12345678,2:0:abcd"}, {}},
        CasVerification{F::EcritureFichier, {"1:0010:3.5,-2,2:0000:7"}, {}, TypeValeur::F32},
        CasVerification{F::EcritureFichier, {"1:0010:123"},
            {"(write-file-record 1:0010:123) Data non valide : « 1:0010:123 » !!!"}},
        CasVerification{F::EcritureFichier, {"1:0010:"}, {"(write-file-record 1:0010:) Data non valide : « 1:0010: » !!!"}},
        // Hex data holds no comma: what follows one must name its own file and record.
        CasVerification{F::EcritureFichier, {"1:0010:1234,5678"},
            {"(write-file-record 1:0010:1234,5678) Enregistrement non valide : « 5678 » (FICHIER:ENREG:DATA) !!!"}},
        CasVerification{F::EcritureFichier, {"1:0010:3.5,x"},
            {"(write-file-record 1:0010:3.5,x) « x » n'est pas une valeur f32 !!!"}, TypeValeur::F32},
        CasVerification{F::EcritureFichier, {"1:0:" + std::string(4 * 122, '0')}, {}},
        CasVerification{F::EcritureFichier, {"1:0:" + std::string(4 * 123, '0')},
            {"(write-file-record 1:0:" + std::string(4 * 123, '0')
                + ") Requête trop longue : 255 octets de PDU, 253 au plus !!!"}},
        // Mask write and FIFO: four hex digits each field.
        CasVerification{F::EcritureMasque, {"0010", "ff00", "0012"}, {}},
        CasVerification{F::EcritureMasque, {"010", "FF0", "12"},
            {"(mask-write 010 FF0 12) Adresse non valide !!!", "(mask-write 010 FF0 12) Masque ET non valide !!!",
                "(mask-write 010 FF0 12) Masque OU non valide !!!"}},
        CasVerification{F::LectureFifo, {"04DE"}, {}},
        CasVerification{F::LectureFifo, {"4DE"}, {"(read-fifo 4DE) Adresse non valide !!!"}}));

// Gives n records of one register each, as in 1:0:1,2:0:1 for n = 2, and an empty string for 0.
// Files are numbered from 1 because file 0 is refused. The number is written in decimal but read
// as hex, so the tenth record names file 0x10; the size of the request does not depend on it.
std::string enregistrements(int n)
{
    std::string liste;
    // The comma goes before each record but the first: one left at the end would be read as an
    // empty record and refused.
    for (int i = 0; i < n; ++i)
        liste += (i ? "," : "") + std::to_string(i + 1) + ":0:1";
    return liste;
}

// 35 records of one register make a 247-byte request; 36, one of 254.
TEST(Verification, ARequestOfFileRecordsFitsAPdu)
{
    // Each record takes 7 bytes of the request (a length, a reference type, the file, the record
    // and the count), behind the function code and a byte count: 2 + 35 × 7 = 247, and 2 + 36 × 7
    // = 254. The answer needs only 4 bytes for a record of one register, 146 in all for 36, so the
    // request's own limit is the one reached.
    std::vector<std::string> messages;
    // Both calls below report into the same list.
    const auto signaler = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_TRUE(VerifierRequeteEtendue(FaireRequeteEtendue(F::LectureFichier, {enregistrements(35)}), signaler));
    EXPECT_FALSE(VerifierRequeteEtendue(FaireRequeteEtendue(F::LectureFichier, {enregistrements(36)}), signaler));
    // One message in all also proves that the 35 records gave none. It has to stop the test on
    // failure, since the next line reads the first element.
    ASSERT_EQ(messages.size(), 1u);
    // Only the end of the message is searched for, as it opens with the long list of records. The
    // bracket that closes the request's text is part of the search, so what follows must start
    // right behind it.
    EXPECT_NE(messages[0].find(") Requête trop longue : 254 octets de PDU, 253 au plus !!!"), std::string::npos);
}

// One request and the frame it must give on each link, both written as hex digits in upper case
// without blanks.
struct CasTrame {
    const char* nom;
    FonctionCli fonction;
    std::vector<std::string> arguments;
    // The object read-device-id starts from, the last byte of its PDU: 3 gives 2B0E0103. The test
    // writes it over whatever the words gave, so the row typed with 80 has to say 0x80 again. It
    // is 0 for the requests that have no object.
    uint8_t objet;
    // The unit, the PDU, then the two bytes of the CRC, low byte first as Modbus RTU sends them.
    std::string rtu; // unit 11
    // The transaction, two zero bytes of protocol, a length, the unit and the PDU. The frame
    // carries 0x0005, one more than the identifier given. The length counts the unit and the PDU:
    // 5 bytes of read-coils and 1 of unit give 0006.
    std::string tcp; // unit 11, after transaction 0x0004
};

// Shows the row by its name; the default would be a dump of the structure's bytes, which says
// nothing of the request.
void PrintTo(const CasTrame& c, std::ostream* os)
{
    *os << c.nom;
}

// As with Verification, no state: it is there for the two tables of frames to share one test.
class Trames : public testing::TestWithParam<CasTrame> {};

// Follows the order a request goes through: built from its words, completed with its object,
// checked, turned into a PDU, then framed. The PDU is made once and given to both links, so a
// difference between the two frames can only come from the envelope.
TEST_P(Trames, BuildsTheRtuAndModbusTcpFrames)
{
    const CasTrame& c = GetParam();
    RequeteEtendue r = FaireRequeteEtendue(c.fonction, c.arguments);
    // Has to come before the check and the PDU, which must both see the final object.
    r.objet = c.objet;
    // Each message becomes a failure of its own, so a refused row says why. The assertion then
    // stops the test, because a PDU built from a refused request would only add a misleading
    // difference.
    ASSERT_TRUE(VerifierRequeteEtendue(r, [](const std::string& m) { ADD_FAILURE() << m; }));
    const std::string pdu = ConstruirePduEtendue(r);
    // The transaction is empty here: an RTU frame has no place for one.
    EXPECT_EQ(TramageRtu().Envelopper("", "11", pdu), c.rtu);
    EXPECT_EQ(TramageTcp().Envelopper("0x0004", "11", pdu), c.tcp);
}

// The packed form of that many coils set to 1, two digits for every 8 bits. The count must be a
// multiple of 8, as bits left over would be dropped: 1968 gives 246 bytes, the F6 written before
// them in the frame.
std::string unsEnOctets(int bits)
{
    std::string hexa;
    for (int i = 0; i < bits / 8; ++i)
        hexa += "FF";
    return hexa;
}

// The RTU frames were checked against pymodbus 3.0 (ModbusRtuFramer.buildPacket on the matching
// request objects); the first four are also the examples of the Modbus over serial line guide.
INSTANTIATE_TEST_SUITE_P(Table, Trames,
    testing::Values(
        CasTrame{"read_coils", F::LectureBobines, {"0013", "37"}, 0, "1101001300250E84", "000500000006110100130025"},
        CasTrame{"read_discrete", F::LectureEntrees, {"00C4", "22"}, 0, "110200C40016BAA9", "000500000006110200C40016"},
        CasTrame{"write_coil_1", F::EcritureBobine, {"00AC", "1"}, 0, "110500ACFF004E8B", "000500000006110500ACFF00"},
        CasTrame{"write_coil_0", F::EcritureBobine, {"00AC", "0"}, 0, "110500AC00000F7B", "000500000006110500AC0000"},
        CasTrame{"write_coils_first_bit_in_the_low_bit", F::EcritureBobines, {"0013", "1011001110"}, 0,
            "110F0013000A02CD01BF0B", "000500000009110F0013000A02CD01"},
        CasTrame{
            "address_upper_cased", F::LectureBobines, {"00ac", "1"}, 0, "110100AC00013F7B", "000500000006110100AC0001"},
        CasTrame{"write_coils_1968_bits", F::EcritureBobines, {"0000", std::string(1968, '1')}, 0,
            "110F000007B0F6" + unsEnOctets(1968) + "D739", "0005000000FD110F000007B0F6" + unsEnOctets(1968)},
        CasTrame{"device_id", F::Identification, {}, 0, "112B0E0100B1B4", "000500000005112B0E0100"},
        CasTrame{"device_id_from_object_3", F::Identification, {}, 3, "112B0E0103F1B5", "000500000005112B0E0103"},
        // raw: the PDU as typed, upper-cased, in either envelope.
        CasTrame{"raw_upper_cased", F::Brute, {"41ab"}, 0, "1141AB502A", "0005000000031141AB"},
        CasTrame{"raw_function_code_alone", F::Brute, {"41"}, 0, "1141CDD0", "0005000000021141"},
        CasTrame{"raw_253_bytes", F::Brute, {"41" + std::string(504, '0')}, 0, "1141" + std::string(504, '0') + "653F",
            "0005000000FE1141" + std::string(504, '0')}));

// Checked against pymodbus 3.0 (ModbusRtuFramer.buildPacket on the matching request objects); the
// file records, mask write and FIFO frames are also the examples of the protocol's own text.
INSTANTIATE_TEST_SUITE_P(Autres, Trames,
    testing::Values(CasTrame{"exception_status", F::StatutException, {}, 0, "11074C22", "0005000000021107"},
        CasTrame{"comm_event_counter", F::CompteurEvenements, {}, 0, "110B4C27", "000500000002110B"},
        CasTrame{"comm_event_log", F::JournalEvenements, {}, 0, "110C0DE5", "000500000002110C"},
        CasTrame{"report_server_id", F::IdentifiantServeur, {}, 0, "1111CDEC", "0005000000021111"},
        CasTrame{"return_query_data", F::Diagnostic, {"00", "1234"}, 0, "110800001234EFEC", "000500000006110800001234"},
        CasTrame{"bus_message_count_data_0000", F::Diagnostic, {"0B"}, 0, "1108000B00009359",
            "0005000000061108000B0000"},
        CasTrame{"listen_only_four_digits", F::Diagnostic, {"0004", "0000"}, 0, "110800040000A35A",
            "000500000006110800040000"},
        CasTrame{"restart_clearing_the_log", F::Diagnostic, {"01", "ff00"}, 0, "11080001FF00F2AB",
            "00050000000611080001FF00"},
        CasTrame{"read_file_records", F::LectureFichier, {"4:1:2,3:9:2"}, 0, "11140E0600040001000206000300090002F938",
            "00050000001111140E0600040001000206000300090002"},
        CasTrame{"write_file_record", F::EcritureFichier, {"4:0007:06af04be100d"}, 0,
            "11150D0600040007000306AF04BE100DDBC7", "00050000001011150D0600040007000306AF04BE100D"},
        CasTrame{"mask_write", F::EcritureMasque, {"0004", "00F2", "0025"}, 0, "1116000400F2002566E2",
            "0005000000081116000400F20025"},
        CasTrame{"read_fifo", F::LectureFifo, {"04DE"}, 0, "111804DE0787", "000500000004111804DE"},
        CasTrame{"device_id_regular", F::Identification, {"regular"}, 0, "112B0E0200B144", "000500000005112B0E0200"},
        CasTrame{"device_id_one_object", F::Identification, {"80"}, 0x80, "112B0E0480B344",
            "000500000005112B0E0480"}));

// Typed values written to a file record are registers as --type and --order make them.
TEST(Fonctions, TypedFileRecordsAreRegistersOfTheirType)
{
    // Typed data may hold commas, so a comma alone does not end a record: -2 has no colon and is
    // one more value of the first record, while 2:0000:7 names a file and a record and starts the
    // second.
    const RequeteEtendue r
        = FaireRequeteEtendue(F::EcritureFichier, {"1:0010:3.5,-2,2:0000:7"}, TypeValeur::F32, Ordre::CDAB);
    // Stops before the two elements below are read if the list was split in another way.
    ASSERT_EQ(r.enregistrements.size(), 2u);
    // 3.5 is 40600000 as a 32-bit float and CDAB puts the low register first, which gives
    // 00004060; -2 is C0000000 and gives 0000C000. Two values of two registers each make the 4.
    // The last field keeps the record's own part of the text, with both its values.
    EXPECT_EQ(r.enregistrements[0], (EnregistrementFichier{1, 0x10, 4, "000040600000C000", "1:0010:3.5,-2"}));
    // 7 is 40E00000, sent as 000040E0 in 2 registers; the record typed 0000 is number 0.
    EXPECT_EQ(r.enregistrements[1], (EnregistrementFichier{2, 0, 2, "000040E0", "2:0000:7"}));
    // 1A is the 26 bytes that follow: 7 + 8 for the first record and 7 + 4 for the second. The
    // literals are cut where the records start.
    EXPECT_EQ(ConstruirePduEtendue(r),
        "151A"
        "06000100100004000040600000C000"
        "06000200000002000040E0");
}

// Walks the table itself, so a new row is checked without being named here, then compares its
// words with a fixed list, which must be extended along with the table.
TEST(Fonctions, WordsAndTheirArguments)
{
    std::vector<std::string> mots;
    // Must be a reference: the lookups below return the address of a row in the table, and a copy
    // would have another one.
    for (const LigneFonction& f : TableFonctions()) {
        std::string mot(f.mot);
        for (const auto a : f.arguments)
            mot += " " + std::string(a);
        mots.push_back(mot);
        // Comparing addresses also proves that words are unique: if two rows shared one, the
        // lookup could give only one of them and the other would fail.
        EXPECT_EQ(FonctionDuMot(f.mot), &f);
        // The same holds for the codes, raw's included.
        EXPECT_EQ(FonctionDuCode(f.code), &f);
        // The window's five go through the core; the others carry their own functions.
        EXPECT_EQ(f.coeur.has_value(), f.pdu == nullptr) << f.mot;
        // Together with the check above, this refuses a half-filled row: one without coeur needs
        // both pdu and reponse, and one with it has neither.
        EXPECT_EQ(f.coeur.has_value(), f.reponse == nullptr) << f.mot;
    }
    // The order counts as well as the words. Optional arguments do not appear: read-device-id
    // stands alone and diagnostic shows only SOUS, though both take one more word in the
    // Verification rows.
    EXPECT_EQ(mots,
        (std::vector<std::string>{"read-holding ADRESSE LONGUEUR", "read-input ADRESSE LONGUEUR",
            "write-single ADRESSE DATA", "write-multiple ADRESSE DATA",
            "read-write ADRESSE LONGUEUR ADRESSE_ÉCRITURE DATA", "read-coils ADRESSE LONGUEUR",
            "read-discrete ADRESSE LONGUEUR", "write-coil ADRESSE 0|1", "write-coils ADRESSE BITS", "read-device-id",
            "read-exception-status", "diagnostic SOUS", "comm-event-counter", "comm-event-log", "report-server-id",
            "read-file-record FICHIER:ENREG:LONG[,...]", "write-file-record FICHIER:ENREG:DATA[,...]",
            "mask-write ADRESSE ET OU", "read-fifo ADRESSE", "raw HEX"}));
    // An address in lower case shows the two forms kept side by side: the text stays as typed, for
    // messages, while the address is put in upper case for the frame.
    const RequeteEtendue r = FaireRequeteEtendue(FonctionCli::EcritureBobines, {"00ab", "101"});
    EXPECT_EQ(r.texte, "write-coils 00ab 101");
    EXPECT_EQ(r.adresse, "00AB");
    // The bits are still one digit each at this stage; they are packed into bytes only when the
    // PDU is built.
    EXPECT_EQ(r.data, "101");
    // The transaction identifier wraps as the core's does.
    EXPECT_EQ(TramageTcp().Envelopper("0xFFFF", "01", "2B0E0100"), "000000000005012B0E0100");
}

} // namespace
