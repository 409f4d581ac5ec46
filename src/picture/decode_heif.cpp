// HEIF pictures (HEIC with HEVC, AVIF with AV1) through libheif, which applies the file's own
// transforms (clean aperture, turns, mirror) once; an EXIF orientation inside is not applied on
// top of them. libheif decodes the primary picture whole (a grid's tiles one after another into
// it), in its own planes (YCbCr at 8 to 12 bits, or grey); the colour conversion is done here row
// by row into the reducing canvas, so that no interleaved RGB copy of the whole picture is made.
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "picture/format_decoders.h"

namespace {

struct FileReader {
    std::FILE *file;
    int64_t length;
};

int64_t ReaderPosition(void *user) {
    return FileTell(static_cast<FileReader *>(user)->file);
}

int ReaderRead(void *data, size_t size, void *user) {
    return std::fread(data, 1, size, static_cast<FileReader *>(user)->file) == size ? 0 : -1;
}

int ReaderSeek(int64_t position, void *user) {
    return FileSeek(static_cast<FileReader *>(user)->file, position, SEEK_SET) == 0 ? 0 : -1;
}

heif_reader_grow_status ReaderWait(int64_t size, void *user) {
    return size <= static_cast<FileReader *>(user)->length ? heif_reader_grow_status_size_reached
                                                           : heif_reader_grow_status_size_beyond_eof;
}

struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// The YCbCr to RGB factors of a matrix as the library itself takes them (BT.601 where the file
// states none or one it has no factors for).
struct ColourMatrix {
    bool identity = false; // matrix 0: the planes are G, B, R
    float rCr = 1.402f;
    float gCb = -0.344136f;
    float gCr = -0.714136f;
    float bCb = 1.772f;
    bool fullRange = true;
};

ColourMatrix MatrixOf(const heif_image *image) {
    ColourMatrix matrix;
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok || nclx == nullptr) {
        return matrix;
    }
    matrix.fullRange = nclx->full_range_flag != 0;
    float kr = 0;
    float kb = 0;
    switch (nclx->matrix_coefficients) {
    case 0:
        matrix.identity = true;
        break;
    case 1:
        kr = 0.2126f;
        kb = 0.0722f;
        break;
    case 4:
        kr = 0.30f;
        kb = 0.11f;
        break;
    case 7:
        kr = 0.212f;
        kb = 0.087f;
        break;
    case 9:
    case 10:
        kr = 0.2627f;
        kb = 0.0593f;
        break;
    default:
        break;
    }
    if (kr != 0 && kb != 0) {
        matrix.rCr = 2 * (1 - kr);
        matrix.gCb = 2 * kb * (1 - kb) / (kb + kr - 1);
        matrix.gCr = 2 * kr * (1 - kr) / (kb + kr - 1);
        matrix.bCb = 2 * (1 - kb);
    }
    heif_nclx_color_profile_free(nclx);
    return matrix;
}

struct Plane {
    const uint8_t *data = nullptr;
    int stride = 0;
    int bits = 8;
    int shiftX = 0; // chroma subsampling: plane column = x >> shiftX
    int shiftY = 0;

    // The sample at (x, y) of the picture, scaled to 0..255 as a real number.
    float At(uint32_t x, uint32_t y) const {
        const uint8_t *row = data + static_cast<size_t>(y >> shiftY) * static_cast<size_t>(stride);
        if (bits <= 8) {
            return row[x >> shiftX];
        }
        uint16_t value = 0;
        std::memcpy(&value, row + static_cast<size_t>(x >> shiftX) * 2, 2);
        return static_cast<float>(value) * 255.0f / static_cast<float>((1u << bits) - 1);
    }
};

