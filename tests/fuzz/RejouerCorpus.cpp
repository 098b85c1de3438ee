// Runs a fuzz target's input function over saved inputs, without libFuzzer, so that the
// corpus is checked in every build. Arguments: files or folders of inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void rejouer(const std::filesystem::path& fichier)
{
    std::ifstream entree(fichier, std::ios::binary);
    const std::vector<char> octets((std::istreambuf_iterator<char>(entree)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(octets.data()), octets.size());
}

} // namespace

int main(int argc, char** argv)
{
    size_t rejoues = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path chemin(argv[i]);
        std::vector<std::filesystem::path> fichiers;
        if (std::filesystem::is_directory(chemin)) {
            for (const auto& element : std::filesystem::directory_iterator(chemin)) {
                if (element.is_regular_file())
                    fichiers.push_back(element.path());
            }
        } else {
            fichiers.push_back(chemin);
        }
        for (const auto& fichier : fichiers) {
            rejouer(fichier);
            ++rejoues;
        }
    }
    std::printf("%zu inputs replayed\n", rejoues);
    // An empty corpus checks nothing.
    return rejoues > 0 ? 0 : 1;
}
