// The first image of a GIF read row by row onto its screen.
#include "picture/format_decoders.h"

#include <algorithm>
#include <memory>

#include <gif_lib.h>

namespace {

// The library reads through this, and UserData is the FILE* handed to DGifOpen. A short count at
// the end of the file lets the library report the read as failed.
int GifRead(GifFileType *gif, GifByteType *bytes, int count) {
    return static_cast<int>(std::fread(bytes, 1, static_cast<size_t>(count), static_cast<std::FILE *>(gif->UserData)));
}

// Lets the handle be closed on every return path of DecodeGif.
struct GifCloser {
    void operator()(GifFileType *gif) const { DGifCloseFile(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// The first image of a GIF (as GDI+ shows it), read row by row in any interlacing, placed on its
// screen; what the image leaves uncovered, and its transparent colour, show white.
DecodeStatus DecodeGif(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                       std::vector<ReducingCanvas> &canvasHolder) {
    int error = 0;
    GifHandle gif(DGifOpen(file, GifRead, &error));
    if (gif.get() == nullptr) {
        return DecodeStatus::Damaged;
    }
    // -1 matches no pixel index, so no colour is transparent unless a graphics control extension
    // sets one. When several come before the image, the last one wins.
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        // Reaching the trailer, or a read error, before any image descriptor means there is
        // nothing to show.
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK || record == TERMINATE_RECORD_TYPE) {
            return DecodeStatus::Damaged; // no image
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            break;
        }
        if (record != EXTENSION_RECORD_TYPE) {
            continue;
        }
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) {
            return DecodeStatus::Damaged;
        }
        // In a graphics control block, byte 0 is its length, bit 0 of byte 1 flags a transparent
        // colour, and byte 4 holds its index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && (block[1] & 0x01) != 0) {
            transparent = block[4];
        }
        // The rest of the extension's sub-blocks must be read until none is left before the next
        // record type can be read.
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) {
                return DecodeStatus::Damaged;
            }
        }
    }
    if (DGifGetImageDesc(gif.get()) != GIF_OK) {
        return DecodeStatus::Damaged;
    }
    const GifImageDesc &image = gif.get()->Image;
    // The image's own colour table comes first, then the screen's. With neither, every pixel turns
    // black.
    const ColorMapObject *colours = image.ColorMap != nullptr ? image.ColorMap : gif.get()->SColorMap;
    const uint32_t left = static_cast<uint32_t>(image.Left);
    const uint32_t top = static_cast<uint32_t>(image.Top);
    const uint32_t frameWidth = static_cast<uint32_t>(image.Width);
    const uint32_t frameHeight = static_cast<uint32_t>(image.Height);
    // The screen grows to hold a frame that reaches past it: a screen 100 wide with a frame at
    // left 90 and width 20 gives 110.
    const uint32_t width = std::max<uint32_t>(static_cast<uint32_t>(gif.get()->SWidth), left + frameWidth);
    const uint32_t height = std::max<uint32_t>(static_cast<uint32_t>(gif.get()->SHeight), top + frameHeight);
    if (width == 0 || height == 0 || frameWidth == 0 || frameHeight == 0) {
        return DecodeStatus::Damaged;
    }
    if (!ImageHeaderAcceptable({ImageFormat::Gif, true, width, height})) {
        return DecodeStatus::TooLarge;
    }
    canvasHolder.emplace_back(width, height, ReductionFactor(width, targetWidth),
                              ReductionFactor(height, targetHeight));
    ReducingCanvas &canvas = canvasHolder.back();
    std::vector<GifPixelType> line(frameWidth);
    std::vector<uint8_t> rgb(static_cast<size_t>(frameWidth) * 3);
    const auto addFrameRow = [&](uint32_t y) {
        for (uint32_t x = 0; x < frameWidth; ++x) {
            uint8_t *p = rgb.data() + static_cast<size_t>(x) * 3;
            const int index = line[x];
            // The transparent index is tested before the table. An index beyond the table turns
            // black.
            if (index == transparent) {
                p[0] = p[1] = p[2] = 255;
            } else if (colours != nullptr && index < colours->ColorCount) {
                p[0] = colours->Colors[index].Red;
                p[1] = colours->Colors[index].Green;
                p[2] = colours->Colors[index].Blue;
            } else {
                p[0] = p[1] = p[2] = 0;
            }
        }
        canvas.AddRow(top + y, left, 1, rgb.data(), frameWidth, false);
        // The columns on this row left and right of the frame are filled white, so each frame row
        // is complete on the canvas.
        canvas.AddWhite(top + y, top + y + 1, 0, left);
        canvas.AddWhite(top + y, top + y + 1, left + frameWidth, width);
    };
    // An interlaced image comes in four passes: every 8th row from 0, every 8th from 4, every
    // 4th from 2, every 2nd from 1.
    const uint32_t starts[4] = {0, 4, 2, 1};
    const uint32_t steps[4] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t start = image.Interlace ? starts[pass] : 0;
        const uint32_t step = image.Interlace ? steps[pass] : 1;
        // For a frame 10 rows high: pass 0 reads rows 0 and 8, pass 1 reads row 4, pass 2 reads
        // rows 2 and 6, and pass 3 reads rows 1, 3, 5, 7 and 9. Each row comes exactly once, in
        // file order.
        for (uint32_t y = start; y < frameHeight; y += step) {
            if (DGifGetLine(gif.get(), line.data(), static_cast<int>(frameWidth)) != GIF_OK) {
                return DecodeStatus::Damaged;
            }
            addFrameRow(y);
        }
    }
    // The screen rows above and below the frame get no data, so they are filled white.
    canvas.AddWhite(0, top, 0, width);
    canvas.AddWhite(top + frameHeight, height, 0, width);
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus ReadGifPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                            std::vector<ReducingCanvas> &canvas) {
    return DecodeGif(file, targetWidth, targetHeight, canvas);
}
