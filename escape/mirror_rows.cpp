/*
 * Pairs each row below the middle with the row at height − y when their imaginary parts are exact
 * negations. TryCopy then serves such a row from the picture, once Finished has marked its
 * partner.
 */
#include "escape/mirror_rows.h"

#include <algorithm>

#include "core/view/same_bits.h"
#include "escape/escape_render.h"

namespace {

// The imaginary part of row y's points, as every render forms it.
long double RowImaginaryPart(const TPaneView& view, int y, int height)
{
    return PixelToPoint<FloatCheck::None>(view, 0, y, 1, height).im;
}

} // namespace

// finished_ takes its size from partner_, so partner_ must stay declared first.
MirrorRows::MirrorRows(const TPaneView& view, bool mirrored, const Picture& picture)
    : picture_(picture),
      partner_(static_cast<std::size_t>(std::max(picture.height, 0)), -1),
      finished_(std::make_unique<std::atomic<bool>[]>(partner_.size()))
{
    const int height = picture.height;
    // The points below raise no fault flag when the view cannot fault.
    if (!mirrored)
        return;
    // With height 8, rows 5 to 7 pair with 3 to 1; row 4 would pair with itself, row 0 with row 8,
    // outside the picture.
    for (int y = height / 2 + 1; y < height; ++y) {
        const int partner = height - y;
        if (SameBits(RowImaginaryPart(view, y, height), -RowImaginaryPart(view, partner, height)))
            partner_[static_cast<std::size_t>(y)] = partner;
    }
}

bool MirrorRows::TryCopy(int y, std::span<TColor> row, int& done) const
{
    const int partner = partner_[static_cast<std::size_t>(y)];
    if (partner < 0 || !finished_[static_cast<std::size_t>(partner)].load(std::memory_order_acquire))
        return false;
    const TColor* source = picture_.Row(partner);
    std::copy(source, source + row.size(), row.begin());
    done = static_cast<int>(row.size());
    return true;
}

void MirrorRows::Finished(int y)
{
    // Pairs with the acquire load in TryCopy: pixels written before this call are visible to the
    // copying thread.
    finished_[static_cast<std::size_t>(y)].store(true, std::memory_order_release);
}
