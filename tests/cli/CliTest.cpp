// vantrel-cli end to end: usage errors, links that do not open, and runs against vantrel-slave
// over Modbus/TCP on 127.0.0.1 and over a socat pseudo serial line, and against the pymodbus
// slave. Every slave and line a test starts is stopped when the test ends.
#include "tests/cli/Programme.h"
#include "tests/support/Esclaves.h"
#include "tests/support/PairePty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace vantrel::e2e;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// Addresses FF01 to FF0B answer the exception of their low byte: the window's lines, with the
// transaction identifier over Modbus/TCP, the code alone where the table has no label.
std::vector<std::string> exceptions()
{
    // One command line carries all eleven requests, three words each, so 33 words in all. Their
    // order matters: lignesExceptions builds its expectations in the same order and derives the
    // transaction identifier from the position.
    std::vector<std::string> a;
    for (int code = 1; code <= 0x0B; ++code) {
        // Four hexadecimal digits and the terminator, with no room to spare: code 10 gives "FF0A".
        // The buffer can be reused from one turn to the next because insert copies it into a
        // std::string.
        char adresse[5];
        std::snprintf(adresse, sizeof adresse, "FF%02X", code);
        a.insert(a.end(), {"read-holding", adresse, "1"});
    }
    return a;
}
// Indexed by exception code minus one. The two null entries are codes 7 and 9, which have no label
// and must keep their place, or the codes after them would get the wrong text. Each label starts
// with a space because it is glued directly behind the closing parenthesis of the code.
const char* const Libelles[] = {" Illegal Function", " Illegal Data Address", " Illegal Data Value",
    " Slave Device Failure", " Acknowledge", " Slave Device Busy", nullptr, " Memory Parity Error", nullptr,
    " Gateway Path Unavailable", " Gateway Target Device Failed To Respond"};

std::vector<std::string> lignesExceptions(bool tcp)
{
    // Expected lines for a run of exceptions(), one per request and in the order sent. The tcp
    // flag only decides whether labelled lines start with the transaction identifier.
    std::vector<std::string> lignes;
    for (int code = 1; code <= 0x0B; ++code) {
        char texte[8], transaction[8];
        std::snprintf(texte, sizeof texte, "0x%02X", code);
        // The loop counter serves twice: as the exception code and as the transaction identifier.
        // This holds because identifiers start at 1 in a new run and the request for code N is the
        // Nth one sent.
        std::snprintf(transaction, sizeof transaction, "0x%04X", code);
        const char* libelle = Libelles[code - 1];
        // Without a label the line is the bare code, with neither parentheses nor identifier even
        // over TCP: code 7 gives "0x07". With one, code 2 gives "0x0002 (0x02) Illegal Data
        // Address" over TCP and "(0x02) Illegal Data Address" over RTU.
        if (!libelle)
            lignes.push_back(texte);
        else
            lignes.push_back((tcp ? std::string(transaction) + " " : std::string()) + "(" + texte + ")" + libelle);
    }
    return lignes;
}

// ---------------------------------------------------------------------------------------------
// Without a slave.

struct UsageCase {
    // Becomes the last part of the GoogleTest name through the generator at the end of the table,
    // so it must be unique in the table and hold only letters, digits and underscores.
    const char* nom;
    // The words after the programme's name, one element per word, passed without a shell: spaces
    // and special characters need no quoting.
    std::vector<std::string> arguments;
    // A fragment looked for in the error output, not the whole of it. Cases that start with
    // "vantrel-cli: " also pin the prefix, and those ending in a newline pin the end of the line.
    std::string message;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name where a
// test is listed or fails, instead of a dump of the structure's bytes.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.nom;
}

// Holds no state: everything a case needs comes from its parameter, and no slave is started, so a
// case must be refused before an answer from a device could matter.
class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExitsWithTwoAndSaysWhyOnTheErrorOutput)
{
    const auto& c = GetParam();
    // A case wrongly accepted would go on to open its link and might wait there, hence a limit on
    // the run's time.
    const ExecutionCli e = vantrelCli(c.arguments, 10s);
    EXPECT_EQ(e.statut, 2) << e;
    EXPECT_THAT(e.erreurs, HasSubstr(c.message)) << e;
    // A refused command must leave the standard output empty, since a script reading results from
    // it would otherwise take the message for data.
    EXPECT_EQ(e.sortie, "") << e;
}

// A complete, valid request appended to the cases whose fault lies in the link or an option.
// Without it the run could be refused for having no request, and the case would pass or fail for
// another reason than the one it names.
const std::vector<std::string> Lecture{"read-holding", "0000", "1"};

