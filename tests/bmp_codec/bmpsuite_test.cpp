// The reader against bmpsuite 2.8, a public test suite of BMP files
// (tests/data/bmpsuite, see its README.md and DECISIONS.md): good files must
// decode to their reference pictures, bad files must be refused with the
// reader's messages or decode safely, and questionable files do what the
// table below (and DECISIONS.md) says.
//
// The references are the suite's PNGs converted once to PPM (and their alpha
// channels to PGM) by tests/data/bmpsuite/make-references.sh, so this test
// needs no image tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/image/bmp_codec.h"
#include "platform/errors.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kSuite = fs::path(PLANEPLOT_TEST_DATA) / "bmpsuite";

// Fixtures are read with the test's own file code, never the product's.
using test_support::ReadFileBytes;

// A binary PPM (P6, three samples a pixel) or PGM (P5, one), 8 bits a sample.
struct NetPbm {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes samples;
};

std::optional<NetPbm> ReadNetPbm(const fs::path& path)
{
    const Bytes bytes = ReadFileBytes(path);
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
    std::string magic;
    int maximum = 0;
    NetPbm image;
    header >> magic >> image.width >> image.height >> maximum;
    if (!header || maximum != 255 || (magic != "P6" && magic != "P5"))
        return std::nullopt;
    image.channels = magic == "P6" ? 3 : 1;
    const auto start = static_cast<std::size_t>(header.tellg()) + 1; // one whitespace byte ends the header
    image.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    if (image.samples.size() != static_cast<std::size_t>(image.width) * image.height * image.channels)
        return std::nullopt;
    return image;
}

std::vector<std::string> BmpFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSuite / folder))
        if (entry.path().extension() == ".bmp")
            names.push_back(folder + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The suite's own list: BMP file -> reference PNG.
std::map<std::string, std::string> ReferenceMap()
{
    std::map<std::string, std::string> references;
    std::ifstream in(kSuite / "reference-map.txt");
    std::string file, png;
    while (in >> file >> png)
        references[file] = png.substr(0, png.size() - 4);
    return references;
}

struct Comparison {
    int compared = 0; // pixels compared
    int worst = 0;    // largest difference in one channel
    int differing = 0;
};

// Compares a decoded picture with a reference, channel by channel. With
// `opaqueOnly`, pixels that the reference's alpha channel makes transparent
// or translucent are skipped: our pictures have no transparency, and a BMP's
// alpha bits are not colour.
void ExpectMatchesReference(const Picture& picture, const std::string& reference, int tolerance, bool opaqueOnly = false)
{
    SCOPED_TRACE("reference " + reference);
    const auto rgb = ReadNetPbm(kSuite / "ref" / (reference + ".ppm"));
    ASSERT_TRUE(rgb.has_value()) << "missing or unreadable reference";
    std::optional<NetPbm> alpha;
    if (opaqueOnly) {
        alpha = ReadNetPbm(kSuite / "ref" / (reference + "-alpha.pgm"));
        ASSERT_TRUE(alpha.has_value()) << "missing alpha channel";
    }
    ASSERT_EQ(picture.width, rgb->width);
    ASSERT_EQ(picture.height, rgb->height);
    Comparison result;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        if (alpha && alpha->samples[i] != 255)
            continue;
        const TColor colour = picture.pixels[i];
        const int ours[3] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                             static_cast<int>((colour >> 16) & 0xFF)};
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(ours[c] - rgb->samples[3 * i + static_cast<std::size_t>(c)]));
        ++result.compared;
        result.worst = std::max(result.worst, worst);
        result.differing += worst > 0;
    }
    EXPECT_GT(result.compared, picture.width * picture.height / 2);
    EXPECT_LE(result.worst, tolerance) << result.differing << " of " << result.compared << " pixels differ";
}

Picture Decode(const std::string& file)
{
    return DecodeBmp(ReadFileBytes(kSuite / file));
}

// The message a refused file gets, or nothing when it decodes.
std::optional<std::string> Refusal(const std::string& file)
{
    try {
        Decode(file);
        return std::nullopt;
    } catch (const Exception& error) {
        return error.Message();
    }
}


TEST(BmpSuite, FolderIsComplete)
{
    ASSERT_TRUE(fs::is_directory(kSuite / "g")) << kSuite;
    EXPECT_FALSE(BmpFilesIn("g").empty());
    EXPECT_FALSE(BmpFilesIn("q").empty());
    EXPECT_FALSE(BmpFilesIn("b").empty());
}

