// Reduced, upright decoding of the picture display: the choice of decoder by the format the
// header reader recognised, and what every decoder shares.
#include "picture/picture_decode.h"

#include "picture/format_decoders.h"

namespace {

// The stored-orientation target for an upright fitted size.
void StoredTarget(const ImageHeader &header, uint32_t fittedWidth, uint32_t fittedHeight, uint32_t &targetWidth,
                  uint32_t &targetHeight) {
    // The decoders reduce the stored picture before turning it upright, so the target is swapped
    // for orientations 5 to 8: a fitted 300 x 200 with orientation 6 becomes a stored target of
    // 200 x 300.
    const bool swap = OrientationSwapsSides(header.orientation);
    targetWidth = swap ? fittedHeight : fittedWidth;
    targetHeight = swap ? fittedWidth : fittedHeight;
}

} // namespace

// The position is 64-bit so that offsets past 2 GiB survive; -1 on failure.
int64_t FileTell(std::FILE *file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

int FileSeek(std::FILE *file, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(file, offset, whence);
#else
    return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

// The length is measured by seeking to the end and then back to where the file stood. It is -1
// when the position cannot be read or the end cannot be reached.
int64_t FileLength(std::FILE *file) {
    const int64_t here = FileTell(file);
    if (here < 0 || FileSeek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const int64_t end = FileTell(file);
    FileSeek(file, here, SEEK_SET);
    return end;
}

// Integer division rounds down, so side / factor never falls below target. For example, side 1000
// with target 300 gives 3, and 1000 / 3 = 333 ≥ 300. A zero target or a side no larger than it
// gives 1.
uint32_t ReductionFactor(uint64_t side, uint32_t target) {
    if (target == 0 || side <= target) {
        return 1;
    }
    const uint64_t factor = side / target;
    return factor > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(factor);
}

ReducedPicture DecodeReducedPicture(std::FILE *file, const ImageHeader &header, uint32_t fittedWidth,
                                    uint32_t fittedHeight) {
    ReducedPicture result;
    // An unrecognised format is Unsupported, so another decoder may try it. A recognised one cut
    // short is Damaged.
    if (!header.sizeKnown) {
        result.status = header.format == ImageFormat::Unknown ? DecodeStatus::Unsupported : DecodeStatus::Damaged;
        return result;
    }
    if (!ImageHeaderAcceptable(header)) {
        result.status = DecodeStatus::TooLarge;
        return result;
    }
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    StoredTarget(header, fittedWidth, fittedHeight, targetWidth, targetHeight);
    // Decoders read from the file's start, wherever the caller left it.
    std::rewind(file);
    std::vector<ReducingCanvas> canvas; // zero or one, made once the decoder knows the size
    switch (header.format) {
    case ImageFormat::Jpeg:
        result.status = ReadJpegPicture(file, targetWidth, targetHeight, canvas);
        break;
    case ImageFormat::Png:
        result.status = ReadPngPicture(file, targetWidth, targetHeight, canvas);
        break;
    case ImageFormat::Tiff:
        result.status = ReadTiffPicture(file, targetWidth, targetHeight, canvas);
        break;
    case ImageFormat::Bmp:
        result.status = ReadBmpPicture(file, targetWidth, targetHeight, canvas);
        break;
    case ImageFormat::Gif:
        result.status = ReadGifPicture(file, targetWidth, targetHeight, canvas);
        break;
    case ImageFormat::Heif:
        result.status = ReadHeifPicture(file, header, targetWidth, targetHeight, canvas);
        break;
    case ImageFormat::Webp:
        result.status = ReadWebpPicture(file, header, targetWidth, targetHeight, canvas);
        break;
    // Unknown formats and icons reach this case.
    default:
        result.status = DecodeStatus::Unsupported;
        break;
    }
    // A damaged picture keeps what could be read of it, for the display to show beside its message.
    if ((result.status == DecodeStatus::Ok || result.status == DecodeStatus::Damaged) && !canvas.empty()) {
        // The last canvas turns its reduced pixels upright by the orientation and fills result.
        canvas.back().Finish(header.orientation, result);
    } else if (result.status == DecodeStatus::Ok) {
        result.status = DecodeStatus::Damaged;
    }
    return result;
}