// Values are chosen next to the limit they test: port 65536 is one past the largest, silence 0 and
// 10001 lie on either side of 1 to 10000, and 2001 coils is one more than a Modbus read may ask
// for. Typed counts must fill whole values: 6 registers for f64, which takes 4, leave 2 over, and
// 3 for u32 leave 1. Options appear both as "--count=0" and as "--duration", "0", so both
// spellings are parsed. A new case should hold a single fault, or the order of the checks decides
// which message comes out.
INSTANTIATE_TEST_SUITE_P(Table, Usage,
    testing::Values(
        UsageCase{"nothing", {},
            "vantrel-cli: indiquez la liaison : tcp HÔTE[:PORT], rtu PÉRIPHÉRIQUE, rtutcp HÔTE[:PORT], tls "
            "HÔTE[:PORT], ascii PÉRIPHÉRIQUE, asciitcp HÔTE[:PORT] ou udp HÔTE[:PORT]"},
        UsageCase{"unknown_link", avec({"modbus", "127.0.0.1"}, Lecture),
            "la liaison est tcp HÔTE[:PORT], rtu PÉRIPHÉRIQUE, rtutcp HÔTE[:PORT], tls HÔTE[:PORT], ascii "
            "PÉRIPHÉRIQUE, asciitcp HÔTE[:PORT] ou udp HÔTE[:PORT], pas « modbus »"},
        UsageCase{"tcp_without_address", {"tcp"}, "tcp attend HÔTE[:PORT] : un nom, une adresse IPv4 ou [IPv6]"},
        UsageCase{"rtutcp_bad_host", avec({"rtutcp", "[::1"}, Lecture),
            "rtutcp attend HÔTE[:PORT] ou [IPv6]:PORT : « [::1 »"},
        UsageCase{"rtu_without_device", {"rtu"}, "rtu attend un périphérique série"},
        UsageCase{"host_name_with_underscore", avec({"tcp", "plc_3"}, Lecture),
            "vantrel-cli: « plc_3 » n'est pas un nom d'hôte valide"},
        UsageCase{"address_field_too_large", avec({"tcp", "127.0.0.256"}, Lecture), "n'est pas une adresse IPv4"},
        UsageCase{"address_three_fields", avec({"tcp", "127.0.1"}, Lecture), "n'est pas une adresse IPv4"},
        UsageCase{"ipv6_two_double_colons", avec({"tcp", "[1::2::3]:502"}, Lecture),
            "« 1::2::3 » n'est pas une adresse IPv6 valide"},
        UsageCase{"port_out_of_range", avec({"tcp", "127.0.0.1:65536"}, Lecture), "port non valide « 65536 »"},
        UsageCase{"port_zero", avec({"tcp", "127.0.0.1:0"}, Lecture), "port non valide « 0 »"},
        UsageCase{"no_request", {"tcp", "127.0.0.1"}, "aucune requête"},
        UsageCase{"unknown_request", {"tcp", "127.0.0.1", "read-coil", "0000", "1"},
            "requête inconnue « read-coil » : read-holding, read-input, write-single, write-multiple, read-write, "
            "read-coils, read-discrete, write-coil, write-coils, read-device-id, read-exception-status, diagnostic, "
            "comm-event-counter, comm-event-log, report-server-id, read-file-record, write-file-record, mask-write, "
            "read-fifo ou raw"},
        UsageCase{"missing_argument", {"tcp", "127.0.0.1", "read-write", "0000", "1", "0010"},
            "read-write attend ADRESSE LONGUEUR ADRESSE_ÉCRITURE DATA"},
        UsageCase{"unknown_option", avec({"tcp", "127.0.0.1", "--verbose"}, Lecture), "option inconnue « --verbose »"},
        UsageCase{"option_without_value", avec({"tcp", "127.0.0.1"}, avec(Lecture, {"--timeout"})),
            "--timeout attend une valeur"},
        UsageCase{"negative_timeout", avec({"tcp", "127.0.0.1", "--timeout", "-1"}, Lecture), "--timeout attend"},
        UsageCase{"cycle_zero", avec({"tcp", "127.0.0.1", "--cycle", "0"}, Lecture), "--cycle attend"},
        UsageCase{"count_zero", avec({"tcp", "127.0.0.1", "--count=0"}, Lecture), "--count attend"},
        UsageCase{"duration_zero", avec({"tcp", "127.0.0.1", "--duration", "0"}, Lecture), "--duration attend"},
        UsageCase{"csv_with_value", avec({"tcp", "127.0.0.1", "--csv=yes"}, Lecture), "--csv ne prend pas de valeur"},
        UsageCase{"reconnect_with_value", avec({"tcp", "127.0.0.1", "--reconnect=30"}, Lecture),
            "--reconnect ne prend pas de valeur"},
        UsageCase{"serial_setting_on_tcp", avec({"tcp", "127.0.0.1", "--parity", "even"}, Lecture),
            "ne valent que pour une liaison rtu"},
        // --baud on rtutcp is the speed of the gateway's line.
        UsageCase{"baud_on_tcp", avec({"tcp", "127.0.0.1", "--baud", "9600"}, Lecture),
            "vantrel-cli: --baud ne vaut que pour une liaison rtu, rtutcp, ascii ou asciitcp"},
        UsageCase{"silence_on_tcp", avec({"tcp", "127.0.0.1", "--silence", "20"}, Lecture),
            "vantrel-cli: --silence ne vaut que pour une liaison rtu ou rtutcp : en Modbus/TCP, la longueur MBAP dit "
            "où finit la réponse"},
        UsageCase{"silence_zero", avec({"rtu", "/dev/null", "--silence", "0"}, Lecture),
            "vantrel-cli: --silence attend des millisecondes, de 1 à 10000 : « 0 »"},
        UsageCase{"silence_too_long", avec({"rtutcp", "127.0.0.1", "--silence=10001"}, Lecture),
            "vantrel-cli: --silence attend des millisecondes, de 1 à 10000 : « 10001 »"},
        UsageCase{"raw_without_its_pdu", {"tcp", "127.0.0.1", "raw"}, "vantrel-cli: raw attend HEX"},
        UsageCase{"data_bits", avec({"rtu", "/dev/null", "--data-bits", "9"}, Lecture), "--data-bits attend"},
        UsageCase{"parity", avec({"rtu", "/dev/null", "--parity", "x"}, Lecture), "--parity attend"},
        UsageCase{"stop_bits", avec({"rtu", "/dev/null", "--stop-bits", "3"}, Lecture), "--stop-bits attend"},
        // The other wires' options, each where it belongs.
        UsageCase{
            "rtutcp_without_address", {"rtutcp"}, "rtutcp attend HÔTE[:PORT] : un nom, une adresse IPv4 ou [IPv6]"},
        UsageCase{"in_flight_on_rtutcp", avec({"rtutcp", "127.0.0.1", "--in-flight", "2"}, Lecture),
            "--in-flight ne vaut que pour une liaison tcp, tls ou udp"},
        UsageCase{"serial_setting_on_rtutcp", avec({"rtutcp", "127.0.0.1", "--parity", "even"}, Lecture),
            "ne valent que pour une liaison rtu"},
        UsageCase{"tls_option_on_tcp", avec({"tcp", "127.0.0.1", "--ca", "ca.pem"}, Lecture),
            "vantrel-cli: --ca, --server-name, --cert, --key et --insecure ne valent que pour une liaison tls"},
        UsageCase{"insecure_on_rtutcp", avec({"rtutcp", "127.0.0.1", "--insecure"}, Lecture),
            "ne valent que pour une liaison tls"},
        UsageCase{"insecure_with_ca", avec({"tls", "127.0.0.1", "--insecure", "--ca", "ca.pem"}, Lecture),
            "vantrel-cli: --insecure ne vérifie pas le serveur : --ca et --server-name n'ont pas de sens avec lui"},
        UsageCase{"insecure_with_value", avec({"tls", "127.0.0.1", "--insecure=1"}, Lecture),
            "--insecure ne prend pas de valeur"},
        UsageCase{"ca_without_value", avec({"tls", "127.0.0.1"}, avec(Lecture, {"--ca"})), "--ca attend une valeur"},
        UsageCase{"echo_on_tcp", avec({"tcp", "127.0.0.1", "--echo"}, Lecture),
            "vantrel-cli: --echo ne vaut que pour une liaison rtu, rtutcp, ascii ou asciitcp"},
        UsageCase{"echo_on_tls", avec({"tls", "127.0.0.1", "--echo", "--insecure"}, Lecture),
            "--echo ne vaut que pour une liaison rtu, rtutcp, ascii ou asciitcp"},
        // Modbus ASCII and UDP: their options as their framings' and lines' are; no capture of
        // ASCII, which Debian's Wireshark cannot read.
        UsageCase{"ascii_without_device", {"ascii"}, "vantrel-cli: ascii attend un périphérique série"},
        UsageCase{"asciitcp_without_address", {"asciitcp"}, "asciitcp attend HÔTE[:PORT] : un nom"},
        UsageCase{"udp_bad_port", avec({"udp", "127.0.0.1:70000"}, Lecture), "port non valide « 70000 »"},
        UsageCase{"pcap_on_ascii", avec({"ascii", "/dev/null", "--pcap", "f.pcap"}, Lecture),
            "vantrel-cli: --pcap ne vaut pas pour une liaison ascii : le Wireshark de Debian n'a pas de décodeur "
            "Modbus ASCII, aucune capture n'est écrite (--trace donne les caractères du fil)"},
        UsageCase{"pcap_on_asciitcp", avec({"asciitcp", "127.0.0.1", "--pcap=f.pcap"}, Lecture),
            "--pcap ne vaut pas pour une liaison asciitcp : le Wireshark de Debian n'a pas de décodeur Modbus ASCII"},
        UsageCase{"serial_setting_on_asciitcp", avec({"asciitcp", "127.0.0.1", "--data-bits", "7"}, Lecture),
            "ne valent que pour une liaison rtu ou ascii"},
        UsageCase{"serial_setting_on_udp", avec({"udp", "127.0.0.1", "--parity", "even"}, Lecture),
            "ne valent que pour une liaison rtu ou ascii"},
        UsageCase{"baud_on_udp", avec({"udp", "127.0.0.1", "--baud", "9600"}, Lecture),
            "vantrel-cli: --baud ne vaut que pour une liaison rtu, rtutcp, ascii ou asciitcp"},
        UsageCase{"in_flight_on_ascii", avec({"ascii", "/dev/null", "--in-flight", "2"}, Lecture),
            "--in-flight ne vaut que pour une liaison tcp, tls ou udp : en RTU et en ASCII, une requête attend à la "
            "fois"},
        UsageCase{"echo_on_udp", avec({"udp", "127.0.0.1", "--echo"}, Lecture),
            "--echo ne vaut que pour une liaison rtu, rtutcp, ascii ou asciitcp"},
        UsageCase{"rts_on_udp", avec({"udp", "127.0.0.1", "--rts"}, Lecture),
            "--rs485, --rts et leurs délais ne valent que pour une liaison rtu ou ascii"},
        UsageCase{"ascii_scan_range", {"ascii", "/dev/null", "scan", "00-10"},
            "scan attend PREMIER-DERNIER en hexadécimal, de 01 à F7"},
        UsageCase{"ascii_read_broadcast", {"ascii", "/dev/null", "--unit", "00", "read-holding", "0000", "1"},
            "--unit 00 est la diffusion : aucun esclave n'y répond"},
        UsageCase{"trace_empty_file", avec({"tcp", "127.0.0.1", "--trace="}, Lecture),
            "vantrel-cli: --trace= attend un fichier ; --trace seul écrit sur la sortie d'erreur"},
        UsageCase{"pcap_empty_file", avec({"tcp", "127.0.0.1", "--pcap="}, Lecture), "--pcap attend une valeur"},
        UsageCase{"trace_and_pcap_one_file", avec({"tcp", "127.0.0.1", "--trace", "f", "--pcap", "f"}, Lecture),
            "--trace et --pcap ne peuvent pas écrire dans le même fichier « f »"},
        // A file taken for the trace leaves the request without its arguments: said, not guessed.
        UsageCase{"trace_file_taken_from_a_request", {"tcp", "127.0.0.1", "read-holding", "0000", "--trace", "1"},
            "read-holding attend ADRESSE LONGUEUR"},
        // The checks, with the window's messages, stop the run before the link opens; an address
        // says the forms it may take.
        UsageCase{"window_check", {"tcp", "127.0.0.1", "read-holding", "00G0", "10"},
            "vantrel-cli: requête 1 : read-holding 00G0 10\n« 00G0 » n'est pas une adresse : 0x10 ou 0010 (1 à 4 "
            "chiffres hexa), ou 40001 en notation automate\n"},
        UsageCase{"window_check_serial", {"rtu", "/dev/null", "write-single", "0000", "123"},
            "(Trame Modbus) Data non valide !!!"},
        UsageCase{"window_check_unit", avec({"tcp", "127.0.0.1", "--unit", "100"}, Lecture),
            "vantrel-cli: --unit : « 100 » n'est pas un identifiant d'unité : 1, 01 ou 0x01 (1 ou 2 chiffres hexa, "
            "00 à FF)"},
        UsageCase{"window_conversion_error", {"tcp", "127.0.0.1", "read-input", "0000", "1O"},
            "'1O' n'est pas une valeur entière correcte"},
        // What only vantrel-cli has: formats, places, scan, typed values, its own requests,
        // broadcast; nothing reaches a device.
        UsageCase{"csv_and_json", avec({"tcp", "127.0.0.1", "--csv", "--json"}, Lecture),
            "vantrel-cli: --csv et --json s'excluent"},
        UsageCase{"json_with_value", avec({"tcp", "127.0.0.1", "--json=1"}, Lecture), "--json ne prend pas de valeur"},
        UsageCase{"in_flight_four", avec({"tcp", "127.0.0.1", "--in-flight", "4"}, Lecture),
            "--in-flight attend 1, 2 ou 3 : « 4 »"},
        UsageCase{"in_flight_on_rtu", avec({"rtu", "/dev/null", "--in-flight", "1"}, Lecture),
            "--in-flight ne vaut que pour une liaison tcp, tls ou udp"},
        UsageCase{"type", avec({"tcp", "127.0.0.1", "--type", "float"}, Lecture),
            "--type attend hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii : « float »"},
        UsageCase{"order", avec({"tcp", "127.0.0.1", "--order", "ACBD"}, Lecture),
            "--order attend ABCD, CDAB, BADC ou DCBA : « ACBD »"},
        UsageCase{"scan_range", {"rtu", "/dev/null", "scan", "00-10"},
            "scan attend PREMIER-DERNIER en hexadécimal, de 01 à F7"},
        UsageCase{
            "scan_range_reversed", {"tcp", "127.0.0.1", "scan", "20-10"}, "scan : le premier esclave passe le dernier"},
        UsageCase{"scan_words_without_separator", {"tcp", "127.0.0.1", "scan", "01-02", "read-coils", "0000", "1"},
            "scan attend PREMIER-DERNIER puis, après --, les requêtes : « read-coils »"},
        UsageCase{"scan_separator_alone", {"tcp", "127.0.0.1", "scan", "--"}, "scan -- attend une requête au moins"},
        UsageCase{"scan_with_unit", {"tcp", "127.0.0.1", "--unit", "05", "scan"}, "scan ne prend pas --unit"},
        UsageCase{"scan_with_count", {"tcp", "127.0.0.1", "scan", "--count", "2"}, "scan ne prend pas --count"},
        UsageCase{"typed_count_of_registers", {"tcp", "127.0.0.1", "--type", "f64", "read-input", "0000", "6"},
            "vantrel-cli: requête 1 : read-input 0000 6\n(read-input 0000 6) Longueur non valide pour f64 : 6 "
            "registres, pas un multiple de 4 !!!\n"},
        UsageCase{"typed_value_out_of_range",
            {"tcp", "127.0.0.1", "--type", "i16", "write-multiple", "0000", "1,40000"},
            "(write-multiple 0000 1,40000) « 40000 » hors des limites de i16 (-32768 à 32767) !!!"},
        UsageCase{"typed_write_single_too_wide", {"tcp", "127.0.0.1", "--type", "u32", "write-single", "0000", "1"},
            "(write-single 0000 1) write-single écrit un registre : u32 en prend 2 !!!"},
        UsageCase{"coils_count", {"tcp", "127.0.0.1", "read-coils", "0000", "2001"},
            "vantrel-cli: requête 1 : read-coils 0000 2001\n(read-coils 0000 2001) Longueur non valide !!!"},
        UsageCase{
            "coil_value", {"rtu", "/dev/null", "write-coil", "0000", "2"}, "(write-coil 0000 2) Data non valide !!!"},
        UsageCase{"coils_bits", {"tcp", "127.0.0.1", "write-coils", "0000", "1021"},
            "(write-coils 0000 1021) Data non valide !!!"},
        // The serial line's direction, on rtu only, one way at a time; the port report, alone.
        UsageCase{"rs485_on_tcp", avec({"tcp", "127.0.0.1", "--rs485"}, Lecture),
            "vantrel-cli: --rs485, --rts et leurs délais ne valent que pour une liaison rtu"},
        UsageCase{"rts_delays_on_rtutcp", avec({"rtutcp", "127.0.0.1", "--rts", "--rts-delays", "0,1"}, Lecture),
            "--rs485, --rts et leurs délais ne valent que pour une liaison rtu"},
        UsageCase{"rs485_and_rts", avec({"rtu", "/dev/null", "--rs485", "--rts"}, Lecture),
            "vantrel-cli: --rs485 et --rts s'excluent : la direction de l'adaptateur est commandée par le noyau ou "
            "par vantrel-cli, pas les deux"},
        UsageCase{
            "rs485_with_value", avec({"rtu", "/dev/null", "--rs485=1"}, Lecture), "--rs485 ne prend pas de valeur"},
        UsageCase{"rs485_delays_without_rs485", avec({"rtu", "/dev/null", "--rs485-delays", "0,1"}, Lecture),
            "vantrel-cli: --rs485-delays va avec --rs485 : les délais du mode RS-485 du noyau"},
        UsageCase{"rts_delays_with_rs485", avec({"rtu", "/dev/null", "--rs485", "--rts-delays", "0,1"}, Lecture),
            "vantrel-cli: --rts-delays va avec --rts"},
        UsageCase{"rts_delays_one_value", avec({"rtu", "/dev/null", "--rts", "--rts-delays", "5"}, Lecture),
            "vantrel-cli: --rts-delays attend AVANT,APRÈS en millisecondes, chacun de 0 à 1000 (0,2) : « 5 »"},
        UsageCase{"rts_delays_too_long", avec({"rtu", "/dev/null", "--rts", "--rts-delays=0,1001"}, Lecture),
            "--rts-delays attend AVANT,APRÈS en millisecondes, chacun de 0 à 1000 (0,2) : « 0,1001 »"},
        UsageCase{"rs485_delays_negative", avec({"rtu", "/dev/null", "--rs485", "--rs485-delays", "-1,0"}, Lecture),
            "--rs485-delays attend AVANT,APRÈS"},
        UsageCase{
            "ports_with_an_option", {"ports", "--unit", "01"}, "vantrel-cli: ports ne prend que --json : « --unit »"},
        UsageCase{"ports_with_csv", {"--csv", "ports"}, "vantrel-cli: ports ne prend que --json : « --csv »"},
        UsageCase{"ports_with_reconnect", {"ports", "--reconnect"},
            "vantrel-cli: ports ne prend que --json : « --reconnect »"},
        UsageCase{"ports_json_with_value", {"ports", "--json=1"}, "--json ne prend pas de valeur"},
        // The bus monitor sends nothing: no request, no option of a request or of another link.
        UsageCase{"listen_alone", {"listen"},
            "vantrel-cli: listen attend rtu ou ascii, puis un périphérique série (listen rtu /dev/ttyUSB0)"},
        UsageCase{"listen_over_tcp", {"listen", "tcp", "127.0.0.1"}, "vantrel-cli: listen attend rtu ou ascii"},
        UsageCase{"listen_without_device", {"listen", "ascii"}, "vantrel-cli: listen attend rtu ou ascii"},
        UsageCase{"listen_with_a_request", avec({"listen", "rtu", "/dev/null"}, Lecture),
            "vantrel-cli: listen n'envoie aucune requête : « read-holding » est de trop"},
        UsageCase{"listen_with_a_unit", {"listen", "rtu", "/dev/null", "--unit", "01"},
            "vantrel-cli: listen écoute sans rien envoyer et ne prend pas « --unit » : ses options sont --baud, "
            "--data-bits, --parity, --stop-bits, --timeout, --duration, --json, --trace et --pcap"},
        UsageCase{"listen_with_rts", {"listen", "rtu", "/dev/null", "--rts"}, "ne prend pas « --rts »"},
        UsageCase{"listen_with_csv", {"--csv", "listen", "rtu", "/dev/null"}, "ne prend pas « --csv »"},
        UsageCase{"listen_with_cycle", {"listen", "rtu", "/dev/null", "--cycle", "10"}, "ne prend pas « --cycle »"},
        UsageCase{"listen_ascii_pcap", {"listen", "ascii", "/dev/null", "--pcap", "bus.pcap"},
            "vantrel-cli: --pcap : Wireshark n'a pas de décodeur pour Modbus ASCII ; listen ascii n'écrit pas de "
            "capture (--trace en garde chaque octet)"},
        UsageCase{"listen_trace_and_pcap_in_one_file", {"listen", "rtu", "/dev/null", "--trace=f", "--pcap=f"},
            "--trace et --pcap ne peuvent pas écrire dans le même fichier"},
        UsageCase{"listen_bad_baud", {"listen", "rtu", "/dev/null", "--baud", "vite"},
            "--baud attend une vitesse en bauds : « vite »"},
        UsageCase{"broadcast_read", {"rtu", "/dev/null", "--unit", "00", "read-device-id"},
            "(read-device-id) --unit 00 est la diffusion : aucun esclave n'y répond, seules les écritures y partent "
            "!!!"},
        // watch reads, into a table.
        UsageCase{"watch_without_request", {"tcp", "127.0.0.1", "watch"},
            "vantrel-cli: watch attend des requêtes de lecture : read-holding, read-input, read-write, read-coils, "
            "read-discrete, read-device-id, read-exception-status, diagnostic, comm-event-counter, comm-event-log, "
            "report-server-id, read-file-record ou read-fifo"},
        UsageCase{"watch_a_write", {"tcp", "127.0.0.1", "watch", "read-holding", "0000", "1", "write-coil", "0000", "1"},
            "vantrel-cli: watch ne fait que lire : write-coil écrirait à chaque tour ; écrivez par une commande à part, "
            "et regardez avec read-holding"},
        // A diagnostic that restarts, silences or clears the device is no reading.
        UsageCase{"watch_a_restart", {"tcp", "127.0.0.1", "watch", "diagnostic", "01"},
            "vantrel-cli: watch ne fait que lire : « diagnostic 01 » changerait l'esclave à chaque tour ; envoyez-le "
            "par une commande à part"},
        UsageCase{"watch_a_clearing", {"tcp", "127.0.0.1", "watch", "diagnostic", "0B", "diagnostic", "0A"},
            "« diagnostic 0A » changerait l'esclave"},
        UsageCase{"watch_csv", avec({"tcp", "127.0.0.1", "--csv", "watch"}, Lecture),
            "vantrel-cli: --csv ne va pas avec watch, qui montre un tableau"},
        UsageCase{"watch_json", avec({"tcp", "127.0.0.1", "watch", "--json"}, Lecture),
            "vantrel-cli: --json ne va pas avec watch"},
        UsageCase{"watch_and_scan", {"tcp", "127.0.0.1", "watch", "scan"}, "requête inconnue « scan »"},
        UsageCase{"watch_write_by_name",
            {"tcp", "127.0.0.1", "--map", CARTES "/vantrel-slave.csv", "watch", "tension", "write", "tension=3"},
            "vantrel-cli: watch ne fait que lire : write écrirait à chaque tour"},
        UsageCase{"watch_unknown_name", {"tcp", "127.0.0.1", "--map", CARTES "/vantrel-slave.csv", "watch", "tensio"},
            "vantrel-cli: « tensio » n'est pas un nom de la carte : tension ?"},
        UsageCase{"watch_a_name_without_map", {"tcp", "127.0.0.1", "watch", "tension"}, "requête inconnue « tension »"},
        UsageCase{"watch_typed_count", {"tcp", "127.0.0.1", "watch", "--type", "u32", "read-holding", "0000", "3"},
            "(read-holding 0000 3) Longueur non valide pour u32 : 3 registres, pas un multiple de 2 !!!"}),
    [](const auto& info) { return std::string(info.param.nom); });

