// PNG files that carry a view: saved and loaded back, and every way a file
// can fail to hold one, with the message the user reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/image/png_codec.h"
#include "core/view/view_record_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;

class ViewRecordFiles : public test_support::TempFolderTest {
protected:
    ViewRecordFiles() : TempFolderTest("viewfiles") {}

    // The message of the EViewRecordError a load throws; "" for none.
    std::string LoadRefusal(const std::string& name) const
    {
        try {
            LoadViewRecordFromPng(Name(name));
        } catch (const EViewRecordError& error) {
            return error.Message();
        }
        return "";
    }
    std::string Quoted(const std::string& name) const { return "'" + Name(name) + "'"; }
};

ViewRecord EulerRecord()
{
    return PlotterRecord{ViewProgram::EulerPlotB, {0.140625, -0.75, 0x1p-40}, "1,80", 1.8, 480};
}

ViewRecord ExplorerView()
{
    ExplorerRecord record;
    record.mandelView = {-0.5L, 0.0L, 2.0L};
    record.juliaView = {0.0L, -0.0L, 0x1p-60L};
    record.parameterRe = -0.6180339887498948482L;
    record.parameterIm = 0.1L;
    record.picture = ExplorerPicture::JuliaXXL;
    record.size = 1600;
    return record;
}

TEST_F(ViewRecordFiles, ASavedRecordLoadsBackWithThePicture)
{
    const Picture picture = test_support::VariedPicture(37, 11);
    for (const ViewRecord& record : {EulerRecord(), ExplorerView()}) {
        SCOPED_TRACE(ViewProgramName(ProgramOf(record)));
        SavePngWithRecord(picture, record, Name("view.png"));
        EXPECT_TRUE(SameRecord(LoadViewRecordFromPng(Name("view.png")), record));
        // The file is the codec's, pixels and all.
        EXPECT_TRUE(test_support::ReadFileBytes(folder_ / "view.png") == EncodePng(picture, WriteViewRecord(record)));
    }
    EXPECT_EQ(test_support::FolderEntries(folder_), std::vector<std::string>{"view.png"}) << "stray files";
}

TEST_F(ViewRecordFiles, ASaveThatCannotCreateTheFileLeavesNothing)
{
    EXPECT_THROW(SavePngWithRecord(test_support::VariedPicture(3, 3), EulerRecord(), Name("missing/view.png")),
                 EFCreateError);
    EXPECT_TRUE(test_support::FolderEntries(folder_).empty());
}

