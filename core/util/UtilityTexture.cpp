/*
 * Reads render targets back into textures, scales and encodes them, writes PNG files, and swaps
 * material shaders by name suffix. The image path runs from ReadBack through an optional
 * Texture2DScale to Encode and then Write. Helpers log a failure and return null or an empty byte
 * list, which the next step checks. Intermediate textures are held by TempTexture, whereas
 * textures returned by ToTexture2D and Texture2DScale are left to the caller to destroy. ReadBack
 * changes the active render target, which is global state, and restores it before returning.
 */
#include "core/util/UtilityTexture.h"

#include <exception>
#include <stdexcept>

#include "core/geometry/FloatToInt.h"
#include "core/log/Log.h"
#include "core/util/UtilityFile.h"
#include "runtime/Format.h"

namespace Utility {

namespace {

// Largest width or height Texture2DScale accepts for its result.
constexpr int32_t kMaxSide = 16384;

// Puts the render target back when the scope ends, also by an exception.
class ActiveTargetScope {
public:
    ActiveTargetScope() : previous_(engine::RenderTexture::active()) {}
    ~ActiveTargetScope() { engine::RenderTexture::active(previous_.get()); }
    ActiveTargetScope(const ActiveTargetScope&) = delete;
    ActiveTargetScope& operator=(const ActiveTargetScope&) = delete;

private:
    engine::Handle<engine::RenderTexture> previous_;
};

// Destroys a temporary texture at once when the scope ends.
class TempTexture {
public:
    explicit TempTexture(engine::Texture2D* t) : t_(t) {}
    ~TempTexture() {
        // The handle is empty after release or when creation failed, and then there is nothing to
        // destroy.
        if (t_) engine::Object::DestroyImmediate(t_.get());
    }
    // A copy would destroy the same texture a second time.
    TempTexture(const TempTexture&) = delete;
    TempTexture& operator=(const TempTexture&) = delete;
    engine::Texture2D* get() const { return t_.get(); }
    // Hands the texture to the caller and empties the handle, so the destructor leaves it alive.
    engine::Texture2D* release() {
        engine::Texture2D* t = t_.get();
        t_.reset();
        return t;
    }

private:
    engine::Handle<engine::Texture2D> t_;
};

// Steps 1 to 3 of a read-back: a new texture holding rt's pixels, or null
// (logged). The previous target is active again on return.
engine::Texture2D* ReadBack(engine::RenderTexture* rt, const char* what) {
    if (!engine::IsAlive(rt)) {
        Log::Exception(std::invalid_argument(std::string(what) + ": no render texture"));
        return nullptr;
    }
    // Declared before the texture so that it is destroyed after it: on failure the new texture
    // goes first, then the old target returns.
    ActiveTargetScope restore;
    TempTexture tex(engine::Texture2D::Create(rt->width(), rt->height(), engine::TextureFormat::ARGB32));
    if (!tex.get()) {
        Log::Exception(std::runtime_error(rt::Format("{0}: no texture of {1} x {2} for '{3}'", what, rt->width(),
                                                     rt->height(), rt->name())));
        return nullptr;
    }
    try {
        // ReadPixels is given only a rectangle; the source is whichever target is active, so this
        // must come first.
        engine::RenderTexture::active(rt);
        if (!tex.get()->ReadPixels(engine::Rect(0, 0, float(rt->width()), float(rt->height())), 0, 0, false))
            throw std::runtime_error(rt::Format("{0}: reading back '{1}' failed", what, rt->name()));
    } catch (...) {
        // Takes both an engine exception and the throw above. Returning without release destroys
        // the partly filled texture.
        Log::Exception(std::current_exception());
        return nullptr;
    }
    return tex.release();
}

// An empty result is the one sign of failure, whether the encoder threw or returned nothing.
std::vector<uint8_t> Encode(engine::Texture2D* tex, const char* what) {
    std::vector<uint8_t> bytes;
    try {
        bytes = tex->EncodeToPNG();
        if (bytes.empty()) throw std::runtime_error(rt::Format("{0}: PNG encoding of '{1}' failed", what, tex->name()));
    } catch (...) {
        Log::Exception(std::current_exception());
        bytes.clear();
    }
    return bytes;
}

bool Write(const std::vector<uint8_t>& bytes, const std::string& file, const std::string& source) {
    // Empty bytes mean an earlier step failed. This entry adds which file was not written, and no
    // file is touched.
    if (bytes.empty()) {
        Log::Error("SaveToFile: no PNG bytes of '{0}', \"{1}\" not written", source, file);
        return false;
    }
    try {
        return SaveToFile(file, std::span<const uint8_t>(bytes));
    } catch (...) {
        Log::Exception(std::current_exception());
        Log::Error("{0} Writer Error!", file);
        return false;
    }
}

const char* FormatName(engine::RenderTextureFormat f) {
    switch (f) {
        case engine::RenderTextureFormat::ARGB32: return "ARGB32";
        case engine::RenderTextureFormat::ARGBHalf: return "ARGBHalf";
        case engine::RenderTextureFormat::RGB565: return "RGB565";
        case engine::RenderTextureFormat::Default: return "Default";
        case engine::RenderTextureFormat::DefaultHDR: return "DefaultHDR";
        case engine::RenderTextureFormat::RGB111110Float: return "RGB111110Float";
    }
    // Reached for a format value the switch does not list.
    return "Unknown";
}

engine::Shader* FindShader(const std::string& name) {
    // The engine's own lookup wins; shaderFinder is an optional fallback and may be unset.
    if (engine::Shader* s = engine::Shader::Find(name)) return s;
    return shaderFinder ? shaderFinder(name) : nullptr;
}

}  // namespace

std::vector<uint8_t> EncodeToPNG(engine::RenderTexture* rt) {
    TempTexture tex(ReadBack(rt, "EncodeToPNG"));
    if (!tex.get()) return {};
    return Encode(tex.get(), "EncodeToPNG");
}

std::vector<uint8_t> EncodeToPNG(engine::RenderTexture* rt, float scale) {
    // Exactly 1 skips the scaling pass and its second texture.
    if (scale == 1.0f) return EncodeToPNG(rt);
    engine::Texture2D* scaled = nullptr;
    {
        TempTexture tex(ToTexture2D(rt));
        if (!tex.get()) return {};
        // The scaled texture must outlive this block, so it is kept in the outer pointer and gets
        // its own guard below.
        scaled = Texture2DScale(tex.get(), scale);
    }  // the unscaled copy is gone here
    if (!scaled) return {};  // a side below 1, logged
    TempTexture keep(scaled);
    return Encode(scaled, "EncodeToPNG");
}

engine::Texture2D* ToTexture2D(engine::RenderTexture* rt) { return ReadBack(rt, "ToTexture2D"); }

engine::Texture2D* Texture2DScale(engine::Texture2D* tex, float ratio) {
    if (!engine::IsAlive(tex)) {
        Log::Error("Texture2DScale: no texture");
        return nullptr;
    }
    // Sides are truncated, not rounded: 100 x 50 at 0.25 becomes 25 x 12. For 100 x 2 the height
    // becomes 0, which the other overload refuses and logs.
    const int32_t w = BF::TruncateToInt32(float(tex->width()) * ratio);
    const int32_t h = BF::TruncateToInt32(float(tex->height()) * ratio);
    return Texture2DScale(tex, w, h);
}

engine::Texture2D* Texture2DScale(engine::Texture2D* tex, int32_t width, int32_t height) {
    if (!engine::IsAlive(tex)) {
        Log::Error("Texture2DScale: no texture");
        return nullptr;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        Log::Error("Texture2DScale: '{0}' ({1} x {2}) cannot become {3} x {4}", tex->name(), tex->width(),
                   tex->height(), width, height);
        return nullptr;
    }
    // The pixels are read straight from rawData below, so this has to be checked first.
    if (!tex->isReadable()) {
        Log::Error("Texture2DScale: '{0}' is not readable", tex->name());
        return nullptr;
    }
    engine::Texture2D* out = engine::Texture2D::Create(width, height, tex->format());
    if (!out) {
        Log::Error("Texture2DScale: no texture of {0} x {1}", width, height);
        return nullptr;
    }
    const uint8_t* src = tex->rawData().data();
    const int32_t sw = tex->width(), sh = tex->height();
    // One row is reused for each line of the result, so no full-size pixel copy is needed.
    std::vector<engine::Color32> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        // Dividing by the full size keeps coordinates in [0, 1). For a width of 4 they are 0,
        // 0.25, 0.5 and 0.75.
        const float v = float(y) / float(height);
        for (int32_t x = 0; x < width; ++x)
            row[size_t(x)] = engine::Color32(engine::SamplePixels(src, sw, sh, float(x) / float(width), v,
                                                                  tex->wrapModeU(), tex->wrapModeV(),
                                                                  engine::FilterMode::Bilinear));
        out->SetPixels32(0, y, width, 1, row);
    }
    return out;
}

