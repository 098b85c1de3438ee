// Feeds the Modbus/TCP decoder received bytes in chunks, with response timeouts and send
// steps in between, and checks its invariants after every step.
//
// Input: flags (start number, frame count, link mode), one request choice per entry,
// chunk count C, C chunk sizes, then the received bytes. A chunk size of 0 is the timeout
// of the next entry in turn, 255 a new send step; any other size delivers that many bytes
// in one read event. Without sizes the bytes come in one read.
#include "Harnais.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/response/ReponseModbusTCP.h"

#include <array>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

const std::array<std::string, 4> numerosDepart{"0x0000", "0x0100", "0xFFFD", "0xFFFF"};

// PDUs as the Modbus/TCP page builds them, fields as typed. The last two stand for
// what the serial page or the terminal leaves in the shared entry 1.
const std::vector<std::string> pdus{
    "0300000002",
    "0401000003",
    "0600010003",
    "100001000204000A0102",
    "17000000020010000102000A",
    "0300ff0002",
    "0600ab00cd",
    "03ZZZZ0002",
    "2B0E010000",
    "ZZ00000001",
    "0300000000",
    "03000000FF",
    "serie",
    "terminal",
};

std::string requete(const std::string& numero, const std::string& pdu)
{
    if (pdu == "serie")
        return "010300000001840A";
    if (pdu == "terminal")
        return "";
    return numero.substr(2) + "0000" + IntToHex(pdu.size() / 2 + 1, 4) + "01" + pdu;
}

bool adresseNonHex(const std::string& requete)
{
    for (size_t i = 16; i < 20 && i < requete.size(); ++i) {
        if (HexDigitValue(requete[i]) < 0)
            return true;
    }
    return false;
}

struct Banc {
    Etat etat;
    int nombreTrames = 1;
    bool modeSerie = false;
    std::array<uint8_t, 3> choix{};
    std::array<Transaction, 3> ecrites{}; // what each entry was last set to
    int prochainTimeout = 0;

    void envoyer()
    {
        // The requests still awaiting their answers are reported once each, as their timeouts would.
        int attendues = 0;
        for (int k = 1; k <= nombreTrames; ++k)
            attendues += etat.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse;
        const int64_t erreursAvant = etat.CompteurErreurs;
        const std::string tampon = etat.TamponReception;
        // Entry 1 reports on the page of the link mode, the others on the Modbus/TCP page;
        // what the first call reported, the second does not report again.
        VueVerifiee vue1(etat, modeSerie ? Page::Modbus : Page::ModbusTCP);
        SignalerRequetesRemplacees(etat, 1, modeSerie, vue1);
        VueVerifiee vue(etat, Page::ModbusTCP);
        SignalerRequetesRemplacees(etat, nombreTrames, modeSerie, vue);
        VERIFIER(etat.CompteurErreurs == erreursAvant + attendues);
        VERIFIER(vue1.lignesErreur + vue.lignesErreur == attendues);
        VERIFIER(static_cast<int>(vue1.timersArretes.size() + vue.timersArretes.size()) == attendues);
        VERIFIER(etat.TamponReception == tampon);

        for (int k = 1; k <= nombreTrames; ++k) {
            AvancerNumeroTransaction(etat);
            const std::string& pdu = pdus[choix[k - 1] % pdus.size()];
            // The terminal's text in entry 1 was never sent by a send step: it awaits nothing.
            const bool envoyee = pdu != "terminal";
            ecrites[k - 1] = Transaction{etat.NumeroTransaction, requete(etat.NumeroTransaction, pdu), envoyee};
            etat.TransactionsEnCours[k - 1] = ecrites[k - 1];
            ++choix[k - 1];
        }
    }

