// The bash completion of vantrel-cli, sourced in a bash of its own: for a line typed so far, the
// words it offers for the last one.
#include "tests/support/PairePty.h"
#include "tests/support/Processus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace vantrel::test;
using testing::Contains;

namespace {

// The completion function called as bash calls it, for the line up to the cursor at its end.
const char* const Appel = R"(
source "$1" || exit 3
complete -p vantrel-cli >/dev/null || exit 4
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("") && COMP_CWORD=$((COMP_CWORD + 1))
_vantrel_cli
printf '%s\n' "${COMPREPLY[@]}"
)";

std::vector<std::string> proposes(const std::string& ligne)
{
    // With bash -c, the first argument after the script becomes $0, hence the plain "bash":
    // without it the completion file would land in $0 and the line in $1. The line travels as an
    // argument of its own and is quoted in the script, so brackets as in [::1] are not expanded.
    const Execution e = executer({"/bin/bash", "--norc", "-c", Appel, "bash", COMPLETION_BASH, ligne}, 10s);
    // Status 3 means the completion file could not be sourced, 4 that it registered nothing for
    // vantrel-cli; otherwise the status is that of the final printf. This is an EXPECT because an
    // ASSERT can only be used in a function returning void.
    EXPECT_EQ(e.statut, 0) << e;
    auto mots = e.lignes();
    // printf prints one bare newline even when COMPREPLY is empty, so "nothing offered" may come
    // back as an empty line. Dropping empty entries makes that case equal to {}. It also means
    // that a case cannot tell whether the completion itself offered an empty word.
    mots.erase(std::remove(mots.begin(), mots.end(), ""), mots.end());
    return mots;
}

// One row of the table: a line typed up to the cursor and the exact answer expected for it.
struct CasCompletion {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* nom;
    // A trailing space matters: with it a new word is being started, without it the last word is
    // still being completed.
    std::string ligne;
    // In the order the completion gives them; empty when nothing may be offered.
    std::vector<std::string> mots;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CasCompletion& c, std::ostream* os)
{
    *os << c.nom;
}

class Completion : public testing::TestWithParam<CasCompletion> {};

TEST_P(Completion, OffersTheWordsThatMayComeThere)
{
    // The vectors are compared whole, so a missing word, an extra one, a duplicate or a change of
    // order fails the case. The line is added to the message because PrintTo shows only the name.
    EXPECT_EQ(proposes(GetParam().ligne), GetParam().mots) << GetParam().ligne;
}

// The order counts, since the cases compare it. The words read, write, scan, watch and audit are
// left out because they depend on the place: all five may come right after the link, but only read
// and write once a first request has been given.
const std::vector<std::string> Requetes{"read-holding", "read-input", "write-single", "write-multiple", "read-write",
    "read-coils", "read-discrete", "write-coil", "write-coils", "read-device-id", "read-exception-status", "diagnostic",
    "comm-event-counter", "comm-event-log", "report-server-id", "read-file-record", "write-file-record", "mask-write",
    "read-fifo", "raw"};

// The requests allowed after watch, kept by hand in the same order as in Requetes: without the
// write-* ones, mask-write and raw, but with read-write, and with the generic read at the end. A
// new reading request has to be added to both lists.
const std::vector<std::string> Lectures{"read-holding", "read-input", "read-write", "read-coils", "read-discrete",
    "read-device-id", "read-exception-status", "diagnostic", "comm-event-counter", "comm-event-log", "report-server-id",
    "read-file-record", "read-fifo", "read"};

// Takes its first list by value, so the shared constants are never changed and the calls can be
// nested: the three categories, then the 20 of Requetes, then read and write make 25 words in that
// order.
std::vector<std::string> avec(std::vector<std::string> debut, const std::vector<std::string>& fin)
{
    debut.insert(debut.end(), fin.begin(), fin.end());
    return debut;
}

