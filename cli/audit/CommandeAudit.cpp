/*
 * Turns the parsed options into audit settings, then does the file work that can refuse the run:
 * section names are checked, the earlier audit is read, and the page file is created. A refusal
 * comes back as text before any plan exists. Once those steps pass, one CoursAudit is built from
 * the settings and shared by the plan and the format, so that what the plan records is what the
 * format reports. The page file is created last, so no earlier refusal leaves it truncated or
 * open.
 */
#include "cli/audit/CommandeAudit.h"

#include "cli/audit/FormatAudit.h"
#include "cli/audit/JsonAudit.h"
#include "cli/audit/PlanAudit.h"
#include "cli/deroulement/Tempo.h"
#include "cli/liens/FabriqueLiaison.h"
#include "cli/options/MotsOptions.h"
#include "cli/ports/Arborescence.h"
#include "cli/ports/InventairePorts.h"
#include "cli/protocole/Echappement.h"
#include "modbus/text/Texte.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vantrel::cli::audit {

namespace {

// The table is scanned in order, so a link listed under several words gets the first of them; a
// link absent from it gives "?".
std::string motLien(OptionsCli::Lien lien)
{
    for (const mots::MotLien& m : mots::motsLiens) {
        if (m.lien == lien)
            return std::string(m.mot);
    }
    return "?";
}

// "8N1": the character of a serial line.
std::string caractere(const ComSettings& s)
{
    // The parity's numeric value indexes this string, so the order of the letters has to follow
    // the order of the enumerators.
    const char* parites = "NOEMS";
    std::string texte = std::to_string(s.dataBits);
    texte += parites[static_cast<int>(s.parity)];
    texte += s.stopBits == ComSettings::StopBits::One ? "1" : s.stopBits == ComSettings::StopBits::Two ? "2" : "1,5";
    return texte;
}

// "identity,map": the sections named, each known.
std::variant<std::set<Section>, std::string> sections(const std::string& liste)
{
    std::set<Section> s;
    std::size_t debut = 0;
    // The bound is inclusive so that an empty name after a last comma is looked up too: for
    // "identity," the second turn starts at 9, the length, and hands "" to SectionNommee. With no
    // comma left, virgule is the length and the next start passes it, which ends the loop.
    while (debut <= liste.size()) {
        const std::size_t virgule = std::min(liste.find(',', debut), liste.size());
        const std::string nom = liste.substr(debut, virgule - debut);
        const std::optional<Section> section = SectionNommee(nom);
        if (!section) {
            std::string noms;
            for (const Section k : kSections)
                noms += std::string(noms.empty() ? "" : ", ") + std::string(NomSection(k));
            return "--sections : " + Citer(nom) + " n'est pas une section (" + noms + ")";
        }
        // Being a set, it absorbs a section named twice.
        s.insert(*section);
        debut = virgule + 1;
    }
    return s;
}

} // namespace

// The options must hold an audit part, since it is dereferenced at once. On success the returned
// format owns the page file.
std::variant<CommandeAudit, std::string> PreparerAudit(const OptionsCli& options, std::FILE* progression, std::FILE* erreurs)
{
    const OptionsAudit& a = *options.audit;
    ReglagesAudit r;
    r.lancement.liaison = motLien(options.lien);
    // The unit is kept as digits without a prefix; "0x" is added so that they are read as
    // hexadecimal.
    r.lancement.unite = static_cast<uint8_t>(EntierDeTexteOu("0x" + options.unite, 1));
    r.lancement.version = VANTREL_VERSION;
    r.timeoutMs = options.timeoutMs;
    r.pauseMs = a.pauseMs;
    r.robustesse = a.robustesse;
    r.echantillons = a.echantillons;
    r.uniteAbsente = a.uniteAbsente;
    r.recouvrementS = a.recouvrementS;
    r.mbap = options.tramageTcp();
    r.connexions = SocketDuLien(options).has_value();
    r.datagrammes = options.lien == OptionsCli::Lien::Udp;
    r.ascii = options.tramageAscii();
    if (a.registresTravail)
        r.registresTravail = Plage{a.registresTravail->first, a.registresTravail->second};
    if (a.bobinesTravail)
        r.bobinesTravail = Plage{a.bobinesTravail->first, a.bobinesTravail->second};
    std::string reglages = options.nomLien();
    // Character time and adapter latency are set for a serial line alone; other links keep the
    // defaults of ReglagesAudit.
    if (options.ligneSerie()) {
        r.ligneSerie = true;
        r.caractereUs = Tempo::CaractereUs(options.serie);
        r.latenceAdaptateurMs = ports::LireLatencyTimer(ports::RacineSysteme(), options.serie.port);
        reglages += ", " + std::to_string(options.serie.baudRate) + " bauds " + caractere(options.serie);
    }
    reglages += ", unité " + options.unite + ", délai " + std::to_string(options.timeoutMs) + " ms, pause "
        + std::to_string(a.pauseMs) + " ms, " + std::to_string(a.echantillons)
        + (a.echantillons > 1 ? " échantillons" : " échantillon");
    if (a.robustesse)
        reglages += ", robustesse";
    r.lancement.reglages = reglages;
    if (a.sections) {
        auto lues = sections(*a.sections);
        if (const auto* refus = std::get_if<std::string>(&lues))
            return "vantrel-cli: " + *refus;
        r.sections = std::get<std::set<Section>>(lues);
    }

    std::optional<RapportAudit> ancien;
    if (!a.comparer.empty()) {
        std::ifstream fichier(a.comparer, std::ios::binary);
        const std::string nom = TexteImprimable(a.comparer, false);
        if (!fichier)
            return "vantrel-cli: --compare : impossible de lire " + nom + " : " + std::strerror(errno);
        std::ostringstream texte;
        texte << fichier.rdbuf();
        // The earlier audit is parsed in full here, so a damaged file stops the run before the
        // device is queried. The reason is made printable because it can quote text taken from
        // that file.
        auto lu = LireJsonAudit(texte.str());
        if (const auto* refus = std::get_if<std::string>(&lu))
            return "vantrel-cli: --compare : " + nom + " n'est pas un audit : " + TexteImprimable(*refus, false);
        ancien = std::get<RapportAudit>(std::move(lu));
    }
    std::FILE* html = nullptr;
    if (!a.html.empty()) {
        // "wb" empties an existing file. As the earlier audit is already in memory, --compare and
        // --html may name the same path.
        html = std::fopen(a.html.c_str(), "wb");
        if (!html)
            return "vantrel-cli: --html : impossible de créer " + TexteImprimable(a.html, false) + " : "
                + std::strerror(errno);
    }

    // The settings are moved away here, so r must not be read below this line.
    auto cours = std::make_shared<CoursAudit>(std::move(r), TramageDe(options));
    CommandeAudit c;
    c.plan = std::make_unique<PlanAudit>(cours, progression);
    c.format = std::make_unique<FormatAudit>(
        cours, options.json, html, TexteImprimable(a.html, false), std::move(ancien), erreurs);
    return c;
}

} // namespace vantrel::cli::audit
