/*
 * Builds the Modbus ASCII frame of an address and PDU, and looks for the first frame in a run of
 * received characters. The reader keeps nothing between calls: each one starts from the front of
 * its text and reports through bruit and fin what it passed over and where it stopped. Lrc serves
 * both directions, and RtuDeAscii gives the bytes read the CRC of an RTU frame.
 */
#include "cli/protocole/TrameAscii.h"

#include "modbus/frame/FinTrame.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli {

namespace {

// Address, function code and LRC: the least a frame carries.
constexpr std::size_t kOctetsAsciiMin = 3;

std::string raisonCaractere(char c)
{
    std::string r = "caractère 0x";
    AjouterOctetHexa(r, static_cast<uint8_t>(c));
    r += " hors hexa";
    return r;
}

} // namespace

uint8_t Lrc(VueOctets octets)
{
    unsigned somme = 0;
    for (std::size_t i = 0; i < octets.size(); ++i)
        somme += static_cast<unsigned>(octets[i] & 0xFF);
    // Negating an unsigned wraps, and the mask keeps the low byte: bytes 01 03 sum to 4, so the
    // LRC is 0xFC.
    return static_cast<uint8_t>(-somme & 0xFF);
}

std::string EnvelopperAscii(VueOctets adressePdu)
{
    std::string trame;
    // The 5 are ':', the two LRC digits, CR and LF.
    trame.reserve(2 * adressePdu.size() + 5);
    trame.push_back(':');
    for (std::size_t i = 0; i < adressePdu.size(); ++i)
        AjouterOctetHexa(trame, static_cast<uint8_t>(adressePdu[i] & 0xFF));
    AjouterOctetHexa(trame, Lrc(adressePdu));
    trame += "\r\n";
    return trame;
}

LectureAscii LireTrameAscii(std::string_view recu)
{
    using Quoi = LectureAscii::Quoi;
    LectureAscii l;
    const std::size_t debut = recu.find(':');
    if (debut == std::string_view::npos) {
        l.bruit = recu.size();
        l.fin = recu.size();
        return l;
    }
    l.bruit = debut;
    const auto invalide = [&](std::size_t fin, std::string raison) {
        l.quoi = Quoi::Invalide;
        l.fin = fin;
        l.octets.clear();
        l.raison = std::move(raison);
        return l;
    };

    std::size_t i = debut + 1;
    for (; i < recu.size(); ++i) {
        const char c = recu[i];
        if (c == '\r')
            break;
        if (c == ':')
            return invalide(i, "trame coupée par un autre « : »");
        if (ValeurChiffreHexa(c) < 0)
            return invalide(i + 1, raisonCaractere(c));
        // The digit at i is number i - debut, so exactly kChiffresAsciiMax digits pass and one
        // more is refused. Without this bound, digits with no CR would be waited on without end.
        if (i - debut > kChiffresAsciiMax)
            return invalide(i, "trame plus longue que 255 octets");
    }
    if (i + 1 >= recu.size()) {
        // No CR yet, or a CR whose LF has not come.
        l.quoi = Quoi::Attendre;
        // Nothing of the unfinished frame counts as read: a later call needs it again from its
        // ':'.
        l.fin = debut;
        return l;
    }
    // fin stops before the character after the CR, which may be the ':' of the next frame.
    if (recu[i + 1] != '\n')
        return invalide(i + 1, "CR sans LF");

    const std::size_t chiffres = i - debut - 1;
    if (chiffres % 2 != 0)
        return invalide(i + 2, "nombre impair de chiffres hexa");
    if (chiffres / 2 < kOctetsAsciiMin)
        return invalide(i + 2, "trame de moins de 3 octets");

    l.fin = i + 2;
    const std::string_view chiffresTrame = recu.substr(debut + 1, chiffres);
    // The last pair is the LRC: 6 digits are 3 bytes, so n is 2. The loop above has already
    // refused all but hex digits.
    const std::size_t n = chiffres / 2 - 1;
    l.octets.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        l.octets[k] = static_cast<uint8_t>(ValeurPaireHexa(chiffresTrame[2 * k], chiffresTrame[2 * k + 1]));
    l.lrc = static_cast<uint8_t>(ValeurPaireHexa(chiffresTrame[2 * n], chiffresTrame[2 * n + 1]));
    l.quoi = Lrc(VueOctets(l.octets.data(), l.octets.size())) == l.lrc ? Quoi::Trame : Quoi::LrcFaux;
    return l;
}

std::vector<uint8_t> RtuDeAscii(const std::vector<uint8_t>& adressePdu)
{
    std::vector<uint8_t> rtu = adressePdu;
    const uint16_t crc = CrcRtu(VueOctets(adressePdu.data(), adressePdu.size()));
    // RTU carries its CRC low byte first.
    rtu.push_back(static_cast<uint8_t>(crc & 0xFF));
    rtu.push_back(static_cast<uint8_t>(crc >> 8));
    return rtu;
}

} // namespace vantrel::cli
