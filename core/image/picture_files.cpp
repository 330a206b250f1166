#include "core/image/picture_files.h"

#include "core/image/bmp_codec.h"
#include "platform/files.h"

Picture LoadBmpFile(const std::string& fileName)
{
    return DecodeBmp(ReadWholeFile(fileName));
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
