#include "engine/render/ImageCodec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace engine {

namespace {

// Deflate expands at most about 1032 times and a JPEG's smallest block codes
// come close to that; a picture whose pixels exceed its bytes that many
// times (plus a little room for tiny files) cannot be real, so it is refused
// before its pixels are allocated.
constexpr uint64_t kMaxExpansion = 1100;
constexpr uint64_t kSlack = 1u << 20;
// Each scan of a progressive JPEG walks the whole picture; real files have
// about ten, while repeated scans of a few bytes each could keep the decoder
// busy for minutes.
constexpr int kMaxJpegScans = 100;

bool SizeAllowed(uint64_t width, uint64_t height, size_t inputBytes, std::string& error) {
    if (width == 0 || height == 0) {
        error = "the image has no pixels";
        return false;
    }
    if (width > uint64_t(kMaxImageSide) || height > uint64_t(kMaxImageSide)) {
        error = "the image is " + std::to_string(width) + " x " + std::to_string(height) + ", more than " +
                std::to_string(kMaxImageSide) + " on a side";
        return false;
    }
    if (width * height * 4 > uint64_t(inputBytes) * kMaxExpansion + kSlack) {
        error = "the image claims " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than its " + std::to_string(inputBytes) + " bytes can hold";
        return false;
    }
    return true;
}

bool DecodePng(std::span<const uint8_t> bytes, Image& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("PNG: ") + image.message;
        return false;
    }
    if (!SizeAllowed(image.width, image.height, bytes.size(), error)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(size_t(image.width) * image.height * 4);
    // A negative stride stores the rows bottom-up: the engine's order.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(image.width * 4), nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    out.rgba = std::move(pixels);
    return true;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    jpeg_progress_mgr progress{};
};

void JpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}
void JpegQuiet(j_common_ptr, int) {}

void JpegProgress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    int scans = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
    if (scans <= kMaxJpegScans) return;
    auto* e = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(e->jump, 1);
}

// The size check with its text in a plain buffer, for the frame below.
bool SizeAllowedText(uint64_t width, uint64_t height, size_t inputBytes, char* text, size_t textLength) {
    std::string error;
    if (SizeAllowed(width, height, inputBytes, error)) return true;
    std::snprintf(text, textLength, "%s", error.c_str());
    return false;
}

// Only plain data lives in this frame: a longjmp out of the library skips no destructors.
bool JpegRead(const uint8_t* data, size_t size, JpegError& err, jpeg_decompress_struct& info, uint8_t** pixels,
              uint32_t* width, uint32_t* height, char* sizeError, size_t sizeErrorLength) {
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegQuiet;
    err.message[0] = 0;
    *pixels = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(*pixels);
        *pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&info);
    err.progress.progress_monitor = JpegProgress;
    info.progress = &err.progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    if (!SizeAllowedText(info.image_width, info.image_height, size, sizeError, sizeErrorLength)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    *width = info.output_width;
    *height = info.output_height;
    size_t stride = size_t(*width) * 4;
    *pixels = static_cast<uint8_t*>(std::malloc(stride * *height));
    if (!*pixels) {
        std::snprintf(sizeError, sizeErrorLength, "out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // Bottom-up: the file's first row is the last one here.
        uint8_t* row = *pixels + stride * (*height - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodeJpeg(std::span<const uint8_t> bytes, Image& out, std::string& error) {
    JpegError err;
    jpeg_decompress_struct info;
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    char sizeError[256] = {0};
    if (!JpegRead(bytes.data(), bytes.size(), err, info, &pixels, &width, &height, sizeError, sizeof sizeError)) {
        error = sizeError[0] ? std::string(sizeError) : std::string("JPEG: ") + err.message;
        return false;
    }
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.rgba.assign(pixels, pixels + size_t(width) * height * 4);
    std::free(pixels);
    return true;
}

bool CheckImage(const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        error = "the image's size and pixels do not agree";
        return false;
    }
    return true;
}

bool JpegWrite(const Image& image, int quality, JpegError& err, jpeg_compress_struct& info, unsigned char** out,
               unsigned long* outSize, const uint8_t* rgb) {
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    size_t stride = size_t(image.width) * 3;
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<uint8_t*>(rgb + stride * (size_t(image.height) - 1 - info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

ImageFormat SniffImage(std::span<const uint8_t> b) noexcept {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::memcmp(b.data(), png, 8) == 0) return ImageFormat::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

bool DecodeImage(std::span<const uint8_t> bytes, Image& out, std::string& error) {
    switch (SniffImage(bytes)) {
        case ImageFormat::Png: return DecodePng(bytes, out, error);
        case ImageFormat::Jpeg: return DecodeJpeg(bytes, out, error);
        case ImageFormat::Unknown: break;
    }
    error = "the bytes are neither PNG nor JPEG";
    return false;
}

std::vector<uint8_t> EncodePng(const Image& image, std::string& error) {
    if (!CheckImage(image, error)) return {};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // Speed over size: captures and screenshots encode on the main thread.
    png.flags = PNG_IMAGE_FLAG_FAST;
    const png_int_32 stride = -png_int_32(image.width * 4);
    // One encode into a stream that grows with what is written (asking the
    // writer for the size first would compress the picture twice).
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream) {
        error = "PNG: no memory stream for the encoded picture";
        return {};
    }
    const bool written = png_image_write_to_stdio(&png, stream, 0, image.rgba.data(), stride, nullptr) != 0;
    const bool closed = std::fclose(stream) == 0;
    std::vector<uint8_t> out;
    if (written && closed) {
        out.assign(reinterpret_cast<const uint8_t*>(buffer), reinterpret_cast<const uint8_t*>(buffer) + size);
    } else {
        error = written ? std::string("PNG: the encoded picture could not be kept")
                        : std::string("PNG: ") + png.message;
    }
    std::free(buffer);
    return out;
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality, std::string& error) {
    if (!CheckImage(image, error)) return {};
    std::vector<uint8_t> rgb(size_t(image.width) * image.height * 3);
    for (size_t i = 0, n = size_t(image.width) * image.height; i < n; ++i)
        std::memcpy(&rgb[i * 3], &image.rgba[i * 4], 3);
    JpegError err;
    jpeg_compress_struct info;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    if (!JpegWrite(image, quality, err, info, &out, &outSize, rgb.data())) {
        error = std::string("JPEG: ") + err.message;
        std::free(out);
        return {};
    }
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

}  // namespace engine
