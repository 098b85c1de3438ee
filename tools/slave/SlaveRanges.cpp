/*
 * Keeps, for each of the four tables, which addresses exist, and answers whether a request fits.
 * parse builds each list sorted and joined, and the lookups lean on that: endOf finds the one
 * range that holds an address, and holds only compares the end of the request with it. Until parse
 * sets limited_, the lists are empty and every address below 0x10000 exists.
 */
#include "tools/slave/SlaveRanges.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vantrel::slave {

namespace {

constexpr unsigned kAddresses = 0x10000;

// Four digits at most after an optional 0x, so the result never passes 0xFFFF. A bare "0x" keeps
// its 'x' and is refused.
std::optional<unsigned> hexAddress(std::string text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr(2);
    if (text.empty() || text.size() > 4
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return std::nullopt;
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
}

} // namespace

// A text with n separators gives n + 1 parts, so an empty text gives one empty part and callers
// see it as a bad item.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

const char* tableName(Table table)
{
    switch (table) {
    case Table::Coils:
        return "coils";
    case Table::Discrete:
        return "discrete";
    case Table::Holding:
        return "holding";
    case Table::Input:
        return "input";
    }
    return "";
}

std::optional<Ranges> Ranges::parse(const std::string& text, std::string& error)
{
    Ranges ranges;
    // Set before any table is read, so that a table left out has no address rather than all of
    // them.
    ranges.limited_ = true;
    std::array<bool, 4> named{};
    for (const std::string& part : split(text, ';')) {
        const std::size_t eq = part.find('=');
        const std::string name = part.substr(0, eq);
        const auto table = std::find_if(
            kTables.begin(), kTables.end(), [&](Table t) { return name == tableName(t); });
        if (eq == std::string::npos || table == kTables.end()) {
            error = "'" + part + "' is not TABLE=RANGES with TABLE one of coils, discrete, holding, input";
            return std::nullopt;
        }
        const auto index = static_cast<std::size_t>(*table);
        // Checked by table, as a second list would otherwise be added to the first.
        if (named[index]) {
            error = std::string(tableName(*table)) + " is given twice";
            return std::nullopt;
        }
        named[index] = true;
        auto& list = ranges.ranges_[index];
        for (const std::string& item : split(part.substr(eq + 1), ',')) {
            const std::size_t dash = item.find('-');
            const auto first = hexAddress(item.substr(0, dash));
            const auto last = dash == std::string::npos ? first : hexAddress(item.substr(dash + 1));
            if (!first || !last || *first > *last) {
                error = "'" + item + "' is not an address 0000..FFFF (hex) nor a range of them (0000-00FF)";
                return std::nullopt;
            }
            list.emplace_back(*first, *last);
        }
        std::sort(list.begin(), list.end());
        // Ranges that overlap or touch are one: a request may cross from one to the other.
        std::vector<std::pair<unsigned, unsigned>> joined;
        for (const auto& r : list) {
            // Sorting makes one look back enough: 0000-00FF and 0100-01FF join since 0x100 <= 0xFF
            // + 1. The max matters for a range inside another: 0010-0020 after 0000-00FF must not
            // pull the end back to 0020.
            if (!joined.empty() && r.first <= joined.back().second + 1)
                joined.back().second = std::max(joined.back().second, r.second);
            else
                joined.push_back(r);
        }
        list = std::move(joined);
    }
    return ranges;
}

std::optional<unsigned> Ranges::endOf(Table table, unsigned address) const
{
    // Comes before the unlimited case, so that even there 0x10000 is no address.
    if (address >= kAddresses)
        return std::nullopt;
    if (!limited_)
        return kAddresses;
    for (const auto& [first, last] : ranges_[static_cast<std::size_t>(table)]) {
        if (address >= first && address <= last)
            return last + 1;
    }
    return std::nullopt;
}

bool Ranges::holds(Table table, unsigned address, unsigned quantity) const
{
    const auto end = endOf(table, address);
    // As touching ranges are joined, one end is enough: with 0000-00FF, 0x10 addresses from 0xF0
    // end at 0x100 and fit, 0x11 do not.
    return end && address + quantity <= *end;
}

std::string Ranges::text() const
{
    std::string text;
    for (const Table table : {Table::Holding, Table::Input, Table::Coils, Table::Discrete}) {
        const auto& list = ranges_[static_cast<std::size_t>(table)];
        if (list.empty())
            continue;
        if (!text.empty())
            text += ';';
        text += std::string(tableName(table)) + '=';
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The longest item is a comma, two addresses of four digits and a dash: 10 characters
            // and the closing null.
            char item[16];
            std::snprintf(item, sizeof item, "%s%04X-%04X", i ? "," : "", list[i].first, list[i].second);
            text += item;
        }
    }
    return text.empty() ? "no address" : text;
}

} // namespace vantrel::slave
