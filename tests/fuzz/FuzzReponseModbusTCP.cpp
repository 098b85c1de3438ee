// Feeds the Modbus/TCP decoder received bytes in chunks, with response timeouts and send
// steps in between, and checks its invariants after every step.
//
// Input: flags (start number, frame count, link mode, live answer), one request choice per
// entry, with a live answer one more byte, chunk count C, C chunk sizes, then the received
// bytes. A chunk size of 0 is the timeout of the next entry in turn, 255 a new send step;
// any other size delivers that many bytes in one read event. Without sizes the bytes come
// in one read.
//
// With a live answer, the well-formed answer to one pending frame follows the received
// bytes: in a read of its own, one byte per read, or glued behind the last bytes in the same
// read. Whatever came before, it must be decoded wherever the decoder can see where it
// starts (checked below), and the buffer stays bounded in every case.
#include "Harnais.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/response/ReponseModbusTCP.h"
#include "modbus/session/AttenteTCP.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

const std::array<std::string, 4> numerosDepart{"0x0000", "0x0100", "0xFFFD", "0xFFFF"};

// PDUs as the Modbus/TCP page builds them, fields as typed. "serie" and "terminal" stand for
// what the serial page or the terminal leaves in the shared entry 1; "sanscommande" for a
// request sent with no command chosen, one byte short of its header and without function code.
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
    "sanscommande",
};

std::string requete(const std::string& numero, const std::string& pdu)
{
    if (pdu == "serie")
        return "010300000001840A";
    if (pdu == "terminal")
        return "";
    if (pdu == "sanscommande")
        return numero.substr(2) + "000000" + "01" + "0000000A";
    return numero.substr(2) + "0000" + EntierEnHexa(pdu.size() / 2 + 1, 4) + "01" + pdu;
}