// What the user typed reaches the error output escaped as a device's text is: an escape
// sequence, a C1 or bidirectional control, a byte that is not UTF-8, in a request word, a field,
// an option's value, a host, a device; a backslash doubled where it is quoted.
TEST(Cli, WhatWasTypedIsNeverWrittenRawInAMessage)
{
    // Some literals are cut in two because a hexadecimal escape in C++ takes as many hexadecimal
    // digits as follow it: "\xE9A" would be read as one escape, while "\xE9" "A" is a byte and
    // then a letter. The expected side doubles its backslashes since it looks for the visible
    // text. The case typed as 00\x1B holds a real backslash and no control byte, and must come out
    // with that backslash doubled, so that it cannot be mistaken for an escaped byte.
    const std::pair<std::vector<std::string>, std::string> cas[] = {
        {{"tcp", "127.0.0.1", "read-\x1B[31mx", "0000", "1"}, "requête inconnue « read-\\x1B[31mx » : read-holding"},
        {{"tcp", "127.0.0.1", "read-holding",
             "00\xE9"
             "A",
             "1"},
            "vantrel-cli: requête 1 : read-holding 00\\xE9A 1\n« 00\\xE9A » n'est pas une adresse"},
        {{"tcp", "127.0.0.1", "read-input", "0000", "1\x1B[2J"}, "'1\\x1B[2J' n'est pas une valeur entière correcte"},
        {avec({"tcp", "127.0.0.1", "--timeout",
                  "\xC2\x9B"
                  "5"},
             Lecture),
            "--timeout attend des millisecondes, de 0 à 4294967295 : « \\xC2\\x9B5 »"},
        {avec({"tcp", "127.0.0.1", "--type",
                  "u\xE2\x80\xAE"
                  "61"},
             Lecture),
            "--type attend hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii : « u\\xE2\\x80\\xAE61 »"},
        {{"tcp", "127.0.0.1", "--type", "u16", "write-multiple", "0000", "1,\x07"},
            "(write-multiple 0000 1,\\x07) « \\x07 » n'est pas une valeur u16 !!!"},
        {{"tcp", "127.0.0.1", "read-holding", "00\\x1B", "1"}, "vantrel-cli: requête 1 : read-holding 00\\\\x1B 1"},
        {avec({"tcp",
                  "pl\x1B"
                  "c"},
             Lecture),
            "vantrel-cli: « pl\\x1Bc » n'est pas un nom d'hôte valide"},
        {avec({"rtu", "/nonexistent/\x1B]0;x\x07"}, Lecture),
            "vantrel-cli: impossible d'ouvrir /nonexistent/\\x1B]0;x\\x07 : No such file or directory"},
        {{"listen", "ascii", "/nonexistent/\x1B]0;x\x07"},
            "vantrel-cli: impossible d'ouvrir /nonexistent/\\x1B]0;x\\x07 : No such file or directory"},
    };
    // The checks in the loop do not stop the test, so one run reports all the cases that fail.
    // Each failure prints the execution, which tells them apart.
    for (const auto& [arguments, message] : cas) {
        const ExecutionCli e = vantrelCli(arguments, 10s);
        // The two cases with a path under /nonexistent get past the argument checks and fail when
        // the device is opened. They end with the same status 2 as the words refused earlier.
        EXPECT_EQ(e.statut, 2) << e;
        EXPECT_THAT(e.erreurs, HasSubstr(message)) << e;
        // Finding the escaped form does not show that the raw bytes are absent: the same text
        // could be repeated unescaped elsewhere. This check therefore takes the whole error output
        // rather than the expected fragment.
        EXPECT_TRUE(sansControleBrut(e.erreurs)) << e.erreurs;
    }
}

