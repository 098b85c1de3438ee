#pragma once
// vantrel-cli run as a user runs it, to its end within a bound, and what its output means; and a
// bench of a slave simulator on a link for it to reach.
#include "tests/support/Esclaves.h"
#include "tests/support/PairePty.h"
#include "tests/support/Processus.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace vantrel::e2e {

using namespace vantrel::test;

struct ExecutionCli : Execution {
    // The output without its closing counters line, and that line.
    std::vector<std::string> lignesSansCompteurs() const
    {
        auto l = lignes();
        if (!l.empty() && l.back().rfind("Questions: ", 0) == 0)
            l.pop_back();
        return l;
    }
    std::string compteurs() const
    {
        const auto l = lignes();
        return l.empty() ? std::string() : l.back();
    }
};

// Runs vantrel-cli with these arguments; killed once `limite` has passed (status -1).
// `signalApres`: SIGINT is sent once that long has passed (and again after as long, if it is
// still running).
inline ExecutionCli vantrelCli(const std::vector<std::string>& arguments,
    std::chrono::milliseconds limite = std::chrono::seconds(30),
    std::optional<std::chrono::milliseconds> signalApres = std::nullopt)
{
    std::vector<std::string> argv{VANTREL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return {executer(argv, limite, signalApres)};
}

// The same under a locale of the caller's choosing: "C.UTF-8" for a terminal that shows UTF-8,
// "C" for one that shows ASCII only.
inline ExecutionCli vantrelCliEn(const std::string& locale, const std::vector<std::string>& arguments,
    std::chrono::milliseconds limite = std::chrono::seconds(30))
{
    std::vector<std::string> argv{"/usr/bin/env", "LC_ALL=" + locale, VANTREL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return {executer(argv, limite)};
}

// Nothing a terminal would act on: valid UTF-8 with no control but the line feed (C0, DEL, C1)
// and no bidirectional control. Decoded here by hand, apart from the program's own code.
inline bool sansControleBrut(const std::string& texte)
{
    for (size_t i = 0; i < texte.size();) {
        const auto o = static_cast<unsigned char>(texte[i]);
        if (o < 0x80) {
            if ((o < 0x20 && o != '\n') || o == 0x7F)
                return false;
            ++i;
            continue;
        }
        const size_t n = o >= 0xF0 && o <= 0xF4 ? 4 : o >= 0xE0 ? 3 : o >= 0xC2 && o <= 0xDF ? 2 : 0;
        if (n == 0 || i + n > texte.size())
            return false;
        uint32_t point = o & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            const auto suite = static_cast<unsigned char>(texte[i + k]);
            if ((suite & 0xC0) != 0x80)
                return false;
            point = point << 6 | (suite & 0x3F);
        }
        const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < minimum[n] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) || point <= 0x9F
            || (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) || point == 0x200E
            || point == 0x200F || point == 0x061C)
            return false;
        i += n;
    }
    return true;
}

// "Questions: N     Erreurs: M     Latence p50: X µs     p99: Y µs[     Tours en retard: R]"
// then, with --reconnect, "     Reconnexions: K     Sans liaison: S,D s".
struct Compteurs {
    long questions = -1;
    long erreurs = -1;
    long enRetard = -1;
    long reconnexions = -1;
    // Tenths of a second.
    long sansLiaison = -1;
};

inline Compteurs lireCompteurs(const std::string& ligne)
{
    static const std::regex forme(R"(^Questions: (\d+)     Erreurs: (\d+)     Latence p50: (\d+ µs|-)     )"
                                  R"(p99: (\d+ µs|-)(     Tours en retard: (\d+))?)"
                                  R"((     Reconnexions: (\d+)     Sans liaison: (\d+),(\d) s)?$)");
    std::smatch m;
    Compteurs c;
    if (!std::regex_match(ligne, m, forme))
        return c;
    c.questions = std::stol(m[1]);
    c.erreurs = std::stol(m[2]);
    if (m[6].matched)
        c.enRetard = std::stol(m[6]);
    if (m[7].matched) {
        c.reconnexions = std::stol(m[8]);
        c.sansLiaison = std::stol(m[9]) * 10 + std::stol(m[10]);
    }
    return c;
}

