#pragma once
// What `vantrel-cli ports` writes: one block per port, in French, then how to lower a
// latency_timer above 2 ms; or the same as one JSON document (--json). Every text that comes
// from the system (sysfs strings, command names, group names, paths) is escaped: no control
// character reaches the terminal.
#include "cli/ports/InventairePorts.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli::ports {

// A latency_timer above this holds each answer back long enough to matter on a bench.
inline constexpr int kLatenceMaxConseilleeMs = 2;

// What to do about a refused access: "sudo usermod -aG dialout $USER, puis se reconnecter"...
std::optional<std::string> ConseilAcces(const AccesPort& acces);

// `listeDuSysteme`: the ports were looked for (no path given), so none found is said.
std::string TexteRapport(const std::vector<PortSerie>& ports, bool listeDuSysteme);
// {"ports": [...], "latency_timer_advice": [...]}, with its line break.
std::string JsonRapport(const std::vector<PortSerie>& ports);

} // namespace vantrel::cli::ports
