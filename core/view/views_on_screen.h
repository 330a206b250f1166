// What the pixels of a picture on screen stand for, so that the windows
// describe the picture the user sees (the point and the orbit under the
// pointer, the view copied or saved with it) and not the views the state
// has moved on to.
//
// It changes only when a render into the picture ends. A render that ends
// well makes every pixel stand for its view. One that fails has set the
// pixels before its failing pixel, in row order, and left the rest as they
// were (core/render/row_render.h): often none at all, so that the picture
// is still the one before; otherwise the picture shows parts of two views,
// the new one over its first pixels. Each failed render is kept as a layer
// over those before it, covering its first pixels; a layer that a newer one
// covers whole is dropped. Pixels that no layer covers show nothing that a
// view describes: no picture yet, or the explorer's flat start colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/picture.h"

template <class Drawn>
class ViewsOnScreen {
public:
    // No pixel stands for a view.
    void Clear() { layers_.clear(); }
    // A render for `drawn` ended well and is shown.
    void Rendered(Drawn drawn)
    {
        layers_.clear();
        layers_.push_back({std::move(drawn), kEveryPixel});
    }
    // A render for `drawn` failed after setting the first `pixels` pixels.
    void Failed(Drawn drawn, std::size_t pixels)
    {
        if (pixels == 0)
            return;
        while (!layers_.empty() && layers_.back().pixels <= pixels)
            layers_.pop_back();
        layers_.push_back({std::move(drawn), pixels});
    }

    // What pixel (x, y) of the width-wide picture stands for; nullptr where
    // nothing a view describes is drawn.
    const Drawn* At(int x, int y, int width) const
    {
        const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer)
            if (index < layer->pixels)
                return &layer->drawn;
        return nullptr;
    }
    // What every pixel stands for, when the picture is one view's whole
    // picture; nullptr otherwise.
    const Drawn* Whole() const
    {
        return layers_.size() == 1 && layers_.front().pixels == kEveryPixel ? &layers_.front().drawn : nullptr;
    }

private:
    static constexpr std::size_t kEveryPixel = std::numeric_limits<std::size_t>::max();
    struct Layer {
        Drawn drawn;
        std::size_t pixels; // the first pixels in row order that stand for `drawn`
    };
    std::vector<Layer> layers_; // oldest first; each covers fewer pixels than the one below it
};

// A colour no render paints: every painted colour has a clear top byte
// (PaintedColour in platform/picture.h).
inline constexpr TColor kNeverPainted = 0x7F000000u;

// How many pixels, in row order, `render` sets in a width x height picture
// before it fails (all of them when it does not). The render runs over a
// picture of a colour it never paints, and the first pixel left of that
// colour is where it stopped; its error is dropped. The renders are
// deterministic, so this is the count of a render of the same view and
// size that failed before.
template <class Render>
std::size_t PixelsSetBeforeFailure(int width, int height, Render&& render)
{
    Picture marks;
    marks.width = width;
    marks.height = height;
    marks.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kNeverPainted);
    try {
        render(marks);
    } catch (...) {
        std::size_t set = 0;
        while (set < marks.pixels.size() && marks.pixels[set] != kNeverPainted)
            ++set;
        return set;
    }
    return marks.pixels.size();
}

// Runs `render` into `canvas` (a width x height picture, which it may create
// on first use) and enters in `views` what its pixels then stand for (no
// `views`: nobody asks, and a failure is not counted). `again` renders the
// same into a given picture, to count the pixels a failure set. The
// render's error goes on.
template <class Drawn, class Render, class RenderInto>
void RenderTracked(ViewsOnScreen<Drawn>* views, const Drawn& drawn, int width, int height, Render&& render,
                   RenderInto&& again)
{
    try {
        render();
    } catch (...) {
        if (views)
            views->Failed(drawn, PixelsSetBeforeFailure(width, height, again));
        throw;
    }
    if (views)
        views->Rendered(drawn);
}
