// Pictures arrive in bundles, packs and downloads: decode arbitrary bytes as
// an image. Whatever is accepted is within the size limits, never more
// pixels than the bytes could hold, and encodes to a PNG that decodes back
// to the same pixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzCheck.h"
#include "engine/render/ImageCodec.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::PixelImage image;
    std::string error;
    if (!engine::DecodeImage(std::span<const uint8_t>(data, size), image, error)) {
        Check(!error.empty());
        return 0;
    }
    Check(image.width >= 1 && image.height >= 1);
    Check(image.width <= engine::kMaxImageSide && image.height <= engine::kMaxImageSide);
    const uint64_t bytes = uint64_t(image.width) * uint64_t(image.height) * 4;
    Check(image.rgba.size() == bytes);
    Check(bytes <= uint64_t(size) * 1100 + (1u << 20));
    // Round trip through the encoder for pictures of a modest size.
    if (bytes <= (1u << 22)) {
        std::vector<uint8_t> png = engine::EncodePng(image, error);
        Check(!png.empty());
        engine::PixelImage back;
        Check(engine::DecodeImage(png, back, error));
        Check(back.width == image.width && back.height == image.height && back.rgba == image.rgba);
    }
    return 0;
}
