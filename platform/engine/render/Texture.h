#pragma once
// Textures: engine objects owned by the world, held through Handle.
//
//   engine::Texture2D* t = engine::Texture2D::Create(1, 1);
//   if (!t->LoadImage(pngOrJpegBytes, /*markNonReadable*/ true)) ...   // reported
//
// Pixels are RGBA8, row 0 at the bottom. A texture marked not readable keeps
// its size but no pixels the CPU can read: GetPixel and the other reads are
// reported and give clear pixels.
//
// A Texture2D has two copies of its pixels: the CPU copy that GetPixel and
// SetPixel work on, and the drawn copy that Apply (and LoadImage) fill.
// Drawing always samples the drawn copy, so pixels set without an Apply are
// not drawn. Sampling follows the texture's wrap and filter modes, with texel
// centres at (i + 0.5) / size.
//
// An Alpha8 texture keeps one byte a pixel, and after an Apply its two
// copies are one buffer: the CPU copy takes a buffer of its own only when it
// is written without applying (writes that apply at once, as a glyph atlas
// makes, never copy). Every read answers white with that alpha.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/objects/Object.h"

namespace engine {

// Texture format tags by their stored codes. Pixels are RGBA8 whatever the
// tag; a tag without an alpha channel reads alpha 255 (Alpha8 keeps only its
// alpha and reads white colour channels).
enum class TextureFormat : int32_t {
    Alpha8 = 1, ARGB4444 = 2, RGB24 = 3, RGBA32 = 4, ARGB32 = 5, RGB565 = 7, R16 = 9, DXT1 = 10, DXT5 = 12,
    RGBA4444 = 13, BGRA32 = 14, RHalf = 15, RGHalf = 16, RGBAHalf = 17, RFloat = 18, RGFloat = 19, RGBAFloat = 20,
    YUY2 = 21, RGB9e5Float = 22, BC6H = 24, BC7 = 25, BC4 = 26, BC5 = 27, DXT1Crunched = 28, DXT5Crunched = 29,
    PVRTC_RGB2 = 30, PVRTC_RGBA2 = 31, PVRTC_RGB4 = 32, PVRTC_RGBA4 = 33, ETC_RGB4 = 34, EAC_R = 41,
    EAC_R_SIGNED = 42, EAC_RG = 43, EAC_RG_SIGNED = 44, ETC2_RGB = 45, ETC2_RGBA1 = 46, ETC2_RGBA8 = 47,
    ASTC_4x4 = 48, ASTC_5x5 = 49, ASTC_6x6 = 50, ASTC_8x8 = 51, ASTC_10x10 = 52, ASTC_12x12 = 53,
    ETC_RGB4Crunched = 64, ETC2_RGBA8Crunched = 65,
};
// Whether pixels of the format carry an alpha channel; false for unknown codes.
bool TextureFormatHasAlphaChannel(TextureFormat format) noexcept;
// Whether the code is one of the tags above.
bool IsKnownTextureFormat(int32_t code) noexcept;

enum class TextureWrapMode : int32_t { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };
enum class FilterMode : int32_t { Point = 0, Bilinear = 1, Trilinear = 2 };

class Texture : public Object {
public:
    virtual int32_t width() const noexcept = 0;
    virtual int32_t height() const noexcept = 0;
    // 1 / width, 1 / height.
    Vector2 texelSize() const noexcept;

    TextureWrapMode wrapMode() const noexcept { return wrapU_; }
    void wrapMode(TextureWrapMode m) noexcept { wrapU_ = wrapV_ = m; }
    TextureWrapMode wrapModeU() const noexcept { return wrapU_; }
    void wrapModeU(TextureWrapMode m) noexcept { wrapU_ = m; }
    TextureWrapMode wrapModeV() const noexcept { return wrapV_; }
    void wrapModeV(TextureWrapMode m) noexcept { wrapV_ = m; }
    FilterMode filterMode() const noexcept { return filter_; }
    void filterMode(FilterMode m) noexcept { filter_ = m; }

    // The pixels drawing samples: width * height RGBA8, bottom row first;
    // null when there are none (a render texture not yet created).
    virtual const uint8_t* drawPixels() const noexcept = 0;
    // An alpha texture's drawn pixels, one byte a pixel, bottom row first
    // (colour white); null for other textures. Drawing reads these, and
    // drawPixels() makes its RGBA8 copy only for a reader that asks for it.
    virtual const uint8_t* drawAlpha() const noexcept { return nullptr; }
    // Whether every drawn pixel holds the same value (then `rgba` has it,
    // bytes r, g, b, a in memory order): the rasteriser fills with it.
    virtual bool OneDrawnValue(uint32_t& rgba) const noexcept {
        (void)rgba;
        return false;
    }
    // A sample of the drawn pixels at (u, v) by the wrap and filter modes;
    // clear without pixels.
    Color Sample(float u, float v) const noexcept;

protected:
    explicit Texture(std::string name) : Object(std::move(name)) {}
    TextureWrapMode wrapU_ = TextureWrapMode::Repeat;
    TextureWrapMode wrapV_ = TextureWrapMode::Repeat;
    FilterMode filter_ = FilterMode::Bilinear;
};

// Sampling of RGBA8 pixels (bottom row first), shared by textures and the
// rasteriser: point takes the texel holding (u, v), bilinear blends the
// four texels around it, texel centres at (i + 0.5) / size.
Color SamplePixels(const uint8_t* rgba, int32_t width, int32_t height, float u, float v, TextureWrapMode wrapU,
                   TextureWrapMode wrapV, FilterMode filter) noexcept;

class Texture2D final : public Texture {
public:
    // The engine's 4 x 4 white and black textures, made once per world.
    static Texture2D* whiteTexture();
    static Texture2D* blackTexture();

