#include "engine/render/ImageCodec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <zlib.h>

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

bool DecodePng(std::span<const uint8_t> bytes, PixelImage& out, std::string& error) {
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

bool DecodeJpeg(std::span<const uint8_t> bytes, PixelImage& out, std::string& error) {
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

bool CheckImage(const PixelImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        error = "the image's size and pixels do not agree";
        return false;
    }
    return true;
}

bool JpegWrite(const PixelImage& image, int quality, JpegError& err, jpeg_compress_struct& info,
               unsigned char** out, unsigned long* outSize, const uint8_t* rgb) {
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

// [SECTION] Fast PNG path

// Captures and screenshots are mostly empty or flat: long runs of one pixel
// and rows that repeat the row above. This path writes them without a match
// search: every position is matched only against the pixel before it and the
// pixel above it, and codes go out with the fixed Huffman table. Pictures that
// do not shrink well this way are left to the general encoder (the work spent
// here is bounded by the output budget below).
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // Writes the low `count` bits of `bits` (count <= 32), first bit first.
    void Put(uint64_t bits, int count) {
        acc_ |= bits << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            filled_ -= 8;
        }
    }
    void Finish() {
        if (filled_ > 0) out_.push_back(uint8_t(acc_));
        acc_ = 0;
        filled_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int filled_ = 0;
};

uint32_t Reversed(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
    return r;
}

struct Code {
    uint32_t bits = 0;  // in writing order, extra bits included
    int length = 0;
};

// The fixed literal/length code of a symbol 0..287.
Code FixedSymbol(int symbol) {
    if (symbol < 144) return {Reversed(0x30u + uint32_t(symbol), 8), 8};
    if (symbol < 256) return {Reversed(0x190u + uint32_t(symbol - 144), 9), 9};
    if (symbol < 280) return {Reversed(uint32_t(symbol - 256), 7), 7};
    return {Reversed(0xC0u + uint32_t(symbol - 280), 8), 8};
}

struct FixedTables {
    Code literal[256];
    Code length[259];  // match lengths 3..258: symbol then extra bits
    FixedTables() {
        static constexpr int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int i = 0; i < 256; ++i) literal[i] = FixedSymbol(i);
        for (int code = 0; code < 29; ++code) {
            const int last = code == 28 ? 258 : code == 27 ? 257 : kBase[code + 1] - 1;
            for (int len = kBase[code]; len <= last; ++len) {
                const Code sym = FixedSymbol(257 + code);
                length[len] = {sym.bits | (uint32_t(len - kBase[code]) << sym.length),
                               sym.length + kExtra[code]};
            }
        }
    }
};

// The fixed distance code of `distance` (1..32768), extra bits included.
Code FixedDistance(uint32_t distance) {
    static constexpr uint32_t kBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int code = 29;
    while (kBase[code] > distance) --code;
    const int extra = code < 4 ? 0 : code / 2 - 1;
    return {Reversed(uint32_t(code), 5) | ((distance - kBase[code]) << 5), 5 + extra};
}

// How many bytes from `at` repeat those `distance` bytes before (at most `most`).
size_t MatchLength(const uint8_t* data, size_t at, size_t distance, size_t most) {
    const uint8_t* a = data + at;
    const uint8_t* b = a - distance;
    size_t n = 0;
    while (n + 8 <= most) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + size_t(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < most && a[n] == b[n]) ++n;
    return n;
}

