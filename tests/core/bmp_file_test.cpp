// Saving and loading BMP files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/bmp_codec.h"
#include "core/picture_files.h"
#include "tests/core/temp_folder.h"
#include "platform/errors.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector here, not an error, so a missing file shows
// up as a mismatch against the non-empty bytes a test expects.
Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates, so a second call with the same name replaces the earlier content completely.
void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every pixel depends on its column and row, so swapped channels, flipped rows or shifted columns
// change the result. Pixel (2, 3) is 14 | 15 << 8 | 5 << 16 = 0x050F0E: red 14, green 15, blue 5.
// Beyond x = 36 (7 x 36 = 252) the red term runs into the green bits, which is harmless as the
// value stays within 24 bits.
Picture Gradient(int width, int height)
{
    Picture picture = MakeWhitePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(picture, x, y, static_cast<TColor>((x * 7) | (y * 5) << 8 | ((x + y) & 0xFF) << 16));
    return picture;
}

// A fresh folder per test, removed afterwards.
class BmpFiles : public TempFolderTest {
protected:
    BmpFiles() : TempFolderTest("bmp") {}
    std::string Name(const std::string& leaf) const { return (folder_ / leaf).string(); }
    // Lists whatever is in the folder, so a temporary file left by a save makes the comparison
    // fail. Sorted because directory_iterator gives no fixed order.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

};

// The message is what tells the errors apart here, since any class derived from Exception is
// caught. Failures are recorded without leaving the calling test, so its later checks and clean-up
// still run.
template <typename Action>
void ExpectError(Action action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), message);
    }
}

TEST_F(BmpFiles, SaveWritesTheEncodedPictureAndLoadReadsItBack)
{
    // 37 pixels make rows of 111 bytes, which BMP fills up to 112, so the round trip covers the
    // fill byte too.
    const Picture picture = Gradient(37, 11);
    const std::string name = Name("picture.bmp");
    SaveBmpFile(picture, name);
    EXPECT_EQ(ReadBytes(name), EncodeBmp(picture, kSavedBitsPerPixel));
    const Picture back = LoadBmpFile(name);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.pixels, picture.pixels);
    EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"}); // no temporary file left
}

TEST_F(BmpFiles, SavingAgainReplacesTheFile)
{
    const std::string name = Name("twice.bmp");
    SaveBmpFile(Gradient(100, 100), name);
    // The second picture is much smaller (54 + 2 x 12 = 78 bytes after 54 + 100 x 300 = 30054), so
    // any old bytes left at the end would be noticed.
    const Picture second = Gradient(3, 2);
    SaveBmpFile(second, name);
    EXPECT_EQ(ReadBytes(name), EncodeBmp(second));
    EXPECT_EQ(Entries(), std::vector<std::string>{"twice.bmp"});
}

TEST_F(BmpFiles, NameWithoutBmpExtensionStillGetsBmpData)
{
    const std::string name = Name("picture.png");
    SaveBmpFile(Gradient(4, 4), name);
    const Bytes bytes = ReadBytes(name);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
}

TEST_F(BmpFiles, ReplacingKeepsTheFilesPermissions)
{
    const std::string name = Name("kept.bmp");
    WriteBytes(name, {1, 2, 3});
    // Mode 0640 is neither the 0600 of a typical temporary file nor the 0644 of a new file under
    // umask 022, so it has to be carried over from the old file.
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SaveBmpFile(Gradient(2, 2), name);
    EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(BmpFiles, SavingThroughALinkUpdatesTheLinkedFile)
{
    const std::string target = Name("target.bmp");
    const std::string link = Name("link.bmp");
    WriteBytes(target, {1, 2, 3});
    fs::create_symlink(target, link);
    SaveBmpFile(Gradient(2, 2), link);
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // the target at its three old bytes.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), EncodeBmp(Gradient(2, 2)));
}

TEST_F(BmpFiles, FolderMissingCreatesNothing)
{
    const std::string name = Name("missing/picture.bmp");
    ExpectError([&] { SaveBmpFile(Gradient(2, 2), name); }, "Datei " + name + " kann nicht erstellt werden");
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(BmpFiles, UncreatableNamesAreRefused)
{
    fs::create_directory(folder_ / "folder");
    WriteBytes(folder_ / "plain", {1});
    const std::string names[] = {
        "",                                  // no name at all
        Name("folder"),                      // a folder
        Name("trailing/"),                   // names a folder, not a file
        Name("plain/picture.bmp"),           // a file where a folder should be
        Name(std::string(300, 'x') + ".bmp") // longer than a file name may be
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ExpectError([&] { SaveBmpFile(Gradient(2, 2), name); }, "Datei " + name + " kann nicht erstellt werden");
    }
    // Neither refused name may leave anything behind, in the outer folder or in the inner one. The
    // extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
}

// Replacing a file by renaming needs write permission on the folder only, so the file's own mode
// must be respected separately. There is no skip for the superuser here: the refusal is expected
// for root as well.
TEST_F(BmpFiles, ReadOnlyFileIsLeftUntouched)
{
    const std::string name = Name("readonly.bmp");
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(name, old);
    fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ExpectError([&] { SaveBmpFile(Gradient(2, 2), name); }, "Datei " + name + " kann nicht erstellt werden");
    EXPECT_EQ(ReadBytes(name), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"readonly.bmp"});
}

TEST_F(BmpFiles, ReadOnlyFolderCreatesNothing)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may create files in any folder";
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string name = Name("picture.bmp");
    ExpectError([&] { SaveBmpFile(Gradient(2, 2), name); }, "Datei " + name + " kann nicht erstellt werden");
    // Write permission has to come back before the test ends, so that the folder can be removed.
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_TRUE(Entries().empty());
}