    // A new texture of the given size (sides of 1 to 16384), clear pixels,
    // drawn copy applied. Null (reported) for a side out of range.
    // The world owns it; Object::Destroy or DestroyImmediate ends it.
    static Texture2D* Create(int32_t width, int32_t height, TextureFormat format = TextureFormat::RGBA32,
                             std::string name = {});

    int32_t width() const noexcept override { return width_; }
    int32_t height() const noexcept override { return height_; }
    TextureFormat format() const noexcept { return format_; }
    bool isReadable() const noexcept { return readable_; }

    // Replaces size and contents with the decoded PNG or JPEG bytes; the
    // format becomes RGBA32. False (reported, contents kept) when the bytes
    // are no image. With markNonReadable the pixels are dropped afterwards.
    bool LoadImage(std::span<const uint8_t> bytes, bool markNonReadable = false);

    Color32 GetPixel32(int32_t x, int32_t y) const;
    Color GetPixel(int32_t x, int32_t y) const { return Color(GetPixel32(x, y)); }
    // The CPU pixels filtered bilinearly at (u, v) by the wrap mode.
    Color GetPixelBilinear(float u, float v) const;
    // Every pixel, bottom row first.
    std::vector<Color32> GetPixels32() const;
    // A block of pixels, bottom row first (reported and empty outside the texture).
    std::vector<Color32> GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight) const;
    void SetPixel(int32_t x, int32_t y, Color32 c);
    // width * height pixels, bottom row first.
    void SetPixels32(std::span<const Color32> pixels);
    void SetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, std::span<const Color32> pixels);
    // Alpha8 textures: width * height alpha values, one byte a pixel, bottom
    // row first. False (reported, nothing changed) for another format or count.
    // With `apply` the drawn copy is written in the same pass, as Apply does.
    bool SetPixelsAlpha8(std::span<const uint8_t> alpha, bool apply = false);
    // The same for a block of blockWidth * blockHeight values at (x, y),
    // bottom row first; with `apply` the block is written to the drawn copy
    // too (other pixels set without an Apply stay undrawn).
    bool SetPixelsAlpha8(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                         std::span<const uint8_t> alpha, bool apply = false);
    // Uploads the pixels: the drawn copy becomes the CPU copy. With
    // makeNoLongerReadable the CPU copy is dropped afterwards.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // Copies the block `source` of the active render target (the screen when
    // none is active) into the CPU pixels at (destX, destY). The block must
    // lie inside the target and fit here; otherwise reported, nothing changed.
    bool ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps = true);
    // For an Alpha8 texture a 4-byte copy made on first use and kept until
    // the drawn pixels change; null when there is no memory for it (reported).
    const uint8_t* drawPixels() const noexcept override;
    const uint8_t* drawAlpha() const noexcept override;
    bool OneDrawnValue(uint32_t& rgba) const noexcept override {
        rgba = oneValue_;
        return oneDrawnValue_;
    }
    // A new size with clear pixels, drawn copy too (readable textures only;
    // sides of 1 to 16384).
    bool Reinitialize(int32_t width, int32_t height);

    // PNG bytes of the pixels (empty and reported when not readable).
    std::vector<uint8_t> EncodeToPNG() const;
    std::vector<uint8_t> EncodeToJPG(int quality = 75) const;

    // The raw RGBA bytes, bottom row first (empty when not readable). For an
    // Alpha8 texture a 4-byte copy made on first use and kept until the CPU
    // pixels change.
    std::span<const uint8_t> rawData() const noexcept;
    // Bytes of pixel memory the texture holds: its copies (a buffer both
    // copies share counted once) and any 4-byte copies made for readers.
    size_t pixelBytes() const noexcept;

private:
    Texture2D(int32_t width, int32_t height, TextureFormat format, std::string name);
    bool CheckReadable(const char* what) const;
    // Writes a pixel as the format keeps it (no alpha channel: 255).
    void Store(uint8_t* p, Color32 c) const noexcept;
    void Normalize(std::vector<uint8_t>& pixels) const noexcept;
    bool alpha8() const noexcept { return format_ == TextureFormat::Alpha8; }
    // Alpha8: the CPU copy, made its own buffer first when the drawn copy shares it.
    uint8_t* WritableAlpha();
    // Alpha8: both copies become one new clear buffer of the current size.
    void ClearAlpha();
    // Alpha8: the drawn copy changed (its RGBA8 copy is dropped).
    void DrawnAlphaChanged() noexcept;
    void NoMemoryForCopy() const noexcept;
    // The CPU pixels as RGBA8 (a new expansion for Alpha8).
    std::vector<uint8_t> CpuRgba() const;
    int32_t width_;
    int32_t height_;
    TextureFormat format_;
    bool readable_ = true;
    // Formats but Alpha8: four bytes a pixel, CPU and drawn copies.
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> applied_;
    // Alpha8: one byte a pixel; the two may be one buffer (see above).
    std::shared_ptr<std::vector<uint8_t>> alpha_, alphaDrawn_;
    // Alpha8: RGBA8 copies made for readers that need four bytes a pixel
    // (main thread only, as all texture use).
    mutable std::vector<uint8_t> rgbaView_, drawnView_;
    // Whether applied_ holds one value throughout, worked out when it is filled.
    void Applied() noexcept;
    bool oneDrawnValue_ = false;
    uint32_t oneValue_ = 0;
};

}  // namespace engine
