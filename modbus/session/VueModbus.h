#pragma once
// What the decoders and the response timeouts write to. The window implements it on
// its memos, edits and timers; tests record the calls.
#include <string>
#include <vector>

namespace vantrel {

enum class Page { Modbus, ModbusTCP };

class VueModbus {
public:
    virtual ~VueModbus() = default;
    // Replaces the page's result memo by these lines (one per register).
    virtual void AfficherRegistres(Page page, const std::vector<std::string>& lignes) = 0;
    // Appends one line to the page's last-errors memo.
    virtual void AjouterErreur(Page page, const std::string& ligne) = 0;
    // Sets the page's counters edit to this text.
    virtual void AfficherCompteurs(Page page, const std::string& ligne) = 0;
    // Disables the response timer of entry k (1, 2 or 3).
    virtual void ArreterTimer(int k) = 0;
};

} // namespace vantrel
