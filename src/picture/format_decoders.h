// The decoders of the picture display, one file per format, each reading a picture reduced into
// the one reducing canvas (reducing_canvas.h). Internal to src/picture/: callers use
// DecodeReducedPicture (picture_decode.h).
#ifndef GUISLA_PICTURE_FORMAT_DECODERS_H
#define GUISLA_PICTURE_FORMAT_DECODERS_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "picture/image_header.h"
#include "picture/picture_decode.h"
#include "picture/reducing_canvas.h"

// Each reads `file` from its current position (its start), reduced so that the stored picture
// is at least targetWidth x targetHeight where it has as many pixels, and leaves in `canvas` the
// one canvas it made once it knew the size (none when it failed before that). Damaged: what the
// canvas holds is what could be read (rows never delivered stay white). `header` is the header
// read before (the HEIF and WebP readers take their size and frame from it).
DecodeStatus ReadJpegPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                             std::vector<ReducingCanvas> &canvas);
DecodeStatus ReadPngPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                            std::vector<ReducingCanvas> &canvas);
DecodeStatus ReadTiffPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                             std::vector<ReducingCanvas> &canvas);
DecodeStatus ReadBmpPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                            std::vector<ReducingCanvas> &canvas);
DecodeStatus ReadGifPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                            std::vector<ReducingCanvas> &canvas);
DecodeStatus ReadHeifPicture(std::FILE *file, const ImageHeader &header, uint32_t targetWidth, uint32_t targetHeight,
                             std::vector<ReducingCanvas> &canvas);
DecodeStatus ReadWebpPicture(std::FILE *file, const ImageHeader &header, uint32_t targetWidth, uint32_t targetHeight,
                             std::vector<ReducingCanvas> &canvas);

// 64-bit positions in a FILE on both platforms; FileLength restores the position. -1 on failure.
int64_t FileTell(std::FILE *file);
int FileSeek(std::FILE *file, int64_t offset, int whence);
int64_t FileLength(std::FILE *file);

#endif
