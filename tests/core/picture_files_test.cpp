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

} // namespace
