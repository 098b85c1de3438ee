#include "tests/support/Esclaves.h"

#include <cstdlib>

namespace vantrel::test {

std::unique_ptr<Esclave> Esclave::vantrel(const std::vector<std::string>& options)
{
    std::vector<std::string> argv{VANTREL_SLAVE};
    argv.insert(argv.end(), options.begin(), options.end());
    return std::unique_ptr<Esclave>(new Esclave(argv, 10s));
}

std::unique_ptr<Esclave> Esclave::pymodbus(const std::vector<std::string>& options)
{
    std::vector<std::string> argv{"/usr/bin/python3", PYMODBUS_SLAVE};
    argv.insert(argv.end(), options.begin(), options.end());
    return std::unique_ptr<Esclave>(new Esclave(argv, 20s));
}

Esclave::Esclave(const std::vector<std::string>& argv, std::chrono::milliseconds delai)
    : Processus(argv)
{
    pret_ = attendreLigne("ready", delai);
}

int Esclave::portTCP() const
{
    const std::string texte = journal();
    const std::string repere = "127.0.0.1:";
    const auto at = texte.find(repere);
    return at == std::string::npos ? 0 : std::atoi(texte.c_str() + at + repere.size());
}

} // namespace vantrel::test
