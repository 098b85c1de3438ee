#include "modbus/session/Annonce.h"

namespace vantrel {

namespace {

std::string_view nom(Issue issue)
{
    switch (issue) {
    case Issue::Lecture:
        return "read answered";
    case Issue::Ecriture:
        return "write answered";
    case Issue::EchoDifferent:
        return "write answered, echo differs";
    case Issue::Exception:
        return "exception";
    case Issue::ErreurCrc:
        return "CRC error";
    case Issue::CodeErreurInconnu:
        return "unknown error code";
    case Issue::CodeCommandeInconnu:
        return "unknown command code";
    case Issue::Timeout:
        return "timeout";
    case Issue::Remplacee:
        return "written over unanswered";
    }
    return "?";
}

} // namespace

void Annoncer(Etat& etat, VueModbus& vue, IssueEchange issue, Suite suite)
{
    Transaction& entree = etat.TransactionsEnCours[static_cast<size_t>(issue.k - 1)];
    issue.numero = entree.numero;
    issue.finEchange = suite != Suite::Ouvert;
    issue.enAttente = entree.attendReponse;
    if (issue.finEchange)
        entree.attendReponse = false;
    vue.AnnoncerIssue(issue);
    if (suite == Suite::Libere)
        entree = Transaction{};
}

std::string DecrireIssue(const IssueEchange& issue)
{
    std::string texte = issue.page == Page::Modbus ? "Modbus" : "Modbus/TCP";
    texte += " entry " + std::to_string(issue.k) + " " + std::string(issue.numero) + ": ";
    texte += nom(issue.issue);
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