INSTANTIATE_TEST_SUITE_P(Table, Completion,
    testing::Values(CasCompletion{"LinkKindsPortsAndListen", "vantrel-cli ",
                        {"tcp", "rtu", "rtutcp", "tls", "ascii", "asciitcp", "udp", "ports", "listen"}},
        CasCompletion{"LinkKindStarted", "vantrel-cli --unit 02 r", {"rtu", "rtutcp"}},
        CasCompletion{"AsciiLinkKinds", "vantrel-cli a", {"ascii", "asciitcp"}},
        CasCompletion{"ALinkAfterTraceWithoutAFileUdp", "vantrel-cli --trace udp 127.0.0.1 read-i", {"read-input"}},
        CasCompletion{"RequestsAfterAnAsciiGateway", "vantrel-cli asciitcp 127.0.0.1:4001 --echo ",
            avec(Requetes, {"read", "write", "scan", "watch", "audit"})},
        CasCompletion{"Options", "vantrel-cli --t", {"--timeout", "--type", "--trace"}},
        CasCompletion{"TheOtherWiresOptions", "vantrel-cli --c", {"--cycle", "--count", "--csv", "--ca", "--cert"}},
        CasCompletion{"FlagsOfTheOtherWires", "vantrel-cli tls [::1] --in", {"--in-flight", "--insecure"}},
        CasCompletion{"NothingForAServerName", "vantrel-cli tls 127.0.0.1 --server-name ", {}},
        // Options whose value is a file, or --trace with or without one, leave the requests in
        // their place.
        CasCompletion{"RequestsAfterTheTlsFiles",
            "vantrel-cli tls gw-1:802 --ca ca.pem --cert=c.pem --key c.key --pcap f.pcap --echo ",
            avec(Requetes, {"read", "write", "scan", "watch", "audit"})},
        CasCompletion{
            "RequestsAfterATraceFile", "vantrel-cli --trace t.log rtutcp 127.0.0.1 ", avec(Requetes, {"read", "write", "scan", "watch", "audit"})},
        CasCompletion{"ARequestRightAfterTrace", "vantrel-cli tcp 127.0.0.1 --trace read-c", {"read-coils"}},
        CasCompletion{"ALinkAfterTraceWithoutAFile", "vantrel-cli --trace tls 127.0.0.1 read-h", {"read-holding"}},
        CasCompletion{"Types", "vantrel-cli tcp 127.0.0.1 --type ",
            {"hex", "u16", "i16", "u32", "i32", "f32", "u64", "i64", "f64", "ascii"}},
        CasCompletion{"TypeAfterEquals", "vantrel-cli --type=f", {"f32", "f64"}},
        CasCompletion{"Orders", "vantrel-cli --order ", {"ABCD", "CDAB", "BADC", "DCBA"}},
        CasCompletion{"Parities", "vantrel-cli rtu /dev/ttyS0 --parity ", {"none", "even", "odd", "mark", "space"}},
        CasCompletion{"InFlight", "vantrel-cli --in-flight ", {"1", "2", "3"}},
        // The serial line's direction; its delays are numbers, nothing to offer.
        CasCompletion{"DirectionOptions", "vantrel-cli rtu /dev/ttyUSB0 --r",
            {"--rs485", "--rs485-delays", "--rts", "--rts-delays", "--reconnect"}},
        CasCompletion{"Reconnect", "vantrel-cli tcp 127.0.0.1:5020 --rec", {"--reconnect"}},
        CasCompletion{"Version", "vantrel-cli --v", {"--version"}},
        CasCompletion{"NothingForTheDelays", "vantrel-cli rtu /dev/ttyUSB0 --rts --rts-delays ", {}},
        CasCompletion{"RequestsAfterTheDelays", "vantrel-cli rtu /dev/ttyUSB0 --rs485 --rs485-delays 0,1 ",
            avec(Requetes, {"read", "write", "scan", "watch", "audit"})},
        // The port report takes --json alone.
        CasCompletion{"PortsTakesJsonAlone", "vantrel-cli ports /dev/ttyS0 -", {"--json", "--help"}},
        // The bus monitor: its framings, then its device, then nothing but its own options.
        CasCompletion{"ListenFramings", "vantrel-cli listen ", {"rtu", "ascii"}},
        CasCompletion{"ListenFramingAfterTrace", "vantrel-cli --trace listen a", {"ascii"}},
        CasCompletion{"NothingAfterListensDevice", "vantrel-cli listen rtu /dev/ttyUSB0 ", {}},
        CasCompletion{"ListenTakesItsOwnOptions", "vantrel-cli listen ascii /dev/ttyS0 --t", {"--timeout", "--trace"}},
        CasCompletion{"ListenTakesNoOptionThatSends", "vantrel-cli listen rtu /dev/ttyS0 --c", {}},
        CasCompletion{"NothingForAHost", "vantrel-cli tcp ", {}},
        CasCompletion{"RequestsScanOrWatchAfterTheHostAndPort", "vantrel-cli tcp 127.0.0.1:5020 ",
            avec(Requetes, {"read", "write", "scan", "watch", "audit"})},
        CasCompletion{
            "ARequestStarted", "vantrel-cli tcp [::1]:5020 --json read-d", {"read-discrete", "read-device-id"}},
        CasCompletion{"NothingForAnAddress", "vantrel-cli tcp localhost read-holding ", {}},
        CasCompletion{
            "TheNextRequestAfterItsArguments", "vantrel-cli --timeout 50 tcp localhost read-write 0 1 2 3 ",
            avec(Requetes, {"read", "write"})},
        CasCompletion{"ACoilsValue", "vantrel-cli tcp localhost read-device-id write-coil 0010 ", {"0", "1"}},
        // watch takes reads only, however many.
        CasCompletion{"ReadsAfterWatch", "vantrel-cli tcp localhost watch ", Lectures},
        CasCompletion{"ReadsAfterWatchAndARead", "vantrel-cli --cycle 100 tcp localhost watch read-coils 0 8 ", Lectures},
        CasCompletion{"WatchIsNoTraceFile", "vantrel-cli tcp localhost --trace watch read-i", {"read-input"}},
        // With --map, the entries' names first, then reads.
        CasCompletion{"TheMapsNamesAfterWatch", "vantrel-cli --map " CARTES "/vantrel-slave.csv tcp localhost watch te",
            {"tension", "temperature"}},
        CasCompletion{"TheMapsNamesAndReadsAfterWatchAndAName",
            "vantrel-cli --map " CARTES "/vantrel-slave.csv tcp localhost watch tension read-h", {"read-holding"}},
        CasCompletion{"TheSeparatorAfterScanAndItsRange", "vantrel-cli tcp localhost scan 01-10 ", {"--"}},
        CasCompletion{"RequestsAfterTheSeparator", "vantrel-cli tcp localhost scan -- read-c", {"read-coils"}},
        CasCompletion{"TheMapsAndLogsOptions", "vantrel-cli --l", {"--log", "--log-rotation"}},
        CasCompletion{"RequestsAfterAReference", "vantrel-cli tcp localhost read 40001 2 w",
            {"write-single", "write-multiple", "write-coil", "write-coils", "write-file-record", "write"}},
        // With --map, read and write offer the entries' names from its file.
        CasCompletion{"TheMapsNamesAfterRead", "vantrel-cli --map " CARTES "/vantrel-slave.csv tcp localhost read te",
            {"tension", "temperature"}},
        CasCompletion{"TheMapsNamesAfterEachOther",
            "vantrel-cli tcp localhost --map=" CARTES "/vantrel-slave.csv read tension po",
            {"pompe", "porte_ouverte"}},
        CasCompletion{"AWriteByNameEndsInEquals", "vantrel-cli tcp localhost --map " CARTES "/vantrel-slave.csv write co",
            {"courant=", "compteur=", "commande=", "consigne=", "comm-event-counter", "comm-event-log"}},
        CasCompletion{"ARequestAfterTheNames",
            "vantrel-cli tcp localhost --map " CARTES "/vantrel-slave.csv read tension read-h", {"read-holding"}},
        // raw takes one word, the PDU; --silence a number.
        CasCompletion{"NothingForAPdu", "vantrel-cli tcp localhost raw ", {}},
        CasCompletion{"NothingForASilence", "vantrel-cli rtu /dev/ttyS0 --silence ", {}},
        // An audit's own options once audit is on the line, nothing after it.
        CasCompletion{"AnAuditsOptions", "vantrel-cli tcp localhost audit --sc", {"--scratch-registers", "--scratch-coils"}},
        CasCompletion{"NoRoundsInAnAudit", "vantrel-cli tcp localhost audit --c", {"--ca", "--cert", "--compare"}},
        CasCompletion{"TheSections", "vantrel-cli tcp localhost audit --sections ",
            {"identity", "functions", "map", "limits", "framing", "silence", "concurrency", "timing", "robustness"}},
        CasCompletion{"NothingAfterAudit", "vantrel-cli tcp localhost audit ", {}},
        CasCompletion{"RequestsAfterARawPduAndASilence", "vantrel-cli rtu /dev/ttyS0 --silence 20 raw 4105 ", avec(Requetes, {"read", "write"})},
        // An argument a request may leave out: its words, or the next request; once given, the
        // next request.
        CasCompletion{"ACategoryOrTheNextRequest", "vantrel-cli tcp localhost read-device-id ",
            avec(avec({"basic", "regular", "extended"}, Requetes), {"read", "write"})},
        CasCompletion{"ACategoryStarted", "vantrel-cli tcp localhost read-device-id re", {"regular", "read-holding",
            "read-input", "read-write", "read-coils", "read-discrete", "read-device-id", "read-exception-status",
            "report-server-id", "read-file-record", "read-fifo", "read"}},
        CasCompletion{"TheRequestAfterACategory", "vantrel-cli tcp localhost read-device-id 80 mask", {"mask-write"}},
        CasCompletion{"TheSubFunctionsKnownByName", "vantrel-cli tcp localhost diagnostic 0",
            {"00", "01", "02", "03", "04", "0A", "0B", "0C", "0D", "0E", "0F"}},
        CasCompletion{"TheRequestAfterADiagnosticsData", "vantrel-cli tcp localhost diagnostic 00 1234 read-fi",
            {"read-file-record", "read-fifo"}},
        CasCompletion{"TheRequestAfterADiagnosticWithoutData", "vantrel-cli tcp localhost diagnostic 0B comm-",
            {"comm-event-counter", "comm-event-log"}},
        CasCompletion{"NothingForTheMasks", "vantrel-cli tcp localhost mask-write 0010 FF00 ", {}},
        CasCompletion{"TheRequestAfterTheMasks", "vantrel-cli tcp localhost mask-write 0010 FF00 0012 read-fi",
            {"read-file-record", "read-fifo"}}),
    [](const auto& info) { return std::string(info.param.nom); });

