// Pictures for web pages: browsers show JPEG, PNG, GIF, WebP and AVIF, but not HEIC or HEIF, so an
// exported cookbook carries a phone's HEIF photo as a JPEG of its own. Portable.
#ifndef GUISLA_PICTURE_WEB_PICTURE_H
#define GUISLA_PICTURE_WEB_PICTURE_H

#include <cstdint>
#include <cstdio>
#include <vector>

// The longest side of a picture written for a page.
inline constexpr uint32_t kWebPictureMaxSide = 1600;

// For a picture in `file` that browsers do not show (HEIC, HEIF), the JPEG to put in its place:
// upright, at most kWebPictureMaxSide pixels on its longer side (never enlarged), transparent parts
// on white. Empty for any other picture, which a page shows as it is, and for one that cannot be
// read whole. `file` is read from its start and stays the caller's.
std::vector<uint8_t> JpegForWebPage(std::FILE *file);

#endif
