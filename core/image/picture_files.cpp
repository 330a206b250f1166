#include "core/image/picture_files.h"

#include <algorithm>
#include <cstdint>

#include "core/image/bmp_codec.h"
#include "platform/files.h"

namespace {

// A palette strip takes a few hundred bytes, so one read of this size holds
// the whole file of almost every picture loaded; a larger one is read again
// as far as its headers say.
constexpr std::size_t kFirstReadBytes = 64 * 1024;

} // namespace

Picture LoadBmpFile(const std::string& fileName)
{
    // A file padded far beyond its pixels (a sparse file of any size costs
    // nothing on disk) must not be read whole: the reader never looks past
    // what its headers say the picture needs.
    FileStart start = ReadFileStart(fileName, kFirstReadBytes);
    if (!start.whole) {
        const auto used =
            static_cast<std::size_t>(std::min<std::uint64_t>(BmpBytesUsed(start.bytes), kMaxBmpFileRead));
        if (used > start.bytes.size())
            start = ReadFileStart(fileName, used);
        else
            start.bytes.resize(used);
    }
    return DecodeBmp(start.bytes);
}

void SaveBmpFile(const Picture& picture, const std::string& fileName)
{
    BmpPieces pieces(picture, kSavedBitsPerPixel);
    WriteFileReplacingInPieces([&] { return pieces.Next(); }, fileName);
}

void SaveRaster(const PictureRaster& raster, const std::string& fileName)
{
    if (!raster.HasPicture())
        return;
    SaveBmpFile(raster.Current(), fileName);
}
