#include "platform/picture.h"

Picture MakeWhitePicture(int width, int height)
{
    Picture p;
    p.width = width > 0 ? width : 0;
    p.height = height > 0 ? height : 0;
    p.pixels.assign(static_cast<std::size_t>(p.width) * p.height, clWhite);
    return p;
}
