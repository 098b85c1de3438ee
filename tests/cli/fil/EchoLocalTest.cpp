// --echo: the filter that drops a two-wire adapter's echo of each request before the decoder
// sees the answer, and says when the echo is missing or wrong; the RTU answer lengths it
// judges by.
#include "cli/fil/EchoLocal.h"
#include "tests/support/Octets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel::cli::fil;

namespace {

using vantrel::test::avecCrc;
using vantrel::test::Octets;
using vantrel::test::operator+;
using vantrel::test::morceau;
using V = EchoLocal::Verdict;

// A read of three registers from address 0x0010 on slave 1: six bytes, eight once avecCrc has
// added the CRC.
const Octets Lecture = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x03});
// Eleven bytes: slave, function, a byte count of 6, three registers, CRC. It shares its first two
// bytes with Lecture and differs at the third (0x06 against 0x00), which is where an answer alone
// stops looking like an echo.
const Octets ReponseLecture = avecCrc({0x01, 0x03, 0x06, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12});
const Octets Exception = avecCrc({0x01, 0x83, 0x02});
const Octets Ecriture = avecCrc({0x01, 0x06, 0x00, 0x10, 0x00, 0x2A});

// Verdicts are compared as text so that a failed case prints their names. The switch has no
// default, which lets a compiler that warns about unhandled enumerators point at a new verdict.
std::string nom(V v)
{
    switch (v) {
    case V::Attente:
        return "Attente";
    case V::Reponse:
        return "Reponse";
    case V::Absent:
        return "Absent";
    case V::Different:
        return "Different";
    case V::Ecarte:
        return "Ecarte";
    }
    return "?";
}

struct Cas {
    // Also the name of the generated test, so it must be unique and made of letters, digits and
    // underscores.
    const char* nom;
    Octets requete;
    std::vector<Octets> lectures;
    bool expiration;
    // One verdict per read, then the timeout's if any.
    std::vector<V> verdicts;
    // What reaches the decoder, all reads together.
    Octets pourDecodeur;
};

class EchoLocalCas : public testing::TestWithParam<Cas> {};

// Plays one exchange: Requete, then a Recu per read, then the timeout if the case has one. From
// tri.debut on, a read belongs to the decoder: in EchoGluedToTheAnswer debut is 8 in a read of 19
// bytes, and the 11 that remain are the answer.
TEST_P(EchoLocalCas, DropsTheEchoOrSaysWhatIsWrong)
{
    const Cas& c = GetParam();
    EchoLocal filtre;
    filtre.Requete(c.requete.data(), c.requete.size());
    std::vector<V> verdicts;
    Octets decodeur;
    for (const Octets& lu : c.lectures) {
        const EchoLocal::Tri tri = filtre.Recu(lu.data(), lu.size());
        verdicts.push_back(tri.verdict);
        // debut may equal the size, when nothing of the read is for the decoder. Beyond it the
        // iterator below would point past the end, so the test stops here instead.
        ASSERT_LE(tri.debut, lu.size());
        decodeur.insert(decodeur.end(), lu.begin() + static_cast<std::ptrdiff_t>(tri.debut), lu.end());
    }
    if (c.expiration)
        verdicts.push_back(filtre.Expiration());
    std::vector<std::string> obtenus, attendus;
    for (V v : verdicts)
        obtenus.push_back(nom(v));
    for (V v : c.verdicts)
        attendus.push_back(nom(v));
    EXPECT_EQ(obtenus, attendus);
    EXPECT_EQ(decodeur, c.pourDecodeur);
}

