// libFuzzer target for the BMP reader. A file may decode or be refused with
// the reader's own errors; anything else (another exception, a crash, a
// sanitizer report, a picture whose size and pixels disagree) is a finding.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        CheckPicture(DecodeBmp(std::span<const std::uint8_t>(data, size)));
    } catch (const EReadError&) {
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