// Help that was asked for is a result: it goes to the standard output with status 0, so it can be
// piped to a pager. The two example commands share port 5020, and changing it in one without the
// other would leave a reader with examples that do not connect.
TEST(Cli, HelpIsInFrenchWithExamplesAgainstTheSimulator)
{
    const ExecutionCli e = vantrelCli({"--help"}, 10s);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_THAT(e.sortie, HasSubstr("Usage : vantrel-cli [OPTIONS] tcp HÔTE[:PORT] REQUÊTE..."));
    EXPECT_THAT(e.sortie, HasSubstr("vantrel-slave --tcp 5020"));
    EXPECT_THAT(e.sortie, HasSubstr("vantrel-cli tcp 127.0.0.1:5020 read-holding 0010 10"));
    EXPECT_EQ(e.erreurs, "");
}

// The project's version, wherever --version stands, and nothing opened.
TEST(Cli, VersionIsTheProjects)
{
    // An address that refuses connections acts as the witness here: had the link been tried before
    // the version was printed, the run would end with status 2 and a message, as the next test
    // shows.
    const PortFerme ferme;
    // The option is tried alone, then behind a complete link and request, where it must still win
    // over the reading it follows.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--version"},
             avec({"tcp", "127.0.0.1:" + std::to_string(ferme.port()), "--version"}, Lecture)}) {
        const ExecutionCli e = vantrelCli(arguments, 10s);
        EXPECT_EQ(e.statut, 0) << e;
        // VANTREL_VERSION is a string literal joined to its neighbours at compile time, so the
        // expectation follows the version this test was built with. The comparison is exact: one
        // line and nothing else.
        EXPECT_EQ(e.sortie, "vantrel-cli " VANTREL_VERSION "\n") << e;
        EXPECT_EQ(e.erreurs, "") << e;
    }
}