TEST_F(ViewRecordFiles, FilesThatCannotBeOpened)
{
    fs::create_directory(folder_ / "folder.png");
    for (const char* name : {"missing.png", "folder.png"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(LoadViewRecordFromPng(Name(name)), EFOpenError);
    }
}

TEST_F(ViewRecordFiles, FilesWithoutAViewSayWhy)
{
    const Picture picture = test_support::VariedPicture(8, 8);
    const Bytes withView = EncodePng(picture, WriteViewRecord(EulerRecord()));
    Bytes damaged = withView;
    damaged[40] ^= 0x20; // inside the view chunk: its CRC no longer fits
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty.png", {}, "ist keine PNG-Datei"},
        {"bitmap.png", Bytes{'B', 'M', 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, "ist keine PNG-Datei"},
        {"text.png", Bytes{'p', 'l', 'a', 'n', 'e', 'p', 'l', 'o', 't'}, "ist keine PNG-Datei"},
        {"cut.png", Bytes(withView.begin(), withView.begin() + 60), "ist beschädigt"},
        {"damaged.png", damaged, "ist beschädigt"},
        {"plain.png", EncodePng(picture), "enthält keine planeplot-Ansicht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::WriteFileBytes(folder_ / c.name, c.bytes);
        const std::string expected = std::string(c.message) == "ist beschädigt"
                                         ? "Die PNG-Datei " + Quoted(c.name) + " ist beschädigt"
                                         : "Die Datei " + Quoted(c.name) + " " + c.message;
        EXPECT_EQ(LoadRefusal(c.name), expected);
    }
}

TEST_F(ViewRecordFiles, TheChunksTextIsReadAsARecord)
{
    // What the record reader refuses, it refuses here with its own message:
    // no record at all, and a record longer than the record limit.
    const Picture picture = test_support::VariedPicture(2, 2);
    const std::string longRecord = WriteViewRecord(EulerRecord()) + std::string(kMaxViewRecordSize, '#');
    for (const std::string& text : {std::string("just a text"), longRecord}) {
        test_support::WriteFileBytes(folder_ / "odd.png", EncodePng(picture, text));
        std::string fromText;
        try {
            ReadViewRecord(text);
        } catch (const EViewRecordError& error) {
            fromText = error.Message();
        }
        ASSERT_FALSE(fromText.empty());
        EXPECT_EQ(LoadRefusal("odd.png"), fromText);
    }
}

TEST_F(ViewRecordFiles, OnlyTheStartOfAHugeFileIsRead)
{
    // A 4 GiB file (sparse: it takes no room) behind a saved view: the view
    // loads, without the rest being read.
    SavePngWithRecord(test_support::VariedPicture(5, 5), ExplorerView(), Name("huge.png"));
    const int fd = ::open(Name("huge.png").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const bool grown = ::ftruncate(fd, off_t{4} << 30) == 0;
    ::close(fd);
    if (!grown)
        GTEST_SKIP() << "no room for a sparse 4 GiB file here";
    EXPECT_TRUE(SameRecord(LoadViewRecordFromPng(Name("huge.png")), ExplorerView()));
}

TEST_F(ViewRecordFiles, AViewBeyondTheReadLimitIsNotFound)
{
    // Ancillary chunks of 1 MiB each (the reader's chunk limit) push the
    // view chunk past the part of the file that is read.
    const Bytes withView = EncodePng(test_support::VariedPicture(2, 2), WriteViewRecord(EulerRecord()));
    const std::size_t afterHeader = 8 + 12 + 13;
    Bytes filler = {0, 0x10, 0, 0, 'f', 'i', 'L', 'l'}; // an unknown ancillary chunk of 1 MiB
    filler.resize(filler.size() + kMaxPngHeadChunk);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 4; i < filler.size(); ++i) {
        crc ^= filler[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int shift = 24; shift >= 0; shift -= 8)
        filler.push_back(static_cast<std::uint8_t>(crc >> shift));

    Bytes file(withView.begin(), withView.begin() + afterHeader);
    for (std::size_t i = 0; i * kMaxPngHeadChunk <= kMaxPngViewRead; ++i)
        file.insert(file.end(), filler.begin(), filler.end());
    file.insert(file.end(), withView.begin() + afterHeader, withView.end());
    ASSERT_EQ(ReadPngViewText(file).head, PngHead::Read) << "the file itself is sound";
    test_support::WriteFileBytes(folder_ / "far.png", file);
    EXPECT_EQ(LoadRefusal("far.png"), "Die Datei " + Quoted("far.png") + " enthält keine planeplot-Ansicht");
}

TEST(NamesPngFile, TheSuffixInAnyCase)
{
    for (const char* name : {"a.png", "a.PNG", "a.Png", ".png", "dir.bmp/x.pNg"})
        EXPECT_TRUE(NamesPngFile(name)) << name;
    for (const char* name : {"", "png", "a.bmp", "a.png.bmp", "a.pn", "a_png", "a.png "})
        EXPECT_FALSE(NamesPngFile(name)) << name;
}

} // namespace

// The PNG fuzz target's seeds: the files plane_render wrote carry records of
// every kind, the hand-made ones a tEXt, a zTXt or a compressed iTXt view
// (after a compressed text of another keyword) or none.
TEST(PngViewSeeds, ReadAsTheirNamesSay)
{
    const std::filesystem::path folder = std::filesystem::path(PLANEPLOT_SOURCE_DIR) / "fuzz" / "png_view_corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++files;
        if (name == "no-record.png") {
            EXPECT_THROW(LoadViewRecordFromPng(entry.path().string()), EViewRecordError);
            continue;
        }
        const ViewRecord record = LoadViewRecordFromPng(entry.path().string());
        EXPECT_EQ(ProgramOf(record) == ViewProgram::EscapeExplorer, name.rfind("explorer", 0) == 0);
    }
    EXPECT_GE(files, 6);
}
