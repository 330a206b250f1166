#include "platform/picture.h"

#include <cstdint>

#include <sys/mman.h>

namespace {

constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// A new picture is written all over at once. For one of several megabytes,
// large pages spare the kernel a page fault per 4 KiB of it, which on some
// virtual machines costs many times the writing itself (some 30 ms for a
// 1600 x 1600 picture). Only a hint about the whole large pages inside the
// block: the contents are the same either way.
void PreferLargePages(const void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (first + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const std::uintptr_t end = (first + bytes) & ~(kLargePageBytes - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace

Picture MakeWhitePicture(int width, int height)
{
    Picture p;
    p.width = width > 0 ? width : 0;
    p.height = height > 0 ? height : 0;
    const std::size_t count = static_cast<std::size_t>(p.width) * p.height;
    if (count * sizeof(TColor) >= 2 * kLargePageBytes) {
        p.pixels.reserve(count);
        PreferLargePages(p.pixels.data(), count * sizeof(TColor));
    }
    p.pixels.assign(count, clWhite);
    return p;
}