TEST(Cli, ALinkThatDoesNotOpenExitsWithTwoNamingItAndTheReason)
{
    // Stays in scope for the whole test, so the port it gives is held ready to refuse until the
    // run against it is over.
    const PortFerme ferme;
    const std::string adresse = "127.0.0.1:" + std::to_string(ferme.port());
    const ExecutionCli tcp = vantrelCli(avec({"tcp", adresse}, Lecture), 20s);
    EXPECT_EQ(tcp.statut, 2) << tcp;
    // The whole error output is compared, so a second message or a missing newline fails too. The
    // reason after the colon is the system's own English text, which ties these expectations to a
    // locale that does not translate it.
    EXPECT_EQ(tcp.erreurs, "vantrel-cli: connexion impossible à " + adresse + " : Connection refused\n");
    EXPECT_EQ(tcp.sortie, "");

    DossierTemporaire dossier;
    // A name inside a directory made for this test cannot exist beforehand, unlike a fixed path
    // somewhere on the machine.
    const std::string absent = dossier.chemin() + "/absent";
    const ExecutionCli rtu = vantrelCli(avec({"rtu", absent}, Lecture), 20s);
    EXPECT_EQ(rtu.statut, 2) << rtu;
    EXPECT_EQ(rtu.erreurs, "vantrel-cli: impossible d'ouvrir " + absent + " : No such file or directory\n");
}

// ---------------------------------------------------------------------------------------------
// Against vantrel-slave over Modbus/TCP.

class CliTCP : public testing::Test {
protected:
    // Runs before each test of the fixture, so each gets its own slave and no register written by
    // one test is seen by another. A fatal failure here makes GoogleTest skip the test body, which
    // may therefore use the slave without checking it again.
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so tests run side by side do not fight over a
        // number. The port really taken is known from portTCP() once the slave is ready.
        esclave = Esclave::vantrel({"--tcp", "0", "--quiet"});
        ASSERT_TRUE(esclave->pret()) << esclave->journal();
        // The chosen port is needed to build the address of each run. Stopping here with the
        // slave's journal says more than a refused connection later on.
        ASSERT_GT(esclave->portTCP(), 0) << esclave->journal();
    }
    // Puts the link in front of the test's own words, so tests give just options and requests. It
    // reads the port from esclave on each call, so it must not be used once the slave has been
    // released or while another thread releases it.
    ExecutionCli cli(const std::vector<std::string>& arguments, std::chrono::milliseconds limite = 30s,
        std::optional<std::chrono::milliseconds> signalApres = std::nullopt)
    {
        return vantrelCli(
            avec({"tcp", "127.0.0.1:" + std::to_string(esclave->portTCP())}, arguments), limite, signalApres);
    }

    // A pointer rather than a plain member for two reasons: the slave is created in SetUp, and a
    // test may stop it early with reset(). Otherwise it goes away with the fixture.
    std::unique_ptr<Esclave> esclave;
};

// The common list of requests is replayed over TCP, over the serial line and against both slaves
// with the same expected lines, so a difference between links or slaves shows up as a failure in
// just one of those tests.
TEST_F(CliTCP, EachRequestKindGivesTheWindowsLinesAndExitsWithZero)
{
    const ExecutionCli e = cli(CinqRequetes);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), LignesCinqRequetes) << e;
    const Compteurs c = lireCompteurs(e.compteurs());
    // This count belongs to CinqRequetes: whoever changes that list has to change it here and in
    // the CliRTU test as well.
    EXPECT_EQ(c.questions, 6) << e.compteurs();
    EXPECT_EQ(c.erreurs, 0) << e.compteurs();
    // -1 is how a counters line without a late-rounds figure is read. It differs from 0, which
    // means that a cycle ran and no round was late.
    EXPECT_EQ(c.enRetard, -1) << "no cycle, no late rounds: " << e.compteurs();
    EXPECT_EQ(e.erreurs, "");
}

TEST_F(CliTCP, ExceptionsGiveTheWindowsLinesAndExitWithOne)
{
    // All eleven exceptions come from a single run, so this also shows that an exception does not
    // stop the requests behind it.
    const ExecutionCli e = cli(exceptions());
    EXPECT_EQ(e.statut, 1) << e;
    // The comparison depends on order and on identifiers: the identifiers run from 0x0001 to
    // 0x000B in step with the codes, as lignesExceptions assumes.
    EXPECT_EQ(e.lignesSansCompteurs(), lignesExceptions(true)) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 11) << e.compteurs();
}

