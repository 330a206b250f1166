// The row renderer's rule, with a row function whose timing the test decides:
// whatever order the workers finish their rows in, the result must be that of
// the plain loop over rows (outer) and columns (inner). The first failing
// pixel in row order wins, its error comes out unchanged (type and message),
// the pixels before it show the new picture and all others keep their colours.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "core/render/row_render.h"
#include "platform/errors.h"
#include "tests/support/test_support.h"

namespace {

using test_support::NumberedPicture;

// What a failing row throws: arithmetic and platform errors, a standard
// library error and something that is no std::exception at all.
enum class Error { Overflow, FileOpen, Runtime, Foreign };

[[noreturn]] void Throw(Error error, int row)
{
    switch (error) {
    case Error::Overflow: throw EOverflow();
    case Error::FileOpen: throw EFOpenError("zeile" + std::to_string(row) + ".bmp");
    case Error::Runtime: throw std::runtime_error("Zeile " + std::to_string(row));
    case Error::Foreign: throw row;
    }
    throw 0;
}

// The dynamic type and message of an error, to compare what came out with
// what was thrown.
std::string Describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    } catch (int row) {
        return "int: " + std::to_string(row);
    }
}

std::string DescribeThrown(Error error, int row)
{
    try {
        Throw(error, row);
    } catch (...) {
        return Describe(std::current_exception());
    }
}

// One row's behaviour. Rows without a plan compute all their pixels at once.
struct RowPlan {
    int row;
    int failColumn = -1;       // the pixel that fails; -1: the row succeeds
    Error error = Error::Overflow;
    int waitsForRow = -1;      // with several threads: start only after this row ended
    bool slow = false;         // with several threads: then take a while, so that
                               // the others run as far ahead as they may
};

struct RuleCase {
    const char* name;
    int width, height;
    std::vector<RowPlan> plans;
};

const RuleCase kRuleCases[] = {
    {"no failure", 7, 5, {}},
    {"single row, single pixel", 1, 1, {}},
    {"row 0 fails at column 0: nothing changes", 7, 5, {{0, 0}}},
    {"failure at column 0 of a middle row", 7, 5, {{2, 0}}},
    {"failure in the middle of a row", 7, 5, {{1, 4}}},
    {"failure at the very last pixel", 7, 5, {{4, 6}}},
    {"one-column picture", 1, 6, {{3, 0}}},
    {"two failing rows: the earlier one wins", 7, 5, {{3, 1}, {1, 5}}},
    {"a late row fails first, then an early row fails", 7, 6, {{1, 3, Error::Runtime, 4}, {4, 0, Error::FileOpen}}},
    {"a late row fails first, then an early row fails at column 0", 7, 6, {{0, 0, Error::FileOpen, 3}, {3, 5}}},
    {"a late row fails first, the rows before it finish later", 7, 6, {{0, -1, Error::Overflow, 3}, {3, 2, Error::Runtime}}},
    {"rows after the failing one finish before it fails", 7, 7, {{1, 2, Error::Foreign, 5}}},
    {"standard library error", 5, 4, {{2, 3, Error::Runtime}}},
    {"platform file error", 5, 4, {{2, 0, Error::FileOpen}}},
    {"error that is no std::exception", 5, 4, {{3, 4, Error::Foreign}}},
    {"more threads than rows", 9, 2, {{1, 6, Error::Runtime, 0}}},
    // Pictures of many wide rows: the others cannot run ahead of a slow row
    // without limit.
    {"a slow first row holds up the others, then succeeds", 20000, 90, {{0, -1, Error::Overflow, 5, true}}},
    {"a slow first row holds up the others, then fails", 20000, 90, {{0, 1, Error::Runtime, 5, true}}},
    {"a late row fails after many rows, and after later rows ended", 20000, 90, {{70, 2, Error::FileOpen, 74, true}}},
};

const RowPlan* PlanOf(const RuleCase& c, int row)
{
    for (const RowPlan& plan : c.plans)
        if (plan.row == row)
            return &plan;
    return nullptr;
}

TColor NewColour(int x, int y)
{
    return 0x00A00000u + static_cast<TColor>(y * 256 + x);
}

// Pixels a row writes beyond the failing one before it throws (as fast row
// kernels compute several pixels ahead); none of them may become visible.
constexpr TColor kScribble = 0x00EEEEEEu;

// Which rows have ended, so that a row can wait for another one. A wait gives
// up after a long time instead of hanging, and says so.
class RowEvents {
public:
    explicit RowEvents(int rows) : ended_(static_cast<std::size_t>(rows), false) {}

    void End(int row)
    {
        {
            std::lock_guard lock(mutex_);
            ended_[static_cast<std::size_t>(row)] = true;
        }
        changed_.notify_all();
    }

    bool WaitFor(int row)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_[static_cast<std::size_t>(row)]; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> ended_;
};

struct RenderOutcome {
    Picture picture;
    std::optional<std::string> error; // Describe() of what RenderRows threw
    bool waitsKeptTheirOrder = true;
};

