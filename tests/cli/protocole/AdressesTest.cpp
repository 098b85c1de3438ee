// Scan ranges and Modbus/TCP hosts: their forms, what each becomes, and the messages that refuse
// the others. Nothing here reaches a resolver.
#include "cli/protocole/Adresses.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel::cli;

namespace {

using Plage = std::variant<PlageScan, Refus>;
using Hote = std::variant<HoteTcp, Refus>;

TEST(PlageScan, HexUnitsWithinWhatEachLinkAddresses)
{
    // tcp chooses both the range accepted and the message expected: the same text can pass on one
    // link and be refused on the other, as ranges starting at 00 do.
    struct Cas {
        const char* texte;
        bool tcp;
        Plage attendu;
    };
    // A refusal quotes the text exactly as typed after one of these two prefixes, blanks included,
    // so an empty argument shows as empty quotes.
    const std::string formeRtu = "scan attend PREMIER-DERNIER en hexadécimal, de 01 à F7 : ";
    const std::string formeTcp = "scan attend PREMIER-DERNIER en hexadécimal, de 00 à FF : ";
    // A lone number is a range of one unit, and one digit is enough, in either case: "1-a" is 0x01
    // to 0x0A. "01-100" fails because 0x100 is past FF. "F7-01" has two valid ends in the wrong
    // order, which gets a message of its own.
    const Cas cas[] = {
        {"01-F7", false, PlageScan{0x01, 0xF7}},
        {"10-1f", false, PlageScan{0x10, 0x1F}},
        {"1-a", false, PlageScan{0x01, 0x0A}},
        {"11", false, PlageScan{0x11, 0x11}},
        {"00-FF", true, PlageScan{0x00, 0xFF}},
        {"F7-F7", true, PlageScan{0xF7, 0xF7}},
        // 00 is the broadcast address on a serial line, F8 to FF reserved there.
        {"00-10", false, Refus{formeRtu + "« 00-10 »"}},
        {"01-F8", false, Refus{formeRtu + "« 01-F8 »"}},
        {"01-100", true, Refus{formeTcp + "« 01-100 »"}},
        {"", false, Refus{formeRtu + "«  »"}},
        {"-", true, Refus{formeTcp + "« - »"}},
        {"01-", false, Refus{formeRtu + "« 01- »"}},
        {"01--02", false, Refus{formeRtu + "« 01--02 »"}},
        {"0x01-0x10", true, Refus{formeTcp + "« 0x01-0x10 »"}},
        {" 1-2", true, Refus{formeTcp + "«  1-2 »"}},
        {"F7-01", false, Refus{"scan : le premier esclave passe le dernier : « F7-01 »"}},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(LirePlageScan(c.texte, c.tcp), c.attendu) << c.texte << (c.tcp ? " tcp" : " rtu");
}

TEST(PlageScan, LinesOfAScan)
{
    // The unit is padded to two hex digits, so unit 0 prints as 0x00, and the decoded text follows
    // unchanged.
    EXPECT_EQ(LigneEsclave(0x11, "(0x0000) - 0x0011"), "Esclave 0x11 : (0x0000) - 0x0011");
    EXPECT_EQ(LigneEsclave(0x00, "(0x0000) - 0x0000"), "Esclave 0x00 : (0x0000) - 0x0000");
    EXPECT_EQ(LigneEsclavesTrouves(3), "Esclaves trouvés: 3");
}

// Builds the value LireHoteTcp should return, for comparison as a whole: form, host text without
// brackets, and port.
HoteTcp hote(HoteTcp::Forme forme, std::string nom, uint16_t port)
{
    HoteTcp h;
    h.forme = forme;
    h.hote = std::move(nom);
    h.port = port;
    return h;
}

TEST(HoteTcp, FormsOfAnAddressAndAPort)
{
    using F = HoteTcp::Forme;
    struct Cas {
        const char* texte;
        Hote attendu;
        const char* nom; // as messages name the link
    };
    const Cas cas[] = {
        {"127.0.0.1", hote(F::IPv4, "127.0.0.1", 502), "127.0.0.1:502"},
        {"127.0.0.1:5020", hote(F::IPv4, "127.0.0.1", 5020), "127.0.0.1:5020"},
        // Leading zeros are dropped, so that nothing later reads them as octal.
        {"127.000.000.010:0502", hote(F::IPv4, "127.0.0.10", 502), "127.0.0.10:502"},
        {"localhost", hote(F::Nom, "localhost", 502), "localhost:502"},
        {"plc-3.site.example.:65535", hote(F::Nom, "plc-3.site.example.", 65535), "plc-3.site.example.:65535"},
        {"[::1]:502", hote(F::IPv6, "::1", 502), "[::1]:502"},
        {"[::1]", hote(F::IPv6, "::1", 502), "[::1]:502"},
        {"[::]", hote(F::IPv6, "::", 502), "[::]:502"},
        {"[fe80::1%eth0]:1502", hote(F::IPv6, "fe80::1%eth0", 1502), "[fe80::1%eth0]:1502"},
        {"[1:2:3:4:5:6:7:8]:1", hote(F::IPv6, "1:2:3:4:5:6:7:8", 1), "[1:2:3:4:5:6:7:8]:1"},
        {"[2001:DB8::a:b:c:d:e]", hote(F::IPv6, "2001:DB8::a:b:c:d:e", 502), "[2001:DB8::a:b:c:d:e]:502"},
        {"[::ffff:127.0.0.1]:502", hote(F::IPv6, "::ffff:127.0.0.1", 502), "[::ffff:127.0.0.1]:502"},
        {"[1:2:3:4:5:6:1.2.3.4]", hote(F::IPv6, "1:2:3:4:5:6:1.2.3.4", 502), "[1:2:3:4:5:6:1.2.3.4]:502"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(LireHoteTcp(c.texte), c.attendu) << c.texte;
        if (const auto* h = std::get_if<HoteTcp>(&c.attendu)) {
            // Nom() puts the brackets back round an IPv6 address, so the port can be told from the
            // last group.
            EXPECT_EQ(h->Nom(), c.nom) << c.texte;
        }
    }
}

TEST(HoteTcp, WhatIsRefusedAndWhy)
{
    // One builder per kind of refusal. What is quoted differs: forme takes the whole argument,
    // port only the text after the colon, ipv6 the address without its brackets.
    const auto forme
        = [](const std::string& t) { return Refus{"tcp attend HÔTE[:PORT] ou [IPv6]:PORT : « " + t + " »"}; };
    const auto ipv4 = [](const std::string& t) { return Refus{"« " + t + " » n'est pas une adresse IPv4 valide"}; };
    const auto ipv6 = [](const std::string& t) { return Refus{"« " + t + " » n'est pas une adresse IPv6 valide"}; };
    const auto nom = [](const std::string& t) { return Refus{"« " + t + " » n'est pas un nom d'hôte valide"}; };
    const auto port = [](const std::string& t) { return Refus{"port non valide « " + t + " » (1 à 65535)"}; };
    struct Cas {
        const char* texte;
        Refus attendu;
    };
    const std::string long64(64, 'a');
    // Three labels of 63, one of 62 and three dots make 189 + 62 + 3 = 254, one more than a name
    // may have, while no label is too long by itself.
    const std::string long254
        = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(62, 'd');
    const Cas cas[] = {
        {"", forme("")},
        {":502", forme(":502")},
        {"[::1", forme("[::1")},
        {"[::1]502", forme("[::1]502")},
        {"[]:502", forme("[]:502")},
        {"[[::1]]", forme("[[::1]]")},
        {"127.0.0.1:0", port("0")},
        {"127.0.0.1:65536", port("65536")},
        {"127.0.0.1:", port("")},
        {"127.0.0.1:-1", port("-1")},
        {"127.0.0.1:0x1F6", port("0x1F6")},
        {"[::1]:", port("")},
        {"localhost:http", port("http")},
        {"999.1.1.1", ipv4("999.1.1.1")},
        {"1.2.3", ipv4("1.2.3")},
        {"1.2.3.4.5", ipv4("1.2.3.4.5")},
        {"1..3.4", ipv4("1..3.4")},
        {"1234", ipv4("1234")},
        {"0001.2.3.4", ipv4("0001.2.3.4")},
        {"1::2::3", ipv6("1::2::3")},
        {":::", ipv6(":::")},
        {"[1:2:3:4:5:6:7:8:9]", ipv6("1:2:3:4:5:6:7:8:9")},
        {"[1:2:3:4:5:6:7]", ipv6("1:2:3:4:5:6:7")},
        {"[1::2:3:4:5:6:7:8]", ipv6("1::2:3:4:5:6:7:8")},
        {"[12345::1]", ipv6("12345::1")},
        {"[fe80::g]", ipv6("fe80::g")},
        {"[fe80::1%]", ipv6("fe80::1%")},
        {"[::1.2.3.4:5]", ipv6("::1.2.3.4:5")},
        {"[::300.1.1.1]", ipv6("::300.1.1.1")},
        {"[localhost]", ipv6("localhost")},
        {"plc_3", nom("plc_3")},
        {"-plc", nom("-plc")},
        {"plc-", nom("plc-")},
        {"a..b", nom("a..b")},
        {"pl c", nom("pl c")},
        {"caf\xC3\xA9.example", nom("caf\xC3\xA9.example")},
        {long64.c_str(), nom(long64)},
        {long254.c_str(), nom(long254)},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(LireHoteTcp(c.texte), Hote(c.attendu)) << c.texte;
    // The longest name is 253 characters, labels of 63 at most.
    const std::string long253 = long254.substr(1);
    // Dropping the first character leaves labels of 62, 63, 63 and 62 with three dots, 253 in all:
    // the limit itself is accepted.
    EXPECT_TRUE(std::holds_alternative<HoteTcp>(LireHoteTcp(long253)));
}

} // namespace

namespace {

// Without brackets an IPv6 address has no room for a port: "::1:5030" is [::1]:5030 to one
// reader and [::1:5030] to another, so it is refused with the forms to type, never guessed.
TEST(HoteTcp, AnIPv6AddressWithoutBracketsGivesTheFormsToType)
{
    // The part common to the messages, between the quoted argument and the forms to type.
    const std::string entre = " : une adresse IPv6 s'écrit entre crochets : ";
    // port is the default the caller gives for its link. It shows in the message where the whole
    // text is read as an address: 802 for tls, 502 for tcp.
    struct Cas {
        const char* texte;
        const char* lien;
        uint16_t port;
        std::string message;
    };
    // Two readings are weighed: the whole text as an address, and the text before the last colon
    // with a port after it. "::1:5030" allows both. "::1:99999" allows neither, since 99999 is too
    // long for a group and too large for a port, so only [::1]:PORT is proposed.
    const Cas cas[] = {
        {"::1:5030", "tcp", 502,
            "« ::1:5030 »" + entre + "[::1]:5030 pour le port 5030, [::1:5030] pour l'adresse entière (port 502)"},
        {"fe80::2:1502", "tls", 802,
            "« fe80::2:1502 »" + entre
                + "[fe80::2]:1502 pour le port 1502, [fe80::2:1502] pour l'adresse entière (port 802)"},
        // What is left of ::1 is ::, which no link reaches: the port reading is not offered.
        {"::1", "tcp", 502, "« ::1 »" + entre + "[::1], ou [::1]:PORT"},
        {"::", "tcp", 502, "« :: »" + entre + "[::], ou [::]:PORT"},
        // A last group that cannot be a port: hex digits, 0, past 65535, a dotted IPv4 address.
        {"2001:db8::a:ff", "tcp", 502, "« 2001:db8::a:ff »" + entre + "[2001:db8::a:ff], ou [2001:db8::a:ff]:PORT"},
        {"1:2:3:4:5:6:7:0", "tcp", 502, "« 1:2:3:4:5:6:7:0 »" + entre + "[1:2:3:4:5:6:7:0], ou [1:2:3:4:5:6:7:0]:PORT"},
        {"::1:99999", "tcp", 502, "« ::1:99999 »" + entre + "[::1]:PORT"},
        {"::1:zz", "tcp", 502, "« ::1:zz »" + entre + "[::1]:PORT"},
        {"::ffff:127.0.0.1", "tcp", 502,
            "« ::ffff:127.0.0.1 »" + entre + "[::ffff:127.0.0.1], ou [::ffff:127.0.0.1]:PORT"},
        {"fe80::1%eth0", "tcp", 502, "« fe80::1%eth0 »" + entre + "[fe80::1%eth0], ou [fe80::1%eth0]:PORT"},
    };
    // The link's name and default port are passed here; the calls elsewhere with the text alone
    // use port 502.
    for (const Cas& c : cas)
        EXPECT_EQ(LireHoteTcp(c.texte, c.lien, c.port), Hote(Refus{c.message})) << c.texte;
    // Typed as the message says, each reaches the address it names.
    EXPECT_EQ(LireHoteTcp("[::1]:5030"), Hote(hote(HoteTcp::Forme::IPv6, "::1", 5030)));
    // The same digits that were a port above are now the last group of the address, and the port
    // falls back to 502.
    EXPECT_EQ(LireHoteTcp("[::1:5030]"), Hote(hote(HoteTcp::Forme::IPv6, "::1:5030", 502)));
}

} // namespace
