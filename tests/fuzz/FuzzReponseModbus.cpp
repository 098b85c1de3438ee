// Feeds the serial decoder received bytes in chunks, with response timeouts and new
// requests in between, and checks its invariants after every step.
//
// Input: slave address choice, request choice, chunk count C, C chunk sizes, then the
// received bytes. A chunk size of 0 is a timeout in serial mode, 254 a timeout in socket
// mode, 255 a new request (the next one of the table); any other size delivers that many
// bytes in one receive event. Without sizes the bytes come in one event.
#include "Harnais.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/frame/Crc.h"
#include "modbus/response/ReponseModbus.h"

#include <array>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

const std::array<std::string, 6> adressesEsclave{"01", "11", "1", "0a", "F7", ""};

std::string avecCrc(const std::string& hex)
{
    return hex + CrcTexte(hex);
}

// Requests as the Modbus page builds them, and as typed on the terminal page.
const std::vector<std::string>& requetes()
{
    static const std::vector<std::string> table{
        avecCrc("010300100003"),
        avecCrc("010400080001"),
        avecCrc("010600010003"),
        avecCrc("01100001000204000A0102"),
        avecCrc("0117000000020010000102000A"),
        avecCrc("010300ff0002"),
        avecCrc("010600ab00cd"),
        "0103ZZZZ00020000",
        avecCrc("012B0E010000"),
        "01ZZ00100003",
        "",
        "AB",
        avecCrc("1103006B0003"),
        avecCrc("0103FFFF0002"),
        "01030010000",
        avecCrc("0103000000FF"),
    };
    return table;
}

bool adresseNonHex(const std::string& requete)
{
    for (size_t i = 4; i < 8 && i < requete.size(); ++i) {
        if (ValeurChiffreHexa(requete[i]) < 0)
            return true;
    }
    return false;
}

struct Banc {
    Etat etat;
    std::string adrEsclave;
    size_t prochaineRequete = 0;
    Transaction ecrite; // what entry 1 was last set to

    // The link mode, as the radio buttons set it.
    void mode(bool serie)
    {
        etat.ModeSerie = serie ? 1 : 0;
        etat.ModeSocket = serie ? 0 : 1;
    }

    void envoyer()
    {
        // A request still awaiting its answer is reported once, as its timeout would.
        const bool attendait = etat.TransactionsEnCours[0].attendReponse;
        const int64_t erreursAvant = etat.CompteurErreurs;
        const std::string tampon = etat.TamponReception;
        VueVerifiee vue(etat, Page::Modbus);
        mode(true);
        SignalerRequetesRemplacees(etat, 1, vue);
        VERIFIER(etat.CompteurErreurs == erreursAvant + (attendait ? 1 : 0));
        VERIFIER(vue.lignesErreur.size() == (attendait ? 1u : 0u));
        VERIFIER(vue.timersArretes == (attendait ? std::vector<int>{1} : std::vector<int>{}));
        VERIFIER(vue.annonces.size() == vue.timersArretes.size());
        for (const auto& annonce : vue.annonces)
            VERIFIER(annonce.issue == Issue::Remplacee && annonce.enAttente);
        VERIFIER(etat.TamponReception == tampon);

        AvancerNumeroTransaction(etat);
        const auto& table = requetes();
        ecrite = Transaction{etat.NumeroTransaction, table[prochaineRequete % table.size()], true};
        ++prochaineRequete;
        etat.TransactionsEnCours[0] = ecrite;
    }

