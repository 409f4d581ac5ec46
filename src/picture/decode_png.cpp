// PNG pictures read row by row (any interlacing) into the reducing canvas.
//
// libpng reports fatal errors by longjmp: what must be released is owned by the caller's frame.
#include "picture/format_decoders.h"

#include <csetjmp>

#include <png.h>

namespace {

struct PngWork {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> row;
    std::vector<ReducingCanvas> canvas;
};

void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

constexpr png_alloc_size_t kPngChunkLimit = 8u << 20;

DecodeStatus DecodePng(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight, PngWork &work) {
    work.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (work.png == nullptr) {
        return DecodeStatus::TooLarge;
    }
    work.info = png_create_info_struct(work.png);
    if (work.info == nullptr) {
        return DecodeStatus::TooLarge;
    }
    if (setjmp(png_jmpbuf(work.png)) != 0) {
        return DecodeStatus::Damaged;
    }
    png_init_io(work.png, file);
    png_set_user_limits(work.png, 0x7FFFFFFF, 0x7FFFFFFF);
    // An ancillary chunk is read into memory whole, at the length it declares: a few bytes may
    // declare 1.6 GB. No chunk a picture needs comes near this. libpng allocates an eXIf chunk
    // without that check, so it is skipped here (the header reader takes the orientation from it).
    png_set_chunk_malloc_max(work.png, kPngChunkLimit);
    static const png_byte kExif[] = {'e', 'X', 'I', 'f', '\0'};
    png_set_keep_unknown_chunks(work.png, PNG_HANDLE_CHUNK_NEVER, kExif, 1);
    png_read_info(work.png, work.info);
    const png_uint_32 width = png_get_image_width(work.png, work.info);
    const png_uint_32 height = png_get_image_height(work.png, work.info);
    if (!ImageHeaderAcceptable({ImageFormat::Png, true, width, height})) {
        return DecodeStatus::TooLarge;
    }
    png_set_expand(work.png);
    png_set_strip_16(work.png);
    png_set_gray_to_rgb(work.png);
    png_read_update_info(work.png, work.info);
    const bool alpha = png_get_channels(work.png, work.info) == 4;
    work.row.resize(png_get_rowbytes(work.png, work.info));
    work.canvas.emplace_back(width, height, ReductionFactor(width, targetWidth), ReductionFactor(height, targetHeight));
    ReducingCanvas &canvas = work.canvas.back();
    if (png_get_interlace_type(work.png, work.info) == PNG_INTERLACE_ADAM7) {
        // Without interlace handling each pass comes as its own small picture, placed here.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 columns = PNG_PASS_COLS(width, pass);
            const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
            if (columns == 0 || rows == 0) {
                continue;
            }
            for (png_uint_32 r = 0; r < rows; ++r) {
                png_read_row(work.png, work.row.data(), nullptr);
                canvas.AddRow(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_COL_FROM_PASS_COL(0, pass), PNG_PASS_COL_OFFSET(pass),
                              work.row.data(), columns, alpha);
            }
        }
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(work.png, work.row.data(), nullptr);
            canvas.AddRow(y, 0, 1, work.row.data(), width, alpha);
        }
    }
    png_read_end(work.png, nullptr);
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus ReadPngPicture(std::FILE *file, uint32_t targetWidth, uint32_t targetHeight,
                            std::vector<ReducingCanvas> &canvas) {
    PngWork work;
    const DecodeStatus status = DecodePng(file, targetWidth, targetHeight, work);
    png_destroy_read_struct(&work.png, &work.info, nullptr);
    canvas = std::move(work.canvas);
    return status;
}
