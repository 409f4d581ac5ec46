// Pictures for web pages: browsers show JPEG, PNG, GIF, WebP and AVIF, but not HEIC or HEIF, so an
// exported cookbook carries a phone's HEIF photo as a JPEG of its own. Portable.
#ifndef GUISLA_PICTURE_WEB_PICTURE_H
#define GUISLA_PICTURE_WEB_PICTURE_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "picture/image_header.h"

// The longest side of a picture written for a page.
inline constexpr uint32_t kWebPictureMaxSide = 1600;

// Whether a picture of this format must be converted for a browser to show it.
bool NeedsWebConversion(ImageFormat format);

// The picture in `file` (any format the display reads; read from its start, the file stays the
// caller's) as a baseline JPEG: upright, at most `maxSide` pixels on its longer side (never
// enlarged), transparent parts on white. Empty when the picture cannot be read whole or is too
// large to show.
std::vector<uint8_t> PictureAsJpeg(std::FILE *file, uint32_t maxSide = kWebPictureMaxSide, int quality = 88);

#endif
