// The reducing canvas: the blocks' means, turned upright.
#include "picture/reducing_canvas.h"

// The output takes swapped sides when the orientation turns the picture by a quarter.
void ReducingCanvas::Finish(int orientation, ReducedPicture &out) const {
    const bool swap = OrientationSwapsSides(orientation);
    out.width = swap ? height_ : width_;
    out.height = swap ? width_ : height_;
    // The pixel count is width_ * height_ either way; each pixel starts as opaque white.
    out.pixels.assign(static_cast<size_t>(width_) * height_, 0xFFFFFFFFu);
    const uint32_t w = width_;
    const uint32_t h = height_;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t *cell = sums_.data() + (static_cast<size_t>(y) * w + x) * 4;
            if (cell[3] == 0) {
                continue; // rows a damaged file never delivered stay white
            }
            // The mean is rounded by adding half the count: sums of 10 over 4 pixels give (10 + 2)
            // / 4 = 3.
            const uint32_t half = cell[3] / 2;
            const uint32_t r = (cell[0] + half) / cell[3];
            const uint32_t g = (cell[1] + half) / cell[3];
            const uint32_t b = (cell[2] + half) / cell[3];
            uint32_t u = x;
            uint32_t v = y;
            // Positions are mapped into the upright picture. With w = 4 and h = 3, case 6 sends
            // block (0, 0) to column 2 and row 0 of a picture 3 wide. Values outside 2..8 keep the
            // position.
            switch (orientation) {
            case 2:
                u = w - 1 - x;
                break;
            case 3:
                u = w - 1 - x;
                v = h - 1 - y;
                break;
            case 4:
                v = h - 1 - y;
                break;
            case 5:
                u = y;
                v = x;
                break;
            case 6:
                u = h - 1 - y;
                v = x;
                break;
            case 7:
                u = h - 1 - y;
                v = w - 1 - x;
                break;
            case 8:
                u = y;
                v = w - 1 - x;
                break;
            default:
                break;
            }
            // The index uses out.width, which is already swapped, not w.
            out.pixels[static_cast<size_t>(v) * out.width + u] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}