TEST_F(CliTCP, ASilentSlaveGivesTheTimeoutLineAndExitsWithOne)
{
    // The silent address stands between two that answer, and the timeout is cut to 300 ms to keep
    // the test short. Several requests may be in flight over TCP, so the third does not wait for
    // the second: its line comes out before the timeout. The number in parentheses differs by kind
    // of line: in "(0x0002) - 0x0002" it is the register's address, in "(0x0002) Erreur Timeout"
    // the transaction identifier of the second request.
    const ExecutionCli e = cli(
        {"--timeout", "300", "read-holding", "0001", "1", "read-holding", "FF00", "1", "read-holding", "0002", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    // The answers around it come first; the silent one ends in its timeout.
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{"(0x0001) - 0x0001", "(0x0002) - 0x0002", "(0x0002) Erreur Timeout"}))
        << e;
    // Just the silent request counts as an error, yet that one is enough for status 1 although the
    // other two were answered.
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 1);
}

TEST_F(CliTCP, ACycleOfTwoSecondsAtOneMillisecondWithThreeRequestsGivesNoTimeout)
{
    // A period of 1 ms asks for rounds about as fast as they can be made, with three requests to
    // keep in flight together. The duration ends the run, so the number of rounds depends on the
    // machine and the checks below are relations rather than fixed figures.
    const ExecutionCli e = cli({"--cycle", "1", "--duration", "2", "read-holding", "0000", "10", "read-input", "0000",
        "10", "read-holding", "0010", "10"});
    EXPECT_EQ(e.statut, 0) << e.erreurs << e.compteurs();
    EXPECT_THAT(e.sortie, Not(HasSubstr("Erreur Timeout")));
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_GT(c.questions, 0) << e.compteurs();
    // When the duration runs out, the round under way is completed rather than cut: 301 questions
    // would mean that one round stopped after its first request.
    EXPECT_EQ(c.questions % 3, 0) << "whole rounds: " << e.compteurs();
    EXPECT_EQ(c.erreurs, 0) << e.compteurs();
    // Only the presence of the figure is required, -1 being the value for a run without a cycle.
    // How many rounds are late at 1 ms depends on the load of the machine, so no upper bound is
    // set.
    EXPECT_GE(c.enRetard, 0) << e.compteurs();
    // Every answer shown: ten lines per request.
    EXPECT_EQ(static_cast<long>(e.lignesSansCompteurs().size()), 10 * c.questions);
}

TEST_F(CliTCP, BackToBackRunsEveryRoundOfMoreThanThreeRequests)
{
    // Five requests per round exceed the three that can be in flight, so each round has to queue
    // some of them. With --count and no --cycle, nothing spaces the rounds out.
    const ExecutionCli e = cli({"--count", "50", "read-holding", "0000", "1", "read-holding", "0001", "1",
        "read-holding", "0002", "1", "read-input", "0003", "1", "write-single", "0060", "0001"});
    EXPECT_EQ(e.statut, 0) << e;
    // 50 rounds of 5 requests. A request dropped or sent twice while the queue moves on would
    // change this total.
    EXPECT_EQ(lireCompteurs(e.compteurs()).questions, 250) << e.compteurs();
    const auto lignes = e.lignesSansCompteurs();
    // 200 and not 250: the four reads give one line each, 4 x 50, and the successful write gives
    // none although it is counted as a question.
    ASSERT_EQ(lignes.size(), 200u);
    // The slave gives input register 3 the value 0x1003, while its holding registers read here
    // repeat their address. The line can thus come from read-input alone, and 50 of them mean one
    // per round.
    EXPECT_EQ(std::count(lignes.begin(), lignes.end(), "(0x0003) - 0x1003"), 50);
}

