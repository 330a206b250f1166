// libFuzzer target for the BMP reader. A file may decode or be refused with
// the reader's own errors; anything else (another exception, a crash, a
// sanitizer report, a picture whose size and pixels disagree) is a finding.
// So is a file whose first BmpBytesUsed bytes, all that a load reads of it,
// decode otherwise than the whole file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/image/bmp_codec.h"
#include "platform/errors.h"

namespace {

void CheckPicture(const Picture& picture)
{
    if (picture.width < 0 || picture.height < 0
        || picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)
        || static_cast<std::int64_t>(picture.pixels.size()) > kMaxDecodedPixels)
        std::abort();
    for (TColor colour : picture.pixels)
        if ((colour & 0xFF000000u) != 0)
            std::abort();
}

// The decoded picture, or which of the reader's errors refused the file.
struct Outcome {
    Picture picture;
    int refusal = 0; // 1: EReadError, 2: EInvalidGraphic
};

Outcome Decode(std::span<const std::uint8_t> file)
{
    try {
        Outcome outcome{DecodeBmp(file)};
        CheckPicture(outcome.picture);
        return outcome;
    } catch (const EReadError&) {
        return {Picture{}, 1};
    } catch (const EInvalidGraphic&) {
        return {Picture{}, 2};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const Outcome whole = Decode(file);
    const std::uint64_t used = BmpBytesUsed(file.first(std::min(size, kBmpLayoutBytes)));
    if (used < size) {
        const Outcome start = Decode(file.first(static_cast<std::size_t>(used)));
        if (start.refusal != whole.refusal || start.picture.width != whole.picture.width
            || start.picture.height != whole.picture.height || start.picture.pixels != whole.picture.pixels)
            std::abort();
    }
    return 0;
}
