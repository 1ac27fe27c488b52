#pragma once
// PNG (libpng) and JPEG (libjpeg) images to and from RGBA8 pixels.
//
// Pixels are rows of RGBA bytes with row 0 at the bottom, the engine's
// texture order; files store the top row first, so decoding and encoding
// flip the rows. Decoding outside bytes never allocates more than the bytes
// could expand to: a header that claims more pixels than its data could hold
// is refused before anything is allocated.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct PixelImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, bottom row first
};

enum class ImageFormat : uint8_t { Unknown, Png, Jpeg };

// The format from the first bytes (signatures), Unknown otherwise.
ImageFormat SniffImage(std::span<const uint8_t> bytes) noexcept;

// Decodes PNG or JPEG bytes. False with `error` set when the bytes are no
// image of either kind, damaged, or too large (a side above kMaxImageSide).
inline constexpr int32_t kMaxImageSide = 16384;
bool DecodeImage(std::span<const uint8_t> bytes, PixelImage& out, std::string& error);

// PNG bytes of an RGBA8 image (empty on failure, with `error` set).
std::vector<uint8_t> EncodePng(const PixelImage& image, std::string& error);
// The same for width x height RGBA8 pixels held by the caller (bottom row
// first); refused, with `error` set, when the bytes do not match the size.
std::vector<uint8_t> EncodePng(int32_t width, int32_t height, std::span<const uint8_t> rgba,
                               std::string& error);
// JPEG bytes of the colour channels (alpha is dropped), quality 1 to 100.
std::vector<uint8_t> EncodeJpeg(const PixelImage& image, int quality, std::string& error);

}  // namespace engine