// A write that fails part-way (here the process's file-size limit stands in
// for a full disk) reports the write error and keeps the earlier file.
TEST_F(BmpFiles, FailedWriteKeepsTheEarlierFile)
{
    const std::string name = Name("earlier.bmp");
    SaveBmpFile(Gradient(3, 3), name);
    const Bytes earlier = ReadBytes(name);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ ends the process by default. Ignored, it lets the write beyond the limit fail with
    // EFBIG, which the save can report; this must be in place before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so an unprivileged process can raise it again. The 691254
    // bytes of the 480 x 480 picture are cut off at 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threwWriteError = false;
    try {
        SaveBmpFile(Gradient(480, 480), name);
    } catch (const EWriteError& error) {
        // The outcome is only noted here and checked later, because the limit holds for the whole
        // process, including test output sent to a file. All exceptions are caught so that the
        // limit and the signal handler are restored.
        threwWriteError = error.Message() == "Stream-Write-Fehler";
    } catch (...) {
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threwWriteError);
    EXPECT_EQ(ReadBytes(name), earlier);
    EXPECT_EQ(Entries(), std::vector<std::string>{"earlier.bmp"});
}

TEST_F(BmpFiles, NeverDrawnRasterWritesNothing)
{
    const PictureRaster raster;
    SaveRaster(raster, Name("never.bmp"));
    // SaveBmpFile raises an error for a missing folder, so silence here shows that no write is
    // attempted.
    SaveRaster(raster, Name("missing/never.bmp")); // not even an error
    EXPECT_TRUE(Entries().empty());
}

TEST_F(BmpFiles, UsedRasterIsSaved)
{
    PictureRaster raster;
    raster.Use(480, 480);
    SaveRaster(raster, Name("white.bmp"));
    // 54 header bytes + 480 rows x 1440 bytes; 1440 is a multiple of 4, so no fill bytes are
    // added.
    EXPECT_EQ(fs::file_size(Name("white.bmp")), 691254u);
    const Picture back = LoadBmpFile(Name("white.bmp"));
    EXPECT_EQ(back.pixels, raster.Current().pixels);
}

TEST_F(BmpFiles, LoadRefusesWhatCannotBeOpened)
{
    fs::create_directory(folder_ / "folder");
    // A missing file, a folder and an empty name. Linux lets a folder be opened for reading and
    // fails only at the read, so a successful open alone does not prove that there is a file to
    // load.
    for (const std::string& name : {Name("00.bmp"), Name("folder"), std::string("")}) {
        SCOPED_TRACE(name);
        ExpectError([&] { LoadBmpFile(name); }, "Datei " + name + " kann nicht geöffnet werden");
    }
}

// Zero bytes count as an empty picture, whereas a file that starts and then breaks off is a read
// error, as the next test shows.
TEST_F(BmpFiles, LoadEmptyFileGivesEmptyPicture)
{
    WriteBytes(Name("00.bmp"), {});
    EXPECT_TRUE(LoadBmpFile(Name("00.bmp")).Empty());
}

TEST_F(BmpFiles, LoadPassesTheReadersRefusals)
{
    // The signature is right but the header ends after four bytes, hence the read error. The 20
    // bytes below are enough for the 14-byte file header but lack the BM signature, hence the
    // invalid-graphic error.
    WriteBytes(Name("bad.bmp"), {'B', 'M', 1, 2});
    EXPECT_THROW(LoadBmpFile(Name("bad.bmp")), EReadError);
    WriteBytes(Name("bad.bmp"), Bytes(20, 'x'));
    EXPECT_THROW(LoadBmpFile(Name("bad.bmp")), EInvalidGraphic);
}

} // namespace
