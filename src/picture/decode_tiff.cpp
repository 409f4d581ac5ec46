// TIFF pictures (8-bit strips of grey, palette or RGB(A) samples) read row by row.
#include "picture/format_decoders.h"

#include <memory>

#include <tiffio.h>

namespace {

// Hands libtiff up to `size` bytes from the caller's FILE; a short count at the end of the file is
// how libtiff sees a truncated strip.
tmsize_t TiffRead(thandle_t handle, void *buffer, tmsize_t size) {
    return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), static_cast<std::FILE *>(handle)));
}

// The handle is opened read-only, so any write reports zero bytes written.
tmsize_t TiffWrite(thandle_t, void *, tmsize_t) {
    return 0;
}

// libtiff expects the new absolute offset, or -1 cast to toff_t when the seek fails; FileSeek
// takes 64-bit offsets, so files past 2 GB still seek.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto *file = static_cast<std::FILE *>(handle);
    if (FileSeek(file, static_cast<int64_t>(offset), whence) != 0) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(FileTell(file));
}

// The FILE belongs to the caller, so closing the TIFF leaves it open.
int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    auto *file = static_cast<std::FILE *>(handle);
    return static_cast<toff_t>(FileLength(file));
}

// Used for both errors and warnings; failures reach DecodeTiff through return values instead.
int TiffQuiet(TIFF *, void *, const char *, const char *, va_list) {
    return 1; // handled: nothing is printed
}

// Lets every early return below close the TIFF without a separate cleanup step.
struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

DecodeStatus DecodeTiff(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                        std::vector<ReducingCanvas> &canvasHolder) {
    // Caps each single allocation libtiff makes while parsing. The options are freed once the open
    // call returns, whether or not it succeeded.
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kDecoderMemoryLimit));
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // The 'm' in the mode turns off memory mapping, so no map procedures are given.
    TiffHandle tiff(TIFFClientOpenExt("picture", "rm", file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                      nullptr, nullptr, options));
    TIFFOpenOptionsFree(options);
    if (tiff.get() == nullptr) {
        return DecodeStatus::Damaged;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
        return DecodeStatus::Damaged;
    }
    // Missing tags take libtiff's defaults; a missing BitsPerSample becomes 1, which fails the
    // 8-bit check below.
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    // Checked before any buffer is sized from width.
    if (!ImageHeaderAcceptable({ImageFormat::Tiff, true, width, height})) {
        return DecodeStatus::TooLarge;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Only contiguous 8-bit strips are read; tiled files would need tile reads.
    const bool supported =
        bits == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tiff.get()) &&
        ((photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)) ||
         (grey && (samples == 1 || samples == 2)) || (photometric == PHOTOMETRIC_PALETTE && samples == 1));
    if (!supported) {
        return DecodeStatus::Unsupported;
    }
    uint16_t *red = nullptr;
    uint16_t *green = nullptr;
    uint16_t *blue = nullptr;
    // With 8 bits the colour map has 256 entries, so any sample byte indexes within it.
    if (photometric == PHOTOMETRIC_PALETTE && !TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue)) {
        return DecodeStatus::Damaged;
    }
    const bool alpha = samples == 4 || (grey && samples == 2);
    const tmsize_t lineBytes = TIFFScanlineSize(tiff.get());
    // Keeps `line[x * samples + 1]` inside the line: for example, width 100 with 2 samples needs
    // at least 200 bytes.
    if (lineBytes < static_cast<tmsize_t>(width) * samples) {
        return DecodeStatus::Damaged;
    }
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    // Sized for four bytes per pixel, the widest output (grey plus alpha).
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 4);
    canvasHolder.emplace_back(width, height, ReductionFactor(width, targetWidth),
                              ReductionFactor(height, targetHeight));
    ReducingCanvas &canvas = canvasHolder.back();
    for (uint32_t y = 0; y < height; ++y) {
        // On a read failure the rows already added stay on the canvas and the rest stay white.
        if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0) {
            return DecodeStatus::Damaged;
        }
        const uint8_t *samplesOfRow = line.data();
        // RGB and RGBA lines already have the 3- or 4-byte layout AddRow takes, so they pass
        // through unconverted.
        if (photometric != PHOTOMETRIC_RGB) {
            const size_t out = alpha ? 4 : 3;
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t *p = rgb.data() + x * out;
                const uint8_t value = line[x * samples];
                if (photometric == PHOTOMETRIC_PALETTE) {
                    // The top byte of each 16-bit entry is kept: 0xFF00 becomes 0xFF.
                    p[0] = static_cast<uint8_t>(red[value] >> 8);
                    p[1] = static_cast<uint8_t>(green[value] >> 8);
                    p[2] = static_cast<uint8_t>(blue[value] >> 8);
                } else {
                    // In MINISWHITE, 0 is white: 0 becomes 255.
                    const uint8_t level = photometric == PHOTOMETRIC_MINISWHITE ? 255 - value : value;
                    p[0] = p[1] = p[2] = level;
                    if (alpha) {
                        p[3] = line[x * samples + 1];
                    }
                }
            }
            samplesOfRow = rgb.data();
        }
        canvas.AddRow(y, 0, 1, samplesOfRow, width, alpha);
    }
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus ReadTiffPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                             std::vector<ReducingCanvas> &canvas) {
    return DecodeTiff(file, targetWidth, targetHeight, canvas);
}
