/*
 * `encode_png` points one row pointer at each row of the picture's bytes and hands them to
 * `encode`. `encode` drives libpng, which passes the compressed output to `append` to be added to
 * a byte vector. The `Sink` is registered as both the I/O pointer and the error pointer. When
 * libpng fails, `on_error` copies its message into the sink and jumps back to the `setjmp` in
 * `encode`, which then returns false.
 */
#include "png_output.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>

namespace kadrun::nexa_render {
namespace {

// The message is a fixed array, not a string, so that storing it allocates nothing while a longjmp
// is under way. `encode_png` starts it with a text that covers setup failures, where libpng
// reports nothing.
struct Sink {
    std::vector<std::uint8_t>* bytes;
    char message[160];
};

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    // Each block libpng produces is appended in order, so the vector grows into the whole file.
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

// The output is already in memory, so there is nothing to flush.
void flush(png_structp) {}

// libpng reports a failure by jumping back to the setjmp in `encode`; the message is kept
// for the error value.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    // Longer messages are cut to fit the 160-byte buffer, ending in a terminating zero.
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end the encoding.
void on_warning(png_structp, png_const_charp) {}

// Kept free of objects with destructors: a longjmp out of libpng passes over this frame.
bool encode(const RgbPicture& picture, Sink& sink, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // This is where libpng's errors land, so it must be set before the first call that can fail.
    // Both structures are freed on that path, too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The compression level is fixed, so the same picture gives the same bytes.
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

kadrun::Result<std::vector<std::uint8_t>> encode_png(const RgbPicture& picture) {
    std::vector<std::uint8_t> bytes;
    Sink sink{&bytes, "cannot set up the PNG encoder"};
    // Each row pointer is `width * 3` bytes further into the picture than the one before. The
    // `const_cast` is there only because libpng's row type is not const.
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(picture.bytes.data() + y * static_cast<std::size_t>(picture.width) * 3);
    if (!encode(picture, sink, rows.data()))
        return kadrun::make_error(kadrun::ErrorKind::InvalidData, std::string("PNG encoding failed: ") + sink.message);
    return bytes;
}

}  // namespace kadrun::nexa_render