bool adresseNonHex(const std::string& requete)
{
    for (size_t i = 16; i < 20 && i < requete.size(); ++i) {
        if (ValeurChiffreHexa(requete[i]) < 0)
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
        SignalerRequetesRemplacees(etat, 1, vue1);
        VueVerifiee vue(etat, Page::ModbusTCP);
        SignalerRequetesRemplacees(etat, nombreTrames, vue);
        VERIFIER(etat.CompteurErreurs == erreursAvant + attendues);
        VERIFIER(static_cast<int>(vue1.lignesErreur.size() + vue.lignesErreur.size()) == attendues);
        VERIFIER(static_cast<int>(vue1.timersArretes.size() + vue.timersArretes.size()) == attendues);
        VERIFIER(etat.TamponReception == tampon);
        for (const auto* v : {&vue1, &vue}) {
            for (const auto& annonce : v->annonces)
                VERIFIER(annonce.issue == Issue::Remplacee && annonce.enAttente && annonce.finEchange);
        }

        for (int k = 1; k <= nombreTrames; ++k) {
            AvancerNumeroTransaction(etat);
            const std::string& pdu = pdus[choix[k - 1] % pdus.size()];
            // The terminal's text in entry 1 was never sent by a send step: it awaits nothing.
            const bool envoyee = pdu != "terminal";
            const Page page = pdu == "serie" || pdu == "terminal" ? Page::Modbus : Page::ModbusTCP;
            ecrites[k - 1] = Transaction{etat.NumeroTransaction, requete(etat.NumeroTransaction, pdu), envoyee, page};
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
            DecoderTamponModbusTCP(etat, vue);
        } catch (const ErreurConversion&) {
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
        // Only pending requests are answered, whichever page wrote them, each end announced once.
        for (const auto& annonce : vue.annonces)
            VERIFIER(pendantes[static_cast<size_t>(annonce.k - 1)]);
        for (int k = 1; k <= 3; ++k)
            VERIFIER(std::count(vue.timersArretes.begin(), vue.timersArretes.end(), k) <= 1);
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
        const std::string avant = etat.TamponReception;
        TimeoutReponse(etat, k, vue);
        // The serial page's one answer goes with its bytes; over Modbus/TCP what may still be
        // another entry's answer stays, from where it may start.
        const std::string& apres = etat.TamponReception;
        if (serie)
            VERIFIER(apres.empty());
        else
            VERIFIER(apres.empty()
                || (DebutReponsePossible(etat, apres)
                    && avant.compare(avant.size() - apres.size(), apres.size(), apres) == 0));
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

// How a live answer reaches the decoder.
enum class Livraison { SeuleDansSaLecture, OctetParOctet, Collee };

struct Vivante {
    int k = 0;           // the entry it answers
    std::string reponse; // hex text, as the link writes it
};

// The answer a sound slave gives to pending entry k, when the frame is one it can answer
// without an error: a read of at most 125 registers or a write, at a start address that is
// a number.
std::optional<Vivante> reponseVivante(const Etat& etat, int k, uint8_t graine)
{
    const Transaction& entree = etat.TransactionsEnCours[static_cast<size_t>(k - 1)];
    const std::string& q = entree.requete;
    if (entree.page != Page::ModbusTCP || entree.numero.size() != 6 || q.size() < 24 || adresseNonHex(q))
        return std::nullopt;
    const std::string fonction = q.substr(14, 2);
    std::string pdu = fonction;
    if (fonction == "03" || fonction == "04" || fonction == "17") {
        const int32_t quantite = EntierDeTexteOu("0x" + q.substr(20, 4), -1);
        if (quantite < 0 || quantite > 125)
            return std::nullopt;
        AjouterOctetHexa(pdu, static_cast<uint8_t>(2 * quantite));
        for (int i = 0; i < 2 * quantite; ++i)
            AjouterOctetHexa(pdu, static_cast<uint8_t>(graine + i));
    } else if (fonction == "06" || fonction == "10") {
        for (size_t i = 16; i < 24; ++i) {
            if (ValeurChiffreHexa(q[i]) < 0)
                return std::nullopt;
            pdu += static_cast<char>(std::toupper(static_cast<unsigned char>(q[i])));
        }
    } else {
        return std::nullopt;
    }
    return Vivante{k, entree.numero.substr(2) + "0000" + EntierEnHexa(pdu.size() / 2 + 1, 4) + "01" + pdu};
}

void livrerVivante(Banc& banc, uint8_t choix, Livraison livraison, const std::string& dernier)
{
    std::optional<Vivante> vivante;
    for (int i = 0; i < 3 && !vivante; ++i)
        vivante = reponseVivante(banc.etat, (choix + i) % 3 + 1, choix);
    if (!vivante) {
        if (!dernier.empty())
            banc.recevoir(dernier);
        return;
    }
    const size_t k = static_cast<size_t>(vivante->k - 1);
    const std::string& r = vivante->reponse;

    if (livraison != Livraison::Collee) {
        if (!dernier.empty())
            banc.recevoir(dernier);
        // What is left may be the start of an answer, which the live one then continues.
        const bool attendue = banc.etat.TamponReception.empty() && banc.etat.TransactionsEnCours[k] != Transaction{};
        const int64_t erreurs = banc.etat.CompteurErreurs;
        if (livraison == Livraison::OctetParOctet) {
            for (size_t i = 0; i < r.size(); i += 2)
                banc.recevoir(r.substr(i, 2));
        } else {
            banc.recevoir(r);
        }
        if (attendue) {
            VERIFIER(banc.etat.TransactionsEnCours[k] == Transaction{});
            VERIFIER(banc.etat.TamponReception.empty());
            VERIFIER(banc.etat.CompteurErreurs == erreurs);
        }
        return;
    }

    // Glued: the decoder sees where the answer starts if the bytes before it, alone, would
    // have been used up to their end, and no header that may run on into the answer
    // (protocol 0000) starts in their last 12 characters.
    Etat seuls = banc.etat;
    seuls.TamponReception += dernier;
    VueVerifiee vue(seuls, Page::ModbusTCP);
    bool visible = true;
    try {
        DecoderTamponModbusTCP(seuls, vue);
    } catch (const ErreurConversion&) {
        visible = false;
    }
    visible = visible && seuls.TamponReception.empty() && seuls.TransactionsEnCours[k] != Transaction{};
    const std::string tout = banc.etat.TamponReception + dernier + r;
    const size_t debut = tout.size() - r.size();
    for (size_t p = debut > 12 ? debut - 10 : 0; p < debut && visible; p += 2)
        visible = tout.compare(p + 4, 4, "0000") != 0;

    banc.recevoir(dernier + r);
    if (visible) {
        VERIFIER(banc.etat.TransactionsEnCours[k] == Transaction{});
        VERIFIER(banc.etat.TamponReception.empty());
        VERIFIER(banc.etat.CompteurErreurs == seuls.CompteurErreurs);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lecteur lecteur(data, size);
    Banc banc;
    const uint8_t drapeaux = lecteur.octet();
    banc.etat.NumeroTransaction = numerosDepart[drapeaux % numerosDepart.size()];
    banc.nombreTrames = ((drapeaux >> 2) & 3) % 3 + 1;
    banc.modeSerie = (drapeaux & 0x10) != 0;
    banc.etat.ModeSerie = banc.modeSerie ? 1 : 0;
    banc.etat.ModeSocket = banc.modeSerie ? 0 : 1;
    for (auto& choix : banc.choix)
        choix = lecteur.octet();
    const bool vivante = (drapeaux & 0x20) != 0;
    const uint8_t choixVivante = vivante ? lecteur.octet() : 0;
    const Livraison livraison = (drapeaux & 0x40) ? Livraison::Collee
        : (drapeaux & 0x80)                       ? Livraison::OctetParOctet
                                                  : Livraison::SeuleDansSaLecture;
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
        else if (vivante && taille >= lecteur.reste())
            break; // the last bytes go with the live answer
        else
            banc.recevoir(lecteur.hex(taille));
    }
    const std::string dernier = lecteur.hex(lecteur.reste());
    if (vivante)
        livrerVivante(banc, choixVivante, livraison, dernier);
    else if (!dernier.empty())
        banc.recevoir(dernier);
    return 0;
}
