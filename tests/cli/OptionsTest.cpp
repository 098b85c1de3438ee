// vantrel-cli's command line read into the window's terms, and the window's checks on it.
// The usage errors are checked on the program itself (CliTest.cpp).
#include "cli/options/Options.h"
#include "cli/options/Validation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// Hands command lines, given as lists of words, to LireOptions and compares the OptionsCli that
// comes back with what the words should mean. lire is the way in for the tests: it puts the
// program name in front, reads the line, and turns an ErreurUsage into a recorded failure plus a
// default OptionsCli, so the caller carries on. The Validation table goes one step further and
// passes the options read to ValiderRequetes, collecting the lines it writes. The tests share no
// state; each builds its own command line, and the words are string literals, so the pointers
// outlive the parse.
OptionsCli lire(std::vector<const char*> mots)
{
    // LireOptions takes argc and argv as main receives them, so slot 0 has to hold a program name;
    // without it the link word would sit there. The vector is passed by value, so the caller's
    // list is not changed.
    mots.insert(mots.begin(), "vantrel-cli");
    auto lues = LireOptions(static_cast<int>(mots.size()), mots.data());
    // ADD_FAILURE records the failure and goes on. The ASSERT macros and FAIL return from the
    // function without a value, which would not compile in one that returns OptionsCli.
    if (const auto* e = std::get_if<ErreurUsage>(&lues))
        ADD_FAILURE() << e->message;
    return std::get_if<OptionsCli>(&lues) ? std::get<OptionsCli>(lues) : OptionsCli{};
}

TEST(Options, DefaultsAreTheWindows)
{
    // The shortest useful line: link, address, one request. Each value checked below that was not
    // typed is therefore a default.
    const OptionsCli o = lire({"tcp", "127.0.0.1", "read-holding", "0000", "10"});
    EXPECT_EQ(o.lien, OptionsCli::Lien::Tcp);
    EXPECT_EQ(o.adresse, "127.0.0.1");
    EXPECT_EQ(o.port, 502);
    // The unit is kept as two hex digits of text, not as a number.
    EXPECT_EQ(o.unite, "01");
    EXPECT_EQ(o.timeoutMs, 1000u);
    // Cycle, count and duration have no default value to fall back on: they stay empty until their
    // option is given, which is how a later test can tell "--timeout=0" style zeros from nothing
    // typed.
    EXPECT_FALSE(o.cycleMs);
    EXPECT_FALSE(o.tours);
    EXPECT_FALSE(o.dureeS);
    EXPECT_FALSE(o.csv);
    // The link's name spells out the port even when it was left to the default.
    EXPECT_EQ(o.nomLien(), "127.0.0.1:502");

    // The serial defaults are 9600 baud, 8 data bits, no parity, one stop bit; the device path
    // takes the place the host has on tcp.
    const OptionsCli r = lire({"rtu", "/dev/ttyUSB0", "read-input", "0000", "1"});
    EXPECT_EQ(r.lien, OptionsCli::Lien::Rtu);
    EXPECT_EQ(r.serie.port, "/dev/ttyUSB0");
    EXPECT_EQ(r.serie.baudRate, 9600);
    EXPECT_EQ(r.serie.dataBits, 8);
    EXPECT_EQ(r.serie.parity, ComSettings::Parity::None);
    EXPECT_EQ(r.serie.stopBits, ComSettings::StopBits::One);
}

TEST(Options, EachRequestBecomesTheFormTheWindowWouldHold)
{
    // The hex digits are typed in mixed case on purpose: the fields must come out upper-cased
    // (00ff becomes 00FF, 000e becomes 000E) while the request's text keeps them as typed.
    const OptionsCli o
        = lire({"tcp", "127.0.0.1:5020", "read-holding", "00ff", "10", "read-input", "0010", "2", "write-single",
            "0001", "abcd", "write-multiple", "0002", "000A0102", "read-write", "0003", "6", "000e", "00FF00FF00FF"});
    // An assertion rather than an expectation, because the loop below indexes requetes with the
    // size of the expected list.
    ASSERT_EQ(o.requetes.size(), 5u);
    // The columns are command label, address, quantity, write address, write quantity, data. For
    // read-write, the 6 is the typed quantity to read, while the 3 is derived: 12 digits of data
    // divided by 4. A plain write has its derived quantity in the third column instead, 8 digits
    // giving 2.
    const std::vector<ChampsTrame> attendus{
        {"03 (0x03) Read Holding Registers", "00FF", "10"},
        {"04 (0x04) Read Input Registers", "0010", "2"},
        {"06 (0x06) Write Single Register", "0001", "", "", "", "ABCD"},
        // The quantities to write are what the data holds, four digits a register.
        {"16 (0x10) Write Multiple Registers", "0002", "2", "", "", "000A0102"},
        {"23 (0x17) Read/Write Multiple Registers", "0003", "6", "000E", "3", "00FF00FF00FF"},
    };
    for (size_t i = 0; i < attendus.size(); ++i) {
        const ChampsTrame& a = attendus[i];
        const ChampsTrame& c = o.requetes[i].champs;
        // std::tie compares the six fields as one tuple of references, so ChampsTrame needs no
        // equality operator. The index streamed after it tells which request differs.
        EXPECT_EQ(std::tie(c.commande, c.adresse, c.longueur, c.adresseEcriture, c.longueurEcriture, c.data),
            std::tie(a.commande, a.adresse, a.longueur, a.adresseEcriture, a.longueurEcriture, a.data))
            << i;
    }
    // The text is the request's words joined by single spaces, in the case typed. The validation
    // messages quote it, so the user finds the request as written.
    EXPECT_EQ(o.requetes[0].texte, "read-holding 00ff 10");
    EXPECT_EQ(o.requetes[4].texte, "read-write 0003 6 000e 00FF00FF00FF");
    EXPECT_EQ(o.port, 5020);
}

