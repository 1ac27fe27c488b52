#pragma once
// Textures: engine objects owned by the world, held through Handle.
//
//   engine::Texture2D* t = engine::Texture2D::Create(1, 1);
//   if (!t->LoadImage(pngOrJpegBytes, /*markNonReadable*/ true)) ...   // reported
//
// Pixels are RGBA8, row 0 at the bottom. A texture marked not readable keeps
// its size but no pixels the CPU can read: GetPixel and the other reads are
// reported and give clear pixels.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/objects/Object.h"

namespace engine {

enum class TextureFormat : uint8_t { RGBA32 = 4, RGB24 = 3, Alpha8 = 1 };

class Texture : public Object {
public:
    virtual int32_t width() const noexcept = 0;
    virtual int32_t height() const noexcept = 0;
    // 1 / width, 1 / height.
    Vector2 texelSize() const noexcept;

protected:
    explicit Texture(std::string name) : Object(std::move(name)) {}
};

class Texture2D final : public Texture {
public:
    // The engine's 4 x 4 white and black textures, made once per world.
    static Texture2D* whiteTexture();
    static Texture2D* blackTexture();

    // A new texture of the given size (each side at least 1), clear pixels.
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
    // Every pixel, bottom row first.
    std::vector<Color32> GetPixels32() const;
    // A block of pixels, bottom row first (reported and empty outside the texture).
    std::vector<Color32> GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight) const;
    void SetPixel(int32_t x, int32_t y, Color32 c);
    // width * height pixels, bottom row first.
    void SetPixels32(std::span<const Color32> pixels);
    void SetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, std::span<const Color32> pixels);
    // Uploads the pixels; with makeNoLongerReadable the CPU copy is dropped.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // A new size with clear pixels (readable textures only).
    bool Reinitialize(int32_t width, int32_t height);

    // PNG bytes of the pixels (empty and reported when not readable).
    std::vector<uint8_t> EncodeToPNG() const;
    std::vector<uint8_t> EncodeToJPG(int quality = 75) const;

    // The raw RGBA bytes, bottom row first (empty when not readable).
    std::span<const uint8_t> rawData() const noexcept { return pixels_; }

private:
    Texture2D(int32_t width, int32_t height, TextureFormat format, std::string name);
    bool CheckReadable(const char* what) const;
    int32_t width_;
    int32_t height_;
    TextureFormat format_;
    bool readable_ = true;
    std::vector<uint8_t> pixels_;
};

}  // namespace engine