bool GetPlane(const heif_image *image, heif_channel channel, Plane &plane, uint32_t width, uint32_t height) {
    plane.data = heif_image_get_plane_readonly(image, channel, &plane.stride);
    plane.bits = heif_image_get_bits_per_pixel_range(image, channel);
    if (plane.data == nullptr || plane.bits < 1 || plane.bits > 16) {
        return false;
    }
    const int planeWidth = heif_image_get_width(image, channel);
    const int planeHeight = heif_image_get_height(image, channel);
    if (planeWidth <= 0 || planeHeight <= 0) {
        return false;
    }
    plane.shiftX = static_cast<uint32_t>(planeWidth) * 2 <= width ? 1 : 0;
    plane.shiftY = static_cast<uint32_t>(planeHeight) * 2 <= height ? 1 : 0;
    const uint32_t bytes = plane.bits <= 8 ? 1 : 2;
    // Every sample read must lie in the plane.
    return (((width - 1) >> plane.shiftX) + 1) <= static_cast<uint32_t>(planeWidth) &&
           (((height - 1) >> plane.shiftY) + 1) <= static_cast<uint32_t>(planeHeight) &&
           static_cast<uint64_t>(plane.stride) >= static_cast<uint64_t>(planeWidth) * bytes;
}

uint8_t ToByte(float value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The colour of samples on the 0..255 scale: Y, Cb, Cr by the picture's matrix, or grey.
void ToRgb(const ColourMatrix &matrix, bool ycbcr, float luma, float blue, float red, float rgb[3]) {
    if (!ycbcr) {
        rgb[0] = rgb[1] = rgb[2] = matrix.fullRange ? luma : (luma - 16.0f) * 1.1689f;
        return;
    }
    if (matrix.identity) {
        rgb[0] = red;
        rgb[1] = luma;
        rgb[2] = blue;
        return;
    }
    blue -= 128.0f;
    red -= 128.0f;
    if (!matrix.fullRange) {
        luma = (luma - 16.0f) * 1.1689f;
        blue *= 1.1429f;
        red *= 1.1429f;
    }
    rgb[0] = luma + matrix.rCr * red;
    rgb[1] = luma + matrix.gCb * blue + matrix.gCr * red;
    rgb[2] = luma + matrix.bCb * blue;
}

// A row of a plane's samples as integers, whatever their width.
uint32_t RawSample(const Plane &plane, const uint8_t *row, uint32_t x) {
    if (plane.bits <= 8) {
        return row[x >> plane.shiftX];
    }
    uint16_t value = 0;
    std::memcpy(&value, row + static_cast<size_t>(x >> plane.shiftX) * 2, 2);
    return value;
}

const uint8_t *PlaneRow(const Plane &plane, uint32_t y) {
    return plane.data + static_cast<size_t>(y >> plane.shiftY) * static_cast<size_t>(plane.stride);
}

struct Planes {
    bool ycbcr = false;
    bool hasAlpha = false;
    bool premultiplied = false;
    Plane y, cb, cr, alpha;
    ColourMatrix matrix;
};

bool GetPlanes(const heif_image *image, uint32_t width, uint32_t height, Planes &planes) {
    const heif_colorspace space = heif_image_get_colorspace(image);
    planes.hasAlpha = heif_image_has_channel(image, heif_channel_Alpha) != 0;
    if (planes.hasAlpha && !GetPlane(image, heif_channel_Alpha, planes.alpha, width, height)) {
        return false;
    }
    planes.premultiplied = planes.hasAlpha && heif_image_is_premultiplied_alpha(const_cast<heif_image *>(image)) != 0;
    if (space == heif_colorspace_YCbCr) {
        planes.ycbcr = true;
        planes.matrix = MatrixOf(image);
        return GetPlane(image, heif_channel_Y, planes.y, width, height) &&
               GetPlane(image, heif_channel_Cb, planes.cb, width, height) &&
               GetPlane(image, heif_channel_Cr, planes.cr, width, height);
    }
    if (space == heif_colorspace_RGB && heif_image_get_chroma_format(image) == heif_chroma_444) {
        // What libheif gives for a coded picture: it converts the decoder's YCbCr itself. Taken as
        // the identity matrix takes its planes: G, B, R.
        planes.ycbcr = true;
        planes.matrix = ColourMatrix{};
        planes.matrix.identity = true;
        return GetPlane(image, heif_channel_G, planes.y, width, height) &&
               GetPlane(image, heif_channel_B, planes.cb, width, height) &&
               GetPlane(image, heif_channel_R, planes.cr, width, height);
    }
    return space == heif_colorspace_monochrome && GetPlane(image, heif_channel_Y, planes.y, width, height);
}

// A picture with alpha: each pixel converted and laid over white, then reduced by the canvas.
void AddPixels(const Planes &planes, uint32_t width, uint32_t height, ReducingCanvas &canvas) {
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (uint32_t py = 0; py < height; ++py) {
        for (uint32_t px = 0; px < width; ++px) {
            float rgb[3];
            ToRgb(planes.matrix, planes.ycbcr, planes.y.At(px, py), planes.ycbcr ? planes.cb.At(px, py) : 0,
                  planes.ycbcr ? planes.cr.At(px, py) : 0, rgb);
            const float a = planes.alpha.At(px, py);
            uint8_t *out = row.data() + static_cast<size_t>(px) * 4;
            for (int c = 0; c < 3; ++c) {
                out[c] = ToByte(planes.premultiplied && a > 0 ? rgb[c] * 255.0f / a : rgb[c]);
            }
            out[3] = ToByte(a);
        }
        canvas.AddRow(py, 0, 1, row.data(), width, true);
    }
}

// An opaque picture: the samples are summed in blocks of factorX x factorY as they are, and each
// block's means converted once (the conversion is linear, so this is the mean colour but where it
// would leave 0..255). The canvas is made at the reduced size.
void AddBlocks(const Planes &planes, uint32_t width, uint32_t height, uint32_t factorX, uint32_t factorY,
               std::vector<ReducingCanvas> &canvas) {
    const uint32_t blocksWide = (width + factorX - 1) / factorX;
    const uint32_t blocksHigh = (height + factorY - 1) / factorY;
    canvas.emplace_back(blocksWide, blocksHigh, 1, 1);
    std::vector<uint32_t> blockOf(width);
    for (uint32_t x = 0; x < width; ++x) {
        blockOf[x] = x / factorX;
    }
    std::vector<uint64_t> sums(static_cast<size_t>(blocksWide) * 4); // Y, Cb, Cr, count
    std::vector<uint8_t> row(static_cast<size_t>(blocksWide) * 3);
    const float lumaScale = 255.0f / static_cast<float>((1u << planes.y.bits) - 1);
    const float chromaScale = planes.ycbcr ? 255.0f / static_cast<float>((1u << planes.cb.bits) - 1) : 0;
    for (uint32_t py = 0; py < height; ++py) {
        const uint8_t *luma = PlaneRow(planes.y, py);
        const uint8_t *blue = planes.ycbcr ? PlaneRow(planes.cb, py) : nullptr;
        const uint8_t *red = planes.ycbcr ? PlaneRow(planes.cr, py) : nullptr;
        for (uint32_t px = 0; px < width; ++px) {
            uint64_t *sum = sums.data() + static_cast<size_t>(blockOf[px]) * 4;
            sum[0] += RawSample(planes.y, luma, px);
            if (blue != nullptr) {
                sum[1] += RawSample(planes.cb, blue, px);
                sum[2] += RawSample(planes.cr, red, px);
            }
            sum[3] += 1;
        }
        if ((py + 1) % factorY != 0 && py + 1 != height) {
            continue;
        }
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            uint64_t *sum = sums.data() + static_cast<size_t>(bx) * 4;
            const float count = static_cast<float>(sum[3]);
            float rgb[3];
            ToRgb(planes.matrix, planes.ycbcr, static_cast<float>(sum[0]) * lumaScale / count,
                  static_cast<float>(sum[1]) * chromaScale / count, static_cast<float>(sum[2]) * chromaScale / count,
                  rgb);
            for (int c = 0; c < 3; ++c) {
                row[static_cast<size_t>(bx) * 3 + static_cast<size_t>(c)] = ToByte(rgb[c]);
            }
            std::fill(sum, sum + 4, 0);
        }
        canvas.back().AddRow(py / factorY, 0, 1, row.data(), blocksWide, false);
    }
}

} // namespace