TEST(Options, OptionsGoAnywhereWithOrWithoutAnEqualsSign)
{
    // Options are placed before the link, between link and request, and after the request, in both
    // the "--name value" and "--name=value" forms. A value that follows its option as a separate
    // word must be consumed with it, or it would be read as the link or as part of a request.
    const OptionsCli o = lire({"--unit", "0a", "rtu", "/dev/pts/3", "--baud=115200", "read-holding", "0000", "1",
        "--parity", "E", "--stop-bits=1.5", "--data-bits", "7", "--timeout=0", "--cycle", "1", "--duration", "0.5",
        "--count", "7", "--csv"});
    EXPECT_EQ(o.unite, "0A");
    EXPECT_EQ(o.serie.baudRate, 115200);
    // The one-letter form of the parity; the listen test below types the full word "even" and
    // expects the same value.
    EXPECT_EQ(o.serie.parity, ComSettings::Parity::Even);
    EXPECT_EQ(o.serie.stopBits, ComSettings::StopBits::OneAndHalf);
    EXPECT_EQ(o.serie.dataBits, 7);
    // Zero is a value in its own right here and does not fall back to the default of 1000.
    EXPECT_EQ(o.timeoutMs, 0u);
    EXPECT_EQ(o.cycleMs, 1u);
    // Seconds may have a fraction. 0.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(o.dureeS, 0.5);
    EXPECT_EQ(o.tours, 7u);
    EXPECT_TRUE(o.csv);
    // One request out of all those words: none of the option values was mistaken for another.
    EXPECT_EQ(o.requetes.size(), 1u);
}

// With --type, DATA is values, which become the registers the window's checks then see; a value
// the type refuses is kept for the checks to report, and nothing else is made of DATA.
TEST(Options, TypedDataBecomesRegisters)
{
    // 3.5 is 40600000 as a 32-bit float and -1.25 is BFA00000. The order cdab sends the low
    // register first, so they become 0000 4060 and 0000 BFA0. The 1 of read-write is 3F800000,
    // hence 0000 3F80.
    const OptionsCli o = lire({"tcp", "127.0.0.1", "--type", "f32", "--order", "cdab", "write-multiple", "0010",
        "3.5,-1.25", "read-write", "0000", "2", "0020", "1", "write-single", "0000", "1"});
    ASSERT_EQ(o.requetes.size(), 3u);
    EXPECT_EQ(o.type, TypeValeur::F32);
    EXPECT_EQ(o.ordre, Ordre::CDAB);
    EXPECT_EQ(o.requetes[0].champs.data, "000040600000BFA0");
    // Two values of two registers each: the quantity is counted on the converted data, 16 digits
    // divided by 4, not on the number of values typed.
    EXPECT_EQ(o.requetes[0].champs.longueur, "4");
    EXPECT_EQ(o.requetes[1].champs.data, "00003F80");
    EXPECT_EQ(o.requetes[1].champs.longueurEcriture, "2");
    // The refusal is carried by the request and is no usage error, so lire reports nothing and the
    // other two requests remain usable. It starts with the request's text in brackets, and data
    // stays empty so that no half-converted value is left in it.
    EXPECT_EQ(o.requetes[2].refus, "(write-single 0000 1) write-single écrit un registre : f32 en prend 2 !!!");
    EXPECT_EQ(o.requetes[2].champs.data, "");

    // The text itself, as typed: not upper-cased as hex digits are.
    const OptionsCli a = lire({"tcp", "127.0.0.1", "write-multiple", "0000", "ab", "--type", "ascii"});
    // 61 and 62 are the codes of "a" and "b"; had the text been upper-cased first, the result
    // would be 4142. The type is given after the request here and still applies to it, so
    // conversion can't depend on the options already met when DATA is read.
    EXPECT_EQ(a.requetes[0].champs.data, "6162");
}