std::vector<Cas> cas()
{
    const Octets echoEtReponse = Lecture + ReponseLecture;
    std::vector<Octets> octetParOctet;
    for (uint8_t o : echoEtReponse)
        octetParOctet.push_back({o});
    // Seven bytes leave the eight-byte echo unfinished. The eighth completes it and already counts
    // as Reponse though it passes nothing on, then come the eleven bytes of the answer: 7 Attente
    // and 12 Reponse.
    std::vector<V> attenteParOctet(Lecture.size() - 1, V::Attente);
    attenteParOctet.insert(attenteParOctet.end(), ReponseLecture.size() + 1, V::Reponse);

    Octets crcFaux = Lecture;
    crcFaux.back() ^= 0x01;
    Octets milieuFaux = Lecture;
    milieuFaux[3] ^= 0x40;
    // Slave, function and length still fit the request; the CRC alone tells that this is no
    // answer.
    Octets reponseCrcFaux = ReponseLecture;
    reponseCrcFaux.back() ^= 0xFF;
    Octets autreEsclave = ReponseLecture;
    autreEsclave[0] = 0x02;

    // Three groups: the echo comes back, the echo is missing (silence or a recognised answer gives
    // Absent), or the bytes are neither (Different). After Absent or Different, later reads and
    // the timeout give Ecarte. In the echo cut in pieces, the reads hold 1, 4, 6 and 8 bytes; the
    // third brings the last three of the echo and the first three of the answer, so its debut is
    // 3.
    return {
        {"EchoThenAnswer", Lecture, {Lecture, ReponseLecture}, false, {V::Reponse, V::Reponse}, ReponseLecture},
        {"EchoGluedToTheAnswer", Lecture, {echoEtReponse}, false, {V::Reponse}, ReponseLecture},
        {"EchoInPiecesTheLastGluedToTheAnswer", Lecture,
            {morceau(Lecture, 0, 1), morceau(Lecture, 1, 5), morceau(echoEtReponse, 5, 11), morceau(echoEtReponse, 11)},
            false, {V::Attente, V::Attente, V::Reponse, V::Reponse}, ReponseLecture},
        {"EveryByteItsOwnRead", Lecture, octetParOctet, false, attenteParOctet, ReponseLecture},
        // A write's answer is the request again: the first copy is the echo.
        {"WriteAnswerEqualToTheRequest", Ecriture, {Ecriture, Ecriture}, false, {V::Reponse, V::Reponse}, Ecriture},
        {"EchoPassedThenTheAnswerTimesOut", Lecture, {Lecture}, true, {V::Reponse, V::Reponse}, {}},

        {"NothingByTheTimeout", Lecture, {}, true, {V::Absent}, {}},
        {"AWellFormedAnswerAlone", Lecture, {ReponseLecture}, false, {V::Absent}, {}},
        // Its first two bytes are also the echo's: judged once the answer is whole.
        {"AWellFormedAnswerInPieces", Lecture,
            {morceau(ReponseLecture, 0, 2), morceau(ReponseLecture, 2, 6), morceau(ReponseLecture, 6)}, false,
            {V::Attente, V::Attente, V::Absent}, {}},
        {"AnExceptionAlone", Lecture, {Exception}, false, {V::Absent}, {}},
        {"AnAnswerAndMoreInOneRead", Lecture, {ReponseLecture + Octets{0x00}}, false, {V::Absent}, {}},
        {"BytesAfterTheVerdictAreDroppedSilently", Lecture, {ReponseLecture, Lecture}, true,
            {V::Absent, V::Ecarte, V::Ecarte}, {}},

        {"TheEchosLastByteChanged", Lecture, {crcFaux}, false, {V::Different}, {}},
        {"AByteChangedInTheMiddle", Lecture, {milieuFaux, ReponseLecture}, false, {V::Different, V::Ecarte}, {}},
        {"NoiseBeforeTheEcho", Lecture, {Octets{0x00} + Lecture}, false, {V::Different}, {}},
        {"ATruncatedEcho", Lecture, {morceau(Lecture, 0, 5)}, true, {V::Attente, V::Different}, {}},
        {"AnAnswerWithABadCrc", Lecture, {reponseCrcFaux}, false, {V::Different}, {}},
        {"AnAnswerFromAnotherSlave", Lecture, {autreEsclave}, false, {V::Different}, {}},
        {"AnIncompleteAnswerByTheTimeout", Lecture, {morceau(ReponseLecture, 0, 7)}, true, {V::Attente, V::Different},
            {}},
        // A function whose answer length cannot be told: it cannot be recognised as an answer.
        {"AnAnswerOfUnknownLength", avecCrc({0x01, 0x41, 0x00}), {avecCrc({0x01, 0x41, 0x01})}, false, {V::Different},
            {}},
        // A device identification without its echo is an answer all the same.
        {"ADeviceIdentificationAlone", avecCrc({0x01, 0x2B, 0x0E, 0x01, 0x00}),
            {avecCrc({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 'V', 't'})}, false, {V::Absent}, {}},
    };
}

INSTANTIATE_TEST_SUITE_P(EchoLocal, EchoLocalCas, testing::ValuesIn(cas()),
    [](const testing::TestParamInfo<Cas>& i) { return i.param.nom; });

// One filter serves several requests, so what Requete must reset shows here: the settled verdict,
// and an echo begun but not finished.
TEST(EchoLocal, EachRequestStartsAfresh)
{
    EchoLocal filtre;
    // Before any request, whatever comes goes to the decoder.
    EXPECT_EQ(filtre.Recu(ReponseLecture.data(), ReponseLecture.size()).verdict, V::Reponse);

    filtre.Requete(Lecture.data(), Lecture.size());
    EXPECT_EQ(filtre.Recu(ReponseLecture.data(), ReponseLecture.size()).verdict, V::Absent);
    // The missing echo was already reported by the read, so the timeout that follows brings no
    // second report.
    EXPECT_EQ(filtre.Expiration(), V::Ecarte);

    filtre.Requete(Ecriture.data(), Ecriture.size());
    // Two equal copies in one read of 16 bytes: the first eight are the echo and debut is 8, which
    // leaves the second copy as the answer.
    const Octets lu = Ecriture + Ecriture;
    const EchoLocal::Tri tri = filtre.Recu(lu.data(), lu.size());
    EXPECT_EQ(tri.verdict, V::Reponse);
    EXPECT_EQ(tri.debut, Ecriture.size());

    // A request left half-echoed is forgotten by the next one.
    filtre.Requete(Lecture.data(), Lecture.size());
    EXPECT_EQ(filtre.Recu(Lecture.data(), 3).verdict, V::Attente);
    filtre.Requete(Ecriture.data(), Ecriture.size());
    EXPECT_EQ(filtre.Recu(Ecriture.data(), Ecriture.size()).verdict, V::Reponse);
    // With the echo gone by, a timeout is an ordinary missing answer and not a fault of the echo.
    EXPECT_EQ(filtre.Expiration(), V::Reponse);
}

} // namespace