RenderOutcome Render(const RuleCase& c, int threads)
{
    RenderOutcome outcome{NumberedPicture(c.width, c.height), std::nullopt, true};
    RowEvents events(c.height);
    std::mutex waitMutex;
    // With one thread the rows run in order and cannot wait for later rows.
    const bool applyWaits = (threads > 0 ? threads : DefaultRenderThreads()) > 1;

    const RowFunction rows = [&](int y, std::span<TColor> row, int& done) {
        const RowPlan* plan = PlanOf(c, y);
        struct EndOnExit {
            RowEvents& events;
            int y;
            ~EndOnExit() { events.End(y); }
        } endOnExit{events, y};
        if (plan != nullptr && plan->waitsForRow >= 0 && applyWaits && !events.WaitFor(plan->waitsForRow)) {
            std::lock_guard lock(waitMutex);
            outcome.waitsKeptTheirOrder = false;
        }
        if (plan != nullptr && plan->slow && applyWaits)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int x = 0; x < static_cast<int>(row.size()); ++x) {
            if (plan != nullptr && x == plan->failColumn) {
                std::fill(row.begin() + x, row.end(), kScribble);
                Throw(plan->error, y);
            }
            row[static_cast<std::size_t>(x)] = NewColour(x, y);
            ++done;
        }
    };

    try {
        RenderRows(outcome.picture, rows, threads);
    } catch (...) {
        outcome.error = Describe(std::current_exception());
    }
    return outcome;
}

// What the plain loop gives: pixel after pixel until the first failure.
RenderOutcome PlainLoop(const RuleCase& c)
{
    RenderOutcome outcome{NumberedPicture(c.width, c.height), std::nullopt, true};
    for (int y = 0; y < c.height; ++y) {
        const RowPlan* plan = PlanOf(c, y);
        for (int x = 0; x < c.width; ++x) {
            if (plan != nullptr && x == plan->failColumn) {
                outcome.error = DescribeThrown(plan->error, y);
                return outcome;
            }
            outcome.picture.pixels[static_cast<std::size_t>(y) * c.width + x] = NewColour(x, y);
        }
    }
    return outcome;
}

TEST(RenderRows, ActsLikeThePlainLoopWhateverOrderTheRowsEndIn)
{
    for (const RuleCase& c : kRuleCases) {
        const RenderOutcome expected = PlainLoop(c);
        // 0: the default number of threads.
        for (int threads : {1, 2, 3, 8, 0}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            const RenderOutcome got = Render(c, threads);
            EXPECT_TRUE(got.waitsKeptTheirOrder) << "a row waited in vain for another one";
            EXPECT_EQ(got.error, expected.error);
            EXPECT_EQ(got.picture.pixels, expected.picture.pixels)
                << test_support::FirstDifference(got.picture, expected.picture);
        }
    }
}

TEST(RenderRows, EmptyPicturesCallNothingAndChangeNothing)
{
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        for (int threads : {1, 4}) {
            Picture picture;
            picture.width = width;
            picture.height = height;
            int calls = 0;
            EXPECT_NO_THROW(RenderRows(
                picture, [&](int, std::span<TColor>, int&) { ++calls; }, threads));
            EXPECT_EQ(calls, 0) << width << " x " << height;
            EXPECT_EQ(picture.width, width);
            EXPECT_EQ(picture.height, height);
            EXPECT_TRUE(picture.pixels.empty());
        }
    }
}

// The workers are kept from render to render and shared: a render drawn from
// inside another one's row (on a worker, or on the calling thread), and
// renders started from several threads at once, each get their own pixels,
// and none waits for another.
TEST(RenderRows, RendersInsideRendersAndSideBySideGetTheirOwnPixels)
{
    constexpr int kInner = 6;
    const auto innerPicture = [](int outerRow) {
        Picture inner = NumberedPicture(kInner, kInner);
        RenderRows(
            inner,
            [&](int y, std::span<TColor> row, int& done) {
                for (int x = 0; x < kInner; ++x, ++done)
                    row[static_cast<std::size_t>(x)] = NewColour(x, y) + static_cast<TColor>(outerRow);
            },
            4);
        return inner;
    };
    const auto outerRender = [&](TColor tag) {
        Picture outer = NumberedPicture(3, 40);
        RenderRows(
            outer,
            [&](int y, std::span<TColor> row, int& done) {
                const Picture inner = innerPicture(y);
                for (int x = 0; x < 3; ++x, ++done) // the inner picture's diagonal
                    row[static_cast<std::size_t>(x)] = inner.pixels[static_cast<std::size_t>(x * (kInner + 1))] + tag;
            },
            3);
        return outer;
    };
    const auto expected = [](TColor tag) {
        Picture picture = NumberedPicture(3, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 3; ++x)
                picture.pixels[static_cast<std::size_t>(y) * 3 + x] = NewColour(x, x) + static_cast<TColor>(y) + tag;
        return picture;
    };
    std::vector<Picture> got(4);
    {
        std::vector<std::jthread> callers;
        for (int i = 0; i < 4; ++i)
            callers.emplace_back([&, i] { got[static_cast<std::size_t>(i)] = outerRender(static_cast<TColor>(i) << 20); });
    }
    for (int i = 0; i < 4; ++i) {
        const Picture want = expected(static_cast<TColor>(i) << 20);
        EXPECT_EQ(got[static_cast<std::size_t>(i)].pixels, want.pixels)
            << i << ": " << test_support::FirstDifference(got[static_cast<std::size_t>(i)], want);
    }
}

} // namespace
