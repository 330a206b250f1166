// What the pixels of a picture stand for after renders that end well and
// renders that fail: the layers of failed renders over the picture before,
// and the count of the pixels a failed render set, which must agree with
// what the row renderer commits on any number of threads.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "core/render/row_render.h"
#include "core/view/views_on_screen.h"
#include "platform/errors.h"

namespace {

// What each pixel of a 10 x 3 picture stands for, row by row ('.': nothing).
std::string Map(const ViewsOnScreen<char>& views)
{
    std::string map;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) {
            const char* drawn = views.At(x, y, 10);
            map += drawn ? *drawn : '.';
        }
    return map;
}

TEST(ViewsOnScreen, FailedRendersCoverTheirFirstPixelsOfThePictureBefore)
{
    ViewsOnScreen<char> views;
    EXPECT_EQ(Map(views), std::string(30, '.'));
    EXPECT_EQ(views.Whole(), nullptr);

    // A failure before any picture: its pixels, then nothing.
    views.Failed('a', 4);
    EXPECT_EQ(Map(views), "aaaa" + std::string(26, '.'));
    EXPECT_EQ(views.Whole(), nullptr);

    views.Rendered('b');
    EXPECT_EQ(Map(views), std::string(30, 'b'));
    ASSERT_NE(views.Whole(), nullptr);
    EXPECT_EQ(*views.Whole(), 'b');

    // A failure at the first pixel leaves the picture whole.
    views.Failed('c', 0);
    ASSERT_NE(views.Whole(), nullptr);
    EXPECT_EQ(*views.Whole(), 'b');

    views.Failed('d', 15);
    views.Failed('e', 3);
    EXPECT_EQ(Map(views), "eeeddddddddddddbbbbbbbbbbbbbbb");
    EXPECT_EQ(views.Whole(), nullptr);
    // One that reaches further covers the layers it passes.
    views.Failed('f', 20);
    EXPECT_EQ(Map(views), std::string(20, 'f') + std::string(10, 'b'));

    views.Clear();
    EXPECT_EQ(Map(views), std::string(30, '.'));
}

// The count of the pixels a failing render set, against the pixels the row
// renderer really committed before the failing one, wherever it fails and
// on one or several threads.
TEST(PixelsSetBeforeFailure, IsWhereTheRowRendererStopped)
{
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    const int failures[] = {0, 1, kWidth - 1, kWidth, 5 * kWidth + 17, kWidth * kHeight - 1};
    for (const int threads : {1, 4})
        for (const int failAt : failures) {
            const auto render = [&](Picture& picture) {
                RenderRows(
                    picture,
                    [&](int y, std::span<TColor> row, int& done) {
                        for (int x = 0; x < kWidth; ++x) {
                            if (y * kWidth + x >= failAt)
                                throw EOverflow();
                            row[static_cast<std::size_t>(x)] = 0x00123456;
                            done = x + 1;
                        }
                    },
                    threads);
            };
            Picture picture = MakeWhitePicture(kWidth, kHeight);
            EXPECT_THROW(render(picture), EOverflow);
            std::size_t changed = 0;
            while (changed < picture.pixels.size() && picture.pixels[changed] != clWhite)
                ++changed;
            EXPECT_EQ(changed, static_cast<std::size_t>(failAt));
            EXPECT_EQ(PixelsSetBeforeFailure(kWidth, kHeight, render), static_cast<std::size_t>(failAt))
                << failAt << " on " << threads << " threads";
        }
    const auto white = [](Picture& picture) { picture = MakeWhitePicture(picture.width, picture.height); };
    EXPECT_EQ(PixelsSetBeforeFailure(kWidth, kHeight, white), std::size_t{kWidth * kHeight});
}

} // namespace