TEST_F(CliTCP, CsvGivesOneLinePerResponseAndTheCountersOnTheErrorOutput)
{
    // Four requests for the four shapes a row can take: values read, a write, an exception and a
    // silence. The silent one comes last, so its late timeout does not change the order of the
    // rows.
    const ExecutionCli e = cli({"--csv", "--timeout", "300", "read-holding", "0010", "2", "write-single", "0050",
        "0001", "read-holding", "FF02", "1", "read-holding", "FF00", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    const auto lignes = e.lignes();
    // The header and one row per request. The check is fatal because the rows are then reached by
    // index.
    ASSERT_EQ(lignes.size(), 5u) << e;
    EXPECT_EQ(lignes[0], "heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur");
    // UTC in ISO 8601 form with six decimals, ending in Z. It is matched apart from the rest of
    // the row, so a badly formed time is told from a wrong field.
    const std::regex heure(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
    // Which fields are empty is the point. The write has a latency and no values; the exception
    // has a latency too, since an answer did arrive; the timeout has none. Two registers share one
    // field with a space between them, which leaves the comma free as separator. A normal row ends
    // with a comma because the error field is empty.
    const std::regex reponses[] = {
        std::regex(R"((.*),01,0x0001,3,0x0010,0x0010 0x0011,\d+,)"),
        std::regex(R"((.*),01,0x0002,6,0x0050,,\d+,)"),
        std::regex(R"((.*),01,0x0003,3,0xFF02,,\d+,0x0003 \(0x02\) Illegal Data Address)"),
        std::regex(R"((.*),01,0x0004,3,0xFF00,,,\(0x0004\) Erreur Timeout)"),
    };
    for (size_t i = 0; i < 4; ++i) {
        std::smatch m;
        // Fatal, because the captured time in the next check would be meaningless without a match.
        // Index i + 1 steps over the header.
        ASSERT_TRUE(std::regex_match(lignes[i + 1], m, reponses[i])) << lignes[i + 1];
        EXPECT_TRUE(std::regex_match(m[1].str(), heure)) << lignes[i + 1];
    }
    // With --csv the counters leave the standard output to the rows and open the error output, so
    // they are cut out up to the first newline.
    const Compteurs c = lireCompteurs(e.erreurs.substr(0, e.erreurs.find('\n')));
    EXPECT_EQ(c.questions, 4) << e.erreurs;
    EXPECT_EQ(c.erreurs, 2) << e.erreurs;
}

TEST_F(CliTCP, CtrlCStopsACycleWithoutCountAndGivesTheCounters)
{
    // Neither --count nor --duration is given, so the signal sent after 500 ms is what ends the
    // run. The limit of 20 s keeps a signal that was ignored from holding the tests up.
    const ExecutionCli e = cli({"--cycle", "20", "read-holding", "0000", "2"}, 20s, 500ms);
    EXPECT_EQ(e.statut, 0) << e;
    const Compteurs c = lireCompteurs(e.compteurs());
    // Keeps the last check from passing on an empty run, where 0 lines would equal 2 x 0. At one
    // round every 20 ms, half a second leaves room for many.
    EXPECT_GT(c.questions, 0) << e;
    EXPECT_EQ(c.erreurs, 0) << e;
    // Two registers per question give two lines each, so an answer counted but not shown when the
    // run is interrupted would break the equality.
    EXPECT_EQ(static_cast<long>(e.lignesSansCompteurs().size()), 2 * c.questions);
}

TEST_F(CliTCP, ASlaveThatGoesAwaySaysSoAndExitsWithOne)
{
    // Copied before the thread starts. From then on the thread owns the right to touch esclave, so
    // this test calls vantrelCli with the saved address instead of cli(), which would read the
    // pointer while it is being reset.
    const std::string adresse = "127.0.0.1:" + std::to_string(esclave->portTCP());
    std::thread arret([this] {
        std::this_thread::sleep_for(500ms);
        // Destroying the object stops the slave while the cycle is running, which closes the
        // connection from the other side.
        esclave.reset();
    });
    // The cycle has no count and no duration, so the lost link is what must end the run. The delay
    // of 500 ms gives it time to connect and exchange a few rounds first.
    const ExecutionCli e
        = vantrelCli({"tcp", adresse, "--cycle", "10", "--timeout", "300", "read-holding", "0000", "1"}, 20s);
    // Joined before any check: destroying a thread that is still joinable ends the whole
    // programme, and esclave must not be in use elsewhere when the fixture is torn down.
    arret.join();
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_THAT(e.erreurs, HasSubstr("vantrel-cli: liaison perdue avec 127.0.0.1:")) << e;
    // The counters are still printed when the link is lost, so the rounds made before it are
    // accounted for.
    EXPECT_THAT(e.compteurs(), HasSubstr("Questions: ")) << e;
}

// ---------------------------------------------------------------------------------------------
// Ctrl-C and SIGTERM while requests are awaited: vantrel-slave never answers FF00 and answers
// FF10 after 1.5 s. The first Ctrl-C lets the requests in flight end (and says so), the second
// and SIGTERM end the run at once; each request still awaited then gets its line, counted, and
// the exit status agrees with the counters line.

struct CasSignal {
    // Used as the test's name suffix, under the same constraints as UsageCase::nom.
    const char* nom;
    // Decides how many requests can be awaited together and whether their lines carry a
    // transaction identifier, so envois and lignes depend on it.
    Liaison liaison;
    // Options and requests alone: signaler adds the link and the trace in front.
    std::vector<std::string> arguments;
    // The frames that go out, and the answers that come, before the first signal.
    int envois;
    // Both numbers are waited for exactly, not as a minimum. They must describe a state that lasts
    // until the signal: one that passes between two looks at the trace could be missed.
    int reponses;
    // Sent one after the other, 300 ms apart.
    std::vector<int> signaux;
    // All the lines expected without the counters, in order, those of the answers received before
    // the signal included.
    std::vector<std::string> lignes;
    // Interrupted requests count as errors, so this equals the number of lines in lignes that end
    // in "interrompue".
    long erreurs;
    // 1 as soon as a request was interrupted. 0 when the first Ctrl-C let each awaited answer
    // arrive.
    int statut;
    // The first Ctrl-C with requests awaited is said on the error output.
    bool avis;
};

// Names the case in GoogleTest's messages, as for UsageCase.
void PrintTo(const CasSignal& c, std::ostream* os)
{
    *os << c.nom;
}

// Runs vantrel-cli on the bench with the trace in a file, which says when the requests are out
// and their answers in: then the signals, one after the other, 300 ms apart.
ExecutionCli signaler(const Banc& banc, const std::vector<std::string>& arguments, int envois, int reponses,
    const std::vector<int>& signaux, std::string& lignesTrace)
{
    // Declared before the process and so destroyed after it: the directory holding the trace is
    // still there for as long as vantrel-cli may write to it.
    const DossierTemporaire dossier;
    const std::string trace = dossier.fichier("trace");
    // The trace goes to a file because the error output is compared exactly by the caller. The two
    // outputs are kept apart for the same reason.
    Processus cli(
        avec(avec({VANTREL_CLI}, banc.lien()), avec({"--trace=" + trace}, arguments)), Processus::Sorties::Separees);
    // Reads the whole trace again on each call and counts a marker: " >> " for a frame sent, " <<
    // " for one received. Rereading is simple and cheap here, the trace holding a handful of
    // lines.
    const auto compter = [&](const std::string& sens) {
        const std::string t = lireFichier(trace);
        int n = 0;
        for (size_t p = t.find(sens); p != std::string::npos; p = t.find(sens, p + 1))
            ++n;
        return n;
    };
    // Waiting for the trace rather than for a fixed time makes the signal arrive in a known state,
    // however slow the machine. A count that goes past the expected one never becomes equal, so
    // the wait then fails after 10 s.
    const bool prets = cli.attendre([&] { return compter(" >> ") == envois && compter(" << ") == reponses; }, 10s);
    EXPECT_TRUE(prets) << cli.rapport() << lireFichier(trace);
    // No signal is sent if the expected state was not reached, since the result would say nothing
    // about the case. The failure is already recorded above with the trace.
    for (size_t i = 0; prets && i < signaux.size(); ++i) {
        // Signals of one kind do not queue: a second SIGINT sent while the first is still pending
        // would be merged with it, and the programme would see a single Ctrl-C. The pause comes
        // between signals, not before the first.
        if (i > 0)
            std::this_thread::sleep_for(300ms);
        cli.signaler(signaux[i]);
    }
    // Ten seconds are plenty for an interrupted run, including the answer of FF10 after 1.5 s. The
    // result is empty when the process has not ended by then.
    const std::optional<int> statut = cli.attendreFin(10s);
    EXPECT_TRUE(statut) << cli.rapport();
    // Read after the end of the process, so the lines written while stopping are in it.
    lignesTrace = lireFichier(trace);
    // The order is status, standard output, error output. -1 stands for a run that did not end and
    // equals none of the statuses in the table, so the caller's check fails too.
    return {{statut.value_or(-1), cli.journal(), cli.erreurs()}};
}

// Without state of its own: the slave and its link are built inside the test, since the kind of
// link comes from the parameter.
class Signaux : public testing::TestWithParam<CasSignal> {};

TEST_P(Signaux, TheEndIsSaidAndCounted)
{
    const CasSignal& c = GetParam();
    // A bench per case, so a request left unanswered in one case cannot disturb the slave of the
    // next.
    const Banc banc(Simulateur::Vantrel, c.liaison);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    std::string trace;
    const ExecutionCli e = signaler(banc, c.arguments, c.envois, c.reponses, c.signaux, trace);
    EXPECT_EQ(e.statut, c.statut) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), c.lignes) << e;
    // Checked apart from the lines: an interrupted request could be shown and yet left out of the
    // total.
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, c.erreurs) << e;
    const std::string avis = "vantrel-cli: interrompu : plus rien ne part, les réponses attendues sont attendues ; un "
                             "second Ctrl-C arrête tout\n";
    // Exact equality, so the notice must appear once even when Ctrl-C is sent twice, and the error
    // output must stay empty when SIGTERM ends the run.
    EXPECT_EQ(e.erreurs, c.avis ? avis : "") << e;
    // The trace ends each exchange with the same line.
    for (const std::string& l : c.lignes) {
        // Looked for in the interrupted lines only, since the other lines of the table are
        // register values and not the end of an exchange.
        if (l.find("interrompue") != std::string::npos) {
            // The newline ties the text to the end of a line in the trace, so a line with
            // something added behind it does not match.
            EXPECT_THAT(trace, HasSubstr(l + "\n"));
        }
    }
}

// In second_ctrl_c_tcp three frames leave together and one answer returns, so requests 2 and 3 are
// still awaited and give two lines and two errors. In sigterm_rtu two frames are also expected,
// but one after the other: the second leaves once the first is answered, and its line has no
// identifier. The timeouts of 0 and of 600000 ms, ten minutes, keep a timeout from ending the wait
// before the signal does. In the last case a single Ctrl-C leaves time for the answer, hence no
// error and status 0.
INSTANTIATE_TEST_SUITE_P(Table, Signaux,
    testing::Values(
        CasSignal{"second_ctrl_c_tcp", Liaison::Tcp,
            {"--timeout", "0", "read-holding", "0000", "1", "read-holding", "FF00", "1", "read-holding", "FF00", "2"},
            3, 1, {SIGINT, SIGINT},
            {"(0x0000) - 0x0000", "(0x0002) Requête interrompue", "(0x0003) Requête interrompue"}, 2, 1, true},
        CasSignal{"sigterm_tcp", Liaison::Tcp, {"--timeout", "600000", "read-holding", "FF00", "1"}, 1, 0, {SIGTERM},
            {"(0x0001) Requête interrompue"}, 1, 1, false},
        CasSignal{"second_ctrl_c_rtu", Liaison::Rtu, {"--timeout", "0", "read-holding", "FF00", "1"}, 1, 0,
            {SIGINT, SIGINT}, {"Requête interrompue"}, 1, 1, true},
        CasSignal{"sigterm_rtu", Liaison::Rtu,
            {"--timeout", "600000", "read-holding", "0001", "1", "read-holding", "FF00", "1"}, 2, 1, {SIGTERM},
            {"(0x0001) - 0x0001", "Requête interrompue"}, 1, 1, false},
        CasSignal{"first_ctrl_c_awaits_the_answer", Liaison::Tcp, {"--timeout", "0", "read-holding", "FF10", "1"}, 1, 0,
            {SIGINT}, {"(0xFF10) - 0xFF10"}, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.nom); });