    void recevoir(const std::string& hex)
    {
        etat.TamponReception += hex;
        const std::string avant = etat.TamponReception;
        // Before the call each entry holds what was last written to it, or nothing.
        std::array<bool, 3> pendantes{};
        for (size_t i = 0; i < 3; ++i)
            pendantes[i] = etat.TransactionsEnCours[i] != Transaction{};
        const int64_t erreursAvant = etat.CompteurErreurs;
        const std::string numero = etat.NumeroTransaction;
        VueVerifiee vue(etat, Page::ModbusTCP);

        try {
            TraiterReponseModbusTCP(etat, vue);
        } catch (const ConversionError&) {
            // Only a start address that is no number raises, and the buffer is dropped.
            bool adresseFautive = false;
            for (size_t i = 0; i < 3; ++i)
                adresseFautive = adresseFautive || (pendantes[i] && adresseNonHex(ecrites[i].requete));
            VERIFIER(adresseFautive);
            VERIFIER(etat.TamponReception.empty());
        }

        const std::string& apres = etat.TamponReception;
        VERIFIER(apres.size() < LongueurMaxReponseModbusTCP);
        VERIFIER(estHexMajuscule(apres));
        // Only cut from the front or emptied.
        VERIFIER(apres.size() <= avant.size() && avant.compare(avant.size() - apres.size(), apres.size(), apres) == 0);
        for (size_t i = 0; i < 3; ++i) {
            const Transaction& entree = etat.TransactionsEnCours[i];
            VERIFIER(entree == Transaction{} || (pendantes[i] && entree == ecrites[i]));
            if (vue.timerArrete(static_cast<int>(i) + 1))
                VERIFIER(!entree.attendReponse);
            if (pendantes[i] && entree == Transaction{})
                VERIFIER(vue.timerArrete(static_cast<int>(i) + 1));
        }
        for (const int k : vue.timersArretes)
            VERIFIER(etat.TransactionsEnCours[static_cast<size_t>(k - 1)] == Transaction{});
        // One error at most per response handled, and a response is at least 8 bytes.
        VERIFIER(etat.CompteurErreurs >= erreursAvant);
        VERIFIER(etat.CompteurErreurs - erreursAvant <= static_cast<int64_t>(avant.size() / 16) + 1);
        VERIFIER(etat.NumeroTransaction == numero);
    }

    void timeout()
    {
        const int k = prochainTimeout % 3 + 1;
        ++prochainTimeout;
        const bool serie = k == 1 && modeSerie;
        const int64_t erreursAvant = etat.CompteurErreurs;
        VueVerifiee vue(etat, serie ? Page::Modbus : Page::ModbusTCP);
        TimeoutReponse(etat, k, modeSerie, vue);
        VERIFIER(etat.TamponReception.empty());
        VERIFIER(vue.timersArretes == std::vector<int>{k});
        VERIFIER(etat.CompteurErreurs == erreursAvant + 1);
        VERIFIER(!etat.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse);
        ecrites[static_cast<size_t>(k - 1)].attendReponse = false;
        if (!serie) {
            VERIFIER(etat.TransactionsEnCours[static_cast<size_t>(k - 1)] == Transaction{});
            ecrites[static_cast<size_t>(k - 1)] = Transaction{};
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lecteur lecteur(data, size);
    Banc banc;
    const uint8_t drapeaux = lecteur.octet();
    banc.etat.NumeroTransaction = numerosDepart[drapeaux % numerosDepart.size()];
    banc.nombreTrames = ((drapeaux >> 2) & 3) % 3 + 1;
    banc.modeSerie = (drapeaux & 0x10) != 0;
    for (auto& choix : banc.choix)
        choix = lecteur.octet();
    banc.envoyer();

    std::vector<uint8_t> tailles(lecteur.octet() % 16);
    for (auto& taille : tailles)
        taille = lecteur.octet();

    // Events that deliver no byte are bounded, so that a list of them alone still ends.
    size_t sansOctet = 0;
    for (size_t i = 0; lecteur.reste() > 0 && !tailles.empty() && sansOctet < 64; ++i) {
        const uint8_t taille = tailles[i % tailles.size()];
        if (taille == 0 || taille == 255)
            ++sansOctet;
        if (taille == 0)
            banc.timeout();
        else if (taille == 255)
            banc.envoyer();
        else
            banc.recevoir(lecteur.hex(taille));
    }
    if (lecteur.reste() > 0)
        banc.recevoir(lecteur.hex(lecteur.reste()));
    return 0;
}
