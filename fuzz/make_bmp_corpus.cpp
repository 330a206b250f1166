// Writes the BMP fuzzer's seed files into a folder (fuzz/corpus/ by default
// when run from the repository's root):
//   make_bmp_corpus [folder]
// Files of that folder that are no seed are removed, so the folder holds
// exactly the seeds afterwards.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fuzz/bmp_seeds.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("fuzz/corpus");
    fs::create_directories(folder);
    std::set<std::string> names;
    for (const BmpSeed& seed : BmpSeedFiles()) {
        names.insert(seed.name);
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_bmp_corpus: cannot write %s\n", (folder / seed.name).c_str());
            return 1;
        }
    }
    for (const auto& entry : fs::directory_iterator(folder))
        if (!names.count(entry.path().filename().string()))
            fs::remove(entry.path());
    std::printf("%zu seed files in %s\n", names.size(), folder.c_str());
    return 0;
}
