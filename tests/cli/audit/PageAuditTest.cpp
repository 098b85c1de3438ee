// The HTML page, read by Python's html.parser and each SVG by xml.etree (verifier_page.py): every
// element closed, every SVG well formed, nothing fetched from outside, no script; a device's
// hostile text escaped in every place it shows; the failures first in their section with their
// frames; a map bar and a histogram where the report has them.
#include "cli/audit/PageAudit.h"
#include "tests/cli/audit/ExempleAudit.h"
#include "tests/support/Processus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace vantrel::cli::audit;
using testing::HasSubstr;
using testing::Not;

namespace {

// What verifier_page.py says of the page: "bonne svg=N table=N section=N", or its errors.
std::vector<std::string> verifiee(const std::string& page)
{
    const vantrel::test::DossierTemporaire dossier("vantrel-audit-html");
    std::ofstream(dossier.fichier("audit.html"), std::ios::binary) << page;
    const vantrel::test::Execution e = vantrel::test::executer({PYTHON3, VERIFIER_PAGE, dossier.fichier("audit.html")});
    EXPECT_TRUE(e.statut == 0 || e.statut == 1) << e;
    return e.lignes();
}

TEST(PageAudit, ThePageStandsAloneAndEveryElementAndSvgIsWellFormed)
{
    const RapportAudit r = vantrel::test::RapportExemple();
    const Comparaison c = Comparer(vantrel::test::RapportExempleAncien(), r);
    // Four map bars and three of them again in detail (ranges below 1000), four histograms; the
    // counts, the identity, a table per section, the four kinds of change and the timing table.
    EXPECT_EQ(verifiee(PageAudit(r, &c)), (std::vector<std::string>{"bonne svg=11 table=16 section=14"}));
    EXPECT_EQ(verifiee(PageAudit(r)), (std::vector<std::string>{"bonne svg=11 table=12 section=13"}));
    EXPECT_EQ(verifiee(PageAudit(RapportAudit{})), (std::vector<std::string>{"bonne svg=0 table=0 section=2"}));
}

// The checker itself catches what it is there for.
TEST(PageAudit, TheCheckerRefusesAPageThatWouldFetchOrRunAnything)
{
    const std::string bonne = PageAudit(vantrel::test::RapportExemple());
    const auto avec = [&](const std::string& apres, const std::string& quoi) {
        std::string p = bonne;
        return p.insert(p.find(apres) + apres.size(), quoi);
    };
    const std::pair<std::string, const char*> cas[] = {
        {avec("<body>\n", "<img src=\"logo.png\">"), "élément inattendu <img>"},
        {avec("<body>\n", "<script>1</script>"), "élément inattendu <script>"},
        {avec("<body>\n", "<a href=\"http://exemple/\">x</a>"), "hors de la page"},
        {avec("<style>", "@import \"a.css\";"), "la feuille de style va chercher un fichier"},
        {avec("<style>", "body { background: url(fond.png); }"), "la feuille de style va chercher un fichier"},
        {avec("<body>\n", "<p onclick=\"x\">x</p>"), "attribut d'événement onclick"},
        {avec("<body>\n", "<div>"), "</body> ferme <div>"},
        {bonne.substr(0, bonne.find("</body>")), "éléments jamais fermés : <html> <body>"},
        {avec("<svg xmlns=\"http://www.w3.org/2000/svg\"", " x=\"1\" x=\"2\""), "SVG 0 mal formé"},
        {avec("<body>\n", "\x1b"), "caractère de contrôle U+001B"},
        {avec("<body>\n", "\xff"), "pas de l'UTF-8"},
    };
    for (const auto& [page, erreur] : cas) {
        const std::vector<std::string> l = verifiee(page);
        ASSERT_FALSE(l.empty()) << erreur;
        EXPECT_THAT(l[0], HasSubstr(erreur));
    }
}

TEST(PageAudit, ADevicesHostileTextIsEscapedEverywhere)
{
    const RapportAudit r = vantrel::test::RapportTextesHostiles();
    const Comparaison c = Comparer(vantrel::test::RapportExempleAncien(), r);
    const std::string page = PageAudit(r, &c);
    EXPECT_EQ(verifiee(page), (std::vector<std::string>{"bonne svg=11 table=16 section=14"}));
    const std::string echappe = "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot; &#39;a&#39; \\x1B[2J\\x07 "
                                "\\xFF\\xFE \\xC3( \\xE2\\x80\\xAEgauche \\xC2\\x85 fin\\x0A\\\\x41 \\xEF\\xBF\\xBE "
                                "\xf0\x9f\x98\x80";
    EXPECT_THAT(page, Not(HasSubstr("<script")));
    EXPECT_THAT(page, Not(HasSubstr("\xe2\x80\xae")));
    // The link's word and settings, the version at the top and at the foot, the four objects and
    // the server id, the four objects' new values among the changes, the renamed check there as a
    // new one and in its table, every expected and seen text.
    std::size_t fois = 0;
    for (std::size_t i = page.find(echappe); i != std::string::npos; i = page.find(echappe, i + 1))
        ++fois;
    EXPECT_EQ(fois, 2 + 2 + 4 + 1 + 4 + 1 + 1 + 2 * r.verifications.size());
    EXPECT_EQ(TexteHtml("a<b>&\"'\\\x01\xef\xb7\x90\xc3\xa9"), "a&lt;b&gt;&amp;&quot;&#39;\\\\\\x01\\xEF\\xB7\\x90\xc3\xa9");
}

TEST(PageAudit, FailuresComeFirstInTheirSectionWithTheirFrames)
{
    const std::string page = PageAudit(vantrel::test::RapportExemple());
    const std::size_t section = page.find("<section id=\"s-functions\"");
    ASSERT_NE(section, std::string::npos);
    const std::size_t fin = page.find("</section>", section);
    const std::string s = page.substr(section, fin - section);
    const std::size_t echec = s.find("<code>function.07</code>");
    ASSERT_NE(echec, std::string::npos);
    EXPECT_LT(echec, s.find("<code>function.01</code>"));
    EXPECT_THAT(s, HasSubstr("requête <code>00 0C 00 00 00 02 01 07</code> · réponse <code>00 0C 00 00 00 03 01 87 04</code>"));
    // Only failures and inconclusive checks have a row of frames.
    EXPECT_EQ(s.find("<tr class=\"hexa\">"), s.rfind("<tr class=\"hexa\">"));
    EXPECT_THAT(page, HasSubstr("<div class=\"verdict echec\"><strong>ÉCHEC</strong>4 vérifications échouées sur 49</div>"));

    RapportAudit reussi = vantrel::test::RapportExemple();
    std::erase_if(reussi.verifications, [](const Verification& v) { return v.verdict == Verdict::Echoue; });
    EXPECT_THAT(PageAudit(reussi), HasSubstr("<div class=\"verdict reussite\"><strong>RÉUSSITE</strong>aucun échec sur 45 vérifications</div>"));
}

TEST(PageAudit, EachRangeIsDrawnWhereItsAddressesLie)
{
    RapportAudit r;
    r.carte = {{0x03, {{0x0000, 0x3FFF}, {0x8000, 0x8000}, {0xFFFF, 0xFFFF}}}};
    const std::string page = PageAudit(r);
    // A quarter of the bar; one address is at least 1.5 wide so that it shows; the last one ends the bar.
    EXPECT_THAT(page, HasSubstr("<rect class=\"lisible\" x=\"0\" y=\"8\" width=\"250\" height=\"34\" fill=\"#1a7f37\"><title>0000-3FFF (16384)</title></rect>"));
    EXPECT_THAT(page, HasSubstr("<rect class=\"lisible\" x=\"500\" y=\"8\" width=\"1.5\""));
    EXPECT_THAT(page, HasSubstr("<rect class=\"lisible\" x=\"1000\" y=\"8\" width=\"1.5\""));
    EXPECT_THAT(page, HasSubstr("16386 adresses lisibles"));
}

} // namespace
