// The palette strip the four plotters carry in their plot window: a 256 x 10
// BMP of 24 bits per pixel. Rows 0 to 3 hold the colour ramp below, rows 4 to
// 9 are white. The file's bytes are put together at compile time from that
// ramp, so the exact 7734-byte file the window design stores (including its
// resolution of 1417 pixels per metre) is reproduced without a binary blob.
#include "core/image/builtin_strip.h"

#include <array>
#include <cstddef>

#include "core/image/bmp_codec.h"

namespace {

constexpr int kStripWidth = 256;
constexpr int kStripHeight = 10;
constexpr int kRampRows = 4; // rows 0-3 carry the ramp, the rest is white
constexpr std::uint32_t kWhiteRgb = 0xFFFFFF;
constexpr std::uint32_t kPixelsPerMetre = 1417;

constexpr std::size_t kHeaderBytes = 54;
constexpr std::size_t kRowBytes = kStripWidth * 3; // 768, a multiple of 4: no fill bytes
constexpr std::size_t kImageBytes = kRowBytes * kStripHeight;
constexpr std::size_t kFileBytes = kHeaderBytes + kImageBytes;
static_assert(kFileBytes == 7734);

// Row 0 of the strip, column by column, as RRGGBB.
constexpr std::array<std::uint32_t, kStripWidth> kRamp = {
    0xFF3600, 0xFF3600, 0xFF3100, 0xFF4800, 0xFF5B00, 0xFF6D00, 0xFF7F00, 0xFF9100,
    0xFFB600, 0xFFC800, 0xFFDA00, 0xFFEC00, 0xFFFF00, 0xE2F500, 0xD4F000, 0xC6EB00,
    0xB8E600, 0xAAE200, 0x8ED800, 0x80D301, 0x72CE01, 0x64C901, 0x56C501, 0x48C001,
    0x2FB701, 0x1EB101, 0x02A802, 0x099F03, 0x178F06, 0x257F08, 0x2C770A, 0x3A660C,
    0x48560F, 0x4F4E10, 0x5D3E13, 0x633516, 0x623518, 0x60341C, 0x5F3320, 0x5E3222,
    0x4D2A47, 0x2112AF, 0x2112AF, 0x2112AF, 0x2112AF, 0x2112AF, 0x2112AF, 0x2112AF,
    0x2112AF, 0x2112AF, 0x2112AF, 0x2112AF, 0x2111B1, 0x2111B1, 0x2111B1, 0x2111B1,
    0x2111B1, 0x2111B1, 0x2111B1, 0x2111B1, 0x2111B1, 0x2111B1, 0x2011B3, 0x2011B3,
    0x2011B3, 0x2011B3, 0x2011B3, 0x2011B3, 0x2011B3, 0x2011B3, 0x2011B3, 0x2011B3,
    0x1F10B5, 0x1F10B5, 0x1F10B5, 0x1F10B5, 0x1F10B5, 0x1F10B5, 0x1F10B5, 0x1F10B5,
    0x1F10B5, 0x1F10B5, 0x1E10B7, 0x1E10B7, 0x1E10B7, 0x1E10B7, 0x1E10B7, 0x1E10B7,
    0x1E10B7, 0x1E10B7, 0x1E10B7, 0x1E10B7, 0x1D10B9, 0x1D10B9, 0x1D10B9, 0x1D10B9,
    0x1D10B9, 0x1D10B9, 0x1D10B9, 0x1D10B9, 0x1D10B9, 0x1D10B9, 0x1D0FBB, 0x1D0FBB,
    0x1D0FBB, 0x1D0FBB, 0x1D0FBB, 0x1D0FBB, 0x1D0FBB, 0x1D0FBB, 0x1D0FBB, 0x1D0FBB,
    0x1C0FBC, 0x1C0FBC, 0x1C0FBC, 0x1C0FBC, 0x1C0FBC, 0x1C0FBC, 0x1C0FBC, 0x1C0FBC,
    0x1C0FBC, 0x1C0FBC, 0x1C0FBC, 0x1B0EBE, 0x1B0EBE, 0x1B0EBE, 0x1B0EBE, 0x1B0EBE,
    0x1B0EBE, 0x1B0EBE, 0x1B0EBE, 0x1B0EBE, 0x1B0EBE, 0x1A0EC0, 0x1A0EC0, 0x1A0EC0,
    0x1A0EC0, 0x1A0EC0, 0x190DC2, 0x190DC4, 0x180DC6, 0x170CC8, 0x160CCA, 0x160CCA,
    0x150BCC, 0x140BCD, 0x140ACF, 0x130AD1, 0x120AD3, 0x1109D5, 0x1009D7, 0x1008D9,
    0x0F08DB, 0x0E07DD, 0x0E07DD, 0x0D07DE, 0x0C06E0, 0x0C06E2, 0x0B06E4, 0x0A05E6,
    0x0905E8, 0x0804EA, 0x0804EC, 0x0703EE, 0x0603EF, 0x0603EF, 0x0503F1, 0x0402F3,
    0x0402F5, 0x0301F7, 0x0201F9, 0x0100FB, 0x0000FD, 0x0000FF, 0x0600FF, 0x0C00FF,
    0x0C00FF, 0x1200FF, 0x1800FF, 0x1E00FF, 0x2400FF, 0x2A00FF, 0x3000FF, 0x3600FF,
    0x3C00FF, 0x4200FF, 0x4800FF, 0x4800FF, 0x4E00FF, 0x5500FF, 0x5B00FF, 0x6100FF,
    0x6700FF, 0x6D00FF, 0x7300FF, 0x7900FF, 0x7F00FF, 0x8500FF, 0x8500FF, 0x8B00FF,
    0x9100FF, 0x9700FF, 0x9D00FF, 0xA300FF, 0xAA00FF, 0xB000FF, 0xB600FF, 0xBC00FF,
    0xC200FF, 0xC200FF, 0xC800FF, 0xCE00FF, 0xD400FF, 0xDA00FF, 0xE000FF, 0xE600FF,
    0xEC00FF, 0xF200FF, 0xF800FF, 0xFF00FF, 0xFF00F9, 0xFF00F9, 0xFF00F3, 0xFF00ED,
    0xFF00E7, 0xFF00E1, 0xFF00DB, 0xFF00D5, 0xFF00CF, 0xFF00C9, 0xFF00C3, 0xFF00BD,
    0xFF00BD, 0xFF00B7, 0xFF00B1, 0xFF00AB, 0xFF00A6, 0xFF00A0, 0xFF009A, 0xFF0094,
    0xFF008E, 0xFF0088, 0xFF0082, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};

constexpr void Put16(std::array<std::uint8_t, kFileBytes>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

constexpr void Put32(std::array<std::uint8_t, kFileBytes>& bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

constexpr std::uint32_t StripRgb(int column, int row)
{
    return row < kRampRows ? kRamp[static_cast<std::size_t>(column)] : kWhiteRgb;
}

constexpr std::array<std::uint8_t, kFileBytes> MakeStripFile()
{
    std::array<std::uint8_t, kFileBytes> bytes{};
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, kFileBytes);
    Put32(bytes, 10, kHeaderBytes);             // pixel data right after the headers
    Put32(bytes, 14, 40);                       // info header size
    Put32(bytes, 18, kStripWidth);
    Put32(bytes, 22, kStripHeight);             // positive: bottom row first
    Put16(bytes, 26, 1);                        // planes
    Put16(bytes, 28, 24);                       // bits per pixel
    Put32(bytes, 30, 0);                        // uncompressed
    Put32(bytes, 34, kImageBytes);
    Put32(bytes, 38, kPixelsPerMetre);
    Put32(bytes, 42, kPixelsPerMetre);
    // colours used and important colours stay 0
    std::size_t at = kHeaderBytes;
    for (int row = kStripHeight - 1; row >= 0; --row) {
        for (int column = 0; column < kStripWidth; ++column) {
            const std::uint32_t rgb = StripRgb(column, row);
            bytes[at++] = static_cast<std::uint8_t>(rgb & 0xFF);         // blue
            bytes[at++] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);  // green
            bytes[at++] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF); // red
        }
    }
    return bytes;
}

constexpr std::array<std::uint8_t, kFileBytes> kStripFile = MakeStripFile();

} // namespace

std::span<const std::uint8_t> BuiltinStripBmp()
{
    return kStripFile;
}

const Picture& BuiltinStrip()
{
    // Decoded once, on first use; the initialisation of a local static is
    // thread-safe, so renders on several threads may ask at the same time.
    static const Picture strip = DecodeBmp(BuiltinStripBmp());
    return strip;
}