// An argument a request may leave out is the next word unless that word is the next request; the
// words that follow are requests again.
TEST(Options, AnOptionalArgumentIsTakenUnlessARequestFollows)
{
    // Seven requests in a row, cut by the optional words. "diagnostic 0b" is followed by a request
    // word and gets the default data, whereas abcd is no request word and becomes the data of
    // "diagnostic 00". After read-device-id, "extended" selects a kind of reading and the hex
    // number 80 selects a single object; the last one ends the line with nothing to take.
    const OptionsCli o = lire({"tcp", "127.0.0.1", "--type", "u32", "diagnostic", "0b", "diagnostic", "00", "abcd",
        "read-device-id", "read-device-id", "extended", "read-device-id", "80", "write-file-record", "1:0:7",
        "read-device-id"});
    ASSERT_EQ(o.requetes.size(), 7u);
    const auto& d = *o.requetes[0].etendue;
    EXPECT_EQ(d.sousFonction, 0x0B);
    EXPECT_EQ(d.data, "0000");
    // The default data 0000 is filled into the field but not into the text, which shows just what
    // was typed.
    EXPECT_EQ(o.requetes[0].texte, "diagnostic 0b");
    EXPECT_EQ(o.requetes[1].etendue->data, "ABCD");
    EXPECT_EQ(o.requetes[1].texte, "diagnostic 00 abcd");
    EXPECT_EQ(o.requetes[2].etendue->codeLecture, kCodeIdentificationBasique);
    EXPECT_EQ(o.requetes[3].etendue->codeLecture, kCodeIdentificationEtendue);
    EXPECT_EQ(o.requetes[4].etendue->codeLecture, kCodeIdentificationObjet);
    EXPECT_EQ(o.requetes[4].etendue->objet, 0x80);
    // --type types what a file record writes.
    ASSERT_EQ(o.requetes[5].etendue->enregistrements.size(), 1u);
    // A u32 takes two registers, so 7 is written with eight digits.
    EXPECT_EQ(o.requetes[5].etendue->enregistrements[0].data, "00000007");
    EXPECT_EQ(o.requetes[6].texte, "read-device-id");

    // The requests' own checks name the request as the others do; 08 / 04 awaits no answer.
    std::vector<std::string> lignes;
    // The first two requests pass and add no line, so the message has to name number 3: requests
    // are counted from 1 over the whole line, valid ones included.
    EXPECT_FALSE(ValiderRequetes(lire({"rtu", "/dev/null", "read-fifo", "3", "diagnostic", "04", "read-file-record",
                                     "0:0:1"}),
        [&](const std::string& l) { lignes.push_back(l); }));
    EXPECT_EQ(lignes,
        (std::vector<std::string>{"vantrel-cli: requête 3 : read-file-record 0:0:1",
            "(read-file-record 0:0:1) Fichier non valide : « 0:0:1 » : 0 est réservé (1 à FFFF) !!!"}));
    // The sub-function may be typed with four digits as well as two: 0004 here, 04 above. The
    // OptionsCli is a temporary that lives until the end of the full expression, so the reference
    // into it is still good during the call.
    EXPECT_TRUE(SansReponseAttendue(*lire({"tcp", "127.0.0.1", "diagnostic", "0004"}).requetes[0].etendue));
    EXPECT_FALSE(SansReponseAttendue(*lire({"tcp", "127.0.0.1", "diagnostic", "01"}).requetes[0].etendue));
    // The warning is separate from validation: an empty text means there is nothing to warn about.
    // Just its presence is checked, not its wording.
    EXPECT_NE(AvertissementEtendue(*lire({"tcp", "127.0.0.1", "diagnostic", "01"}).requetes[0].etendue), "");
    EXPECT_EQ(AvertissementEtendue(*lire({"tcp", "127.0.0.1", "diagnostic", "00"}).requetes[0].etendue), "");
}

