// Time and peak memory of the picture display's decoding, natively, for photo-like pictures of
// the sizes phones and cameras write: JPEGs of 12, 50, 108 and 200 MP, a 100 MP PNG and a 100 MP
// TIFF (smooth gradients with noise, so that they compress like photos), progressive JPEGs of 24
// and 200 MP, a 200 MP BMP and a 200 MP GIF. Each picture is written
// once into FOLDER, then decoded for the picture box (header, fitting, reduced decoding) in a child
// process of its own, cold (the file evicted from the page cache: fsync + POSIX_FADV_DONTNEED) and
// warm, next to one sequential read of the same file in the same state. Peak memory is the child's
// peak resident size above its resident size before decoding. Prints a Markdown table.
//
// Photos named after the folder (HEIC, HEIF, AVIF, WebP, or any other the display reads) are
// measured the same way instead of the generated pictures, each next to the library's own full
// decode of the same file (libheif to interleaved RGB, libwebp to RGBA, libjpeg-turbo whole) in the
// same cache state. With GUISLA_BENCH_PPM set to a folder, each reduced picture is also written
// there as a PPM, to be looked at.
//
//   picture_decode_time FOLDER [PHOTO...]
#include "picture/image_header.h"
#include "picture/picture_decode.h"
#include "picture/picture_fit.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <png.h>
#include <tiffio.h>