// Every good file decodes to its reference exactly. (16-bit levels scale to
// the nearest 8-bit level, which is how the references were made.) The
// non-square file is compared with its picture at stored size.
TEST(BmpSuite, GoodFilesMatchTheirReferences)
{
    const auto references = ReferenceMap();
    for (const std::string& file : BmpFilesIn("g")) {
        SCOPED_TRACE(file);
        const auto found = references.find(file);
        ASSERT_NE(found, references.end()) << "no reference listed";
        const std::string reference = file == "g/pal8nonsquare.bmp" ? "pal8nonsquare-e" : found->second;
        Picture picture;
        ASSERT_NO_THROW(picture = Decode(file));
        ExpectMatchesReference(picture, reference, 0);
    }
}

// What the reader does with each questionable file; the reasons are in
// tests/data/bmpsuite/DECISIONS.md.
struct Questionable {
    const char* file;
    const char* reference; // nullptr: refused with `message`
    int tolerance = 0;
    bool opaqueOnly = false;
    const char* message = nullptr;
};

const Questionable kQuestionable[] = {
    {"q/pal1huffmsb.bmp", nullptr, 0, false, "Bitmap ist ungültig"},   // OS/2 Huffman 1D coding
    {"q/pal1p1.bmp", "pal1p1"},                                        // one-colour table
    {"q/pal2.bmp", nullptr, 0, false, "Bitmap ist ungültig"},          // 2 bits per pixel
    {"q/pal2color.bmp", nullptr, 0, false, "Bitmap ist ungültig"},     // 2 bits per pixel
    {"q/pal4rlecut.bmp", "pal4rlecut-b"},                              // skipped pixels black
    {"q/pal4rletrns.bmp", "pal4rletrns-b"},                            // skipped pixels black
    {"q/pal8offs.bmp", "pal8"},                                        // gap before the pixels
    {"q/pal8os2-hs.bmp", "pal8"},                                      // file header fields unused
    {"q/pal8os2-sz.bmp", "pal8"},
    {"q/pal8os2sp.bmp", "pal8"},                                       // short table, offset ends it
    {"q/pal8os2v2-16.bmp", nullptr, 0, false, "Bitmap ist ungültig"},  // 16-byte header
    {"q/pal8os2v2-40sz.bmp", "pal8"},
    {"q/pal8os2v2-sz.bmp", "pal8"},
    {"q/pal8os2v2.bmp", "pal8"},                                       // 64-byte OS/2 header
    {"q/pal8oversizepal.bmp", "pal8"},                                 // 300 colours, 256 reachable
    {"q/pal8rlecut.bmp", "pal8rlecut-b"},
    {"q/pal8rletrns.bmp", "pal8rletrns-b"},
    {"q/rgb16-231.bmp", "rgb16-231"},
    {"q/rgb16-3103.bmp", "rgb16-3103"},
    {"q/rgb16faketrns.bmp", "rgb16"},                                  // unused bit is not alpha
    {"q/rgb24jpeg.bmp", nullptr, 0, false, "Bitmap ist ungültig"},     // embedded JPEG
    {"q/rgb24largepal.bmp", "rgb24"},
    {"q/rgb24lprof.bmp", "rgb24"},                                     // linked profile not followed
    {"q/rgb24png.bmp", nullptr, 0, false, "Bitmap ist ungültig"},      // embedded PNG
    {"q/rgb24rle24.bmp", nullptr, 0, false, "Bitmap ist ungültig"},    // OS/2 RLE24
    {"q/rgb32-111110.bmp", "rgb24", 1},                                // 11/11/10-bit channels
    {"q/rgb32-7187.bmp", "rgb32-7187", 1},
    {"q/rgb32-xbgr.bmp", "rgb24"},
    {"q/rgb32fakealpha.bmp", "rgb24"},                                 // unused bits are not alpha
    {"q/rgb32h52.bmp", "rgb24"},
    {"q/rgba16-1924.bmp", "rgba16-1924", 0, true},                    // alpha bits dropped
    {"q/rgba16-4444.bmp", "rgba16-4444", 0, true},
    {"q/rgba16-5551.bmp", "rgba16-5551", 0, true},
    {"q/rgba32-1.bmp", "rgba32", 0, true},
    {"q/rgba32-1010102.bmp", "rgba32-1010102", 0, true},
    {"q/rgba32-2.bmp", "rgba32", 0, true},
    {"q/rgba32-61754.bmp", "rgba32-61754", 1, true},
    {"q/rgba32-81284.bmp", "rgba32-81284", 1, true},
    {"q/rgba32abf.bmp", nullptr, 0, false, "Bitmap ist ungültig"},     // alpha bit-field compression
    {"q/rgba32h56.bmp", "rgba32", 0, true},
    {"q/rgba64.bmp", nullptr, 0, false, "Bitmap ist ungültig"},        // 64 bits per pixel
};

