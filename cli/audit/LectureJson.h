#pragma once
// A JSON text read into values, for the documents vantrel-cli writes and reads back (an earlier
// audit's report). RFC 8259, strictly: one value, nothing after it but blanks. Strings give
// their bytes back as vantrel-cli's JSON writes them: \uXXXX and surrogate pairs as UTF-8, and a
// lone low surrogate U+DC80 to U+DCFF as the byte it stands for (Python's surrogateescape), so a
// device's text comes back byte for byte. Standard C++ only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::cli::audit {

struct ValeurJson {
    enum class Genre { Nul, Booleen, Nombre, Chaine, Tableau, Objet };
    Genre genre = Genre::Nul;
    bool booleen = false;
    std::string texte;                // a string's bytes; a number's text as written
    std::vector<ValeurJson> elements; // an array's values; an object's, beside their names
    std::vector<std::string> noms;    // an object's member names, in their order

    // The first member of that name, or null when it is not an object or has none.
    const ValeurJson* Membre(std::string_view nom) const;
    // A number without fraction nor exponent, within int64_t.
    std::optional<int64_t> Entier() const;
};

// The value, or where and why the text is not JSON: "ligne 3, colonne 14 : « , » attendu".
std::variant<ValeurJson, std::string> AnalyserJson(std::string_view texte);

} // namespace vantrel::cli::audit