// One of the slave simulators on a link: Modbus/TCP on 127.0.0.1 or RTU over a socat pseudo
// serial line; everything stops with it.
class Banc {
public:
    enum class Simulateur { Vantrel, Pymodbus };
    enum class Liaison { Tcp, Rtu };

    Banc(Simulateur simulateur, Liaison liaison, const std::vector<std::string>& options = {})
        : liaison_(liaison)
    {
        std::vector<std::string> argv;
        if (liaison == Liaison::Rtu) {
            ligne_ = std::make_unique<PairePtySocat>();
            if (!ligne_->prete())
                return;
            argv = {"--rtu", ligne_->esclave()};
        } else {
            argv = {"--tcp", "0"};
        }
        if (simulateur == Simulateur::Vantrel)
            argv.push_back("--quiet");
        argv.insert(argv.end(), options.begin(), options.end());
        esclave_ = simulateur == Simulateur::Vantrel ? Esclave::vantrel(argv) : Esclave::pymodbus(argv);
    }

    bool pret() const { return esclave_ && esclave_->pret() && (liaison_ == Liaison::Rtu || esclave_->portTCP() > 0); }
    std::string journal() const { return esclave_ ? esclave_->journal() : ligne_ ? ligne_->journal() : std::string(); }
    // The link's words on vantrel-cli's command line.
    std::vector<std::string> lien() const
    {
        if (liaison_ == Liaison::Rtu)
            return {"rtu", ligne_->maitre()};
        return {"tcp", "127.0.0.1:" + std::to_string(esclave_->portTCP())};
    }
    ExecutionCli cli(
        const std::vector<std::string>& arguments, std::chrono::milliseconds limite = std::chrono::seconds(30)) const
    {
        std::vector<std::string> tout = lien();
        tout.insert(tout.end(), arguments.begin(), arguments.end());
        return vantrelCli(tout, limite);
    }
    Liaison liaison() const { return liaison_; }

private:
    Liaison liaison_;
    std::unique_ptr<PairePtySocat> ligne_;
    std::unique_ptr<Esclave> esclave_;
};

using Simulateur = Banc::Simulateur;
using Liaison = Banc::Liaison;

inline std::ostream& operator<<(std::ostream& os, Banc::Simulateur s)
{
    return os << (s == Banc::Simulateur::Vantrel ? "vantrel-slave" : "pymodbus");
}

inline std::ostream& operator<<(std::ostream& os, Banc::Liaison l)
{
    return os << (l == Banc::Liaison::Tcp ? "tcp" : "rtu");
}

// The five request kinds in one run: each write is read back by a later request, so the
// order of the answers is checked too.
inline const std::vector<std::string> CinqRequetes{"write-single", "0020", "1234", //
    "read-holding", "0020", "1",                                                   //
    "read-input", "0005", "2",                                                     //
    "write-multiple", "0030", "11112222",                                          //
    "read-write", "002F", "4", "0040", "abcd",                                     //
    "read-holding", "0040", "1"};
inline const std::vector<std::string> LignesCinqRequetes{"(0x0020) - 0x1234", "(0x0005) - 0x1005", "(0x0006) - 0x1006",
    "(0x002F) - 0x002F", "(0x0030) - 0x1111", "(0x0031) - 0x2222", "(0x0032) - 0x0032", "(0x0040) - 0xABCD"};

// "vantrel_slave_tcp", "pymodbus_rtu": a test's name for a simulator on a link.
inline std::string nomBanc(Banc::Simulateur simulateur, Banc::Liaison liaison)
{
    std::ostringstream os;
    os << simulateur << "_" << liaison;
    std::string n = os.str();
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

inline std::vector<std::string> avec(std::vector<std::string> debut, const std::vector<std::string>& fin)
{
    debut.insert(debut.end(), fin.begin(), fin.end());
    return debut;
}

} // namespace vantrel::e2e
