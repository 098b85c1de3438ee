/*
 * Closes or keeps open an exchange and puts its outcome into words. The decoders pass an outcome
 * and a Suite; the entry's waiting mark is read, then cleared if the exchange ends, before the
 * view is told. The naming functions only read what they are given.
 */
#include "modbus/session/Annonce.h"

namespace vantrel {

std::string_view NomIssue(Issue issue)
{
    switch (issue) {
    case Issue::Lecture:
        return "Lecture";
    case Issue::Ecriture:
        return "Ecriture";
    case Issue::EchoDifferent:
        return "EchoDifferent";
    case Issue::Exception:
        return "Exception";
    case Issue::ErreurCrc:
        return "ErreurCrc";
    case Issue::ErreurLongueur:
        return "ErreurLongueur";
    case Issue::CodeErreurInconnu:
        return "CodeErreurInconnu";
    case Issue::CodeCommandeInconnu:
        return "CodeCommandeInconnu";
    case Issue::Timeout:
        return "Timeout";
    case Issue::Remplacee:
        return "Remplacee";
    case Issue::MalFormee:
        return "MalFormee";
    case Issue::EchoLocalAbsent:
        return "EchoLocalAbsent";
    case Issue::EchoLocalDifferent:
        return "EchoLocalDifferent";
    case Issue::Interrompue:
        return "Interrompue";
    case Issue::UniteEtrangere:
        return "UniteEtrangere";
    case Issue::Perdue:
        return "Perdue";
    case Issue::ErreurLrc:
        return "ErreurLrc";
    case Issue::SansReponseAttendue:
        return "SansReponseAttendue";
    }
    // Reached only by a value outside the cases above; without a default, a compiler can warn
    // about an enumerator left out.
    return "?";
}

void Annoncer(Etat& etat, VueModbus& vue, IssueEchange issue, Suite suite)
{
    // Entries are numbered from 1, so k = 0 would index far outside the array.
    Transaction& entree = etat.TransactionsEnCours[static_cast<size_t>(issue.k - 1)];
    issue.numero = entree.numero;
    issue.finEchange = suite != Suite::Ouvert;
    // Read before the mark is cleared. After Termine the entry stays with its mark off, so a later
    // answer to it is announced as no longer awaited.
    issue.enAttente = entree.attendReponse;
    if (issue.finEchange)
        entree.attendReponse = false;
    vue.AnnoncerIssue(issue);
    // Emptied last, so the view still finds the request in the entry during the call.
    if (suite == Suite::Libere)
        entree = Transaction{};
}

std::string DecrireIssue(const IssueEchange& issue)
{
    std::string texte = issue.page == Page::Modbus ? "Modbus" : "Modbus/TCP";
    texte += " entry " + std::to_string(issue.k) + " " + std::string(issue.numero) + ": ";
    texte += NomIssue(issue.issue);
    // Both remarks can appear together: an open outcome on an entry already timed out or answered.
    if (!issue.finEchange)
        texte += ", still open";
    if (!issue.enAttente)
        texte += ", no longer awaited";
    if (!issue.ligneErreur.empty())
        texte += " | " + std::string(issue.ligneErreur);
    if (!issue.registres.empty())
        texte += " | registers " + std::string(issue.registres);
    return texte;
}

} // namespace vantrel
