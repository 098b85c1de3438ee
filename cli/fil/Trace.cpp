/*
 * Formats timestamped lines of text for frames sent, reads received, exchange outcomes and notes,
 * straight into a buffer lent by the writer. The public writing methods pick a marker and hand
 * over to octets (hex bytes) or ligne (text). Both ask Place for room for the longest case, fill
 * it in order, then give Ajoute the length really written, so each size formula must change
 * together with the writes below it.
 */
#include "cli/fil/Trace.h"

#include <cstring>
#include <string>

namespace vantrel::cli::fil {

namespace {

constexpr char kChiffres[] = "0123456789ABCDEF";

char* copier(char* ici, std::string_view texte)
{
    for (char c : texte) {
        // Compared unsigned: where char is signed, the UTF-8 bytes of "é" (C3 A9) would be
        // negative, fall below 0x20 and come out as dots. One byte in gives one byte out, which
        // ligne's size relies on.
        const auto u = static_cast<unsigned char>(c);
        *ici++ = (u < 0x20 || u == 0x7F) ? '.' : c;
    }
    return ici;
}

} // namespace

Trace::Trace(Ecrivain& sortie)
    : sortie_(sortie)
{}

void Trace::Envoye(Horloge::time_point t, const uint8_t* o, std::size_t n)
{
    octets(t, '>', 0, o, n);
}

void Trace::Recu(Horloge::time_point t, const uint8_t* o, std::size_t n)
{
    octets(t, '<', 0, o, n);
}

void Trace::Envoye(Horloge::time_point t, unsigned connexion, const uint8_t* o, std::size_t n)
{
    octets(t, '>', connexion, o, n);
}

void Trace::Recu(Horloge::time_point t, unsigned connexion, const uint8_t* o, std::size_t n)
{
    octets(t, '<', connexion, o, n);
}

void Trace::octets(Horloge::time_point t, char sens, unsigned connexion, const uint8_t* o, std::size_t n)
{
    // The time, " >>" and the connection's number if it is not the link's, then " XX" per
    // byte, then the line break.
    const std::string numero = connexion > 0 ? std::to_string(connexion) : std::string();
    // After the time, 12 bytes on connection 2 take 3 + 1 + 36 + 1 = 41 characters.
    char* const debut = sortie_.Place(Horodateur::kTaille + 3 + numero.size() + 3 * n + 1);
    char* ici = debut;
    horodateur_.Ecrire(t, ici);
    ici += Horodateur::kTaille;
    *ici++ = ' ';
    *ici++ = sens;
    *ici++ = sens;
    for (const char c : numero)
        *ici++ = c;
    for (std::size_t i = 0; i < n; ++i) {
        *ici++ = ' ';
        *ici++ = kChiffres[o[i] >> 4];
        *ici++ = kChiffres[o[i] & 0x0F];
    }
    *ici++ = '\n';
    sortie_.Ajoute(static_cast<std::size_t>(ici - debut));
}

void Trace::NoterIssue(Horloge::time_point t, std::string_view etiquette, std::string_view texte)
{
    ligne(t, " ==", etiquette, texte);
}

void Trace::Note(Horloge::time_point t, std::string_view texte)
{
    ligne(t, " --", {}, texte);
}

void Trace::ligne(Horloge::time_point t, const char* marque, std::string_view etiquette, std::string_view texte)
{
    // Exact with a label; without one, a byte stays unused, hence the length measured at the end.
    char* const debut = sortie_.Place(Horodateur::kTaille + 4 + etiquette.size() + 1 + texte.size() + 1);
    char* ici = debut;
    horodateur_.Ecrire(t, ici);
    ici += Horodateur::kTaille;
    std::memcpy(ici, marque, 3);
    ici += 3;
    if (!etiquette.empty()) {
        *ici++ = ' ';
        ici = copier(ici, etiquette);
    }
    *ici++ = ' ';
    ici = copier(ici, texte);
    *ici++ = '\n';
    sortie_.Ajoute(static_cast<std::size_t>(ici - debut));
}

std::string Trace::Repondue(uint64_t microsecondes)
{
    return "répondue " + std::to_string(microsecondes) + " µs";
}

} // namespace vantrel::cli::fil
