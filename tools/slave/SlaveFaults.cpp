/*
 * Turns the text of one fault option into settings of Faults, and holds the help text that
 * describes them. add() splits the text at its first '=', matches the name, checks the value if
 * the fault takes one, and stores the result in the fields the rest of the simulator reads. A
 * refused text changes no setting and leaves its reason in `error`; an accepted one is also kept
 * in names, on which any() depends.
 */
#include "tools/slave/SlaveFaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vantrel::slave {

namespace {

// Takes digits alone, so a sign, a space or an empty text gives nullopt, where strtol by itself
// would let some of them through. Seven digits at most keep the value within any long before it is
// compared with `max`: "0600000" passes as 600000, while "600001" is refused for a max of 600000.
std::optional<long> decimal(const std::string& text, long max)
{
    if (text.empty() || text.size() > 7
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > max)
        return std::nullopt;
    return value;
}

// A function code as the protocol's tables write it, decimal, or 0x and hex digits.
std::optional<int> functionCode(const std::string& text)
{
    // "0x2B" gives 43 and "0x80" is refused, since 128 is past 127. A bare "0x" is too short for
    // this branch and fails in decimal() on its 'x'. A leading zero alone does not mean octal:
    // "010" is function 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        if (digits.empty() || digits.size() > 2
            || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
            return std::nullopt;
        const long value = std::strtol(digits.c_str(), nullptr, 16);
        return value >= 1 && value <= 127 ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
    }
    const auto value = decimal(text, 127);
    return value && *value >= 1 ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

} // namespace

bool Faults::add(const std::string& text, std::string& error)
{
    // Without '=', find() gives npos and substr() takes the whole text as the name. "unit-zero="
    // does have a value, an empty one, and so is refused by plain().
    const std::size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::optional<std::string> value
        = eq == std::string::npos ? std::nullopt : std::optional<std::string>(text.substr(eq + 1));
    const auto plain = [&](bool& flag) {
        if (value) {
            error = "'" + name + "' takes no value";
            return false;
        }
        flag = true;
        return true;
    };
    bool ok = false;
    if (name == "wrong-exception")
        ok = plain(wrongException);
    else if (name == "no-quantity-check")
        ok = plain(noQuantityCheck);
    else if (name == "partial-straddle")
        ok = plain(partialStraddle);
    else if (name == "lagging-tid")
        ok = plain(laggingTid);
    else if (name == "unit-zero")
        ok = plain(unitZero);
    else if (name == "foreign-unit")
        ok = plain(foreignUnit);
    else if (name == "bad-byte-count")
        ok = plain(badByteCount);
    else if (name == "wrong-mbap-length")
        ok = plain(wrongMbapLength);
    else if (name == "one-client")
        ok = plain(oneClient);
    else if (name == "late-breaks")
        ok = plain(lateBreaks);
    else if (name == "stuck-after-truncated") {
        // With no value the delay stays as it is: 5000, or what an earlier stuck-after-truncated
        // set. A value of 0 passes decimal() and is refused by the lower bound.
        const auto ms = value ? decimal(*value, 600000) : std::optional<long>(stuckMs);
        if (!ms || *ms < 1)
            error = "stuck-after-truncated=MS: '" + value.value_or("") + "' is not a delay 1..600000 ms";
        else {
            stuckAfterTruncated = true;
            stuckMs = static_cast<int>(*ms);
            ok = true;
        }
    } else if (name == "ignore-extra-clients") {
        // The bare name means 2 clients; servedClients stays empty unless this fault is given,
        // which tells "no limit" from a number.
        const auto n = value ? decimal(*value, 1000) : std::optional<long>(2);
        if (!n || *n < 1)
            error = "ignore-extra-clients=N: '" + value.value_or("") + "' is not a number of clients 1..1000";
        else {
            servedClients = static_cast<int>(*n);
            ok = true;
        }
    } else if (name == "slow-fc") {
        // "slow-fc=0x03:250" splits into function 3 and 250 ms. A missing value and a missing
        // colon both end up as npos, so neither substr() below touches a value that is not there.
        const std::size_t colon = value ? value->find(':') : std::string::npos;
        const auto function = colon == std::string::npos ? std::nullopt : functionCode(value->substr(0, colon));
        const auto ms = colon == std::string::npos ? std::nullopt : decimal(value->substr(colon + 1), 600000);
        if (!function || !ms)
            error = "slow-fc=NN:MS: '" + value.value_or("")
                + "' is not a function code (decimal or 0x hex, 1..127) and a delay 0..600000 ms";
        else {
            // Given twice for one function, the later delay replaces the earlier, though names
            // keeps both texts. A delay of 0 is accepted and stored.
            slowFunctions[*function] = static_cast<int>(*ms);
            ok = true;
        }
    } else {
        error = "unknown fault '" + name + "'";
    }
    // The text is kept whole, value included, and only once accepted.
    if (ok)
        names.push_back(text);
    return ok;
}

// One string literal, which the caller must not free. Its defaults (5000 ms, 2 clients) are
// written out by hand and have to follow stuckMs and the fallback in add() when those change.
const char* faultsHelp()
{
    return "  wrong-exception        exception 02 instead of 01 for a function code (or an 08\n"
           "                         sub-function, a 43 MEI type) that is not served\n"
           "  no-quantity-check      a quantity of 0 or over the limit is served (as far as a byte\n"
           "                         count holds its data: 2040 bits, 127 registers), not refused 03\n"
           "  partial-straddle       a read (01 to 04) that runs past the end of a range answers the\n"
           "                         part that exists, not 02\n"
           "  lagging-tid            each Modbus/TCP answer carries the previous request's\n"
           "                         transaction identifier (the first of a connection its own)\n"
           "  unit-zero              every answer carries unit 0\n"
           "  foreign-unit           every unit is answered, those not served too, and broadcasts\n"
           "  bad-byte-count         the byte count of a read answer (01 to 04, 23) is one more than\n"
           "                         its data; the frame around it stays sound (CRC, MBAP length)\n"
           "  wrong-mbap-length      the MBAP length of each answer is one more than the bytes sent\n"
           "  stuck-after-truncated[=MS]\n"
           "                         after a truncated request, silent until the client reconnects\n"
           "                         (TCP) or for MS milliseconds (serial, UDP; default 5000)\n"
           "  one-client             one TCP client at a time: a new connection closes the oldest\n"
           "  ignore-extra-clients[=N]\n"
           "                         beyond N TCP clients at once (default 2), a connection is\n"
           "                         accepted and never answered\n"
           "  slow-fc=NN:MS          answers to function code NN (decimal or 0x hex) are sent MS\n"
           "                         milliseconds late (repeatable, one per function code)\n"
           "  late-breaks            once an answer has gone out late (the late address, slow-fc)\n"
           "                         after the client sent another request, each later request gets\n"
           "                         the answer of the one before it, and the first of them none\n"
           "                         (until the client reconnects, on TCP)\n";
}

} // namespace vantrel::slave
