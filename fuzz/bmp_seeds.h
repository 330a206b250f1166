// The seed corpus of the BMP fuzzer: small files of every header form, depth
// and compression the reader takes, and the malformed files it must refuse or
// survive. `make_bmp_corpus` writes them to fuzz/corpus/; the replay test
// checks that the committed files are exactly these.
//
// The builder the seeds are made with is here too, for the codec's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BmpSeed {
    std::string name; // file name, ending in ".bmp"
    std::vector<std::uint8_t> bytes;
};

std::vector<BmpSeed> BmpSeedFiles();

// A BMP file put together field by field: file header, bitmap header (12
// bytes for the core form, else `headerSize` bytes of the info form), masks
// after a 40-byte header, colour table, pixel data. Every field can be given
// any value, also the ones a reader must refuse. The defaults are a 3 x 2
// picture at 24 bits with a 40-byte header and an image size field of 0.
struct BmpLayout {
    std::uint32_t headerSize = 40;
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::optional<std::uint32_t> imageSize = 0; // nullopt: the pixel data's length
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks; // after a 40-byte header, at byte 40 of larger ones
    std::vector<std::uint32_t> table; // RRGGBB
    std::vector<std::uint8_t> gap;    // between table and pixel data
    std::vector<std::uint8_t> pixels;
    std::optional<std::uint32_t> offset; // default: where the pixel data begins

    std::vector<std::uint8_t> Build() const;
};

// Appends `value` in `width` bytes, least significant first.
void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int width);

// The file with the `width` bytes at `at` replaced by `value`, little-endian.
std::vector<std::uint8_t> BmpWithField(std::vector<std::uint8_t> file, std::size_t at, std::uint32_t value,
                                       int width = 4);

// The first `length` bytes of the file.
std::vector<std::uint8_t> BmpPrefix(const std::vector<std::uint8_t>& file, std::size_t length);

// A colour table of `entries` distinct colours (RRGGBB), none of them black.
std::vector<std::uint32_t> BmpPalette(std::size_t entries);