bool SaveToFile(engine::RenderTexture* rt, const std::string& file) {
    // The name is taken only from a live target; a dead one still goes through EncodeToPNG and
    // Write, so both failures are logged.
    const std::string source = engine::IsAlive(rt) ? rt->name() : std::string("null");
    return Write(EncodeToPNG(rt), file, source);
}

bool SaveToFile(engine::Texture2D* t2d, const std::string& file) {
    if (!engine::IsAlive(t2d)) return Write({}, file, "null");
    return Write(Encode(t2d, "SaveToFile"), file, t2d->name());
}

void SaveToPng() {}

void SetDebugName(engine::RenderTexture* rt, const std::string& name) {
    if (!engine::IsAlive(rt)) return;
    // Gives for example "Blur [256,128] ARGB32" for the name "Blur".
    rt->name(rt::Format("{0} [{1},{2}] {3}", name, rt->width(), rt->height(), FormatName(rt->format())));
}

engine::Sprite* GetEmptySprite() {
    // The sprite is made once and kept in EmptySprite; later calls return that same object, so
    // callers share it.
    if (engine::Sprite* s = EmptySprite.get()) return s;
    engine::Texture2D* tex = engine::Texture2D::Create(8, 8, engine::TextureFormat::ARGB32, "EmptySprite");
    if (!tex) return nullptr;
    // 64 is the 8 x 8 texture, and alpha 0 makes each pixel fully transparent.
    const std::vector<engine::Color32> pixels(64, engine::Color32(1, 1, 1, 0));
    tex->SetPixels32(pixels);
    tex->Apply();
    EmptySprite = engine::Sprite::Create(tex, engine::Rect(0, 0, 8, 8), {0.5f, 0.5f}, 100.0f, "EmptySprite");
    return EmptySprite.get();
}

void RelpaceShader(std::span<engine::Material* const> materials, std::string_view key) {
    for (engine::Material* m : materials) {
        if (!engine::IsAlive(m) || !engine::IsAlive(m->shader())) continue;
        const std::string& name = m->shader()->name();
        // Makes repeated calls harmless: a shader that already has the suffix does not get it
        // twice.
        if (name.ends_with(key)) continue;
        // With key "_Lite", "UI/Glow" looks for "UI/Glow_Lite". If no such shader is found the
        // material keeps the one it has.
        if (engine::Shader* s = FindShader(name + std::string(key))) m->shader(s);
    }
}

void RestoreShader(std::span<engine::Material* const> materials, std::string_view key) {
    for (engine::Material* m : materials) {
        if (!engine::IsAlive(m) || !engine::IsAlive(m->shader())) continue;
        const std::string& name = m->shader()->name();
        if (!name.ends_with(key)) continue;
        // Cuts the suffix off again, so "UI/Glow_Lite" looks for "UI/Glow". The ends_with test
        // above guarantees that the name is at least as long as the key.
        if (engine::Shader* s = FindShader(name.substr(0, name.size() - key.size()))) m->shader(s);
    }
}

}  // namespace Utility