TEST(Options, TheCliOnlyRequestsScanHostsAndFormats)
{
    const OptionsCli o = lire({"tcp", "[::1]:1502", "--json", "--in-flight", "2", "read-coils", "00ff", "16",
        "write-coils", "0010", "101", "read-device-id", "read-holding", "0000", "1"});
    ASSERT_EQ(o.requetes.size(), 4u);
    // etendue is what tells the two kinds of request apart. It is set for those that vantrel-cli
    // alone sends and empty for those the window has a form for, such as the read-holding at index
    // 3, so it must be tested before it is dereferenced.
    ASSERT_TRUE(o.requetes[0].etendue);
    EXPECT_EQ(o.requetes[0].etendue->fonction, FonctionCli::LectureBobines);
    EXPECT_EQ(o.requetes[0].etendue->adresse, "00FF");
    EXPECT_EQ(o.requetes[0].etendue->longueur, "16");
    EXPECT_EQ(o.requetes[0].mot, "read-coils");
    // Coil values stay as the digits typed, one per coil; they are not hex and are not grouped in
    // fours as register data is.
    EXPECT_EQ(o.requetes[1].etendue->data, "101");
    EXPECT_EQ(o.requetes[2].texte, "read-device-id");
    EXPECT_FALSE(o.requetes[3].etendue);
    EXPECT_EQ(o.requetes[3].mot, "read-holding");
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.enVol, 2);
    // The brackets are removed from the stored address and put back by nomLien. Without them the
    // port could not be told from the last group of the IPv6 address.
    EXPECT_EQ(o.adresse, "::1");
    EXPECT_EQ(o.port, 1502);
    EXPECT_EQ(o.nomLien(), "[::1]:1502");
    EXPECT_EQ(lire({"tcp", "localhost", "read-device-id"}).nomLien(), "localhost:502");

    // A scan without requests reads one register; its timeout is 200 ms unless given.
    const OptionsCli scan = lire({"tcp", "127.0.0.1", "scan"});
    // The default range in decimal is units 1 to 247, both ends included.
    EXPECT_EQ(scan.scan, (PlageScan{0x01, 0xF7}));
    ASSERT_EQ(scan.requetes.size(), 1u);
    EXPECT_EQ(scan.requetes[0].texte, "read-holding 0000 1");
    EXPECT_EQ(scan.requetes[0].champs.commande, "03 (0x03) Read Holding Registers");
    EXPECT_EQ(scan.timeoutMs, kTimeoutScanMs);
    // The range is typed in hex, and "--" stands between it and the request. It does not end the
    // options: the --timeout after it is still read, and it replaces the scan's own default. A
    // typed request also replaces the default read, so the list holds one request and not two.
    const OptionsCli apres
        = lire({"rtu", "/dev/null", "scan", "10-1f", "--", "read-coils", "0000", "2", "--timeout", "50"});
    EXPECT_EQ(apres.scan, (PlageScan{0x10, 0x1F}));
    ASSERT_EQ(apres.requetes.size(), 1u);
    EXPECT_EQ(apres.requetes[0].mot, "read-coils");
    EXPECT_EQ(apres.timeoutMs, 50u);
    EXPECT_FALSE(apres.diffusion());
    // A broadcast needs both unit 00 and a link with RTU framing: the same words on tcp address
    // unit 0 as an ordinary one.
    EXPECT_TRUE(lire({"rtu", "/dev/null", "--unit", "00", "write-coil", "0000", "1"}).diffusion());
    EXPECT_FALSE(lire({"tcp", "127.0.0.1", "--unit", "00", "write-coil", "0000", "1"}).diffusion());
}

// --help lists each request word with the label of the command it sends, from the catalogue.
TEST(Options, HelpNamesTheCommandEachRequestWordSends)
{
    const std::string aide = TexteAide();
    // Each row is a request word with just enough arguments to be read. The expected label is then
    // taken from the parsed request, so the help and the parser have to agree without the labels
    // being repeated here.
    const std::vector<std::vector<const char*>> requetes{{"read-holding", "0000", "1"}, {"read-input", "0000", "1"},
        {"write-single", "0000", "0001"}, {"write-multiple", "0000", "0001"},
        {"read-write", "0000", "1", "0010", "0001"}};
    for (const auto& mots : requetes) {
        std::vector<const char*> ligne{"tcp", "127.0.0.1"};
        ligne.insert(ligne.end(), mots.begin(), mots.end());
        const std::string commande = lire(ligne).requetes.at(0).champs.commande;
        // The newline and two spaces anchor the search at the start of a help entry, so that a
        // mention of the word in running text doesn't match; the space after it rules out longer
        // words that begin the same way.
        const size_t debut = aide.find(std::string("\n  ") + mots[0] + " ");
        ASSERT_NE(debut, std::string::npos) << mots[0];
        // debut is the position of the newline before the entry, hence the + 1. With debut at 10
        // and the next newline at 50, the text runs from 11 for 39 characters, up to 49. If no
        // newline follows, the length is still huge and substr stops at the end of the text.
        const std::string ligneAide = aide.substr(debut + 1, aide.find('\n', debut + 1) - debut - 1);
        EXPECT_NE(ligneAide.find(" " + commande), std::string::npos) << ligneAide;
    }
}

