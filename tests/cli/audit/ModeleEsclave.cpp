/*
 * Plays a Modbus/TCP device in memory and runs a whole audit against it. Auditer takes a probe
 * from the auditor, has Repondre answer it and feeds the result back, until no probe is left or
 * its bound is reached. Repondre cuts the probe's bytes into frames, pdu answers them by function
 * code, and lire builds the data of reads. Written values are kept over defaults computed from the
 * address, so a later read sees an earlier write, even across a reconnection. The ranges in plages
 * must be set first: a table without any refuses its addresses with exception 02.
 */
#include "tests/cli/audit/ModeleEsclave.h"

#include "cli/audit/Auditeur.h"

#include <algorithm>

namespace vantrel::test {

using namespace cli;
using namespace cli::audit;

namespace {

// Big-endian, as Modbus sends words. A word that does not fit entirely in s reads as 0, so a short
// request is not read past its end; a caller that must tell the two apart checks the size itself.
uint16_t mot(const std::string& s, std::size_t i)
{
    return i + 1 < s.size() ? static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8 | static_cast<uint8_t>(s[i + 1])) : 0;
}

void ajouterMot(std::string& s, uint16_t m)
{
    s += static_cast<char>(m >> 8);
    s += static_cast<char>(m & 0xFF);
}

std::string exception(uint8_t fonction, uint8_t code)
{
    return {static_cast<char>(fonction | 0x80), static_cast<char>(code)};
}

// The objects of the basic category, as a device that serves 43 / 14 has them.
const std::pair<uint8_t, const char*> kObjets[] = {{0x00, "Modele"}, {0x01, "M-1"}, {0x02, "1.0"}};

} // namespace

uint16_t ModeleEsclave::Registre(uint16_t a) const
{
    const auto v = registres_.find(a);
    return v == registres_.end() ? a : v->second;
}

// A coil written off stays in the map as false: coil 3, on by default, then reads off instead of
// falling back to its default.
bool ModeleEsclave::Bobine(uint16_t a) const
{
    const auto v = bobines_.find(a);
    return v == bobines_.end() ? a % 3 == 0 : v->second;
}

// 32 bits wide because a range ending at 0xFFFF gives 0x10000. The result for a range found is at
// least 1, which leaves 0 free to mean that no range holds the address.
uint32_t ModeleEsclave::finDe(uint8_t table, uint32_t adresse) const
{
    const auto t = plages.find(table);
    if (t == plages.end())
        return 0;
    for (const Plage& p : t->second) {
        if (adresse >= p.premier && adresse <= p.dernier)
            return uint32_t{p.dernier} + 1;
    }
    return 0;
}

// The whole block must lie in one range, even if another follows directly. With 0-9 and 10-19, ten
// addresses from 5 are refused, as 15 is past 10.
bool ModeleEsclave::existe(uint8_t table, uint32_t adresse, uint32_t quantite) const
{
    const uint32_t fin = finDe(table, adresse);
    return fin != 0 && adresse + quantite <= fin;
}

// The caller has already checked the addresses and the quantity. Bits are packed from the lowest
// of each byte: ten coils take (10 + 7) / 8 = 2 bytes, and the tenth is bit 1 of the second.
std::string ModeleEsclave::lire(uint8_t f, uint16_t a, uint16_t q) const
{
    std::string r(1, static_cast<char>(f));
    if (f == 0x01 || f == 0x02) {
        std::string octets((q + 7) / 8, '\0');
        for (uint16_t i = 0; i < q; ++i) {
            const uint16_t n = static_cast<uint16_t>(a + i);
            const bool v = f == 0x01 ? Bobine(n) : n % 2 == 1;
            if (v)
                octets[i / 8] = static_cast<char>(static_cast<uint8_t>(octets[i / 8]) | (1u << (i % 8)));
        }
        r += static_cast<char>(octets.size());
        return r + octets;
    }
    r += static_cast<char>(2 * q);
    for (uint16_t i = 0; i < q; ++i) {
        const uint16_t n = static_cast<uint16_t>(a + i);
        ajouterMot(r, f == 0x03 ? Registre(n) : static_cast<uint16_t>(0x1000 + n));
    }
    return r;
}

