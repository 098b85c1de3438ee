#pragma once
// The four tables and, under --ranges, which of their addresses exist: a read or a write that
// leaves them, or straddles the end of one, is refused with exception 02.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::slave {

enum class Table { Coils, Discrete, Holding, Input };

inline constexpr std::array<Table, 4> kTables{Table::Coils, Table::Discrete, Table::Holding, Table::Input};

// The parts of a list as the options write them ("a,b", "x;y"), empty ones kept.
std::vector<std::string> split(const std::string& text, char separator);

// As --ranges names it: "coils", "discrete", "holding", "input".
const char* tableName(Table table);

class Ranges {
public:
    // Every address of every table, as without --ranges.
    Ranges() = default;

    // From --ranges: "holding=0000-00FF,1000-107F;input=0000-003F" (hex addresses, a range or
    // one address; a table not named has no address). Nothing, and the reason in `error`, when
    // the text is none.
    static std::optional<Ranges> parse(const std::string& text, std::string& error);

    bool limited() const { return limited_; }
    // One past the last address of the range that holds `address`; nothing when none does.
    std::optional<unsigned> endOf(Table table, unsigned address) const;
    // Whether every address of [address, address + quantity) exists.
    bool holds(Table table, unsigned address, unsigned quantity) const;
    // "holding=0000-00FF,1000-107F;input=...", each table's ranges joined where they touch.
    std::string text() const;

private:
    bool limited_ = false;
    // Per table, sorted and joined: first and last address of each range.
    std::array<std::vector<std::pair<unsigned, unsigned>>, 4> ranges_;
};

} // namespace vantrel::slave
