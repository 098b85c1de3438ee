"""Reads an audit page as a browser's parser would and says what is wrong with it, one line
each, or "bonne" and its counts: every element closed in order, only the elements the page
writes, every SVG well-formed XML, nothing fetched from outside (no src, no href but to the page
itself, no url() nor @import in the CSS, no address but the SVG namespace), no script, no event
attribute, the text strict UTF-8 without a control character."""
import re
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

VIDES = {"meta", "br", "hr", "img", "link", "input", "col", "wbr", "area", "base", "embed", "source", "track", "param"}
PERMIS = {"html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "h3", "p", "code", "div",
          "strong", "em", "table", "thead", "tbody", "tr", "th", "td", "a", "span", "section", "figure",
          "figcaption", "svg", "rect", "line", "text"}
SVG = {"svg", "rect", "line", "text", "title"}
NAMESPACE_SVG = "http://www.w3.org/2000/svg"


class Lecteur(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.pile = []
        self.erreurs = []
        self.comptes = {}

    def ouvrir(self, balise, attributs, ferme):
        self.comptes[balise] = self.comptes.get(balise, 0) + 1
        if balise not in PERMIS and not (balise == "title" and "svg" in self.pile):
            self.erreurs.append("élément inattendu <%s>" % balise)
        for nom, valeur in attributs:
            valeur = valeur or ""
            if nom.startswith("on"):
                self.erreurs.append("attribut d'événement %s sur <%s>" % (nom, balise))
            if nom in ("src", "srcset", "action", "data", "poster", "xlink:href", "formaction"):
                self.erreurs.append("%s=%r sur <%s>" % (nom, valeur, balise))
            if nom == "href" and not valeur.startswith("#"):
                self.erreurs.append("href=%r hors de la page sur <%s>" % (valeur, balise))
            if nom == "xmlns" and valeur == NAMESPACE_SVG and balise == "svg":
                continue
            if re.search(r"(?i)(https?:|file:|ftp:|//)", valeur):
                self.erreurs.append("adresse %r dans %s de <%s>" % (valeur, nom, balise))
        if not ferme and balise not in VIDES:
            self.pile.append(balise)
        elif ferme and balise not in VIDES and balise not in SVG:
            self.erreurs.append("<%s/> : un élément HTML ne se ferme pas ainsi" % balise)

    def handle_starttag(self, balise, attributs):
        self.ouvrir(balise, attributs, False)

    def handle_startendtag(self, balise, attributs):
        self.ouvrir(balise, attributs, True)

    def handle_endtag(self, balise):
        if balise in VIDES:
            self.erreurs.append("</%s> pour un élément vide" % balise)
            return
        if not self.pile or self.pile[-1] != balise:
            self.erreurs.append("</%s> ferme %s" % (balise, "<%s>" % self.pile[-1] if self.pile else "rien"))
            if balise in self.pile:
                while self.pile.pop() != balise:
                    pass
            return
        self.pile.pop()

    def handle_data(self, texte):
        if self.pile and self.pile[-1] == "style":
            if re.search(r"(?i)url\s*\(|@import", texte):
                self.erreurs.append("la feuille de style va chercher un fichier")
        if re.search(r"(?i)https?://", texte):
            self.erreurs.append("adresse dans le texte : %r" % texte[:60])

    def handle_comment(self, texte):
        self.erreurs.append("commentaire dans la page")

    def handle_decl(self, declaration):
        if declaration.lower() != "doctype html":
            self.erreurs.append("déclaration inattendue %r" % declaration)


def main():
    brut = open(sys.argv[1], "rb").read()
    erreurs = []
    try:
        page = brut.decode("utf-8", errors="strict")
    except UnicodeDecodeError as e:
        print("ERREUR: pas de l'UTF-8 : %s" % e)
        return 1
    for i, c in enumerate(page):
        if (ord(c) < 0x20 and c not in "\n\t") or 0x7F <= ord(c) <= 0x9F:
            erreurs.append("caractère de contrôle U+%04X à la position %d" % (ord(c), i))
    if not page.startswith("<!DOCTYPE html>"):
        erreurs.append("la page ne commence pas par <!DOCTYPE html>")
    lecteur = Lecteur()
    lecteur.feed(page)
    lecteur.close()
    erreurs += lecteur.erreurs
    if lecteur.pile:
        erreurs.append("éléments jamais fermés : %s" % " ".join("<%s>" % b for b in lecteur.pile))
    svgs = re.findall(r"<svg\b.*?</svg>", page, flags=re.S)
    if len(svgs) != lecteur.comptes.get("svg", 0):
        erreurs.append("%d <svg> ouverts, %d trouvés entiers" % (lecteur.comptes.get("svg", 0), len(svgs)))
    for k, svg in enumerate(svgs):
        try:
            racine = ET.fromstring(svg)
            if racine.tag != "{%s}svg" % NAMESPACE_SVG:
                erreurs.append("SVG %d : racine %s" % (k, racine.tag))
        except ET.ParseError as e:
            erreurs.append("SVG %d mal formé : %s" % (k, e))
    for e in erreurs:
        print("ERREUR: " + e)
    if erreurs:
        return 1
    print("bonne svg=%d table=%d section=%d" % (len(svgs), lecteur.comptes.get("table", 0),
                                                lecteur.comptes.get("section", 0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