TEST(BmpSuite, QuestionableFilesAreDecodedOrRefusedAsDecided)
{
    std::set<std::string> decided;
    for (const Questionable& q : kQuestionable) {
        SCOPED_TRACE(q.file);
        decided.insert(q.file);
        if (q.reference == nullptr) {
            EXPECT_EQ(Refusal(q.file), std::optional<std::string>(q.message));
            continue;
        }
        Picture picture;
        ASSERT_NO_THROW(picture = Decode(q.file));
        ExpectMatchesReference(picture, q.reference, q.tolerance, q.opaqueOnly);
    }
    for (const std::string& file : BmpFilesIn("q"))
        EXPECT_TRUE(decided.count(file)) << file << " has no decision in the table";
}

// Bad files: refused with one of the reader's messages, or decoded into a
// picture of the size the header states (the suite's files are 127 x 64).
// The sanitizer build checks that decoding touches nothing it should not.
struct Bad {
    const char* file;
    const char* message; // nullptr: decoded
};

const Bad kBad[] = {
    {"b/badbitcount.bmp", "Bitmap ist ungültig"},     // 30000 bits per pixel
    {"b/badbitssize.bmp", nullptr},                   // image-size field beyond the file: what is there
    {"b/baddens1.bmp", nullptr},                      // resolution fields are not used
    {"b/baddens2.bmp", nullptr},
    {"b/badfilesize.bmp", nullptr},                   // file-size field is not used
    {"b/badheadersize.bmp", nullptr},                 // 66-byte header is read whole
    {"b/badpalettesize.bmp", "Stream-Read-Fehler"},   // colour table beyond the file
    {"b/badplanes.bmp", "Bitmap ist ungültig"},       // planes not 1
    {"b/badrle.bmp", nullptr},                        // runs past the row end are dropped
    {"b/badrle4.bmp", nullptr},
    {"b/badrle4bis.bmp", nullptr},                    // deltas out of the row
    {"b/badrle4ter.bmp", nullptr},
    {"b/badrlebis.bmp", nullptr},
    {"b/badrleter.bmp", nullptr},
    {"b/badwidth.bmp", "Bitmap ist ungültig"},        // negative width
    {"b/pal8badindex.bmp", nullptr},                  // indices beyond the table are black
    {"b/reallybig.bmp", "Bitmap ist ungültig"},       // 3000000 x 2000000 pixels
    {"b/rgb16-880.bmp", nullptr},
    {"b/rletopdown.bmp", nullptr},                    // run-length data read from the top
    {"b/shortfile.bmp", nullptr},                     // what the file holds, the rest black
};

TEST(BmpSuite, BadFilesAreRefusedOrDecodedSafely)
{
    std::set<std::string> decided;
    for (const Bad& bad : kBad) {
        SCOPED_TRACE(bad.file);
        decided.insert(bad.file);
        if (bad.message != nullptr) {
            EXPECT_EQ(Refusal(bad.file), std::optional<std::string>(bad.message));
            continue;
        }
        Picture picture;
        ASSERT_NO_THROW(picture = Decode(bad.file));
        EXPECT_EQ(picture.width, 127);
        EXPECT_EQ(picture.height, 64);
    }
    for (const std::string& file : BmpFilesIn("b"))
        EXPECT_TRUE(decided.count(file)) << file << " has no decision in the table";
}

// The bit-field file with masks 0xFF00 / 0x00FF / 0 has a reference marked
// as uncertain in the suite; ours matches it.
TEST(BmpSuite, BadFileWithAReferenceMatchesIt)
{
    ExpectMatchesReference(Decode("b/rgb16-880.bmp"), "rgb16-880", 0);
}

TEST(BmpSuite, BitmapArrayIsNotABitmap)
{
    EXPECT_EQ(Refusal("x/ba-bm.bmp"), std::optional<std::string>("Bitmap ist ungültig"));
}

} // namespace
