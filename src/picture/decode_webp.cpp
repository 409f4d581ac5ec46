// WebP pictures through libwebp: a still picture, or the first frame of an animated one laid on its
// canvas (the uncovered area white, as for GIF). libwebp scales while it decodes, so the frame comes
// out at about the size it is shown and the reducing canvas only places it. A file cut short shows
// the rows that arrived.
#include "picture/format_decoders.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
struct DecoderDeleter {
    void operator()(WebPIDecoder *decoder) const { WebPIDelete(decoder); }
};

// A WebP file is read whole: it is compressed, and no picture this display takes needs a larger one.
constexpr int64_t kMaxWebpFileBytes = static_cast<int64_t>(kDecoderMemoryLimit);

uint32_t CeilDiv(uint64_t value, uint32_t divisor) {
    return static_cast<uint32_t>((value + divisor - 1) / divisor);
}

} // namespace

DecodeStatus ReadWebpPicture(std::FILE *file, const ImageHeader &header, uint32_t targetWidth, uint32_t targetHeight,
                             std::vector<ReducingCanvas> &canvas) {
    const int64_t length = FileLength(file);
    if (length < 0) {
        return DecodeStatus::Damaged;
    }
    if (length > kMaxWebpFileBytes) {
        return DecodeStatus::TooLarge;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));

    WebPData data = {bytes.data(), bytes.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
    if (!demux || state < WEBP_DEMUX_PARSED_HEADER) {
        return DecodeStatus::Damaged;
    }
    const uint32_t canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    // The size decoded must be the one the header reader checked.
    if (canvasWidth == 0 || canvasHeight == 0 || canvasWidth != header.width || canvasHeight != header.height) {
        return DecodeStatus::Damaged;
    }
    WebPIterator frame = {};
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
        return DecodeStatus::Damaged;
    }
    struct IteratorRelease {
        WebPIterator *frame;
        ~IteratorRelease() { WebPDemuxReleaseIterator(frame); }
    } release{&frame};
    if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
        static_cast<uint64_t>(frame.x_offset) + static_cast<uint64_t>(frame.width) > canvasWidth ||
        static_cast<uint64_t>(frame.y_offset) + static_cast<uint64_t>(frame.height) > canvasHeight) {
        return DecodeStatus::Damaged;
    }

    // The canvas at the reduced size, and the frame's place on it.
    const uint32_t factorX = ReductionFactor(canvasWidth, targetWidth);
    const uint32_t factorY = ReductionFactor(canvasHeight, targetHeight);
    const uint32_t outWidth = CeilDiv(canvasWidth, factorX);
    const uint32_t outHeight = CeilDiv(canvasHeight, factorY);
    const uint32_t x0 = static_cast<uint32_t>(frame.x_offset) / factorX;
    const uint32_t y0 = static_cast<uint32_t>(frame.y_offset) / factorY;
    const uint32_t x1 = std::min(outWidth, CeilDiv(static_cast<uint64_t>(frame.x_offset) + frame.width, factorX));
    const uint32_t y1 = std::min(outHeight, CeilDiv(static_cast<uint64_t>(frame.y_offset) + frame.height, factorY));
    const uint32_t frameWidth = std::max(1u, x1 - std::min(x0, x1));
    const uint32_t frameHeight = std::max(1u, y1 - std::min(y0, y1));
    if (x0 + frameWidth > outWidth || y0 + frameHeight > outHeight) {
        return DecodeStatus::Damaged;
    }
    canvas.emplace_back(outWidth, outHeight, 1, 1);
    ReducingCanvas &out = canvas.back();
    out.AddWhite(0, y0, 0, outWidth);
    out.AddWhite(y0 + frameHeight, outHeight, 0, outWidth);
    out.AddWhite(y0, y0 + frameHeight, 0, x0);
    out.AddWhite(y0, y0 + frameHeight, x0 + frameWidth, outWidth);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return DecodeStatus::Damaged;
    }
    config.output.colorspace = MODE_RGBA;
    if (frameWidth != static_cast<uint32_t>(frame.width) || frameHeight != static_cast<uint32_t>(frame.height)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(frameWidth);
        config.options.scaled_height = static_cast<int>(frameHeight);
    }
    std::unique_ptr<WebPIDecoder, DecoderDeleter> decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder) {
        return DecodeStatus::TooLarge;
    }
    const VP8StatusCode status = WebPIUpdate(decoder.get(), frame.fragment.bytes, frame.fragment.size);
    int rows = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    const uint8_t *pixels = WebPIDecGetRGB(decoder.get(), &rows, &width, &height, &stride);
    if (pixels != nullptr && width == static_cast<int>(frameWidth) && height == static_cast<int>(frameHeight)) {
        rows = std::clamp(rows, 0, height);
        for (int r = 0; r < rows; ++r) {
            out.AddRow(y0 + static_cast<uint32_t>(r), x0, 1,
                       pixels + static_cast<size_t>(r) * static_cast<size_t>(stride), frameWidth, true);
        }
    } else {
        rows = 0;
    }
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK && rows == static_cast<int>(frameHeight) ? DecodeStatus::Ok : DecodeStatus::Damaged;
}