    void recevoir(const std::string& hex)
    {
        etat.TamponReception += hex;
        const std::string avant = etat.TamponReception;
        const Transaction entreeAvant = etat.TransactionsEnCours[0];
        const auto autres = std::array{etat.TransactionsEnCours[1], etat.TransactionsEnCours[2]};
        const int64_t erreursAvant = etat.CompteurErreurs;
        const std::string numero = etat.NumeroTransaction;
        VueVerifiee vue(etat, Page::Modbus);

        bool conversion = false;
        try {
            DecoderTamponModbus(etat, adrEsclave, vue);
        } catch (const ErreurConversion& e) {
            // Only a hand-typed start address that is no number raises, and the response is dropped.
            conversion = true;
            VERIFIER(adresseNonHex(entreeAvant.requete));
            VERIFIER(std::string(e.what()).find("' n'est pas une valeur enti") != std::string::npos);
            VERIFIER(etat.TamponReception.empty());
            VERIFIER(vue.timersArretes.empty());
        }

        const std::string& apres = etat.TamponReception;
        VERIFIER(apres.size() <= LongueurMaxReponseModbus);
        VERIFIER(estHexMajuscule(apres));
        // Emptied, unchanged while a response is awaited, or cut from the front (a stray frame).
        VERIFIER(apres.size() <= avant.size() && avant.compare(avant.size() - apres.size(), apres.size(), apres) == 0);
        const Transaction& entree = etat.TransactionsEnCours[0];
        VERIFIER(memesTextes(entree, entreeAvant) || entree == Transaction{});
        if (!memesTextes(entree, entreeAvant)) {
            VERIFIER(!conversion && vue.timerArrete(1) && apres.empty());
        }
        // Answered exactly when the decoder announced the end of the exchange, which it tells
        // at most once, as late when the entry no longer awaited its answer.
        VERIFIER(entree.attendReponse == (entreeAvant.attendReponse && !vue.timerArrete(1)));
        // Stray frames cut off alone leave the exchange open; at most one announcement ends it,
        // and nothing is decoded after it.
        VERIFIER(vue.timersArretes.size() <= 1);
        size_t ouvertes = 0;
        for (size_t i = 0; i < vue.annonces.size(); ++i) {
            const auto& annonce = vue.annonces[i];
            VERIFIER(annonce.enAttente == entreeAvant.attendReponse);
            VERIFIER(!annonce.finEchange || i + 1 == vue.annonces.size());
            if (!annonce.finEchange) {
                VERIFIER(annonce.issue == Issue::CodeCommandeInconnu);
                ++ouvertes;
            }
        }
        for (const int k : vue.timersArretes)
            VERIFIER(k == 1);
        VERIFIER(etat.TransactionsEnCours[1] == autres[0] && etat.TransactionsEnCours[2] == autres[1]);
        VERIFIER(etat.CompteurErreurs >= erreursAvant
            && etat.CompteurErreurs <= erreursAvant + 2 + static_cast<int64_t>(ouvertes));
        VERIFIER(etat.NumeroTransaction == numero);
    }

    void timeout(bool modeSerie)
    {
        const int64_t erreursAvant = etat.CompteurErreurs;
        VueVerifiee vue(etat, modeSerie ? Page::Modbus : Page::ModbusTCP);
        mode(modeSerie);
        TimeoutReponse(etat, 1, vue);
        VERIFIER(etat.TamponReception.empty());
        VERIFIER(vue.timersArretes == std::vector<int>{1});
        VERIFIER(etat.CompteurErreurs == erreursAvant + 1);
        if (!modeSerie)
            ecrite = Transaction{};
        VERIFIER(!etat.TransactionsEnCours[0].attendReponse);
        VERIFIER(memesTextes(etat.TransactionsEnCours[0], ecrite) || etat.TransactionsEnCours[0] == Transaction{});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lecteur lecteur(data, size);
    Banc banc;
    banc.adrEsclave = adressesEsclave[lecteur.octet() % adressesEsclave.size()];
    banc.prochaineRequete = lecteur.octet();
    banc.envoyer();

    std::vector<uint8_t> tailles(lecteur.octet() % 16);
    for (auto& taille : tailles)
        taille = lecteur.octet();

    // Events that deliver no byte are bounded, so that a list of them alone still ends.
    size_t sansOctet = 0;
    for (size_t i = 0; lecteur.reste() > 0 && !tailles.empty() && sansOctet < 64; ++i) {
        const uint8_t taille = tailles[i % tailles.size()];
        if (taille == 0 || taille >= 254)
            ++sansOctet;
        if (taille == 0)
            banc.timeout(true);
        else if (taille == 254)
            banc.timeout(false);
        else if (taille == 255)
            banc.envoyer();
        else
            banc.recevoir(lecteur.hex(taille));
    }
    if (lecteur.reste() > 0)
        banc.recevoir(lecteur.hex(lecteur.reste()));
    return 0;
}
