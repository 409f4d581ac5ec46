// The reducing canvas shared by every decoder of the picture display: source pixels are summed
// into blocks as the rows come, so that a picture of any size is held only at about the size it
// is shown, and the blocks' means are turned upright at the end.
#ifndef GUISLA_PICTURE_REDUCING_CANVAS_H
#define GUISLA_PICTURE_REDUCING_CANVAS_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/picture_decode.h"

// Sums source pixels into blocks of factorX x factorY pixels (the last ones may be smaller), in
// any order of rows (an interlaced PNG comes in seven passes). With at most kMaxPicturePixels
// pixels and a fitted side of at least the box's, a block holds far fewer than 2^32 / 255 pixels.
class ReducingCanvas {
public:
    ReducingCanvas(uint32_t width, uint32_t height, uint32_t factorX, uint32_t factorY)
        : width_((width + factorX - 1) / factorX), height_((height + factorY - 1) / factorY), factorX_(factorX),
          factorY_(factorY), sums_(static_cast<size_t>(width_) * height_ * 4), column_(width) {
        for (uint32_t x = 0; x < width; ++x) {
            column_[x] = x / factorX;
        }
    }

    // Adds `count` pixels of source row y, the k-th at column x0 + k * step; `rgb` holds 3 bytes a
    // pixel (R, G, B), or 4 with alpha, which is laid over white.
    void AddRow(uint32_t y, uint32_t x0, uint32_t step, const uint8_t *samples, uint32_t count, bool alpha) {
        uint32_t *row = sums_.data() + static_cast<size_t>(y / factorY_) * width_ * 4;
        const size_t channels = alpha ? 4 : 3;
        for (uint32_t k = 0, x = x0; k < count; ++k, x += step) {
            const uint8_t *p = samples + k * channels;
            uint32_t *cell = row + static_cast<size_t>(column_[x]) * 4;
            if (alpha) {
                const uint32_t a = p[3];
                const uint32_t white = 255 * (255 - a);
                cell[0] += (p[0] * a + white + 127) / 255;
                cell[1] += (p[1] * a + white + 127) / 255;
                cell[2] += (p[2] * a + white + 127) / 255;
            } else {
                cell[0] += p[0];
                cell[1] += p[1];
                cell[2] += p[2];
            }
            cell[3] += 1;
        }
    }

    // Adds white pixels at columns x0 .. x1 - 1 of rows y0 .. y1 - 1, a block at a time: what a
    // picture leaves uncovered costs nothing per pixel, however large it says it is.
    void AddWhite(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
        if (y0 >= y1 || x0 >= x1) {
            return;
        }
        for (uint32_t by = y0 / factorY_; by < height_ && static_cast<uint64_t>(by) * factorY_ < y1; ++by) {
            const uint64_t rows = std::min<uint64_t>(y1, (static_cast<uint64_t>(by) + 1) * factorY_) -
                                  std::max<uint64_t>(y0, static_cast<uint64_t>(by) * factorY_);
            uint32_t *row = sums_.data() + static_cast<size_t>(by) * width_ * 4;
            for (uint32_t bx = x0 / factorX_; bx < width_ && static_cast<uint64_t>(bx) * factorX_ < x1; ++bx) {
                const uint64_t columns = std::min<uint64_t>(x1, (static_cast<uint64_t>(bx) + 1) * factorX_) -
                                         std::max<uint64_t>(x0, static_cast<uint64_t>(bx) * factorX_);
                const auto count = static_cast<uint32_t>(rows * columns);
                uint32_t *cell = row + static_cast<size_t>(bx) * 4;
                cell[0] += 255 * count;
                cell[1] += 255 * count;
                cell[2] += 255 * count;
                cell[3] += count;
            }
        }
    }

    // The blocks' mean colours, turned upright by `orientation` (image_header.h); blocks that no
    // pixel reached (rows a damaged file never delivered) stay white.
    void Finish(int orientation, ReducedPicture &out) const;

private:
    uint32_t width_;
    uint32_t height_;
    uint32_t factorX_;
    uint32_t factorY_;
    std::vector<uint32_t> sums_;   // R, G, B, count per block
    std::vector<uint32_t> column_; // block column of each source column
};

#endif
