#pragma once
// A fake system tree in a temporary folder, laid out as Linux lays out sysfs, /dev, /proc, the
// lock folders and /etc: folders, files and links made on demand, then read through a Racine.
// Its devices are plain files, owned by whoever runs the test.
#include "cli/ports/Arborescence.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

class FausseArborescence {
public:
    cli::ports::Racine racine() const { return {dossier_.chemin()}; }
    std::string operator()(const std::string& chemin) const { return dossier_.chemin() + chemin; }

    // Every folder of the path.
    void dossier(const std::string& chemin) const { std::filesystem::create_directories((*this)(chemin)); }
    // A file with that text (sysfs writes a line break after a value), its folders made.
    void fichier(const std::string& chemin, const std::string& texte, mode_t mode = 0644) const
    {
        dossier(chemin.substr(0, chemin.rfind('/')));
        std::ofstream((*this)(chemin), std::ios::binary) << texte;
        ::chmod((*this)(chemin).c_str(), mode);
    }
    // A symbolic link holding `cible` as written (relative, as sysfs and udev write them, or
    // absolute, as /proc/PID/fd shows a file).
    void lien(const std::string& chemin, const std::string& cible) const
    {
        dossier(chemin.substr(0, chemin.rfind('/')));
        std::filesystem::create_symlink(cible, (*this)(chemin));
    }

    // A link to another path of the tree, written relative to the link's folder.
    void lienVers(const std::string& chemin, const std::string& autre) const
    {
        const std::filesystem::path depuis = std::filesystem::path(chemin).parent_path();
        lien(chemin, std::filesystem::path(autre).lexically_relative(depuis).string());
    }

private:
    DossierTemporaire dossier_{"vantrel-racine"};
};

} // namespace vantrel::test
