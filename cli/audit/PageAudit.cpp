/*
 * Builds an audit report as one HTML page, its style sheet and SVG charts inline, and escapes raw
 * bytes for HTML. PageAudit makes a Page for the length of one call; its Texte method runs the
 * section methods in turn, and they append to the shared buffer t_, so the order of the calls is
 * the order of the page. The two chart methods, barre and histogramme, touch no shared state and
 * return their SVG for the caller to append. Text taken from the report passes through h, hence
 * TexteHtml, which sorts its input piece by piece into markup escapes, plain copies and visible
 * byte escapes.
 */
#include "cli/audit/PageAudit.h"

#include "cli/audit/EstimationLigne.h"
#include "cli/protocole/Echappement.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace vantrel::cli::audit {

namespace {

// Screen colours by verdict; print turns them black on white.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1120px; padding: 24px 28px 40px; color: #1c2128; background: #fff;
  font: 15px/1.45 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; }
h1 { font-size: 1.6em; margin: 0 0 4px; }
h2 { font-size: 1.25em; margin: 28px 0 8px; padding-bottom: 4px; border-bottom: 2px solid #d0d7de; }
h3 { font-size: 1.05em; margin: 18px 0 6px; }
p { margin: 4px 0; }
code, .hexa { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 0.9em; }
.sous-titre { color: #57606a; }
.verdict { margin: 16px 0; padding: 14px 18px; border-radius: 6px; border: 2px solid; font-size: 1.15em; }
.verdict strong { font-size: 1.25em; margin-right: 10px; letter-spacing: 0.02em; }
.verdict.echec { background: #ffebe9; border-color: #cf222e; color: #82071e; }
.verdict.reussite { background: #dafbe1; border-color: #1a7f37; color: #0f5323; }
.interrompu { margin: 8px 0; padding: 8px 12px; border-left: 4px solid #9a6700; background: #fff8c5; }
table { border-collapse: collapse; width: 100%; margin: 6px 0 10px; }
th, td { text-align: left; vertical-align: top; padding: 5px 8px; border-bottom: 1px solid #d8dee4; }
th { background: #f6f8fa; font-weight: bold; border-bottom: 2px solid #d0d7de; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
table.comptes { width: auto; min-width: 60%; }
table.comptes td.zero { color: #8c959f; }
table.comptes th::first-letter { text-transform: uppercase; }
table.verifs td:first-child code { white-space: nowrap; }
table.cles th { width: 14em; background: none; border-bottom: 1px solid #d8dee4; }
tr.total td { font-weight: bold; border-top: 2px solid #d0d7de; }
tr.hexa td { border-bottom: 1px solid #d8dee4; padding-top: 0; color: #424a53; word-break: break-all; }
tr.avec-hexa td { border-bottom: none; }
.badge { display: inline-block; padding: 1px 8px; border-radius: 10px; font-size: 0.85em; font-weight: bold;
  white-space: nowrap; border: 1px solid transparent; }
.pass { background: #dafbe1; color: #116329; }
.fail { background: #cf222e; color: #fff; }
.unsupported { background: #ddf4ff; color: #0a3069; }
.inconclusive { background: #fff8c5; color: #7d4e00; }
.skipped { background: #eaeef2; color: #57606a; }
.octets { color: #57606a; }
figure { margin: 8px 0 14px; }
figcaption { color: #424a53; font-size: 0.92em; }
svg { display: block; max-width: 100%; height: auto; }
svg text { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 12px; fill: #424a53; }
.pied { margin-top: 32px; color: #6e7781; font-size: 0.85em; border-top: 1px solid #d8dee4; padding-top: 8px; }
a { color: inherit; }
@media print {
  @page { size: A4; margin: 14mm 12mm; }
  body { max-width: none; padding: 0; color: #000; background: #fff; font-size: 9.5pt; }
  h2 { border-bottom-color: #000; }
  a { text-decoration: none; }
  .sous-titre, figcaption, .octets, tr.hexa td, .pied, table.comptes td.zero, svg text { color: #000; fill: #000; }
  .verdict, .verdict.echec, .verdict.reussite, .interrompu { background: #fff; color: #000; border-color: #000; }
  .badge, .pass, .fail, .unsupported, .inconclusive, .skipped { background: #fff; color: #000; border-color: #000; }
  .fail { border-width: 2px; }
  th { background: #fff; border-bottom-color: #000; }
  td { border-bottom-color: #999; }
  table, figure, tr, .bloc, section.entiere { break-inside: avoid; page-break-inside: avoid; }
  tr.avec-hexa { break-after: avoid; page-break-after: avoid; }
  thead { display: table-header-group; }
  h2, h3, .sous-titre { break-after: avoid; page-break-after: avoid; }
  svg .fond { fill: #fff; stroke: #000; }
  svg .lisible, svg .barre { fill: #000; }
  svg .axe, svg .repere { stroke: #000; }
}
)";

// Rows of a check table that fit one printed A4 page with its title.
constexpr std::size_t kLignesParPage = 24;

// Short name for TexteHtml, since nearly every line below needs it. The result fits element text
// and quoted attribute values alike. Escape once only: a second pass would turn &lt; into
// &amp;lt;.
std::string h(std::string_view texte)
{
    return TexteHtml(texte);
}

// A coordinate with one decimal, a point whatever the locale.
std::string nombre(double valeur)
{
    // 32 characters leave ample room for SVG coordinates, which run to about 1000 here, so the
    // error code of to_chars is not looked at and only its end pointer is used.
    char texte[32];
    const auto fin = std::to_chars(texte, texte + sizeof texte, valeur, std::chars_format::fixed, 1).ptr;
    std::string t(texte, fin);
    // 1000.0 becomes 1000 and 0.0 becomes 0, while 62.5 keeps its decimal.
    if (t.size() > 2 && t.ends_with(".0"))
        t.resize(t.size() - 2);
    // A small negative such as -0.04 rounds to -0.0, which the step above cuts to -0; it is
    // written as a plain 0.
    return t == "-0" ? "0" : t;
}

// NomVerdict goes in unescaped as a CSS class, so its names must match the badge classes in
// kStyle; LibelleVerdict is the text people read and is escaped.
std::string badge(Verdict v)
{
    return "<span class=\"badge " + std::string(NomVerdict(v)) + "\">" + h(LibelleVerdict(v)) + "</span>";
}

// The summary table links to this id and section() carries it, so both must take it from here. The
// s- prefix keeps it apart from the fixed ids such as carte and temps.
std::string ancre(Section s)
{
    return "s-" + std::string(NomSection(s));
}

// Holds the report and the comparison by reference and pointer without owning them, so both must
// outlive it. One object writes one page.
class Page {
public:
    Page(const RapportAudit& r, const Comparaison* c)
        : r_(r)
        , c_(c)
    {
    }

    // To be called once per object: it appends to t_ and then moves it out. Each section method
    // opens and closes its own elements, so one can be moved or left out here without unbalancing
    // the page.
    std::string Texte()
    {
        const Lancement& l = r_.lancement;
        t_ += "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n";
        t_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        t_ += "<title>Audit Modbus de l'esclave 0x" + EntierEnHexa(l.unite, 2) + " — " + h(TexteHeure(l.debut)) + "</title>\n";
        t_ += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
        entete();
        identite();
        // Without an earlier audit to compare with, the page has no changes section at all, which
        // differs from a comparison that found nothing: that one gets a section saying so.
        if (c_)
            changements(*c_);
        // section() writes nothing for a section without checks, so going through the whole list
        // is harmless.
        for (const Section s : kSections)
            section(s);
        carte();
        temps();
        estimation();
        t_ += "<p class=\"pied\">Rapport écrit par vantrel-cli " + h(l.version)
            + ". Les mêmes données sont dans le document JSON de l'audit (--json).</p>\n";
        t_ += "</body>\n</html>\n";
        // t_ is a member, so a plain return would copy the whole page; the move hands it over and
        // leaves t_ with unspecified content.
        return std::move(t_);
    }

private:
    void entete()
    {
        const Lancement& l = r_.lancement;
        t_ += "<header>\n<h1>Audit Modbus de l'esclave 0x" + EntierEnHexa(l.unite, 2) + "</h1>\n";
        t_ += "<p class=\"sous-titre\">Liaison <code>" + h(l.liaison) + "</code>"
            + (l.reglages.empty() ? "" : " : " + h(l.reglages)) + "</p>\n";
        t_ += "<p class=\"sous-titre\">Commencé le " + h(TexteHeure(l.debut)) + ", durée " + h(TexteDuree(l.dureeUs))
            + (l.version.empty() ? "" : ", vantrel-cli " + h(l.version)) + "</p>\n";
        // The class and the heading both come from this one flag, so colour and word cannot
        // disagree; the sentence after them comes from TexteVerdict.
        const bool echec = AuditEchoue(r_);
        t_ += std::string("<div class=\"verdict ") + (echec ? "echec" : "reussite") + "\"><strong>"
            + (echec ? "ÉCHEC" : "RÉUSSITE") + "</strong>" + h(TexteVerdict(r_)) + "</div>\n";
        if (l.interrompu)
            t_ += "<p class=\"interrompu\">Audit interrompu : ce rapport dit ce qui a été fait avant l'interruption.</p>\n";
        // With no check in the report the table would be a header over a row of zeros, so it is
        // left out.
        if (!r_.verifications.empty()) {
            t_ += "<table class=\"comptes\">\n<thead><tr><th>Section</th>";
            for (const Verdict v : kVerdicts)
                t_ += "<th class=\"n\">" + h(LibelleVerdicts(v)) + "</th>";
            t_ += "</tr></thead>\n<tbody>\n";
            for (const Section s : kSections) {
                const Comptes c = Compter(r_.verifications, s);
                // Sections without checks get no row, and section() skips them too, so a link here
                // does not point at a missing anchor.
                if (c.Total() > 0)
                    ligneComptes("<a href=\"#" + ancre(s) + "\">" + h(TitreSection(s)) + "</a>", c, "");
            }
            // Counted again over the full list rather than summed from the rows above. The class
            // argument starts with a space because it is pasted straight after the tag name.
            ligneComptes("Total", Compter(r_.verifications), " class=\"total\"");
            t_ += "</tbody>\n</table>\n";
        }
        t_ += "</header>\n";
    }

    // nom is HTML already (a link, or a fixed word) and classe is a ready attribute or an empty
    // string; neither is escaped here, so callers must escape what they put in.
    void ligneComptes(const std::string& nom, const Comptes& c, const char* classe)
    {
        t_ += std::string("<tr") + classe + "><td>" + nom + "</td>";
        // Same kVerdicts loop as the header row in entete(), which keeps each count under its own
        // title.
        for (const Verdict v : kVerdicts) {
            const uint64_t n = c[v];
            // A zero keeps its cell so the columns stay aligned, and the class only greys it.
            t_ += std::string("<td class=\"n") + (n == 0 ? " zero" : "") + "\">" + std::to_string(n) + "</td>";
        }
        t_ += "</tr>\n";
    }

    void identite()
    {
        const Identite& id = r_.identite;
        t_ += "<section id=\"identite\">\n<h2>Identification de l'esclave</h2>\n";
        // The optional fields are tested for presence, not value: a conformity level of 0 still
        // counts as data and is shown.
        if (id.objets.empty() && !id.conformite && !id.idServeur) {
            t_ += "<p>Aucune donnée d'identification.</p>\n</section>\n";
            return;
        }
        t_ += "<table class=\"cles\">\n<tbody>\n";
        for (const ObjetIdentification& o : id.objets) {
            // The value appears twice, as text and as spaced hex, so that bytes the text form has
            // to escape can still be read exactly.
            t_ += "<tr><th>" + h(NomObjet(o.id)) + "</th><td>" + h(o.valeur) + " <span class=\"octets hexa\">("
                + h(HexaEspace(o.valeur)) + ")</span></td></tr>\n";
        }
        if (id.conformite)
            t_ += "<tr><th>Niveau de conformité</th><td><code>0x" + EntierEnHexa(*id.conformite, 2) + "</code></td></tr>\n";
        if (id.idServeur) {
            t_ += "<tr><th>Identifiant serveur</th><td>" + h(id.idServeur->octets) + " <span class=\"octets hexa\">("
                + h(HexaEspace(id.idServeur->octets)) + ")</span>";
            // The run indicator is optional inside an optional: the server id may be there without
            // it, and then the cell ends after the bytes.
            if (id.idServeur->indicateurMarche)
                t_ += ", indicateur de marche <code>" + EntierEnHexa(*id.idServeur->indicateurMarche, 2) + "</code>";
            t_ += "</td></tr>\n";
        }
        t_ += "</tbody>\n</table>\n</section>\n";
    }

    void changements(const Comparaison& c)
    {
        t_ += "<section id=\"changements\">\n<h2>Changements depuis l'audit du " + h(TexteHeure(c.ancien.debut)) + "</h2>\n";
        t_ += "<p class=\"sous-titre\">Audit précédent : liaison <code>" + h(c.ancien.liaison) + "</code>"
            + (c.ancien.reglages.empty() ? "" : " : " + h(c.ancien.reglages)) + ", vantrel-cli " + h(c.ancien.version)
            + "</p>\n";
        // This early return has to close the section itself, since the closing tag at the end of
        // the method is not reached.
        if (c.Vide()) {
            t_ += "<p>Rien n'a changé : mêmes verdicts, même carte, temps à moins de "
                + std::to_string(kEcartTempsPourcent) + " % près.</p>\n</section>\n";
            return;
        }
        // Keeps a missing object apart from an empty one: no value gives the word absent in
        // italics, an empty string gives an empty cell. It returns HTML, so its result must not be
        // escaped again.
        const auto valeur = [](const std::optional<std::string>& v) {
            return v ? h(*v) : std::string("<em>absent</em>");
        };
        if (!c.identite.empty()) {
            t_ += "<div class=\"bloc\">\n<h3>Identification</h3>\n<table>\n<thead><tr><th>Objet</th><th>Avant</th><th>Maintenant</th></tr></thead>\n<tbody>\n";
            for (const ObjetChange& o : c.identite)
                t_ += "<tr><td>" + h(NomObjet(o.id)) + "</td><td>" + valeur(o.avant) + "</td><td>" + valeur(o.apres) + "</td></tr>\n";
            t_ += "</tbody>\n</table>\n</div>\n";
        }
        if (!c.verdicts.empty()) {
            // A check found in only one of the two audits has no verdict on the other side, and
            // shows as not done instead of with a badge.
            const auto verdict = [](const std::optional<Verdict>& v) {
                return v ? badge(*v) : std::string("<em>non faite</em>");
            };
            t_ += "<div class=\"bloc\">\n<h3>Verdicts</h3>\n<table>\n<thead><tr><th>Vérification</th><th>Section</th><th>Avant</th>"
                  "<th>Maintenant</th></tr></thead>\n<tbody>\n";
            for (const VerdictChange& v : c.verdicts) {
                t_ += "<tr><td><code>" + h(v.id) + "</code></td><td>" + h(TitreSection(v.section)) + "</td><td>" + verdict(v.avant)
                    + "</td><td>" + verdict(v.apres) + "</td></tr>\n";
            }
            t_ += "</tbody>\n</table>\n</div>\n";
        }
        if (!c.carte.empty()) {
            // Joins the ranges with commas inside one code element; a dash stands for an empty
            // list, so a table that only gained ranges does not show a blank cell under the lost
            // ones.
            const auto plages = [](const std::vector<Plage>& liste) {
                std::string texte;
                for (const Plage& p : liste)
                    texte += (texte.empty() ? "" : ", ") + TextePlage(p);
                return texte.empty() ? std::string("—") : "<code>" + texte + "</code>";
            };
            t_ += "<div class=\"bloc\">\n<h3>Carte</h3>\n<table>\n<thead><tr><th>Table</th><th>Plages apparues</th><th>Plages disparues</th>"
                  "</tr></thead>\n<tbody>\n";
            for (const CarteChange& m : c.carte) {
                t_ += "<tr><td>" + EntierEnHexa(m.fonction, 2) + " " + h(NomTable(m.fonction)) + "</td><td>" + plages(m.apparues)
                    + "</td><td>" + plages(m.disparues) + "</td></tr>\n";
            }
            t_ += "</tbody>\n</table>\n</div>\n";
        }
        if (!c.temps.empty()) {
            t_ += "<div class=\"bloc\">\n<h3>Temps de réponse (écart de plus de " + std::to_string(kEcartTempsPourcent)
                + " %)</h3>\n<table>\n<thead><tr><th>Fonction</th><th>Percentile</th><th class=\"n\">Avant</th>"
                  "<th class=\"n\">Maintenant</th><th class=\"n\">Écart</th></tr></thead>\n<tbody>\n";
            for (const TempsChange& d : c.temps) {
                // The row goes from the old time to the new one, and TexteEcart takes them in that
                // same order; swapping its arguments would reverse the change shown.
                t_ += "<tr><td>" + EntierEnHexa(d.fonction, 2) + "</td><td>" + h(d.percentile) + "</td><td class=\"n\">"
                    + h(TexteDuree(d.avantUs)) + "</td><td class=\"n\">" + h(TexteDuree(d.apresUs)) + "</td><td class=\"n\">"
                    + h(TexteEcart(d.avantUs, d.apresUs)) + "</td></tr>\n";
            }
            t_ += "</tbody>\n</table>\n</div>\n";
        }
        t_ += "</section>\n";
    }

    void section(Section s)
    {
        // Pointers into the report's own vector, so reordering them neither copies a check nor
        // touches the report. They hold because the report does not change while the page is
        // written.
        std::vector<const Verification*> liste;
        for (const Verification& v : r_.verifications) {
            if (v.section == s)
                liste.push_back(&v);
        }
        if (liste.empty())
            return;
        // Failures first, then the checks in the order they ran.
        std::stable_partition(liste.begin(), liste.end(), [](const Verification* v) { return v->verdict == Verdict::Echoue; });
        const Comptes c = Compter(r_.verifications, s);
        // A section that fits a printed page stays on one, its title with its table; a longer one
        // breaks between rows, its header on every page.
        const std::size_t lignes = liste.size() + c[Verdict::Echoue] + c[Verdict::NonConcluant];
        // The row estimate adds one frame row for each failed or inconclusive check, even if it
        // turns out to have no frames, so it can exceed the rows written but not fall short. With
        // 20 checks, 3 failed and 1 inconclusive, it gives 24 and the section stays whole; one
        // more check makes 25 and it may break across pages.
        t_ += "<section id=\"" + ancre(s) + "\"" + (lignes <= kLignesParPage ? " class=\"entiere\"" : "") + ">\n<h2>"
            + h(TitreSection(s)) + "</h2>\n<p class=\"sous-titre\">";
        std::string comptes;
        for (const Verdict v : kVerdicts) {
            // Verdicts nobody got are left out of this line, unlike in the summary table, where a
            // zero keeps its column.
            if (c[v] > 0)
                comptes += (comptes.empty() ? "" : ", ") + std::to_string(c[v]) + " " + h(LibelleVerdict(v));
        }
        t_ += comptes + "</p>\n<table class=\"verifs\">\n<thead><tr><th>Vérification</th><th>Verdict</th><th>Attendu</th>"
                        "<th>Constaté</th><th class=\"n\">Latence</th></tr></thead>\n<tbody>\n";
        for (const Verification* v : liste) {
            // The frames of what failed or could not be told, where a reader looks for why.
            const bool hexa = (v->verdict == Verdict::Echoue || v->verdict == Verdict::NonConcluant)
                && (!v->requete.empty() || !v->reponse.empty());
            // avec-hexa drops the border under this row and, in print, forbids a page break after
            // it, so the frame row must come right after. A missing latency gives a dash, while a
            // measured 0 would still be shown as a duration.
            t_ += std::string("<tr class=\"v-") + std::string(NomVerdict(v->verdict)) + (hexa ? " avec-hexa" : "")
                + "\"><td><code>" + h(v->id) + "</code></td><td>" + badge(v->verdict) + "</td><td>" + h(v->attendu)
                + "</td><td>" + h(v->constate) + "</td><td class=\"n\">" + (v->latenceUs ? h(TexteDuree(*v->latenceUs)) : "—")
                + "</td></tr>\n";
            // At least one of the two frames is not empty here; the other may be, as when no reply
            // came, and then reads aucune.
            if (hexa) {
                t_ += "<tr class=\"hexa\"><td colspan=\"5\">requête <code>"
                    + (v->requete.empty() ? std::string("aucune") : h(HexaEspace(v->requete))) + "</code> · réponse <code>"
                    + (v->reponse.empty() ? std::string("aucune") : h(HexaEspace(v->reponse))) + "</code></td></tr>\n";
            }
        }
        t_ += "</tbody>\n</table>\n</section>\n";
    }

    // A bar over addresses 0 to `fin` (excluded), the readable ranges filled.
    std::string barre(const std::vector<Plage>& plages, uint32_t fin, const std::string& legende)
    {
        constexpr double kLargeur = 1000, kHaut = 8, kHauteur = 34;
        // The product is in double and comes before the division, so nothing overflows or
        // truncates: with fin = 0x10000, address 0x8000 falls at 500. fin must not be 0.
        const auto x = [&](uint32_t adresse) { return kLargeur * adresse / fin; };
        std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 64\" width=\"1000\" height=\"64\" role=\"img\""
                        " aria-label=\""
            + h(legende) + "\">\n";
        s += "<rect class=\"fond\" x=\"0\" y=\"" + nombre(kHaut) + "\" width=\"1000\" height=\"" + nombre(kHauteur)
            + "\" fill=\"#eaeef2\" stroke=\"#8c959f\" stroke-width=\"1\"/>\n";
        for (const Plage& p : plages) {
            // A range that starts past the bar is skipped, and one that runs over its end is cut
            // at fin - 1. The tooltip still gives the whole range and its full count.
            if (p.premier >= fin)
                continue;
            const uint32_t dernier = std::min<uint32_t>(p.dernier, fin - 1);
            const double gauche = x(p.premier);
            // dernier is the last address included, hence the + 1 to reach its right edge. Over
            // 0x10000 addresses a single one is about 0.015 units wide and would not be seen, so
            // 1.5 is the least width drawn.
            const double largeur = std::max(x(dernier + 1) - gauche, 1.5);
            s += "<rect class=\"lisible\" x=\"" + nombre(gauche) + "\" y=\"" + nombre(kHaut) + "\" width=\"" + nombre(largeur)
                + "\" height=\"" + nombre(kHauteur) + "\" fill=\"#1a7f37\"><title>" + TextePlage(p) + " ("
                + std::to_string(p.Nombre()) + ")</title></rect>\n";
        }
        // Four marks and their addresses, the last one the bar's end.
        for (int k = 0; k <= 4; ++k) {
            // With fin = 0x10000 the labels are 0, 0x4000, 0x8000, 0xC000 and 0xFFFF; with fin =
            // 16 they are 0, 4, 8, 12 and 15. The last is worked out apart because fin itself is
            // outside the bar, and its mark sits on the right edge.
            const uint32_t adresse = k == 4 ? fin - 1 : fin / 4 * static_cast<uint32_t>(k);
            const double px = k == 4 ? kLargeur : x(adresse);
            // The first label starts at its mark and the last one ends there, so neither runs out
            // of the drawing; the others are centred.
            const char* ancrage = k == 0 ? "start" : k == 4 ? "end" : "middle";
            s += "<line class=\"repere\" x1=\"" + nombre(px) + "\" y1=\"" + nombre(kHaut + kHauteur) + "\" x2=\"" + nombre(px)
                + "\" y2=\"" + nombre(kHaut + kHauteur + 5) + "\" stroke=\"#57606a\" stroke-width=\"1\"/>\n";
            s += "<text x=\"" + nombre(px) + "\" y=\"60\" text-anchor=\"" + ancrage + "\">" + EntierEnHexa(adresse, 4) + "</text>\n";
        }
        return s + "</svg>\n";
    }

    void carte()
    {
        if (r_.carte.empty())
            return;
        t_ += "<section id=\"carte\">\n<h2>Plages lisibles</h2>\n<p class=\"sous-titre\">Chaque table sur tout l'espace "
              "0000-FFFF ; en vert les adresses lisibles.</p>\n";
        for (const TableCarte& table : r_.carte) {
            // Plain text, not HTML: it is escaped once in the heading below and once inside barre
            // for the label. Escaping it here would double that.
            const std::string nom = EntierEnHexa(table.fonction, 2) + " " + std::string(NomTable(table.fonction));
            uint32_t lisibles = 0, dernier = 0;
            std::string liste;
            for (const Plage& p : table.plages) {
                // A plain sum of range sizes, right as long as the ranges of a table do not
                // overlap. dernier is a maximum, so their order does not matter.
                lisibles += p.Nombre();
                dernier = std::max<uint32_t>(dernier, p.dernier);
                liste += (liste.empty() ? "" : ", ") + TextePlage(p) + " (" + std::to_string(p.Nombre())
                    + ")";
            }
            t_ += "<figure>\n<h3>" + h(nom) + "</h3>\n";
            t_ += barre(table.plages, 0x10000, "Table " + nom + " de 0000 à FFFF");
            // Ranges that all lie in the first sixteenth would be slivers: they are drawn again
            // over the space they use, rounded up to a power of two.
            if (!table.plages.empty() && dernier < 0x1000) {
                // fin is excluded from the bar, so it must end up above dernier, hence <= in the
                // loop. A last address of 99 goes 16, 32, 64, 128 and the bar covers 0 to 127; a
                // last address of 16 already needs 32. The test above keeps fin at 0x1000 or less.
                // It also checks for an empty table, whose dernier of 0 would otherwise pass.
                uint32_t fin = 16;
                while (fin <= dernier)
                    fin *= 2;
                t_ += barre(table.plages, fin, "Table " + nom + " de 0000 à " + EntierEnHexa(fin - 1, 4));
            }
            t_ += "<figcaption>"
                + (table.plages.empty() ? std::string("Aucune plage lisible.")
                                        : std::to_string(lisibles) + (lisibles > 1 ? " adresses lisibles : " : " adresse lisible : ")
                                            + "<code>" + liste + "</code>")
                + "</figcaption>\n</figure>\n";
        }
        t_ += "</section>\n";
    }

    std::string histogramme(const TempsFonction& t)
    {
        // The plot runs from 48 to 648 across and from 44 to 184 down. The space above it holds
        // the percentile labels, and the space below the time axis and caption.
        constexpr double kGauche = 48, kLargeur = 600, kHaut = 44, kHauteur = 140;
        const Histogramme& hg = t.histogramme;
        const std::size_t n = hg.comptes.size();
        // At least 1, because the width goes into the divisor of x below.
        const int64_t largeur = std::max<int64_t>(hg.largeurUs, 1);
        std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 680 228\" width=\"680\" height=\"228\" role=\"img\" "
                        "aria-label=\"Histogramme des temps de réponse de la fonction "
            + EntierEnHexa(t.fonction, 2) + "\">\n";
        // Starts at 1 so that bar heights never divide by zero, even when all counts are 0. It is
        // also the number written at the top of the vertical axis.
        uint64_t plus = 1;
        for (const uint64_t c : hg.comptes)
            plus = std::max(plus, c);
        const double pas = n ? kLargeur / static_cast<double>(n) : kLargeur;
        const auto x = [&](int64_t us) {
            // With 20 columns of 500 µs from 1000 µs, the span is 10000 µs, so 6000 µs falls at 48
            // + 600 * 5000 / 10000 = 348. Counting at least one column keeps the divisor above 0
            // when the histogram is empty.
            return kGauche + kLargeur * static_cast<double>(us - hg.debutUs) / static_cast<double>(static_cast<int64_t>(std::max<std::size_t>(n, 1)) * largeur);
        };
        for (std::size_t i = 0; i < n; ++i) {
            if (hg.comptes[i] == 0)
                continue;
            // A count of 1 beside a peak of 1000 would be 0.14 units high; the floor of 1 keeps it
            // visible. Empty columns were skipped above, so a bar means at least one sample.
            const double hauteur = std::max(kHauteur * static_cast<double>(hg.comptes[i]) / static_cast<double>(plus), 1.0);
            const int64_t de = hg.debutUs + static_cast<int64_t>(i) * largeur;
            // Each bar is 2 units narrower than its column and shifted by 1, which leaves a gap
            // between neighbours: 20 columns of 30 units give bars of 28. SVG measures y
            // downwards, so the top is the baseline less the height.
            s += "<rect class=\"barre\" x=\"" + nombre(kGauche + pas * static_cast<double>(i) + 1) + "\" y=\""
                + nombre(kHaut + kHauteur - hauteur) + "\" width=\"" + nombre(std::max(pas - 2, 1.0)) + "\" height=\""
                + nombre(hauteur) + "\" fill=\"#0969da\"><title>" + h(TexteDuree(de)) + " à " + h(TexteDuree(de + largeur))
                + " : " + std::to_string(hg.comptes[i]) + "</title></rect>\n";
        }
        const std::string bas = nombre(kHaut + kHauteur);
        s += "<line class=\"axe\" x1=\"" + nombre(kGauche) + "\" y1=\"" + bas + "\" x2=\"" + nombre(kGauche + kLargeur) + "\" y2=\""
            + bas + "\" stroke=\"#57606a\" stroke-width=\"1\"/>\n";
        s += "<line class=\"axe\" x1=\"" + nombre(kGauche) + "\" y1=\"" + nombre(kHaut) + "\" x2=\"" + nombre(kGauche) + "\" y2=\""
            + bas + "\" stroke=\"#57606a\" stroke-width=\"1\"/>\n";
        s += "<text x=\"" + nombre(kGauche - 6) + "\" y=\"" + nombre(kHaut + 4) + "\" text-anchor=\"end\">" + std::to_string(plus)
            + "</text>\n";
        s += "<text x=\"" + nombre(kGauche - 6) + "\" y=\"" + bas + "\" text-anchor=\"end\">0</text>\n";
        // The time axis: its start, middle and end.
        const int64_t fin = hg.debutUs + static_cast<int64_t>(n) * largeur;
        for (int k = 0; k <= 2; ++k) {
            // Multiplied before it is halved, so the middle is rounded once at most: from 1000 to
            // 11000 µs the labels read 1000, 6000 and 11000 µs.
            const int64_t us = hg.debutUs + (fin - hg.debutUs) * k / 2;
            s += "<text x=\"" + nombre(x(us)) + "\" y=\"" + nombre(kHaut + kHauteur + 18) + "\" text-anchor=\""
                + (k == 0 ? "start" : k == 2 ? "end" : "middle") + "\">" + h(TexteDuree(us)) + "</text>\n";
        }
        // The percentiles as marks over the bars, each label on a row of its own so that close
        // ones do not overlap; a label near the right edge ends at its mark.
        const std::pair<const char*, int64_t> reperes[] = {{"p50", t.p50Us}, {"p90", t.p90Us}, {"p99", t.p99Us}};
        for (int k = 0; k < 3; ++k) {
            const double px = x(reperes[k].second);
            // Baselines at 12, 25 and 38, all above the plot's top at 44, so no label covers a
            // bar.
            const double y = 12 + 13 * k;
            // Past 548 a label written to the right could leave the drawing, so it goes on the
            // left of its mark: at 600 it ends at 596.
            const bool droite = px > kGauche + kLargeur - 100;
            s += "<line class=\"repere\" x1=\"" + nombre(px) + "\" y1=\"" + nombre(y - 9) + "\" x2=\"" + nombre(px) + "\" y2=\""
                + bas + "\" stroke=\"#bf3989\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"/>\n";
            s += "<text x=\"" + nombre(droite ? px - 4 : px + 4) + "\" y=\"" + nombre(y) + "\" text-anchor=\""
                + (droite ? "end" : "start") + "\">" + reperes[k].first + " " + h(TexteDuree(reperes[k].second)) + "</text>\n";
        }
        s += "<text x=\"" + nombre(kGauche + kLargeur / 2) + "\" y=\"224\" text-anchor=\"middle\">temps de réponse ("
            + std::to_string(t.echantillons) + " échantillons, " + h(TexteDuree(largeur)) + " par colonne)</text>\n";
        return s + "</svg>\n";
    }

    void temps()
    {
        if (r_.temps.empty())
            return;
        t_ += "<section id=\"temps\">\n<h2>Histogrammes des temps de réponse</h2>\n";
        t_ += "<table>\n<thead><tr><th>Fonction</th><th class=\"n\">Échantillons</th><th class=\"n\">min</th><th class=\"n\">p50</th>"
              "<th class=\"n\">p90</th><th class=\"n\">p99</th><th class=\"n\">max</th></tr></thead>\n<tbody>\n";
        for (const TempsFonction& t : r_.temps) {
            t_ += "<tr><td>" + EntierEnHexa(t.fonction, 2) + "</td><td class=\"n\">" + std::to_string(t.echantillons) + "</td>";
            // Without samples the five times mean nothing, so each cell shows a dash rather than a
            // duration of 0. The function keeps its row, which tells that it was considered.
            for (const int64_t us : {t.minUs, t.p50Us, t.p90Us, t.p99Us, t.maxUs})
                t_ += "<td class=\"n\">" + (t.echantillons ? h(TexteDuree(us)) : std::string("—")) + "</td>";
            t_ += "</tr>\n";
        }
        t_ += "</tbody>\n</table>\n";
        for (const TempsFonction& t : r_.temps) {
            // A second pass, so the table stays in one piece with the charts after it. Functions
            // without samples have only their row above.
            if (t.echantillons == 0)
                continue;
            t_ += "<figure>\n<h3>Fonction " + EntierEnHexa(t.fonction, 2) + "</h3>\n" + histogramme(t);
            t_ += "<figcaption>p50 " + h(TexteDuree(t.p50Us)) + ", p90 " + h(TexteDuree(t.p90Us)) + ", p99 "
                + h(TexteDuree(t.p99Us)) + ", de " + h(TexteDuree(t.minUs)) + " à " + h(TexteDuree(t.maxUs))
                + ".</figcaption>\n</figure>\n";
        }
        t_ += "</section>\n";
    }

    // Written whatever the report holds, without the early return of carte() and temps(); the
    // wording is left to TexteEstimation.
    void estimation()
    {
        t_ += "<section id=\"estimation\">\n<h2>Sur une ligne lente</h2>\n<p>" + h(TexteEstimation(Estimer9600(r_))) + "</p>\n</section>\n";
    }

    const RapportAudit& r_;
    // Null when there is no earlier audit; only Texte tests it before handing it on by reference.
    const Comparaison* c_;
    std::string t_;
};

// U+FDD0 to U+FDEF and the last two of every plane: never characters, HTML's parser refuses them.
bool nonCaractere(uint32_t point)
{
    // The mask ignores the lowest bit and the plane number, so one test covers both final points
    // of each plane: 0x1FFFE and 0x1FFFF both give 0xFFFE, while 0xFFFD gives 0xFFFC and passes.
    return (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE;
}

} // namespace

// Accepts any bytes, valid UTF-8 or not, since device text may be either. What cannot be shown as
// it stands becomes visible ASCII instead of being dropped.
std::string TexteHtml(std::string_view octets)
{
    std::string texte;
    texte.reserve(octets.size());
    // The loop has no step of its own: it advances by the size of each piece, so PieceSuivante
    // must return at least one byte every time or it would not end.
    for (std::size_t i = 0; i < octets.size();) {
        const Piece p = PieceSuivante(octets, i);
        const std::string_view morceau = octets.substr(i, p.octets);
        // i moves on before the switch, so morceau has to be cut out first, while i still points
        // at the start of the piece.
        i += p.octets;
        switch (p.genre) {
        case Piece::Imprimable:
            switch (p.point) {
            case '&':
                texte += "&amp;";
                break;
            case '<':
                texte += "&lt;";
                break;
            case '>':
                texte += "&gt;";
                break;
            case '"':
                texte += "&quot;";
                break;
            case '\'':
                texte += "&#39;";
                break;
            // Doubled because the backslash introduces the byte escapes written below: text that
            // really holds \x41 shows as \\x41 and cannot be taken for an escaped byte.
            case '\\':
                texte += "\\\\";
                break;
            default:
                texte += morceau;
            }
            break;
        case Piece::Caractere:
            // Each byte as \xNN, as the terminal shows what it cannot.
            texte += nonCaractere(p.point) ? TexteImprimable(morceau, false, Jeu::Ascii) : std::string(morceau);
            break;
        // Control characters and stray bytes are treated alike: neither goes raw into the page,
        // where a parser could drop or replace them.
        case Piece::Controle:
        case Piece::Octet:
            texte += TexteImprimable(morceau, false, Jeu::Ascii);
            break;
        }
    }
    return texte;
}

// comparaison may be null, which leaves out the changes section. The Page is a temporary that
// keeps no hold on the arguments after the call, and the string returned belongs to the caller.
std::string PageAudit(const RapportAudit& rapport, const Comparaison* comparaison)
{
    return Page(rapport, comparaison).Texte();
}

} // namespace vantrel::cli::audit
