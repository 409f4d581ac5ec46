// HEIF pictures written as JPEGs for the exported cookbook: decoded reduced and upright as the
// display decodes them, brought to the exact size by averaging, and compressed by libjpeg-turbo.
#include "picture/web_picture.h"

#include "picture/format_decoders.h"
#include "picture/picture_decode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// A picture of `from` pixels brought down to `width` x `height` (each at most the source's): every
// output pixel the mean of the source pixels whose centres fall inside it.
std::vector<uint8_t> Shrink(const ReducedPicture &from, uint32_t width, uint32_t height) {
    // Each output pixel takes the source rows y0 .. y1 - 1. For a source height of 10 and an
    // output height of 4, the ranges are 0..1, 2..4, 5..6 and 7..9. The max with y0 + 1 keeps at
    // least one row when enlarging is not needed.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t y0 = static_cast<uint32_t>(uint64_t{y} * from.height / height);
        const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t{y + 1} * from.height / height));
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t x0 = static_cast<uint32_t>(uint64_t{x} * from.width / width);
            const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t{x + 1} * from.width / width));
            uint32_t sums[3] = {};
            for (uint32_t sy = y0; sy < y1; ++sy) {
                for (uint32_t sx = x0; sx < x1; ++sx) {
                    const uint32_t pixel = from.pixels[static_cast<size_t>(sy) * from.width + sx];
                    sums[0] += (pixel >> 16) & 0xFF;
                    sums[1] += (pixel >> 8) & 0xFF;
                    sums[2] += pixel & 0xFF;
                }
            }
            // count is never zero, because both ranges hold at least one source pixel.
            const uint32_t count = (y1 - y0) * (x1 - x0);
            uint8_t *out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
            }
        }
    }
    return rgb;
}

// The manager is the first member, so the err pointer libjpeg hands back can be cast to the whole
// struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// This replaces libjpeg's default exit on error: control jumps back to the setjmp in Compress,
// which then sees 1.
void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

// libjpeg reports errors by longjmp: nothing with a destructor lives in this frame.
bool Compress(jpeg_compress_struct &cinfo, const uint8_t *rgb, uint32_t width, uint32_t height, int quality,
              unsigned char **buffer, unsigned long *size) {
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    // setjmp returns 0 on the first pass. After a libjpeg error, the compressor is destroyed and
    // false is returned, and any output buffer already allocated is freed by the caller.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // The memory destination allocates the buffer and sets its size as the compressed data is
    // written.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // With TRUE, the quantization tables are limited to baseline JPEG.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The rows are packed RGB, width * 3 bytes each, written one scanline per call.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(rgb) + static_cast<size_t>(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::vector<uint8_t> JpegForWebPage(std::FILE *file) {
    // An offset beyond int64 or a failed seek reads 0 bytes, which the header reader sees as a
    // short file.
    const ImageHeader header = ReadImageHeader([file](uint64_t offset, uint8_t *buffer, size_t count) -> size_t {
        if (offset > static_cast<uint64_t>(INT64_MAX) || FileSeek(file, static_cast<int64_t>(offset), SEEK_SET) != 0) {
            return 0;
        }
        return std::fread(buffer, 1, count, file);
    });
    constexpr uint32_t maxSide = kWebPictureMaxSide;
    constexpr int quality = 88;
    // Only HEIF pictures are converted here; every other format gives an empty result.
    if (header.format != ImageFormat::Heif) {
        return {};
    }
    if (!header.sizeKnown || header.width == 0 || header.height == 0) {
        return {};
    }
    const bool swap = OrientationSwapsSides(header.orientation);
    const uint64_t uprightWidth = swap ? header.height : header.width;
    const uint64_t uprightHeight = swap ? header.width : header.height;
    // The longer upright side is brought down to maxSide, keeping the aspect. Because scale is
    // capped at 1, a smaller picture keeps its size. Each side is at least 1.
    const double scale =
        std::min(1.0, static_cast<double>(maxSide) / static_cast<double>(std::max(uprightWidth, uprightHeight)));
    const auto width = static_cast<uint32_t>(std::max(1.0, std::round(static_cast<double>(uprightWidth) * scale)));
    const auto height = static_cast<uint32_t>(std::max(1.0, std::round(static_cast<double>(uprightHeight) * scale)));
    // The decoder may return a larger reduced picture than asked for, and Shrink then brings it to
    // the exact size. A smaller result cannot be shrunk, so it gives an empty result.
    const ReducedPicture picture = DecodeReducedPicture(file, header, width, height);
    if (picture.status != DecodeStatus::Ok || picture.width < width || picture.height < height) {
        return {};
    }
    const std::vector<uint8_t> rgb = Shrink(picture, width, height);
    jpeg_compress_struct cinfo;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> jpeg;
    if (Compress(cinfo, rgb.data(), width, height, quality, &buffer, &size) && buffer != nullptr) {
        jpeg.assign(buffer, buffer + size);
    }
    // The buffer from libjpeg's memory destination is freed on every path, including after a
    // failed compression.
    std::free(buffer);
    return jpeg;
}
