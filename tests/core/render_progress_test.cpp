// The progress observer of the row renderer: told of the start, of rows done
// (one call at a time, counts rising) and of the end, also of a failed render.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/render/row_render.h"

namespace {

// Logs only the start and the end as events; RowsDone is checked on the spot and counted, so a
// test can compare the event list exactly however many progress calls a render makes.
class RecordingProgress final : public RenderProgress {
public:
    void Started(int rows) override
    {
        // One observer may see several renders: with 300 left over from the first, the second
        // one's first count would fail the rising check.
        lastDone_ = 0;
        Log("start " + std::to_string(rows));
    }
    void RowsDone(int done, int rows) override
    {
        // Two workers inside at once would be a race in a real observer.
        EXPECT_FALSE(inside_.exchange(true)) << "RowsDone called concurrently";
        EXPECT_EQ(rows, expectedRows);
        EXPECT_GT(done, lastDone_);
        EXPECT_LE(done, rows);
        lastDone_ = done;
        ++calls;
        inside_.store(false);
    }
    void Finished() override { Log("finish"); }

    std::vector<std::string> events;
    int expectedRows = 0;
    int calls = 0;

private:
    void Log(const std::string& event)
    {
        std::lock_guard lock(mutex_);
        events.push_back(event);
    }
    std::atomic<bool> inside_{false};
    // Neither atomic nor under the mutex, like calls: both rely on RowsDone calls not overlapping,
    // which inside_ checks.
    int lastDone_ = 0;
    std::mutex mutex_;
};

// Installs the observer for one test and removes it again.
class RenderProgressTest : public ::testing::Test {
protected:
    void SetUp() override { SetRenderProgress(&progress_); }
    // Runs after a failed test body too, so no pointer to progress_ outlives the fixture.
    void TearDown() override { SetRenderProgress(nullptr); }
    RecordingProgress progress_;
};

// Gives each pixel its row number, so row 299 must hold 299 after a render, and raises done once
// per pixel.
void PaintRow(int y, std::span<TColor> row, int& done)
{
    for (TColor& pixel : row) {
        pixel = static_cast<TColor>(y);
        ++done;
    }
}

TEST(RenderProgress, ReportsStartRowsAndEndOfEachRender)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        RecordingProgress progress;
        progress.expectedRows = 300;
        SetRenderProgress(&progress);
        Picture picture = MakeWhitePicture(20, 300);
        RenderRows(picture, PaintRow, threads);
        RenderRows(picture, PaintRow, threads);
        // Must come before progress goes out of scope at the end of this pass.
        SetRenderProgress(nullptr);
        EXPECT_EQ(progress.events, (std::vector<std::string>{"start 300", "finish", "start 300", "finish"}));
        EXPECT_GE(progress.calls, 2);
        EXPECT_EQ(picture.At(3, 299), 299u);
    }
}

TEST_F(RenderProgressTest, AFailedRenderStillEnds)
{
    progress_.expectedRows = 40;
    Picture picture = MakeWhitePicture(5, 40);
    // Row 7 throws before it paints or counts a pixel; the other rows paint as usual.
    const RowFunction failAtRow7 = [](int y, std::span<TColor> row, int& done) {
        if (y == 7)
            throw std::runtime_error("row 7");
        PaintRow(y, row, done);
    };
    EXPECT_THROW(RenderRows(picture, failAtRow7, 3), std::runtime_error);
    EXPECT_EQ(progress_.events, (std::vector<std::string>{"start 40", "finish"}));
}

TEST(RenderProgressOff, NothingIsReportedWithoutAnObserver)
{
    RecordingProgress unused;
    // Installed and then removed, so the test shows that a null pointer detaches an observer, not
    // merely that none was set.
    SetRenderProgress(&unused);
    SetRenderProgress(nullptr);
    Picture picture = MakeWhitePicture(4, 10);
    RenderRows(picture, PaintRow, 2);
    EXPECT_TRUE(unused.events.empty());
    EXPECT_EQ(unused.calls, 0);
}

} // namespace
