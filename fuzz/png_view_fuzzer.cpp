// libFuzzer target for the PNG side of a dropped or --from file: the chunks
// before the image data, read through libpng up to the view text. Any bytes
// must give one of the documented results; an exception, a crash, a hang or a
// sanitizer report is a finding, and so is a text reported for a file that
// was not read to its image data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/image/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const PngViewText result = ReadPngViewText(std::span<const std::uint8_t>(data, size));
    if (result.head != PngHead::Read && result.text)
        std::abort();
    return 0;
}