// After rtu: the serial devices there are, and any path typed.
TEST(CompletionRtu, OffersDeviceFilesAndPaths)
{
    PairePty pty;
    // Stops here because proposes removes empty words, so looking for an empty path could only
    // fail further on with a misleading message.
    ASSERT_FALSE(pty.chemin.empty());
    // Contains, not equality: the machine running the test may have serial devices and terminals
    // of its own, which are offered as well.
    EXPECT_THAT(proposes("vantrel-cli rtu "), Contains(pty.chemin));
    EXPECT_THAT(proposes("vantrel-cli rtu /dev/pts/"), Contains(pty.chemin));

    DossierTemporaire dossier;
    // The temporary stream is closed at the end of this statement, so the empty file exists before
    // bash looks for it.
    std::ofstream(dossier.fichier("maitre-tty")) << "";
    // A directory of the test's own makes an exact comparison possible: "mai" can only become
    // "maitre-tty". It is an ordinary file, which shows that the path need not be a device. The
    // directory's path must hold no white space, or the script would cut it into several words.
    EXPECT_EQ(proposes("vantrel-cli --baud 9600 rtu " + dossier.fichier("mai")),
        std::vector<std::string>{dossier.fichier("maitre-tty")});
    // A Modbus ASCII line is a serial device too.
    EXPECT_THAT(proposes("vantrel-cli --data-bits 7 ascii /dev/pts/"), Contains(pty.chemin));
    EXPECT_EQ(proposes("vantrel-cli ascii " + dossier.fichier("mai")), std::vector<std::string>{dossier.fichier("maitre-tty")});
}