// Each link word: its address, its default port, how its requests are framed.
TEST(Options, EachLinkHasItsDefaultPortAndFraming)
{
    const struct {
        std::vector<const char*> mots;
        OptionsCli::Lien lien;
        std::string nom;
        // Framing is a separate question from transport: tls is framed as tcp is, while rtutcp
        // runs over TCP yet keeps the serial frames.
        bool tramageTcp;
    } cas[] = {
        {{"tcp", "127.0.0.1"}, OptionsCli::Lien::Tcp, "127.0.0.1:502", true},
        {{"rtu", "/dev/ttyUSB0"}, OptionsCli::Lien::Rtu, "/dev/ttyUSB0", false},
        {{"rtutcp", "127.0.0.7"}, OptionsCli::Lien::RtuTcp, "127.0.0.7:502", false},
        {{"rtutcp", "127.0.0.7:4001"}, OptionsCli::Lien::RtuTcp, "127.0.0.7:4001", false},
        {{"tls", "127.0.0.1"}, OptionsCli::Lien::Tls, "127.0.0.1:802", true},
        {{"tls", "127.0.0.1:8020"}, OptionsCli::Lien::Tls, "127.0.0.1:8020", true},
        // Hosts as tcp takes them, each link with its own default port.
        {{"tls", "[::1]"}, OptionsCli::Lien::Tls, "[::1]:802", true},
        {{"tls", "plc-3.local"}, OptionsCli::Lien::Tls, "plc-3.local:802", true},
        {{"rtutcp", "gw-1:4001"}, OptionsCli::Lien::RtuTcp, "gw-1:4001", false},
    };
    for (const auto& c : cas) {
        // A copy, because the table is const and the same request is appended to each link.
        std::vector<const char*> mots = c.mots;
        mots.insert(mots.end(), {"read-holding", "0000", "1"});
        const OptionsCli o = lire(mots);
        EXPECT_EQ(o.lien, c.lien) << c.nom;
        EXPECT_EQ(o.nomLien(), c.nom);
        EXPECT_EQ(o.tramageTcp(), c.tramageTcp) << c.nom;
    }
}

TEST(Options, TlsSettingsEchoAndCaptureAreRead)
{
    // The TLS settings mix both option forms, and all of them come after the link word. Capture
    // and trace are independent: --pcap sets its file and leaves trace empty.
    const OptionsCli t = lire({"tls", "127.0.0.1:8020", "--ca", "ca.pem", "--server-name=plc.test", "--cert",
        "client.pem", "--key=client.key", "--pcap", "f.pcap", "read-holding", "0000", "1"});
    EXPECT_EQ(t.tls.autorites, "ca.pem");
    EXPECT_EQ(t.tls.nomServeur, "plc.test");
    EXPECT_EQ(t.tls.certificat, "client.pem");
    EXPECT_EQ(t.tls.cle, "client.key");
    EXPECT_FALSE(t.tls.sansVerification);
    EXPECT_EQ(t.pcap, "f.pcap");
    EXPECT_FALSE(t.trace);
    EXPECT_FALSE(t.echo);

    EXPECT_TRUE(lire({"tls", "127.0.0.1", "--insecure", "read-holding", "0000", "1"}).tls.sansVerification);
    // Echo is accepted on both links that carry RTU frames, and it may come before the link word.
    EXPECT_TRUE(lire({"rtu", "/dev/pts/3", "--echo", "read-holding", "0000", "1"}).echo);
    EXPECT_TRUE(lire({"--echo", "rtutcp", "127.0.0.1", "read-holding", "0000", "1"}).echo);
}

// --trace takes an optional file: the word after it is the file unless it is an option, a link
// or a request word, so the command line reads the same with or without a file.
TEST(Options, TraceTakesTheNextWordAsItsFileUnlessTheLineGoesOnWithoutOne)
{
    const struct {
        std::vector<const char*> mots;
        // Three states: nullopt when --trace is absent, an empty string when it is given without a
        // file, and otherwise the file. With an equals sign the value is taken as it is, even when
        // it is a request word.
        std::optional<std::string> trace;
    } cas[] = {
        {{"tcp", "127.0.0.1", "read-holding", "0000", "1"}, std::nullopt},
        {{"--trace", "tcp", "127.0.0.1", "read-holding", "0000", "1"}, ""},
        {{"--trace", "rtutcp", "127.0.0.1", "read-holding", "0000", "1"}, ""},
        {{"tcp", "127.0.0.1", "--trace", "read-holding", "0000", "1"}, ""},
        {{"tcp", "127.0.0.1", "--trace", "read-write", "0000", "1", "0010", "0001"}, ""},
        {{"tcp", "127.0.0.1", "read-holding", "0000", "1", "--trace"}, ""},
        {{"tcp", "127.0.0.1", "--trace", "--csv", "read-holding", "0000", "1"}, ""},
        {{"tcp", "127.0.0.1", "--trace", "t.log", "read-holding", "0000", "1"}, "t.log"},
        {{"--trace", "/tmp/t.log", "tcp", "127.0.0.1", "read-holding", "0000", "1"}, "/tmp/t.log"},
        {{"tcp", "127.0.0.1", "read-holding", "0000", "1", "--trace", "t.log"}, "t.log"},
        {{"tcp", "127.0.0.1", "--trace=read-holding", "read-holding", "0000", "1"}, "read-holding"},
        // The requests only vantrel-cli sends, and scan, are words of the line too.
        {{"tcp", "127.0.0.1", "--trace", "read-coils", "0000", "8"}, ""},
        {{"tcp", "127.0.0.1", "--trace", "read-device-id"}, ""},
        {{"rtutcp", "127.0.0.1", "--trace", "scan", "01-03"}, ""},
    };
    for (const auto& c : cas) {
        const OptionsCli o = lire(c.mots);
        EXPECT_EQ(o.trace, c.trace) << testing::PrintToString(c.mots);
        // The count catches a word taken wrongly: if --trace swallowed "read-holding", its request
        // would be lost. The scan row has one as well, the read that a scan gets by default.
        EXPECT_EQ(o.requetes.size(), 1u) << testing::PrintToString(c.mots);
    }
}

