#include "cli/protocole/Fonctions.h"

#include "modbus/text/Texte.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vantrel::cli {

namespace {

bool hexa(std::string_view texte)
{
    return std::all_of(texte.begin(), texte.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

bool bits(std::string_view texte)
{
    return std::all_of(texte.begin(), texte.end(), [](char c) { return c == '0' || c == '1'; });
}

// A whole decimal count within [1, max]: digits only.
bool compteValide(std::string_view texte, int max)
{
    if (texte.empty() || !std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    return erreur == std::errc{} && valeur >= 1 && valeur <= max;
}

bool lit(FonctionCli f)
{
    return f == FonctionCli::LectureBobines || f == FonctionCli::LectureEntrees;
}

bool ecrit(FonctionCli f)
{
    return f == FonctionCli::EcritureBobine || f == FonctionCli::EcritureBobines;
}

} // namespace

const std::vector<MotRequete>& RequetesEtendues()
{
    static const std::vector<MotRequete> mots{
        {"read-coils", FonctionCli::LectureBobines, {"ADRESSE", "LONGUEUR"}},
        {"read-discrete", FonctionCli::LectureEntrees, {"ADRESSE", "LONGUEUR"}},
        {"write-coil", FonctionCli::EcritureBobine, {"ADRESSE", "0|1"}},
        {"write-coils", FonctionCli::EcritureBobines, {"ADRESSE", "BITS"}},
        {"read-device-id", FonctionCli::Identification, {}},
    };
    return mots;
}

std::string_view MotDe(FonctionCli fonction)
{
    for (const MotRequete& m : RequetesEtendues()) {
        if (m.fonction == fonction)
            return m.mot;
    }
    return {};
}

RequeteEtendue FaireRequeteEtendue(FonctionCli fonction, const std::vector<std::string>& arguments)
{
    RequeteEtendue r;
    r.fonction = fonction;
    r.texte = std::string(MotDe(fonction));
    for (const std::string& a : arguments)
        r.texte += " " + a;
    const auto argument = [&](size_t i) { return i < arguments.size() ? arguments[i] : std::string(); };
    if (fonction != FonctionCli::Identification) {
        r.adresse = argument(0);
        std::transform(r.adresse.begin(), r.adresse.end(), r.adresse.begin(),
            [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    if (lit(fonction))
        r.longueur = argument(1);
    if (ecrit(fonction))
        r.data = argument(1);
    return r;
}

bool VerifierRequeteEtendue(const RequeteEtendue& r, const Signalement& signaler)
{
    if (r.fonction == FonctionCli::Identification)
        return true;
    const std::string prefixe = "(" + r.texte + ")";
    bool valide = true;
    const auto verifier = [&](bool echec, const char* message) {
        if (echec) {
            signaler(prefixe + message);
            valide = false;
        }
    };
    verifier(r.adresse.size() != 4 || !hexa(r.adresse), " Adresse non valide !!!");
    verifier(lit(r.fonction) && !compteValide(r.longueur, kBitsLusMax), " Longueur non valide !!!");
    verifier(ecrit(r.fonction) && r.data.empty(), " Data absent !!!");
    verifier(r.fonction == FonctionCli::EcritureBobine && !r.data.empty() && r.data != "0" && r.data != "1",
        " Data non valide !!!");
    verifier(r.fonction == FonctionCli::EcritureBobines && !r.data.empty()
            && (!bits(r.data) || r.data.size() > static_cast<size_t>(kBitsEcritsMax)),
        " Data non valide !!!");
    return valide;
}

std::string ConstruirePduEtendue(const RequeteEtendue& r)
{
    std::string pdu = IntToHex(static_cast<uint8_t>(r.fonction), 2);
    switch (r.fonction) {
    case FonctionCli::LectureBobines:
    case FonctionCli::LectureEntrees:
        pdu += r.adresse + IntToHex(static_cast<uint16_t>(StrToIntDef(r.longueur, 0)), 4);
        break;
    case FonctionCli::EcritureBobine:
        pdu += r.adresse + (r.data == "1" ? "FF00" : "0000");
        break;
    case FonctionCli::EcritureBobines: {
        std::vector<uint8_t> octets((r.data.size() + 7) / 8, 0);
        for (size_t i = 0; i < r.data.size(); ++i) {
            if (r.data[i] == '1')
                octets[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
        pdu += r.adresse + IntToHex(r.data.size(), 4) + IntToHex(octets.size(), 2);
        for (const uint8_t o : octets)
            AppendHexByte(pdu, o);
        break;
    }
    case FonctionCli::Identification:
        pdu += IntToHex(kTypeMeiIdentification, 2) + IntToHex(kCodeIdentificationBasique, 2) + IntToHex(r.objet, 2);
        break;
    }
    return pdu;
}

} // namespace vantrel::cli