DecodeStatus ReadHeifPicture(std::FILE *file, const ImageHeader &header, uint32_t targetWidth, uint32_t targetHeight,
                             std::vector<ReducingCanvas> &canvas) {
    FileReader source{file, FileLength(file)};
    if (source.length < 0) {
        return DecodeStatus::Damaged;
    }
    heif_reader reader{};
    reader.reader_api_version = 1;
    reader.get_position = ReaderPosition;
    reader.read = ReaderRead;
    reader.seek = ReaderSeek;
    reader.wait_for_file_size = ReaderWait;
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context || heif_context_read_from_reader(context.get(), &reader, &source, nullptr).code != heif_error_Ok) {
        return DecodeStatus::Damaged;
    }
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok ||
        rawHandle == nullptr) {
        return DecodeStatus::Damaged;
    }
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    // The library's size (after its transforms) is the one decoded; it must be the one the
    // header reader checked, or at least within the same bounds.
    const int handleWidth = heif_image_handle_get_width(handle.get());
    const int handleHeight = heif_image_handle_get_height(handle.get());
    ImageHeader decoded = header;
    decoded.width = handleWidth > 0 ? static_cast<uint64_t>(handleWidth) : 0;
    decoded.height = handleHeight > 0 ? static_cast<uint64_t>(handleHeight) : 0;
    if (decoded.width == 0 || decoded.height == 0) {
        return DecodeStatus::Damaged;
    }
    if (!ImageHeaderAcceptable(decoded) || decoded.width * decoded.height > kWholePictureLimit) {
        return DecodeStatus::TooLarge;
    }
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options) {
        return DecodeStatus::TooLarge;
    }
    options->ignore_transformations = 0;
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_undefined, heif_chroma_undefined, options.get())
                .code != heif_error_Ok ||
        rawImage == nullptr) {
        return DecodeStatus::Damaged;
    }
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    const int imageWidth = heif_image_get_primary_width(image.get());
    const int imageHeight = heif_image_get_primary_height(image.get());
    if (imageWidth <= 0 || imageHeight <= 0 || static_cast<uint64_t>(imageWidth) > decoded.width ||
        static_cast<uint64_t>(imageHeight) > decoded.height) {
        return DecodeStatus::Damaged;
    }
    const auto width = static_cast<uint32_t>(imageWidth);
    const auto height = static_cast<uint32_t>(imageHeight);
    const uint32_t factorX = ReductionFactor(width, targetWidth);
    const uint32_t factorY = ReductionFactor(height, targetHeight);
    Planes planes;
    if (GetPlanes(image.get(), width, height, planes)) {
        if (planes.hasAlpha) {
            canvas.emplace_back(width, height, factorX, factorY);
            AddPixels(planes, width, height, canvas.back());
        } else {
            AddBlocks(planes, width, height, factorX, factorY, canvas);
        }
        return DecodeStatus::Ok;
    }
    // A layout of its own (RGB planes, an interleaved picture): the library converts it.
    canvas.clear();
    image.reset();
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
                .code != heif_error_Ok ||
        rawImage == nullptr) {
        return DecodeStatus::Damaged;
    }
    image.reset(rawImage);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (pixels == nullptr || heif_image_get_width(image.get(), heif_channel_interleaved) != imageWidth ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != imageHeight ||
        static_cast<uint64_t>(stride) < static_cast<uint64_t>(width) * 4) {
        return DecodeStatus::Damaged;
    }
    canvas.emplace_back(width, height, ReductionFactor(width, targetWidth), ReductionFactor(height, targetHeight));
    for (uint32_t y = 0; y < height; ++y) {
        canvas.back().AddRow(y, 0, 1, pixels + static_cast<size_t>(y) * static_cast<size_t>(stride), width, true);
    }
    return DecodeStatus::Ok;
}
