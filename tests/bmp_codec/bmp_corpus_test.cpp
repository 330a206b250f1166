// The BMP fuzzer's files replayed through the reader with the ordinary
// compiler: the seed corpus (which must be exactly what the seed generator
// makes) and the regression files of past findings. Each file decodes to a
// consistent picture or is refused with the reader's own errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "core/image/bmp_codec.h"
#include "fuzz/bmp_seeds.h"
#include "platform/errors.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The fuzzer runs with -max_len=36000; files stay below this, so the work
// of one decode is bounded by a small input (and the reader's pixel cap).
constexpr std::uintmax_t kLargestFuzzFile = 36000;

const fs::path kFuzzFolder = fs::path(PLANEPLOT_SOURCE_DIR) / "fuzz";

// Fixtures are read with the test's own file code, never the product's.
using test_support::ReadFileBytes;

std::map<std::string, Bytes> FilesIn(const fs::path& folder)
{
    std::map<std::string, Bytes> files;
    if (!fs::is_directory(folder))
        return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return files;
}

// What the fuzz target accepts: a picture whose size and pixels agree, or a
// refusal with the reader's messages.
void ExpectDecodedOrRefused(const std::string& name, const Bytes& file)
{
    SCOPED_TRACE(name);
    EXPECT_LE(file.size(), kLargestFuzzFile);
    try {
        const Picture picture = DecodeBmp(file);
        ASSERT_GE(picture.width, 0);
        ASSERT_GE(picture.height, 0);
        ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
        EXPECT_LE(static_cast<std::int64_t>(picture.pixels.size()), kMaxDecodedPixels);
        EXPECT_TRUE(std::all_of(picture.pixels.begin(), picture.pixels.end(),
                                [](TColor c) { return (c & 0xFF000000u) == 0; }));
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream-Read-Fehler");
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), "Bitmap ist ungültig");
    }
}

TEST(BmpCorpus, CommittedSeedsAreWhatTheGeneratorMakes)
{
    const std::map<std::string, Bytes> committed = FilesIn(kFuzzFolder / "corpus");
    std::map<std::string, Bytes> generated;
    for (const BmpSeed& seed : BmpSeedFiles())
        generated[seed.name] = seed.bytes;
    ASSERT_FALSE(generated.empty());
    for (const auto& [name, bytes] : generated) {
        const auto found = committed.find(name);
        ASSERT_NE(found, committed.end()) << name << " is missing: run make_bmp_corpus fuzz/corpus";
        EXPECT_EQ(found->second, bytes) << name << " differs: run make_bmp_corpus fuzz/corpus";
    }
    for (const auto& entry : committed)
        EXPECT_TRUE(generated.count(entry.first)) << entry.first << " is no seed (findings go to fuzz/regressions)";
}

// The seeds are what their names say: "bad-" files are refused, all others
// (the accepted forms and the damaged ones) decode.
TEST(BmpCorpus, SeedsDecodeOrAreRefusedAsNamed)
{
    for (const auto& [name, bytes] : FilesIn(kFuzzFolder / "corpus")) {
        ExpectDecodedOrRefused(name, bytes);
        bool refused = false;
        try {
            DecodeBmp(bytes);
        } catch (const Exception&) {
            refused = true;
        }
        EXPECT_EQ(refused, name.rfind("bad-", 0) == 0) << name;
    }
}

TEST(BmpCorpus, RegressionsDecodeOrAreRefused)
{
    for (const auto& [name, bytes] : FilesIn(kFuzzFolder / "regressions"))
        ExpectDecodedOrRefused(name, bytes);
}

// The picture, or the refusal's message.
std::pair<std::string, Picture> Outcome(const Bytes& file)
{
    try {
        return {"", DecodeBmp(file)};
    } catch (const Exception& error) {
        return {error.Message(), Picture{}};
    }
}

// Loading a file reads only as far as its headers say the reader goes
// (BmpBytesUsed). For every file of the fuzzer's seeds, findings and
// bmpsuite, with junk after it, those first bytes decode as the whole does.
TEST(BmpCorpus, NothingPastTheBytesTheHeadersNameChangesThePicture)
{
    const fs::path suite = fs::path(PLANEPLOT_TEST_DATA) / "bmpsuite";
    std::size_t checked = 0;
    for (const fs::path& folder : {kFuzzFolder / "corpus", kFuzzFolder / "regressions", suite / "g", suite / "q",
                                   suite / "b", suite / "x"})
        for (const auto& [name, bytes] : FilesIn(folder)) {
            SCOPED_TRACE(folder.filename().string() + "/" + name);
            Bytes longer = bytes;
            longer.resize(bytes.size() + 4096, 0x5A);
            const std::uint64_t used = BmpBytesUsed(std::span(longer).first(kBmpLayoutBytes));
            const auto [refusal, picture] = Outcome(longer);
            const auto [prefixRefusal, prefixPicture] =
                Outcome(Bytes(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(used, longer.size()))));
            EXPECT_EQ(prefixRefusal, refusal);
            EXPECT_EQ(prefixPicture.width, picture.width);
            EXPECT_EQ(prefixPicture.height, picture.height);
            EXPECT_TRUE(prefixPicture.pixels == picture.pixels);
            ++checked;
        }
    EXPECT_GT(checked, 100u); // the folders are there
}

} // namespace