std::string ModeleEsclave::pdu(const std::string& p)
{
    const auto f = static_cast<uint8_t>(p[0]);
    ++requetes_[f];
    switch (f) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04: {
        if (p.size() != 5)
            return exception(f, 0x03);
        const uint16_t a = mot(p, 1);
        uint16_t q = mot(p, 3);
        // Noted before the checks of quantity and address, so Lectures() also lists reads that are
        // then refused.
        lectures_.push_back({f, a, q});
        // Without the quantity check, the limit becomes what the one-byte count can state: 2040
        // bits are 255 bytes and 127 registers are 254.
        const uint16_t max = f <= 0x02 ? 2000 : 125;
        if ((q < 1 || q > max) && !sansControleQuantite)
            return exception(f, 0x03);
        // As far as a byte count holds.
        if (q > (f <= 0x02 ? 2040 : 127))
            return exception(f, 0x03);
        // Added in 32 bits so that it cannot wrap: one register at 0xFFFF gives 0x10000 and
        // passes, two are refused.
        if (uint32_t{a} + q > 0x10000)
            return exception(f, 0x02);
        if (f == 0x03 && q == 1 && std::find(refusesSeuls.begin(), refusesSeuls.end(), a) != refusesSeuls.end())
            return exception(f, 0x02);
        // With debordementPartiel the quantity is cut at the end of the range: ten registers from
        // 95 in 0-99 become 100 - 95 = 5. A start outside the ranges is refused either way.
        if (!existe(f, a, q)) {
            const uint32_t fin = finDe(f, a);
            if (!debordementPartiel || fin == 0)
                return exception(f, 0x02);
            q = static_cast<uint16_t>(fin - a);
        }
        return lire(f, a, q);
    }
    case 0x05:
    case 0x06: {
        const uint16_t a = mot(p, 1);
        const uint16_t v = mot(p, 3);
        if (f == 0x05 && v != 0x0000 && v != 0xFF00)
            return exception(f, 0x03);
        const uint8_t table = f == 0x05 ? 0x01 : 0x03;
        ecritures_.push_back({table, a, a});
        if (!existe(table, a, 1))
            return exception(f, 0x02);
        if (f == 0x05)
            bobines_[a] = v == 0xFF00;
        else
            registres_[a] = v;
        return p;
    }
    case 0x0F:
    case 0x10: {
        const uint16_t a = mot(p, 1);
        const uint16_t q = mot(p, 3);
        const auto n = static_cast<uint8_t>(p.size() > 5 ? p[5] : 0);
        const uint8_t table = f == 0x0F ? 0x01 : 0x03;
        // A quantity of 0 is noted as one address; otherwise the last address would be a - 1,
        // which wraps to 0xFFFF when a is 0.
        ecritures_.push_back({table, a, static_cast<uint16_t>(a + std::max<uint16_t>(q, 1) - 1)});
        const bool bits = f == 0x0F;
        // The quantity, the byte count and the real size must agree before the loop below, which
        // indexes p without checking.
        if (q < 1 || q > (bits ? 1968 : 123) || n != (bits ? (q + 7) / 8 : 2 * q) || p.size() != 6u + n)
            return exception(f, 0x03);
        if (!existe(table, a, q))
            return exception(f, 0x02);
        for (uint16_t i = 0; i < q; ++i) {
            if (bits)
                bobines_[static_cast<uint16_t>(a + i)] = (static_cast<uint8_t>(p[6 + i / 8]) >> (i % 8)) & 1;
            else
                registres_[static_cast<uint16_t>(a + i)] = mot(p, 6 + 2 * i);
        }
        return p.substr(0, 5);
    }
    case 0x16: {
        const uint16_t a = mot(p, 1);
        ecritures_.push_back({0x03, a, a});
        if (!existe(0x03, a, 1))
            return exception(f, 0x02);
        // The bits set in the first mask are kept, the others come from the second: 0x1234 with
        // 0xFF00 and 0x0056 gives 0x1256.
        registres_[a] = static_cast<uint16_t>((Registre(a) & mot(p, 3)) | (mot(p, 5) & ~mot(p, 3)));
        return p;
    }
    case 0x17: {
        const uint16_t lu = mot(p, 1);
        const uint16_t ql = mot(p, 3);
        const uint16_t ecrit = mot(p, 5);
        const uint16_t qe = mot(p, 7);
        const auto n = static_cast<uint8_t>(p.size() > 9 ? p[9] : 0);
        ecritures_.push_back({0x03, ecrit, static_cast<uint16_t>(ecrit + std::max<uint16_t>(qe, 1) - 1)});
        if (ql < 1 || ql > 125 || qe < 1 || qe > 121 || n != 2 * qe)
            return exception(f, 0x03);
        // Both blocks are checked before anything is written, so a refusal leaves the registers as
        // they were. The write then comes before the read, and overlapping addresses return the
        // new values.
        if (!existe(0x03, ecrit, qe) || !existe(0x03, lu, ql))
            return exception(f, 0x02);
        for (uint16_t i = 0; i < qe; ++i)
            registres_[static_cast<uint16_t>(ecrit + i)] = mot(p, 10 + 2 * i);
        std::string r = lire(0x03, lu, ql);
        r[0] = 0x17;
        return r;
    }
    case 0x07:
        return {0x07, 0x00};
    case 0x08:
        return mot(p, 1) == 0x0000 ? p : exception(f, 0x01);
    case 0x0B:
        return {0x0B, 0, 0, 0, 0};
    case 0x0C:
        return {0x0C, 6, 0, 0, 0, 0, 0, 0};
    case 0x11:
        return {0x11, 3, 0x4D, 0x31, static_cast<char>(0xFF)};
    case 0x14:
        return exception(f, 0x02);
    case 0x15:
        return exception(f, 0x03);
    case 0x18:
        return {0x18, 0, 2, 0, 0};
    case 0x2B: {
        if (p.size() < 4 || p[1] != 0x0E)
            return exception(f, 0x01);
        const auto code = static_cast<uint8_t>(p[2]);
        const auto objet = static_cast<uint8_t>(p[3]);
        if (code < 1 || code > 4)
            return exception(f, 0x03);
        std::string r = {0x2B, 0x0E, static_cast<char>(code), static_cast<char>(0x81), 0, 0};
        std::string objets;
        int n = 0;
        for (const auto& [id, valeur] : kObjets) {
            // Code 4 asks for one object by its identifier; codes 1 to 3 get the whole list,
            // whatever object they name.
            if (code == 0x04 && id != objet)
                continue;
            objets += static_cast<char>(id);
            objets += static_cast<char>(std::string(valeur).size());
            objets += valeur;
            ++n;
        }
        if (code == 0x04 && n == 0)
            return exception(f, 0x02);
        r += static_cast<char>(n);
        return r + objets;
    }
    default:
        return exception(f, 0x01);
    }
}

