// Pictures as BMP files: what a save writes and a load reads back, the
// raster of an image control, and the file and codec errors passed on.
// How a file is replaced (and kept on failure) is tested with the file code
// itself, in tests/platform/files_test.cpp.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/image/bmp_codec.h"
#include "core/image/picture_files.h"
#include "platform/errors.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ReadFileBytes;
using test_support::WriteFileBytes;

Picture Gradient(int width, int height)
{
    Picture picture = MakeWhitePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(picture, x, y, static_cast<TColor>((x * 7) | (y * 5) << 8 | ((x + y) & 0xFF) << 16));
    return picture;
}

class PictureFiles : public test_support::TempFolderTest {
protected:
    PictureFiles() : TempFolderTest("picture") {}
    std::vector<std::string> Entries() const { return test_support::FolderEntries(folder_); }
};

TEST_F(PictureFiles, SaveWritesTheEncodedPictureAndLoadReadsItBack)
{
    const Picture picture = Gradient(37, 11);
    const std::string name = Name("picture.bmp");
    SaveBmpFile(picture, name);
    EXPECT_EQ(ReadFileBytes(name), EncodeBmp(picture, kSavedBitsPerPixel));
    const Picture back = LoadBmpFile(name);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.pixels, picture.pixels);
    EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"}); // no temporary file left
}

TEST_F(PictureFiles, NameWithoutBmpExtensionStillGetsBmpData)
{
    const std::string name = Name("picture.png");
    SaveBmpFile(Gradient(4, 4), name);
    EXPECT_EQ(ReadFileBytes(name), EncodeBmp(Gradient(4, 4)));
}

// The save reports the file code's errors unchanged and keeps the earlier file.
TEST_F(PictureFiles, SaveReportsTheFileErrors)
{
    const std::string missing = Name("missing/picture.bmp");
    try {
        SaveBmpFile(Gradient(2, 2), missing);
        ADD_FAILURE() << "no error for " << missing;
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Datei " + missing + " kann nicht erstellt werden");
    }

    // A write cut short (the file-size limit stands in for a full disk).
    const std::string name = Name("earlier.bmp");
    SaveBmpFile(Gradient(3, 3), name);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threwWriteError = false;
    try {
        SaveBmpFile(Gradient(480, 480), name);
    } catch (const EWriteError& error) {
        threwWriteError = error.Message() == "Stream-Write-Fehler";
    } catch (...) {
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threwWriteError);
    EXPECT_EQ(ReadFileBytes(name), EncodeBmp(Gradient(3, 3)));
    EXPECT_EQ(Entries(), std::vector<std::string>{"earlier.bmp"});
}

TEST_F(PictureFiles, NeverDrawnRasterWritesNothing)
{
    const PictureRaster raster;
    SaveRaster(raster, Name("never.bmp"));
    SaveRaster(raster, Name("missing/never.bmp")); // not even an error
    EXPECT_TRUE(Entries().empty());
}

TEST_F(PictureFiles, UsedRasterIsSaved)
{
    PictureRaster raster;
    raster.Use(480, 480);
    SaveRaster(raster, Name("white.bmp"));
    EXPECT_EQ(fs::file_size(Name("white.bmp")), 691254u);
    const Picture back = LoadBmpFile(Name("white.bmp"));
    EXPECT_EQ(back.pixels, raster.Current().pixels);
}

// What a load makes of each kind of file: the file code's open error, the
// codec's refusals, and the empty picture of an empty file.
TEST_F(PictureFiles, LoadPassesOnTheErrorsOfFileAndCodec)
{
    const std::string missing = Name("00.bmp");
    try {
        LoadBmpFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Datei " + missing + " kann nicht geöffnet werden");
    }
    WriteFileBytes(folder_ / "empty.bmp", {});
    EXPECT_TRUE(LoadBmpFile(Name("empty.bmp")).Empty());
    WriteFileBytes(folder_ / "short.bmp", {'B', 'M', 1, 2});
    EXPECT_THROW(LoadBmpFile(Name("short.bmp")), EReadError);
    WriteFileBytes(folder_ / "junk.bmp", Bytes(20, 'x'));
    EXPECT_THROW(LoadBmpFile(Name("junk.bmp")), EInvalidGraphic);
}

// A file padded far beyond its pixels, here sparse files of a tebibyte that
// cost nothing on disk, is read only as far as its headers say: a strip, a
// picture larger than the first read, and run-length data whose image-size
// field claims 4 GiB (read up to kMaxBmpFileRead, the rest as if cut off).
// Reading such a file whole would need a tebibyte of memory.
TEST_F(PictureFiles, LoadReadsOnlyWhatTheHeadersNeedOfAnyLongFile)
{
    const Picture strip = test_support::StripWithColourPerColumn();
    const Picture large = Gradient(200, 200); // 120054 bytes: more than the first read
    // 2 x 1 at 8 bits, RLE8, the image-size field 4 GiB - 1; a table of 256
    // colours, black but for blue at index 1; then a run of two pixels of
    // colour 1, and the zeros of the padding (each an end of row).
    Bytes runLength = EncodeBmp(MakeWhitePicture(2, 1));
    runLength.resize(54);
    runLength[28] = 8;
    runLength[30] = 1;
    runLength[34] = runLength[35] = runLength[36] = runLength[37] = 0xFF;
    runLength.resize(54 + 4 * 256, 0);
    runLength[54 + 4] = 0xFF;
    runLength.insert(runLength.end(), {2, 1});
    Picture blueThenBlack = MakeWhitePicture(2, 1);
    blueThenBlack.pixels = {0xFF0000, 0xFF0000};
    struct PaddedCase {
        const char* name;
        Bytes file;
        Picture expected;
    };
    for (const PaddedCase& c : {PaddedCase{"strip", EncodeBmp(strip), strip}, PaddedCase{"large", EncodeBmp(large), large},
                                PaddedCase{"run-length", runLength, blueThenBlack}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder_ / "00.bmp";
        WriteFileBytes(file, c.file);
        fs::resize_file(file, std::uintmax_t{1} << 40);
        const Picture loaded = LoadBmpFile(file.string());
        EXPECT_EQ(loaded.width, c.expected.width);
        EXPECT_EQ(loaded.height, c.expected.height);
        EXPECT_TRUE(loaded.pixels == c.expected.pixels);
    }
}

} // namespace