// The window's checks: the slave address once, then each request with the messages of its
// page, over Modbus/TCP as frames n°1 to n°3 by groups of three.
struct ValidationCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* nom;
    std::vector<const char*> mots;
    std::vector<std::string> lignes; // empty: valid
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValidationCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ValidationCase& c, std::ostream* os)
{
    *os << c.nom;
}

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, WritesTheWindowsMessagesAfterTheRequestTheyConcern)
{
    const auto& c = GetParam();
    std::vector<std::string> lignes;
    // A row with a usage error would fail inside lire first; the rows are meant to be lines that
    // can be read but whose fields may be refused.
    const bool valide = ValiderRequetes(lire(c.mots), [&](const std::string& l) { lignes.push_back(l); });
    // Compares order and number as well as wording, so an extra line or two swapped messages fail
    // the case.
    EXPECT_EQ(lignes, c.lignes);
    // The return value must agree with the output: true exactly when no line was written.
    EXPECT_EQ(valide, c.lignes.empty());
}

// A request with faults gets one heading with its number, then its messages; a request without any
// gets no line. The frame number in the Modbus/TCP messages restarts every three requests, (n - 1)
// % 3 + 1, so request 3 is frame 3 and request 4 is frame 1. Some rows sit on a limit: 255
// registers pass and 256 do not, and 6 registers can't be split into u64 values of 4. With
// --decimal, 65280 is the mask FF00, while 0x0F is still read as hex.
INSTANTIATE_TEST_SUITE_P(Table, Validation,
    testing::Values(ValidationCase{"valid",
                        {"tcp", "127.0.0.1", "read-holding", "0000", "255", "write-multiple", "0000", "0001"}, {}},
        // An address of 1 to 4 hex digits is one; one that is not says the forms it may take, and
        // the window's checks see the other fields.
        ValidationCase{"serial_address_and_quantity", {"rtu", "/dev/null", "read-holding", "0G", "256"},
            {"vantrel-cli: requête 1 : read-holding 0G 256",
                "« 0G » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate",
                "(Trame Modbus) Longueur non valide !!!"}},
        ValidationCase{"short_hex_address_is_one", {"rtu", "/dev/null", "read-holding", "00", "256"},
            {"vantrel-cli: requête 1 : read-holding 00 256", "(Trame Modbus) Longueur non valide !!!"}},
        ValidationCase{"tcp_frames_by_groups_of_three",
            {"tcp", "127.0.0.1", "--unit", "1", "read-holding", "0000", "1", "read-holding", "0000", "1",
                "write-single", "0000", "12", "write-single", "0000", "123"},
            {"vantrel-cli: requête 3 : write-single 0000 12", "(Trame Modbus/TCP 3) Data non valide !!!",
                "vantrel-cli: requête 4 : write-single 0000 123", "(Trame Modbus/TCP 1) Data non valide !!!"}},
        ValidationCase{"frame_three_empty_address_as_the_window_says_it",
            {"tcp", "127.0.0.1", "read-input", "0000", "1", "read-input", "0000", "1", "read-input", "", "1"},
            {"vantrel-cli: requête 3 : read-input  1",
                "«  » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate"}},
        ValidationCase{"data_not_whole_registers",
            {"rtu", "/dev/null", "write-multiple", "0000", "00010", "read-write", "0000", "1", "0010", "ZZZZ"},
            {"vantrel-cli: requête 1 : write-multiple 0000 00010", "(Trame Modbus) Data non valide !!!",
                "vantrel-cli: requête 2 : read-write 0000 1 0010 ZZZZ", "(Trame Modbus) Data non valide !!!"}},
        ValidationCase{"quantity_no_integer", {"rtu", "/dev/null", "read-holding", "00G0", "dix"},
            {"vantrel-cli: requête 1 : read-holding 00G0 dix",
                "« 00G0 » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate",
                "'dix' n'est pas une valeur entière correcte"}},
        ValidationCase{"write_single_data_absent", {"tcp", "127.0.0.1", "write-single", "0000", ""},
            {"vantrel-cli: requête 1 : write-single 0000 ", "(Trame Modbus/TCP 1) Data absent !!!"}},
        // vantrel-cli's own checks come before the window's, for the same request.
        ValidationCase{"typed_read_and_window_check",
            {"tcp", "127.0.0.1", "--type", "u64", "read-holding", "00G0", "6"},
            {"vantrel-cli: requête 1 : read-holding 00G0 6",
                "« 00G0 » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate",
                "(read-holding 00G0 6) Longueur non valide pour u64 : 6 registres, pas un multiple de 4 !!!"}},
        ValidationCase{"typed_value_refused_alone",
            {"rtu", "/dev/null", "--type", "u16", "write-multiple", "0000", "x"},
            {"vantrel-cli: requête 1 : write-multiple 0000 x",
                "(write-multiple 0000 x) « x » n'est pas une valeur u16 !!!"}},
        ValidationCase{"cli_request_fields", {"tcp", "127.0.0.1", "read-discrete", "1234G", "0", "read-device-id"},
            {"vantrel-cli: requête 1 : read-discrete 1234G 0",
                "« 1234G » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate",
                "(read-discrete 1234G 0) Longueur non valide !!!"}},
        ValidationCase{"broadcast_writes_pass_reads_do_not",
            {"rtu", "/dev/null", "--unit", "00", "write-single", "0000", "0001", "write-coils", "0000", "11",
                "read-holding", "0000", "1"},
            {"vantrel-cli: requête 3 : read-holding 0000 1",
                "(read-holding 0000 1) --unit 00 est la diffusion : aucun esclave n'y répond, seules les écritures y "
                "partent !!!"}},
        ValidationCase{"scan_units_are_its_range", {"tcp", "127.0.0.1", "scan", "00-FF"}, {}},
        // What reads is no broadcast, the diagnostics included; mask-write and file writes are.
        ValidationCase{"broadcast_of_the_other_requests",
            {"rtu", "/dev/null", "--unit", "00", "mask-write", "0000", "FF00", "0001", "write-file-record",
                "1:0:0001", "diagnostic", "00"},
            {"vantrel-cli: requête 3 : diagnostic 00",
                "(diagnostic 00) --unit 00 est la diffusion : aucun esclave n'y répond, seules les écritures y "
                "partent !!!"}},
        // mask-write's masks are register values: 1 to 4 hex digits, decimal with --decimal.
        ValidationCase{"masks_as_register_values", {"tcp", "127.0.0.1", "mask-write", "10", "FF", "0x0"}, {}},
        ValidationCase{"masks_in_decimal", {"tcp", "127.0.0.1", "--decimal", "mask-write", "16", "65280", "0x0F"}, {}},
        ValidationCase{"a_mask_that_is_no_register",
            {"tcp", "127.0.0.1", "mask-write", "0010", "1FFFF", "0"},
            {"vantrel-cli: requête 1 : mask-write 0010 1FFFF 0",
                "(mask-write 0010 1FFFF 0) « 1FFFF » n'est pas un registre : 1 à 4 chiffres hexa, avec ou sans 0x (1F, "
                "0x001F) ; en décimal avec --decimal"}},
        // RTU frames over TCP are the serial page's; Modbus/TCP inside TLS the Modbus/TCP page's.
        ValidationCase{"rtutcp_as_the_serial_page", {"rtutcp", "127.0.0.1", "read-holding", "00", "256"},
            {"vantrel-cli: requête 1 : read-holding 00 256", "(Trame Modbus) Longueur non valide !!!"}},
        ValidationCase{"tls_as_the_modbus_tcp_page", {"tls", "127.0.0.1", "read-holding", "00G0", "1"},
            {"vantrel-cli: requête 1 : read-holding 00G0 1",
                "« 00G0 » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate"}},
        // rtutcp broadcasts as rtu does.
        ValidationCase{"broadcast_read_refused_on_rtutcp",
            {"rtutcp", "127.0.0.1", "--unit", "00", "write-coil", "0000", "1", "read-coils", "0000", "8"},
            {"vantrel-cli: requête 2 : read-coils 0000 8",
                "(read-coils 0000 8) --unit 00 est la diffusion : aucun esclave n'y répond, seules les écritures y "
                "partent !!!"}}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace

namespace {

// watch: the reads in a cycle, a second unless --cycle says otherwise, as long as the user
// wants unless --count or --duration says otherwise.
TEST(Options, WatchReadsInACycle)
{
    // watch sits between the link and its requests and takes no argument, so read-holding right
    // after it starts the first request.
    const OptionsCli o = lire({"tcp", "127.0.0.1", "watch", "read-holding", "0000", "2", "read-device-id"});
    EXPECT_TRUE(o.veille);
    EXPECT_EQ(o.cycleMs, kCycleVeilleMs);
    EXPECT_FALSE(o.tours);
    EXPECT_FALSE(o.dureeS);
    ASSERT_EQ(o.requetes.size(), 2u);
    EXPECT_EQ(o.requetes[1].mot, "read-device-id");

    // --cycle comes before watch here and must still win over the watch default, whichever is read
    // first. --count comes between watch and its request without being taken for one.
    const OptionsCli c = lire({"--cycle", "50", "rtu", "/dev/ttyUSB0", "watch", "--count", "3", "read-coils", "0", "8"});
    EXPECT_TRUE(c.veille);
    EXPECT_EQ(c.cycleMs, 50u);
    EXPECT_EQ(c.tours, 3u);
    EXPECT_FALSE(lire({"tcp", "127.0.0.1", "read-holding", "0000", "2"}).veille);
    // A trace may be followed by watch without taking it for its file.
    const OptionsCli t = lire({"tcp", "127.0.0.1", "--trace", "watch", "read-input", "0000", "1"});
    EXPECT_TRUE(t.veille);
    // Empty rather than "watch": the trace is on, without a file.
    EXPECT_EQ(t.trace, "");
}

// Who turns an RS-485 adapter around: the adapter (by default), the kernel, or vantrel-cli; the
// delays as typed, the mode of the one given.
TEST(Options, TheSerialLinesDirectionAndItsDelays)
{
    using Mode = OptionsCli::Direction::Mode;
    const OptionsCli defaut = lire({"rtu", "/dev/ttyUSB0", "read-holding", "0000", "1"});
    EXPECT_EQ(defaut.direction.mode, Mode::Adaptateur);

    // The pair is the delay before, then the delay after, in milliseconds. Zero is kept as a delay
    // of its own.
    const OptionsCli noyau
        = lire({"rtu", "/dev/ttyUSB0", "--rs485", "--rs485-delays", "0,2", "read-holding", "0000", "1"});
    EXPECT_EQ(noyau.direction.mode, Mode::Noyau);
    EXPECT_EQ(noyau.direction.avantMs, 0u);
    EXPECT_EQ(noyau.direction.apresMs, 2u);

    // The delays are typed before the option that selects the mode, and --rts must not reset them
    // when it is read afterwards.
    const OptionsCli rts = lire({"--rts-delays=1000,3", "--rts", "rtu", "/dev/ttyUSB0", "read-holding", "0000", "1"});
    EXPECT_EQ(rts.direction.mode, Mode::Rts);
    EXPECT_EQ(rts.direction.avantMs, 1000u);
    EXPECT_EQ(rts.direction.apresMs, 3u);
}

// "ports" takes devices and --json, and no link: nothing else is read.
TEST(Options, ThePortReportTakesDevices)
{
    // The word stands alone, without link or request, and an empty device list is a valid result
    // here, not a usage error.
    const OptionsCli tous = lire({"ports"});
    EXPECT_TRUE(tous.ports);
    EXPECT_TRUE(tous.peripheriques.empty());
    EXPECT_FALSE(tous.json);

    // The words after ports are kept as devices in the order typed, and an option before it is
    // still read. The paths are compared as text.
    const OptionsCli deux = lire({"--json", "ports", "/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI-if00-port0"});
    EXPECT_TRUE(deux.ports);
    EXPECT_TRUE(deux.json);
    EXPECT_EQ(deux.peripheriques, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI-if00-port0"}));
    EXPECT_TRUE(deux.requetes.empty());
}

// "listen" takes the framing, the device and the line's settings; its requests' timeout and
// --duration; the outputs. No request.
TEST(Options, TheBusMonitorTakesItsLineAndOutputs)
{
    const OptionsCli rtu = lire({"listen", "rtu", "/dev/ttyUSB0"});
    // ecoute is set by listen alone among these lines and carries the framing, so it is asserted
    // before being dereferenced. The serial settings and timeout land in the same fields as for an
    // rtu link, with the same defaults.
    ASSERT_TRUE(rtu.ecoute);
    EXPECT_FALSE(rtu.ecoute->ascii);
    EXPECT_EQ(rtu.serie.port, "/dev/ttyUSB0");
    EXPECT_EQ(rtu.timeoutMs, 1000u);
    EXPECT_TRUE(rtu.requetes.empty());

    // Here --trace comes last with a word after it that belongs to nothing else, so it takes t.log
    // as its file. The duration is typed as a whole number and held as a floating-point count of
    // seconds.
    const OptionsCli ascii = lire({"--json", "listen", "ascii", "/dev/ttyS1", "--baud", "19200", "--data-bits", "7",
        "--parity", "even", "--timeout=250", "--duration", "30", "--trace", "t.log"});
    ASSERT_TRUE(ascii.ecoute);
    EXPECT_TRUE(ascii.ecoute->ascii);
    EXPECT_EQ(ascii.serie.baudRate, 19200);
    EXPECT_EQ(ascii.serie.dataBits, 7);
    EXPECT_EQ(ascii.serie.parity, ComSettings::Parity::Even);
    EXPECT_EQ(ascii.timeoutMs, 250u);
    EXPECT_EQ(ascii.dureeS, 30.0);
    EXPECT_TRUE(ascii.json);
    EXPECT_EQ(ascii.trace, "t.log");
    // --trace before the framing word takes no file.
    EXPECT_EQ(lire({"--trace", "listen", "ascii", "/dev/ttyS1"}).trace, "");
    // Between listen and its framing, "ascii" must be left for the framing; taken as a file name,
    // it would leave the device path where the framing is expected.
    EXPECT_EQ(lire({"listen", "--trace", "ascii", "/dev/ttyS1"}).trace, "");
    EXPECT_EQ(lire({"listen", "rtu", "/dev/ttyS1", "--pcap", "bus.pcap"}).pcap, "bus.pcap");
}

} // namespace
