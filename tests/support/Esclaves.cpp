/*
 * Each factory puts together a command line and hands it to the one constructor, which waits for
 * the child's "ready"; ports are read later from its log.
 */
#include "tests/support/Esclaves.h"

#include <cstdlib>

namespace vantrel::test {

std::unique_ptr<Esclave> Esclave::vantrel(const std::vector<std::string>& options)
{
    std::vector<std::string> argv{VANTREL_SLAVE};
    argv.insert(argv.end(), options.begin(), options.end());
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Esclave>(new Esclave(argv, 10s));
}

std::unique_ptr<Esclave> Esclave::pymodbus(const std::vector<std::string>& options)
{
    std::vector<std::string> argv{"/usr/bin/python3", PYMODBUS_SLAVE};
    argv.insert(argv.end(), options.begin(), options.end());
    return std::unique_ptr<Esclave>(new Esclave(argv, 20s));
}

std::unique_ptr<Esclave> Esclave::programme(const std::vector<std::string>& argv)
{
    return std::unique_ptr<Esclave>(new Esclave(argv, 10s));
}

int Esclave::port(const std::string& serveur) const
{
    const std::string texte = journal();
    const std::string repere = serveur + " on 127.0.0.1:";
    const std::size_t at = texte.find(repere);
    return at == std::string::npos ? 0 : std::atoi(texte.c_str() + at + repere.size());
}

Esclave::Esclave(const std::vector<std::string>& argv, std::chrono::milliseconds delai)
    : Processus(argv)
{
    // A timeout does not throw here: the factories still return an object, so callers must check
    // pret().
    pret_ = attendreLigne("ready", delai);
}

} // namespace vantrel::test
