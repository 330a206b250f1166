// The seed corpus of the BMP fuzzer: small files of every header form, depth
// and compression the reader takes, and the malformed files it must refuse or
// survive. `make_bmp_corpus` writes them to fuzz/corpus/; the replay test
// checks that the committed files are exactly these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BmpSeed {
    std::string name; // file name, ending in ".bmp"
    std::vector<std::uint8_t> bytes;
};

std::vector<BmpSeed> BmpSeedFiles();
