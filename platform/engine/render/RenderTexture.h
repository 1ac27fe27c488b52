#pragma once
// Render textures: targets the rasteriser draws into, with an optional depth
// buffer (24 bits or more also give a stencil buffer), and the temporary pool.
//
//   engine::RenderTexture* rt = engine::RenderTexture::GetTemporary(256, 256, 24);
//   ...draw into it (Raster.h)...
//   engine::RenderTexture::ReleaseTemporary(rt);
//
// Colour is RGBA8 whatever the format; formats without alpha store 255, and
// RGB565 keeps 5, 6 and 5 bits of its channels. Anti-aliasing, mip maps and
// random write are stored settings only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

// Format codes as stored and passed around.
enum class RenderTextureFormat : int32_t {
    ARGB32 = 0,          // 8-bit RGBA
    ARGBHalf = 2,        // 16-bit float RGBA
    RGB565 = 4,          // 16-bit colour, no alpha
    Default = 7,         // 8-bit RGBA
    DefaultHDR = 9,      // 16-bit float RGBA
    RGB111110Float = 22, // packed float RGB, no alpha
};
// Whether the code is one of the formats above.
bool IsKnownRenderTextureFormat(int32_t code) noexcept;
bool RenderTextureFormatHasAlpha(RenderTextureFormat format) noexcept;

// The pixels of a draw target: colour (RGBA8, bottom row first), depth
// (0 near .. 1 far) and stencil when present. The screen has one too.
struct RasterSurface {
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = true;
    bool quantize565 = false;
    std::vector<uint8_t> color;
    std::vector<float> depth;      // empty without a depth buffer
    std::vector<uint8_t> stencil;  // empty without a stencil buffer
    // When 0 or more, every depth value equals it (after a clear of the
    // whole buffer), so a depth test can be decided per span; -1 when not
    // known. Code that writes `depth` itself sets it to -1.
    float depthAll = -1.0f;
    // Whether every stencil value is 0 (so a clear has nothing to do); code
    // that writes `stencil` itself sets it to false.
    bool stencilZero = false;

    // Sizes the buffers (contents cleared: colour clear, depth 1, stencil 0).
    void Resize(int32_t w, int32_t h, bool withDepth, bool withStencil);
};

class RenderTexture final : public Texture {
public:
    // A new render texture (sides of 1 to 16384; depth 0, 16, 24 or 32 bits).
    // Null (reported) for a size, depth or format out of range.
    static RenderTexture* Create(int32_t width, int32_t height, int32_t depth = 0,
                                 RenderTextureFormat format = RenderTextureFormat::Default, std::string name = {});

    // The temporary pool: a texture released earlier with exactly the same
    // size, depth, format and anti-aliasing is handed out again, otherwise a
    // new one is made. Null (reported) for arguments Create refuses.
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer = 0,
                                       RenderTextureFormat format = RenderTextureFormat::Default,
                                       int32_t antiAliasing = 1);
    // Gives a temporary texture back. A texture that is not out of the pool
    // (never taken from it, or already given back) is refused with an error.
    static bool ReleaseTemporary(RenderTexture* texture);
    // Temporary textures handed out and not yet given back.
    static int32_t temporaryLiveCount() noexcept;
    // Textures waiting in the pool. Ones unused for more than a few frames
    // are destroyed on the next GetTemporary.
    static int32_t temporaryPooledCount() noexcept;
    // Destroys every waiting texture (tests, tear-down).
    static void ReleaseUnusedTemporaries();

    // The target that ReadPixels reads (null: the screen).
    static RenderTexture* active() noexcept;
    static void active(RenderTexture* texture) noexcept;

    int32_t width() const noexcept override { return surface_.width; }
    int32_t height() const noexcept override { return surface_.height; }
    // Depth bits: 0, 16, 24 or 32.
    int32_t depth() const noexcept { return depth_; }
    RenderTextureFormat format() const noexcept { return format_; }

    // Stored settings.
    int32_t antiAliasing() const noexcept { return antiAliasing_; }
    // 1, 2, 4 or 8; anything else is refused with an error.
    bool antiAliasing(int32_t samples);
    bool useMipMap = false;
    bool autoGenerateMips = false;
    bool enableRandomWrite = false;

    // The buffers exist from creation; Release drops them and the next draw
    // or Create() makes them again (cleared).
    bool Create();
    void Release();
    bool IsCreated() const noexcept { return !surface_.color.empty(); }

    const uint8_t* drawPixels() const noexcept override { return IsCreated() ? surface_.color.data() : nullptr; }
    // The buffers, made when released.
    RasterSurface& surface();
    const RasterSurface& surface() const noexcept { return surface_; }
    bool isTemporary() const noexcept { return temporary_; }

private:
    RenderTexture(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, std::string name);
    friend struct TemporaryPool;
    RasterSurface surface_;
    int32_t depth_;
    RenderTextureFormat format_;
    int32_t antiAliasing_ = 1;
    bool temporary_ = false;
    bool inPool_ = false;
};

}  // namespace engine