namespace {

// A photo-like colour for a pixel: gradients with some noise.
struct Photo {
    // Every Photo starts from the same seed, so each writer produces the same pixels on every run.
    // The noise comes from bits 16 to 19 of a 32-bit linear congruential step, giving values from
    // -8 to 7.
    uint32_t seed = 12345;
    void Pixel(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t *rgb) {
        // Unsigned arithmetic wraps modulo 2^32.
        seed = seed * 1103515245u + 12345u;
        const int noise = static_cast<int>((seed >> 16) & 15) - 8;
        auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        // Before noise, red runs 30..229 across the width, green 40..219 down the height and blue
        // 60..179 along the diagonal. Blue takes the noise with the opposite sign, and clamp keeps
        // every channel in 0..255.
        rgb[0] = clamp(static_cast<int>(x * 200ull / width) + 30 + noise);
        rgb[1] = clamp(static_cast<int>(y * 180ull / height) + 40 + noise);
        rgb[2] = clamp(static_cast<int>((x + y) * 120ull / (width + height)) + 60 - noise);
    }
};

// Generates and writes one scanline at a time, so memory stays at one row however large the
// picture is. Quality is 90; with progressive, the library's simple progression script splits the
// picture into several scans.
void WriteJpegOf(const std::string &path, uint32_t width, uint32_t height, bool progressive) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(width * 3);
    Photo photo;
    // next_scanline grows with each written row and serves as that row's y.
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x) {
            photo.Pixel(x, cinfo.next_scanline, width, height, &row[x * 3]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void WriteJpeg(const std::string &path, uint32_t width, uint32_t height) {
    WriteJpegOf(path, width, height, false);
}

void WriteProgressiveJpeg(const std::string &path, uint32_t width, uint32_t height) {
    WriteJpegOf(path, width, height, true);
}

// An uncompressed 24-bit bitmap, bottom-up.
void WriteBmp(const std::string &path, uint32_t width, uint32_t height) {
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets a stride of 16,
    // while width 16320 gives 48960, already a multiple of 4.
    std::FILE *file = std::fopen(path.c_str(), "wb");
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    // Holds 14 bytes of file header and 40 of info header, zeroed apart from the signature, so the
    // compression field stays 0. put writes each value little-endian.
    uint8_t header[54] = {'B', 'M'};
    const auto put = [&header](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            header[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    // File size. For 16320 x 12240 this is 54 + 48960 x 12240 = 599,270,454 bytes, still inside
    // the 4-byte field.
    put(2, 54 + static_cast<uint64_t>(stride) * height, 4);
    // Pixel data starts right after the 54 header bytes; 40 is the size of the info header.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    std::fwrite(header, 1, sizeof header, file);
    std::vector<uint8_t> rgb(width * 3);
    std::vector<uint8_t> row(stride, 0);
    Photo photo;
    for (uint32_t i = 0; i < height; ++i) {
        for (uint32_t x = 0; x < width; ++x) {
            // The first row stored is the picture's last y, and each pixel goes out as blue,
            // green, red.
            photo.Pixel(x, height - 1 - i, width, height, &rgb[x * 3]);
            row[x * 3] = rgb[x * 3 + 2];
            row[x * 3 + 1] = rgb[x * 3 + 1];
            row[x * 3 + 2] = rgb[x * 3];
        }
        std::fwrite(row.data(), 1, stride, file);
    }
    std::fclose(file);
}

// A GIF in the 216 colours of a 6 x 6 x 6 cube.
void WriteGif(const std::string &path, uint32_t width, uint32_t height) {
    // Index i stands for red i/36, green i/6 mod 6 and blue i mod 6, each level times 51 (0, 51,
    // ... 255). Entries 216 to 255 stay zero, and the quantising below never picks them.
    std::vector<GifColorType> cube(256);
    for (int i = 0; i < 216; ++i) {
        cube[i] = {static_cast<GifByteType>(i / 36 * 51), static_cast<GifByteType>(i / 6 % 6 * 51),
                   static_cast<GifByteType>(i % 6 * 51)};
    }
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    ColorMapObject *map = GifMakeMapObject(256, cube.data());
    // Uses 8 bits of colour resolution, background index 0, and the cube as the global colour map.
    EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map);
    // Not interlaced and with no local map, so lines go out top to bottom.
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false, nullptr);
    std::vector<uint8_t> rgb(3);
    std::vector<GifPixelType> line(width);
    Photo photo;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            photo.Pixel(x, y, width, height, rgb.data());
            // (v + 25) / 51 rounds each channel to the nearest level. For example, (130, 40, 200)
            // gives levels (3, 1, 4) and index 3·36 + 1·6 + 4 = 118.
            line[x] = static_cast<GifPixelType>((rgb[0] + 25) / 51 * 36 + (rgb[1] + 25) / 51 * 6 + (rgb[2] + 25) / 51);
        }
        EGifPutLine(gif, line.data(), static_cast<int>(width));
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
}

void WritePng(const std::string &path, uint32_t width, uint32_t height) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // zlib level 1, the fastest, keeps writing a 100 MP picture short.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(width * 3);
    Photo photo;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            photo.Pixel(x, y, width, height, &row[x * 3]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteTiff(const std::string &path, uint32_t width, uint32_t height) {
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // LZW-compressed strips of 16 rows each, fed scanline by scanline in row order.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(width * 3);
    Photo photo;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            photo.Pixel(x, y, width, height, &row[x * 3]);
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

// Reads the value, in kB, of a /proc/self/status line that begins with field, such as "VmRSS:";
// strtol skips the blanks after the name. Returns -1 when the file cannot be opened or the field
// is absent.
long StatusKb(const char *field) {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, std::strlen(field)) == 0) {
            value = std::strtol(line + std::strlen(field) + 1, nullptr, 10);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return value;
}

// fsync comes first because POSIX_FADV_DONTNEED does not drop dirty pages, such as those of a
// picture just written. Offset and length 0 cover the whole file.
void Evict(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    fsync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads to the end in 1 MiB pieces and discards the bytes. Used both to time a plain read and to
// bring a file into the cache.
double SequentialRead(const std::string &path) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
    return Seconds(start);
}

// The reduced picture as a PPM in the folder GUISLA_BENCH_PPM, if set.
void WritePpm(const std::string &path, const ReducedPicture &picture) {
    // Pixels are packed with red in bits 16..23, green in 8..15 and blue in 0..7. The output keeps
    // the picture's whole name, so p12.jpg becomes p12.jpg.ppm.
    const char *folder = std::getenv("GUISLA_BENCH_PPM");
    if (folder == nullptr || picture.pixels.empty()) {
        return;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::FILE *out = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (out == nullptr) {
        return;
    }
    // Binary (P6) PPM header with 8-bit channels.
    std::fprintf(out, "P6\n%u %u\n255\n", picture.width, picture.height);
    for (const uint32_t pixel : picture.pixels) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                static_cast<uint8_t>(pixel)};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

// The library's own decoding of the whole picture, as a program without the display's reduction
// would do it; returns the decoded size as "WxH", empty on failure.
std::string LibraryFullDecode(const std::string &path) {
    // Reads the whole file into memory first, so its bytes count in the library's peak too.
    // Returns empty when no signature matches or decoding fails; the caller shows that as
    // "(failed)".
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "";
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(file);
    char size[64] = {};
    // "ftyp" at offset 4 marks an ISO base media file, the container of HEIC, HEIF and AVIF.
    if (bytes.size() >= 12 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0) {
        heif_context *context = heif_context_alloc();
        heif_image_handle *handle = nullptr;
        heif_image *image = nullptr;
        // The three steps run in order and stop at the first error; size is set only if all three
        // succeed.
        if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code ==
                heif_error_Ok &&
            heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
            heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
                heif_error_Ok) {
            std::snprintf(size, sizeof size, "%dx%d", heif_image_get_primary_width(image),
                          heif_image_get_primary_height(image));
        }
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    } else if (bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
        int width = 0;
        int height = 0;
        uint8_t *rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
        if (rgba != nullptr) {
            std::snprintf(size, sizeof size, "%dx%d", width, height);
        }
        WebPFree(rgba);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        // The whole picture is held at once, so the memory used is that of a full decode rather
        // than of one row.
        std::vector<uint8_t> pixels(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 3);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        std::snprintf(size, sizeof size, "%ux%u", cinfo.output_width, cinfo.output_height);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }
    return size;
}

// In a child process: the display's decoding of `path` (or, with `library`, the library's own full
// decode); prints "seconds cpuSeconds peakKb WxH".
std::string DecodeInChild(const std::string &path, bool library = false) {
    // Each decode runs in a fresh forked process, because VmHWM never falls during a process's
    // life and would otherwise carry the largest earlier decode. The child writes one line to the
    // pipe, and the parent reads up to 127 bytes of it. An empty string comes back if the pipe
    // cannot be made or nothing arrives.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return "";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // The baseline: resident size before any decoding, later subtracted from the high-water
        // mark.
        const long before = StatusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        // std::clock counts the whole child's processor time, so with several decoding threads the
        // CPU figure can exceed the wall time.
        const std::clock_t cpuStart = std::clock();
        if (library) {
            const std::string size = LibraryFullDecode(path);
            const double seconds = Seconds(start);
            const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            char out[128];
            const int n = std::snprintf(out, sizeof out, "%.3f %.3f %ld %s", seconds, cpu, StatusKb("VmHWM:") - before,
                                        size.empty() ? "(failed)" : size.c_str());
            (void)!write(pipeFds[1], out, static_cast<size_t>(n));
            // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
            // which would otherwise print the parent's pending output a second time.
            _exit(0);
        }
        std::FILE *file = std::fopen(path.c_str(), "rb");
        // The header is read through a callback that seeks to each requested offset and returns
        // how many bytes it got.
        const ImageHeader header = ReadImageHeader([file](uint64_t offset, uint8_t *buffer, size_t count) -> size_t {
            fseeko(file, static_cast<off_t>(offset), SEEK_SET);
            return std::fread(buffer, 1, count, file);
        });
        // The picture's size fitted into the picture box is the size the reduced decode produces.
        const auto size = FitPicture(static_cast<double>(header.width), static_cast<double>(header.height),
                                     kPictureBoxWidth, kPictureBoxHeight, true);
        const ReducedPicture picture = DecodeReducedPicture(file, header, size->width, size->height);
        std::fclose(file);
        // Wall time stops before the optional PPM is written; the CPU figure, taken afterwards,
        // includes that writing.
        const double seconds = Seconds(start);
        WritePpm(path, picture);
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        char out[128];
        const int n =
            std::snprintf(out, sizeof out, "%.3f %.3f %ld %ux%u%s", seconds, cpu, StatusKb("VmHWM:") - before,
                          picture.width, picture.height, picture.status == DecodeStatus::Ok ? "" : " (not shown)");
        (void)!write(pipeFds[1], out, static_cast<size_t>(n));
        _exit(0);
    }
    close(pipeFds[1]);
    char out[128] = {};
    (void)!read(pipeFds[0], out, sizeof out - 1);
    close(pipeFds[0]);
    // Reaps the child before the next measurement starts.
    waitpid(child, nullptr, 0);
    return out;
}

// Measures real photos: the display's decoding and the library's full decode, cold and warm.
void MeasurePhotos(int count, char **paths) {
    // For each photo, cold then warm, the display's decode and the library's run one after the
    // other. Each run follows its own reset of the cache state: an eviction for cold, one
    // sequential read for warm.
    std::printf("| photo | file MB | cache | display s | display CPU s | display peak MB | shown as | library full "
                "decode s | library peak MB | decoded |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < count; ++i) {
        const std::string path = paths[i];
        const int fd = open(path.c_str(), O_RDONLY);
        // Size from seeking to the end, in decimal megabytes.
        const double megabytes = static_cast<double>(lseek(fd, 0, SEEK_END)) / 1e6;
        close(fd);
        for (const bool cold : {true, false}) {
            // Row 0 holds the display's figures and row 1 the library's, indexed by the bool:
            // seconds, CPU seconds, peak MB.
            double figures[2][3] = {};
            char sizes[2][64] = {};
            for (const bool library : {false, true}) {
                if (cold) {
                    Evict(path);
                } else {
                    SequentialRead(path);
                }
                const std::string result = DecodeInChild(path, library);
                long peakKb = 0;
                // Splits the child's line into seconds, CPU seconds, peak kB and the rest (up to
                // 63 characters) as the size text. An empty result leaves the zeros in place.
                std::sscanf(result.c_str(), "%lf %lf %ld %63[^\n]", &figures[library][0], &figures[library][1], &peakKb,
                            sizes[library]);
                figures[library][2] = static_cast<double>(peakKb) / 1024.0;
            }
            const std::string name = path.substr(path.find_last_of('/') + 1);
            std::printf("| %s | %.2f | %s | %.3f | %.3f | %.1f | %s | %.3f | %.1f | %s |\n", name.c_str(), megabytes,
                        cold ? "cold" : "warm", figures[0][0], figures[0][1], figures[0][2], sizes[0], figures[1][0],
                        figures[1][2], sizes[1]);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: picture_decode_time FOLDER [PHOTO...]\n");
        return 2;
    }
    // When photos are given, only they are measured and the generated pictures are skipped.
    if (argc > 2) {
        MeasurePhotos(argc - 2, argv + 2);
        return 0;
    }
    const std::string folder = argv[1];
    struct Case {
        const char *name;
        const char *file;
        uint32_t width, height;
        void (*write)(const std::string &, uint32_t, uint32_t);
    };
    // Width times height gives the megapixels in each name: 4000 x 3000 = 12 MP, 11547 x 8660 =
    // 99,997,020 pixels for 100 MP, and 16320 x 12240 = 199,756,800 for 200 MP.
    const Case cases[] = {
        {"JPEG 12 MP", "p12.jpg", 4000, 3000, WriteJpeg},
        {"JPEG 50 MP", "p50.jpg", 8160, 6120, WriteJpeg},
        {"JPEG 108 MP", "p108.jpg", 12000, 9000, WriteJpeg},
        {"JPEG 200 MP", "p200.jpg", 16320, 12240, WriteJpeg},
        {"PNG 100 MP", "p100.png", 11547, 8660, WritePng},
        {"TIFF 100 MP (LZW)", "p100.tif", 11547, 8660, WriteTiff},
        {"progressive JPEG 24 MP", "p24p.jpg", 6000, 4000, WriteProgressiveJpeg},
        {"progressive JPEG 200 MP", "p200p.jpg", 16320, 12240, WriteProgressiveJpeg},
        {"BMP 200 MP (24 bits)", "p200.bmp", 16320, 12240, WriteBmp},
        {"GIF 200 MP", "p200.gif", 16320, 12240, WriteGif},
    };
    std::printf("| picture | file MB | cache | decode s | decode CPU s | sequential read s | peak memory above start "
                "MB | reduced to |\n|---|---|---|---|---|---|---|---|\n");
    for (const Case &c : cases) {
        const std::string path = folder + "/" + c.file;
        // A picture is written only if it is not yet readable in FOLDER, so later runs reuse it.
        if (access(path.c_str(), R_OK) != 0) {
            c.write(path, c.width, c.height);
        }
        const int fd = open(path.c_str(), O_RDONLY);
        const double megabytes = static_cast<double>(lseek(fd, 0, SEEK_END)) / 1e6;
        close(fd);
        // For cold, the file is evicted before the decode and again before the reference read, so
        // both start with nothing cached. For warm, the file is read once first, and the reference
        // read then follows a decode that has also read it.
        for (const bool cold : {true, false}) {
            if (cold) {
                Evict(path);
            } else {
                SequentialRead(path); // warm it
            }
            const std::string decoded = DecodeInChild(path);
            if (cold) {
                Evict(path);
            }
            const double reference = SequentialRead(path);
            double seconds = 0;
            double cpu = 0;
            long peakKb = 0;
            char reduced[64] = {};
            // A child that reported nothing leaves an empty line and so a row of zeros.
            std::sscanf(decoded.c_str(), "%lf %lf %ld %63[^\n]", &seconds, &cpu, &peakKb, reduced);
            // Peak kB divided by 1024 gives MB.
            std::printf("| %s | %.1f | %s | %.3f | %.3f | %.3f | %.1f | %s |\n", c.name, megabytes,
                        cold ? "cold" : "warm", seconds, cpu, reference, static_cast<double>(peakKb) / 1024.0, reduced);
            std::fflush(stdout);
        }
    }
    return 0;
}
