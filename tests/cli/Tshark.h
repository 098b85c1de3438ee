#pragma once
// Debian's tshark on a capture file, as users will open our pcap files: what it decodes, and
// what it finds wrong.
#include "tests/support/Processus.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {

using Options = std::vector<std::string>;

inline Options operator+(Options a, const Options& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// tshark on a file, its output and its complaints apart. Its own settings stay in the test's
// folder, so that nobody's preferences change what it decodes.
inline Execution tshark(const DossierTemporaire& dossier, const std::string& fichier, const Options& options)
{
    return executer(Options{"/usr/bin/env", "HOME=" + dossier.chemin(), "XDG_CONFIG_HOME=" + dossier.fichier("config"),
                        TSHARK_PROGRAM, "-n", "-r", fichier}
        + options);
}

// "a,b\tc,d" per packet: the pairs (a, c), (b, d) in order, over all packets.
inline std::vector<std::string> paires(const Execution& tshark)
{
    std::vector<std::string> resultat;
    for (const std::string& ligne : tshark.lignes()) {
        const size_t tab = ligne.find('\t');
        std::vector<std::string> gauche, droite;
        std::istringstream g(ligne.substr(0, tab)), d(tab == std::string::npos ? "" : ligne.substr(tab + 1));
        for (std::string x; std::getline(g, x, ',');)
            gauche.push_back(x);
        for (std::string x; std::getline(d, x, ',');)
            droite.push_back(x);
        for (size_t i = 0; i < std::max(gauche.size(), droite.size()); ++i)
            resultat.push_back((i < gauche.size() ? gauche[i] : "?") + "/" + (i < droite.size() ? droite[i] : "?"));
    }
    return resultat;
}

// What tshark finds wrong, checksums verified: malformed packets and expert notes of warning
// level or worse (bad checksums, lost or out-of-order segments, wrong acknowledgements), one
// line each, but for those that contain `excepte`.
inline std::vector<std::string> plaintes(const DossierTemporaire& dossier, const std::string& fichier,
    const Options& options, const std::string& excepte = "")
{
    const Execution s = tshark(dossier, fichier,
        options
            + Options{"-o", "ip.check_checksum:TRUE", "-o", "tcp.check_checksum:TRUE", "-Y",
                "_ws.malformed || _ws.expert.severity >= 0x00600000", "-T", "fields", "-E", "occurrence=a", "-E",
                "separator=,", "-e", "frame.number", "-e", "_ws.expert.message"});
    if (s.statut != 0)
        return {"tshark failed: " + s.erreurs};
    std::vector<std::string> resultat;
    for (const std::string& ligne : s.lignes()) {
        std::istringstream champs(ligne.substr(ligne.find(',') + 1));
        for (std::string message; std::getline(champs, message, ',');) {
            if (excepte.empty() || message.find(excepte) == std::string::npos)
                resultat.push_back(ligne.substr(0, ligne.find(',')) + ": " + message);
        }
    }
    return resultat;
}

} // namespace vantrel::test