RecuSonde ModeleEsclave::Repondre(const Sonde& sonde)
{
    RecuSonde r;
    const auto repondreA = [&](const std::string& octets, std::vector<TrameRecue>& trames) {
        // Each whole ADU in what was written, answered in turn; a malformed one ends the rest.
        std::size_t i = 0;
        // Eight bytes are the smallest frame: seven of header and a function code. Together with
        // the lower bound of 2 on the length, this means pdu does not receive an empty string.
        while (i + 8 <= octets.size()) {
            const uint16_t longueur = mot(octets, i + 4);
            if (mot(octets, i + 2) != 0 || longueur < 2 || i + 6 + longueur > octets.size())
                break;
            std::string reponse = octets.substr(i, 7) + pdu(octets.substr(i + 7, longueur - 1));
            // The header is copied from the request to keep its transaction and unit, so its
            // length must be redone: a one-register reply is 11 bytes, hence 5.
            reponse[4] = static_cast<char>((reponse.size() - 6) >> 8);
            reponse[5] = static_cast<char>((reponse.size() - 6) & 0xFF);
            TrameRecue t;
            t.octets = t.fil = reponse;
            t.premierUs = t.dernierUs = 100;
            trames.push_back(std::move(t));
            i += 6 + longueur;
        }
    };
    switch (sonde.genre) {
    case Sonde::Genre::Reconnexion:
        r.reconnectee = true;
        return r;
    case Sonde::Genre::Pause:
        r.attenteUs = int64_t{sonde.delaiMs} * 1000;
        return r;
    case Sonde::Genre::Connexions:
        // The extra connections are answered before the probe's own bytes, so what they write is
        // visible to those.
        for (const std::string& a : sonde.annexes) {
            RecuConnexion c;
            c.ouverte = true;
            repondreA(a, c.trames);
            r.annexes.push_back(std::move(c));
        }
        break;
    case Sonde::Genre::Octets:
        break;
    }
    r.envoye = sonde.Octets();
    repondreA(r.envoye, r.trames);
    if (r.trames.empty())
        r.attenteUs = 1000;
    return r;
}

RapportAudit Auditer(const ReglagesAudit& reglages, ModeleEsclave& esclave)
{
    Auditeur a(reglages, TramageTcp());
    a.Demarrer();
    // Bounded: an audit is a few thousand probes at most.
    for (int n = 0; n < 100000; ++n) {
        const Sonde* s = a.Prochaine();
        if (!s)
            break;
        a.Recevoir(esclave.Repondre(*s));
    }
    return a.Rapport();
}

} // namespace vantrel::test