// After listen's framing: the serial devices there are.
TEST(CompletionListen, OffersDeviceFilesAfterTheFraming)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    EXPECT_THAT(proposes("vantrel-cli listen rtu "), Contains(pty.chemin));
    // An option placed before listen must not shift the count of words that leads to the device.
    EXPECT_THAT(proposes("vantrel-cli --json listen ascii /dev/pts/"), Contains(pty.chemin));
}

// After ports: devices, for every word, not only the first.
TEST(CompletionPorts, OffersDeviceFilesForEachWord)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    EXPECT_THAT(proposes("vantrel-cli ports "), Contains(pty.chemin));
    // The word completed here comes after an option and a first device, where a completion that
    // served only one device would offer nothing.
    EXPECT_THAT(proposes("vantrel-cli ports --json /dev/ttyS0 /dev/pts/"), Contains(pty.chemin));
}

// After --ca, --cert, --key, --pcap, --map, --log, and --trace once a word is started: the files
// there are.
TEST(CompletionFichiers, OffersFilesAfterTheOptionsThatNameOne)
{
    DossierTemporaire dossier;
    std::ofstream(dossier.fichier("ca.pem")) << "";
    // The only file in the directory, so it is the whole answer for each option below. The same
    // ca.pem is expected after --key, --pcap, --map and --log too, so the names are not filtered
    // by extension.
    const std::vector<std::string> ca{dossier.fichier("ca.pem")};
    EXPECT_EQ(proposes("vantrel-cli tls 127.0.0.1 --ca " + dossier.fichier("c")), ca);
    // With the value attached by an equals sign, the word offered is the path alone, without
    // "--key=" in front.
    EXPECT_EQ(proposes("vantrel-cli tls 127.0.0.1 --key=" + dossier.fichier("c")), ca);
    // No letter of the name is typed yet, and the file must be offered all the same.
    EXPECT_EQ(proposes("vantrel-cli --pcap " + dossier.fichier("")), ca);
    EXPECT_EQ(proposes("vantrel-cli --map " + dossier.fichier("c")), ca);
    EXPECT_EQ(proposes("vantrel-cli tcp 127.0.0.1 --log " + dossier.fichier("c")), ca);
    // The value of --trace is optional, so files are expected only because the word begun is a
    // path; the table's "--trace read-c" gives a request instead.
    EXPECT_EQ(proposes("vantrel-cli tcp 127.0.0.1 --trace " + dossier.fichier("c")), ca);
}

} // namespace