// With --json the request ended by SIGTERM is a record like a timeout's, its line in "error".
TEST(SignauxJson, ARequestEndedBySigtermIsARecordWithItsLine)
{
    // The same bench and signaler() as the table above, but apart from it because the output is a
    // JSON record and not the window's lines.
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    std::string trace;
    const ExecutionCli e
        = signaler(banc, {"--json", "--timeout", "0", "read-holding", "FF00", "1"}, 1, 0, {SIGTERM}, trace);
    EXPECT_EQ(e.statut, 1) << e;
    const auto lignes = e.lignes();
    // The request's record must be the only line on the standard output, which a JSON reader can
    // then consume as it is.
    ASSERT_EQ(lignes.size(), 1u) << e;
    // Values and latency are null rather than absent, so a record keeps the same keys whether or
    // not an answer came. The text checked in "error" is the line shown without --json, its
    // transaction identifier included.
    EXPECT_THAT(lignes[0],
        AllOf(HasSubstr(R"("transaction":"0x0001","function":3,"request":"read-holding",)"),
            HasSubstr(R"("address":"0xFF00","values":null,"latency_us":null,)"),
            testing::EndsWith(R"("error":"(0x0001) Requête interrompue"})")));
    // The counters go to the error output here, and they must open it: SIGTERM is not announced by
    // the notice that a first Ctrl-C gives.
    EXPECT_THAT(e.erreurs, testing::StartsWith("Questions: 1     Erreurs: 1")) << e;
}

// ---------------------------------------------------------------------------------------------
// Against vantrel-slave over a socat pseudo serial line.

class CliRTU : public testing::Test {
protected:
    // The order is imposed: the pseudo line must be ready before its slave end has a path to give
    // to vantrel-slave. Each step is fatal, so a test body does not run on half a bench.
    void SetUp() override
    {
        ASSERT_TRUE(ligne.prete()) << ligne.journal();
        esclave = Esclave::vantrel({"--rtu", ligne.esclave(), "--quiet"});
        ASSERT_TRUE(esclave->pret()) << esclave->journal();
    }
    // Opens the master end of the pair while the slave holds the other. Two runs in one test
    // follow each other on the same line, each opening it anew.
    ExecutionCli cli(const std::vector<std::string>& arguments)
    {
        return vantrelCli(avec({"rtu", ligne.maitre()}, arguments), 30s);
    }

    // Declared before esclave, so destroyed after it: the slave is stopped while its line still
    // exists. Swapping the two members would take the line away from a running slave.
    PairePtySocat ligne;
    std::unique_ptr<Esclave> esclave;
};

TEST_F(CliRTU, EachRequestKindGivesTheWindowsLinesAndExitsWithZero)
{
    const ExecutionCli e = cli(CinqRequetes);
    EXPECT_EQ(e.statut, 0) << e;
    // The same constant as over TCP: lines of successful answers show addresses and values, which
    // do not depend on the link.
    EXPECT_EQ(e.lignesSansCompteurs(), LignesCinqRequetes) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).questions, 6) << e.compteurs();
}

TEST_F(CliRTU, ExceptionsGiveTheWindowsLinesAndExitWithOne)
{
    // On a serial line the eleven requests go out one at a time, so this also shows that the line
    // is usable again after each exception.
    const ExecutionCli e = cli(exceptions());
    EXPECT_EQ(e.statut, 1) << e;
    // false because an RTU frame carries no transaction identifier: code 2 is expected as "(0x02)
    // Illegal Data Address".
    EXPECT_EQ(e.lignesSansCompteurs(), lignesExceptions(false)) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 11) << e.compteurs();
}

TEST_F(CliRTU, ASilentSlaveAndAnotherUnitGiveTheTimeoutLineAndExitWithOne)
{
    // The silent request comes first on purpose. One request is awaited at a time in RTU, so the
    // second leaves after the timeout and the lines keep the order of the requests, unlike over
    // TCP, where a later answer overtakes a timeout. The good answer behind it shows that the line
    // still works after a silence.
    const ExecutionCli silence = cli({"--timeout", "300", "read-holding", "FF00", "1", "read-holding", "0001", "1"});
    EXPECT_EQ(silence.statut, 1) << silence;
    EXPECT_EQ(silence.lignesSansCompteurs(), (std::vector<std::string>{"Erreur Timeout", "(0x0001) - 0x0001"}))
        << silence;
    // The simulator answers unit 01 only, as a slave on a bus does.
    const ExecutionCli autre = cli({"--timeout", "300", "--unit", "02", "read-holding", "0001", "1"});
    // A request for another unit looks just like a silence from the master's side, so the line and
    // the status are those of a timeout, not of an error of their own.
    EXPECT_EQ(autre.statut, 1) << autre;
    EXPECT_EQ(autre.lignesSansCompteurs(), std::vector<std::string>{"Erreur Timeout"}) << autre;
}

TEST(CliRTUSansEsclave, ALineWithNoSlaveGivesATimeoutPerRequest)
{
    // Only the line exists here. Opening it succeeds although nobody listens at the other end, so
    // the run ends with status 1 and timeouts, not with the status 2 of a link that does not open.
    PairePtySocat ligne;
    ASSERT_TRUE(ligne.prete()) << ligne.journal();
    const ExecutionCli e
        = vantrelCli({"rtu", ligne.maitre(), "--timeout", "200", "--count", "2", "read-input", "0000", "1"}, 20s);
    EXPECT_EQ(e.statut, 1) << e;
    // Two rounds of one request give two lines: the timeout of the first round does not stop the
    // second.
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"Erreur Timeout", "Erreur Timeout"})) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 2) << e.compteurs();
}

// ---------------------------------------------------------------------------------------------
// Against pymodbus, a slave written independently of libmodbus.

TEST(CliPymodbus, ModbusTCPEachRequestKind)
{
    // Replays CinqRequetes against another implementation of the protocol: a misreading shared by
    // vantrel-cli and vantrel-slave would go unseen between them but not here. The lines expected
    // are the same, so this slave must hold the same register values.
    auto esclave = Esclave::pymodbus({"--tcp", "0"});
    ASSERT_TRUE(esclave->pret()) << esclave->journal();
    const ExecutionCli e
        = vantrelCli(avec({"tcp", "127.0.0.1:" + std::to_string(esclave->portTCP())}, CinqRequetes), 30s);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), LignesCinqRequetes) << e;
}

TEST(CliPymodbus, ModbusRTUEachRequestKind)
{
    // As in CliRTU, the line is made first and, being the first local, destroyed last, after the
    // slave that uses it.
    PairePtySocat ligne;
    ASSERT_TRUE(ligne.prete()) << ligne.journal();
    auto esclave = Esclave::pymodbus({"--rtu", ligne.esclave()});
    ASSERT_TRUE(esclave->pret()) << esclave->journal();
    const ExecutionCli e = vantrelCli(avec({"rtu", ligne.maitre()}, CinqRequetes), 30s);
    EXPECT_EQ(e.statut, 0) << e;
    // Expecting the same lines as in the TCP test just above means that a failure here alone
    // points to the serial side rather than to the slave's registers.
    EXPECT_EQ(e.lignesSansCompteurs(), LignesCinqRequetes) << e;
}

} // namespace