// The zlib check sum of `size` more bytes; blocks of 32 zero bytes (most of
// an empty picture) only advance the second sum.
uint32_t Adler32(uint32_t check, const uint8_t* data, size_t size) {
    constexpr uint32_t kBase = 65521;
    constexpr size_t kBlock = 32;
    constexpr size_t kBlocksBetweenReductions = 173;  // 5536 bytes: no sum can overflow
    uint32_t a = check & 0xFFFF, b = check >> 16;
    while (size > 0) {
        size_t blocks = std::min(size / kBlock, kBlocksBetweenReductions);
        size_t rest = blocks == 0 ? size : 0;
        for (; blocks > 0; --blocks, data += kBlock, size -= kBlock) {
            uint64_t w[4];
            std::memcpy(w, data, sizeof w);
            if ((w[0] | w[1] | w[2] | w[3]) == 0) {
                b += uint32_t(kBlock) * a;
                continue;
            }
            for (size_t i = 0; i < kBlock; ++i) {
                a += data[i];
                b += a;
            }
        }
        for (; rest > 0; --rest, ++data, --size) {
            a += *data;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return (b << 16) | a;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    PutBigEndian(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    PutBigEndian(out, uint32_t(crc32(0, out.data() + start, uInt(size + 4))));
}

// The compressed data may take at most this share of the filtered rows (plus
// a little for tiny pictures); past it the fast path gives up.
constexpr size_t kFastShare = 16;
constexpr size_t kFastSlack = 1024;

// PNG bytes of `image` through the fast path, or empty when the picture does
// not shrink enough this way.
// RGBA8 pixels to encode, bottom row first (held by the caller).
struct PixelView {
    int32_t width;
    int32_t height;
    const uint8_t* rgba;
};

std::vector<uint8_t> EncodePngRuns(const PixelView& image) {
    static const FixedTables tables;
    const size_t row = size_t(image.width) * 4;
    const size_t stride = row + 1;
    const size_t total = stride * size_t(image.height);
    const size_t budget = total / kFastShare + kFastSlack;
    std::vector<uint8_t> zdata;
    zdata.reserve(budget + 64);
    zdata.push_back(0x78);  // deflate, 32 KiB window
    zdata.push_back(0x01);  // header check bits for 0x78
    BitWriter bits(zdata);
    bits.Put(1, 1);  // the last block
    bits.Put(1, 2);  // fixed Huffman codes
    const bool above = stride <= 32768;
    const Code pixelBefore = FixedDistance(4);
    const Code pixelAbove = above ? FixedDistance(uint32_t(stride)) : Code{};
    // The rows as the file holds them (top row first, each after its filter
    // type 0, none), a band at a time after the last row of the band before.
    constexpr int32_t kBand = 64;
    std::vector<uint8_t> band(stride * size_t(kBand + 1));
    uint8_t* data = band.data();
    uint32_t check = 1;
    size_t kept = 0;  // bytes of the row before the band (0 or a row)
    for (int32_t y0 = 0; y0 < image.height; y0 += kBand) {
        const int32_t rows = std::min(kBand, image.height - y0);
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* to = data + kept + size_t(r) * stride;
            to[0] = 0;
            std::memcpy(to + 1, &image.rgba[size_t(image.height - 1 - (y0 + r)) * row], row);
        }
        const size_t end = kept + size_t(rows) * stride;
        check = Adler32(check, data + kept, end - kept);
        size_t at = kept;
        while (at < end) {
            const size_t most = std::min<size_t>(258, end - at);
            size_t best = 0;
            const Code* distance = nullptr;
            if (at >= 4) {
                best = MatchLength(data, at, 4, most);
                distance = &pixelBefore;
            }
            if (above && at >= stride && best < most) {
                const size_t up = MatchLength(data, at, stride, most);
                if (up > best) {
                    best = up;
                    distance = &pixelAbove;
                }
            }
            if (best >= 3) {
                const Code& len = tables.length[best];
                bits.Put(len.bits, len.length);
                bits.Put(distance->bits, distance->length);
                at += best;
            } else {
                const Code& lit = tables.literal[data[at]];
                bits.Put(lit.bits, lit.length);
                ++at;
            }
            if (zdata.size() > budget) return {};
        }
        // The band's last row leads the next band.
        std::memmove(data, data + end - stride, stride);
        kept = stride;
    }
    const Code end = FixedSymbol(256);
    bits.Put(end.bits, end.length);
    bits.Finish();
    PutBigEndian(zdata, check);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(zdata.size() + 64);
    uint8_t header[13] = {};
    const uint32_t w = uint32_t(image.width), h = uint32_t(image.height);
    const uint8_t size[8] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                             uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
    std::memcpy(header, size, 8);
    header[8] = 8;  // bits a channel
    header[9] = 6;  // RGBA
    PutChunk(out, "IHDR", header, sizeof header);
    PutChunk(out, "IDAT", zdata.data(), zdata.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}
}  // namespace

ImageFormat SniffImage(std::span<const uint8_t> b) noexcept {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::memcmp(b.data(), png, 8) == 0) return ImageFormat::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

bool DecodeImage(std::span<const uint8_t> bytes, PixelImage& out, std::string& error) {
    switch (SniffImage(bytes)) {
        case ImageFormat::Png: return DecodePng(bytes, out, error);
        case ImageFormat::Jpeg: return DecodeJpeg(bytes, out, error);
        case ImageFormat::Unknown: break;
    }
    error = "the bytes are neither PNG nor JPEG";
    return false;
}

namespace {

std::vector<uint8_t> EncodePngPixels(const PixelView& image, std::string& error) {
    if (std::vector<uint8_t> runs = EncodePngRuns(image); !runs.empty()) return runs;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // Speed over size: screenshots encode on the main thread, captures on
    // their save's workers.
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
    const bool written = png_image_write_to_stdio(&png, stream, 0, image.rgba, stride, nullptr) != 0;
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

}  // namespace

std::vector<uint8_t> EncodePng(const PixelImage& image, std::string& error) {
    if (!CheckImage(image, error)) return {};
    return EncodePngPixels({image.width, image.height, image.rgba.data()}, error);
}

std::vector<uint8_t> EncodePng(int32_t width, int32_t height, std::span<const uint8_t> rgba,
                               std::string& error) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        rgba.size() != size_t(width) * size_t(height) * 4) {
        error = "the image's size and pixels do not agree";
        return {};
    }
    return EncodePngPixels({width, height, rgba.data()}, error);
}

std::vector<uint8_t> EncodeJpeg(const PixelImage& image, int quality, std::string& error) {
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
