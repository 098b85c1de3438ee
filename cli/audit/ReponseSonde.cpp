#include "cli/audit/ReponseSonde.h"

#include "cli/protocole/ChampsPdu.h"
#include "modbus/frame/Positions.h"
#include "modbus/session/Affichage.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::audit {

namespace {

VueOctets vue(std::string_view octets)
{
    return {reinterpret_cast<const uint8_t*>(octets.data()), octets.size()};
}

} // namespace

void AjouterMot(std::string& octets, uint16_t mot)
{
    octets += static_cast<char>(mot >> 8);
    octets += static_cast<char>(mot & 0xFF);
}

uint16_t Mot(std::string_view octets, std::size_t position)
{
    if (position + 1 >= octets.size())
        return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(octets[position]) << 8 | static_cast<uint8_t>(octets[position + 1]));
}

std::string Octets(std::initializer_list<int> octets)
{
    std::string s;
    for (const int o : octets)
        s += static_cast<char>(o);
    return s;
}

std::string Trame(const Tramage& tramage, uint8_t unite, uint16_t transaction, std::string_view pdu)
{
    std::string hexaPdu;
    AjouterTexteHexa(hexaPdu, reinterpret_cast<const uint8_t*>(pdu.data()), pdu.size());
    // The framing numbers a request after the number it is given; the wire may carry its frame
    // in a form of its own (Modbus ASCII's characters).
    const std::string numero = "0x" + EntierEnHexa(static_cast<uint16_t>(transaction - 1), 4);
    const std::vector<uint8_t> octets
        = OctetsDeTexteHexa(tramage.SurLeFil(tramage.Envelopper(numero, EntierEnHexa(unite, 2), hexaPdu)));
    return {octets.begin(), octets.end()};
}

Entete LireEntete(const Tramage& tramage, std::string_view trame)
{
    Entete e;
    const VueOctets v = vue(trame);
    if (trame.empty())
        return e;
    if (tramage.Transactions()) {
        if (trame.size() >= mbap::Longueur) {
            e.transaction = Mot(trame, mbap::Transaction);
            e.protocole = Mot(trame, mbap::Protocole);
        }
        if (trame.size() >= mbap::Unite) {
            e.longueur = Mot(trame, mbap::Longueur);
            e.longueurJuste = *e.longueur == trame.size() - mbap::Unite;
        }
        e.unite = trame.size() > mbap::Unite ? static_cast<uint8_t>(trame[mbap::Unite]) : -1;
        return e;
    }
    e.unite = tramage.Unite(v);
    e.controle = tramage.Controle(v);
    return e;
}

std::string PduDe(const Tramage& tramage, std::string_view trame)
{
    return OctetsBruts(tramage.Pdu(vue(trame)));
}

ReponseSonde LireReponse(
    const Tramage& tramage, int fonction, std::string requete, RecuSonde recu, std::optional<std::size_t> octetsPdu)
{
    ReponseSonde r;
    r.requete = std::move(requete);
    const TrameRecue* choisie = nullptr;
    for (const TrameRecue& t : recu.trames) {
        if (!octetsPdu) {
            choisie = &t;
            break;
        }
        const std::string pdu = PduDe(tramage, t.octets);
        if (!pdu.empty()
            && ((static_cast<uint8_t>(pdu[0]) == fonction && pdu.size() == *octetsPdu)
                || (static_cast<uint8_t>(pdu[0]) == (fonction | 0x80) && pdu.size() == 2))) {
            choisie = &t;
            break;
        }
    }
    if (!choisie && !recu.trames.empty())
        choisie = &recu.trames.front();
    if (choisie) {
        r.trame = choisie->fil.empty() ? choisie->octets : choisie->fil;
        r.entiere = choisie->entiere;
        r.latenceUs = choisie->dernierUs;
        r.premierUs = choisie->premierUs;
        r.ecartMaxUs = choisie->ecartMaxUs;
        r.entete = LireEntete(tramage, choisie->octets);
        r.entete.controle = r.entete.controle && choisie->controle;
        r.pdu = PduDe(tramage, choisie->octets);
        const int code = r.pdu.empty() ? -1 : static_cast<uint8_t>(r.pdu[0]);
        if (code == fonction)
            r.genre = ReponseSonde::Genre::Normale;
        else if (code == (fonction | 0x80) && r.pdu.size() == 2) {
            r.genre = ReponseSonde::Genre::Exception;
            r.exception = static_cast<uint8_t>(r.pdu[1]);
        } else
            r.genre = ReponseSonde::Genre::Autre;
    } else {
        r.genre = recu.perdue ? ReponseSonde::Genre::Perdue : ReponseSonde::Genre::Silence;
        r.latenceUs = recu.attenteUs;
    }
    r.recu = std::move(recu);
    return r;
}

std::string TexteException(int code)
{
    std::string texte = "l'exception " + EntierEnHexa(static_cast<unsigned>(code), 2);
    if (const auto libelle = LibelleException("0x" + EntierEnHexa(static_cast<unsigned>(code), 2)))
        texte += " (" + std::string(libelle->substr(1)) + ")";
    return texte;
}

std::string TexteReponse(const ReponseSonde& r)
{
    switch (r.genre) {
    case ReponseSonde::Genre::Normale:
        return "une réponse normale";
    case ReponseSonde::Genre::Exception:
        return TexteException(r.exception);
    case ReponseSonde::Genre::Autre:
        if (r.pdu.empty())
            return "une trame sans PDU";
        if (static_cast<uint8_t>(r.pdu[0]) & 0x80)
            return "une exception mal formée de la fonction 0x" + EntierEnHexa(static_cast<uint8_t>(r.pdu[0]) & 0x7F, 2)
                + " (" + std::to_string(r.pdu.size()) + " octets)";
        return "une trame de la fonction 0x" + EntierEnHexa(static_cast<uint8_t>(r.pdu[0]), 2);
    case ReponseSonde::Genre::Silence:
        return "le silence";
    case ReponseSonde::Genre::Perdue:
        return "la liaison perdue";
    }
    return {};
}

} // namespace vantrel::cli::audit
