/*
 * Creates textures whose pixels live in ordinary memory, and recycles short-lived ones through a
 * pool. New textures are handed to the World, while the pool and the active slot keep only
 * handles, which read as null once a texture is destroyed. A temporary moves from the live list to
 * the waiting list on release, and back when a request matches it. Idle textures are destroyed
 * during later requests, so without one they wait until ReleaseUnusedTemporaries.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/World.h"
#include "engine/render/ImageCodec.h"

namespace engine {

bool IsKnownRenderTextureFormat(int32_t code) noexcept {
    switch (RenderTextureFormat(code)) {
        case RenderTextureFormat::ARGB32:
        case RenderTextureFormat::ARGBHalf:
        case RenderTextureFormat::RGB565:
        case RenderTextureFormat::Default:
        case RenderTextureFormat::DefaultHDR:
        case RenderTextureFormat::RGB111110Float: return true;
    }
    return false;
}

bool RenderTextureFormatHasAlpha(RenderTextureFormat format) noexcept {
    return format != RenderTextureFormat::RGB565 && format != RenderTextureFormat::RGB111110Float;
}

// Sizes the buffers and also clears them, since assign overwrites old contents. A 4 x 2 surface
// has n = 8 pixels and 32 color values, four per pixel.
void RasterSurface::Resize(int32_t w, int32_t h, bool withDepth, bool withStencil) {
    width = w;
    height = h;
    const size_t n = size_t(w) * size_t(h);
    color.assign(n * 4, 0);
    // Without an alpha channel the pixels must still read as opaque, so indices 3, 7, 11 and so on
    // start at 255.
    if (!hasAlpha)
        for (size_t i = 3; i < color.size(); i += 4) color[i] = 255;
    depth.assign(withDepth ? n : 0, 1.0f);
    // depthAll and stencilZero are set to agree with the buffers filled here: 1.0 matches every
    // depth entry, and -1 means there is no depth buffer.
    depthAll = withDepth ? 1.0f : -1.0f;
    stencilZero = withStencil;
    stencil.assign(withStencil ? n : 0, 0);
}

namespace {

bool ValidDepth(int32_t depth) noexcept { return depth == 0 || depth == 16 || depth == 24 || depth == 32; }

bool CheckArguments(const char* what, int32_t width, int32_t height, int32_t depth, RenderTextureFormat format) {
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        ReportError("{0}: a size of {1} x {2} is outside 1 to {3}", what, width, height, kMaxImageSide);
        return false;
    }
    if (!ValidDepth(depth)) {
        ReportError("{0}: a depth buffer of {1} bits (0, 16, 24 or 32)", what, depth);
        return false;
    }
    if (!IsKnownRenderTextureFormat(int32_t(format))) {
        ReportError("{0}: format {1} is unknown", what, int32_t(format));
        return false;
    }
    return true;
}

// Returns a reference so that callers can assign through it; the handle does not keep the texture
// alive.
Handle<RenderTexture>& ActiveSlot() {
    static Handle<RenderTexture> slot;
    return slot;
}

}  // namespace

// Temporary textures: those handed out (live) and those waiting for reuse.
struct TemporaryPool {
    // Entries are appended on release, so the front one has waited longest; DestroyIdle relies on
    // that order.
    struct Waiting {
        Handle<RenderTexture> texture;
        int32_t releasedFrame;
    };
    std::vector<Handle<RenderTexture>> live;
    std::vector<Waiting> waiting;

    // Waiting textures unused for this many frames are destroyed.
    static constexpr int32_t kIdleFrames = 15;
    // Enforced only in DestroyIdle, so more may wait between two requests.
    static constexpr size_t kMaxWaiting = 32;

    static TemporaryPool& Get() {
        static TemporaryPool pool;
        return pool;
    }
    // Drops entries whose texture was destroyed elsewhere. GetTemporary depends on this, as it
    // uses waiting entries without a null check.
    void Prune() {
        std::erase_if(live, [](const Handle<RenderTexture>& h) { return !h.get(); });
        std::erase_if(waiting, [](const Waiting& w) { return !w.texture.get(); });
    }
    // A texture released in frame 10 survives a request in frame 25 (15 frames) and is destroyed
    // by one in frame 26.
    void DestroyIdle(int32_t frame) {
        std::vector<Handle<RenderTexture>> doomed;
        std::erase_if(waiting, [&](const Waiting& w) {
            if (frame - w.releasedFrame <= kIdleFrames) return false;
            doomed.push_back(w.texture);
            return true;
        });
        // The oldest go first when too many wait.
        while (waiting.size() > kMaxWaiting) {
            doomed.push_back(waiting.front().texture);
            waiting.erase(waiting.begin());
        }
        // Destruction waits until the list is settled, so nothing is destroyed while erase_if is
        // still walking it.
        for (auto& h : doomed)
            if (RenderTexture* t = h.get()) Object::DestroyImmediate(t);
    }
};

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
                             std::string name)
    : Texture(std::move(name)), depth_(depth), format_(format) {
    wrapMode(TextureWrapMode::Clamp);
    // hasAlpha must be set before Resize, which reads it to choose the starting alpha. A depth of
    // 16 gives a depth buffer alone, 24 or 32 adds a stencil, and 0 gives neither.
    surface_.hasAlpha = RenderTextureFormatHasAlpha(format);
    surface_.quantize565 = format == RenderTextureFormat::RGB565;
    surface_.Resize(width, height, depth > 0, depth >= 24);
}

RenderTexture* RenderTexture::Create(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
                                     std::string name) {
    if (!CheckArguments("RenderTexture", width, height, depth, format)) return nullptr;
    std::unique_ptr<RenderTexture> t;
    // The constructor allocates the whole surface, so running out of memory there becomes an error
    // and a null result.
    try {
        t.reset(new RenderTexture(width, height, depth, format, std::move(name)));
    } catch (const std::bad_alloc&) {
        ReportError("RenderTexture: no memory for {0} x {1} pixels", width, height);
        return nullptr;
    }
    t->SetRuntimeTypeGetter(&rt::TypeOf<RenderTexture>);
    // Ownership passes to the World; the returned pointer does not own the texture.
    return static_cast<RenderTexture*>(detail::World::Get().AdoptObject(std::move(t)));
}

// Reuse needs an exact match of size, depth, format and sample count, and takes the
// longest-waiting match. Its pixels are not cleared here, so a caller must not count on the blank
// surface that a new texture has.
RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
                                           RenderTextureFormat format, int32_t antiAliasing) {
    if (!CheckArguments("RenderTexture.GetTemporary", width, height, depthBuffer, format)) return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8) {
        ReportError("RenderTexture.GetTemporary: {0} anti-aliasing samples (1, 2, 4 or 8)", antiAliasing);
        return nullptr;
    }
    TemporaryPool& pool = TemporaryPool::Get();
    pool.Prune();
    pool.DestroyIdle(Time::frameCount());
    for (size_t i = 0; i < pool.waiting.size(); ++i) {
        RenderTexture* t = pool.waiting[i].texture.get();
        if (t->width() == width && t->height() == height && t->depth_ == depthBuffer && t->format_ == format &&
            t->antiAliasing_ == antiAliasing) {
            pool.waiting.erase(pool.waiting.begin() + ptrdiff_t(i));
            t->inPool_ = false;
            // Stored settings start over for each user.
            t->useMipMap = t->autoGenerateMips = t->enableRandomWrite = false;
            t->filterMode(FilterMode::Bilinear);
            t->wrapMode(TextureWrapMode::Clamp);
            pool.live.emplace_back(t);
            return t;
        }
    }
    RenderTexture* t = Create(width, height, depthBuffer, format, "TempBuffer");
    if (!t) return nullptr;
    t->temporary_ = true;
    // Part of the match key, so it must be stored before the texture is ever released.
    t->antiAliasing_ = antiAliasing;
    pool.live.emplace_back(t);
    return t;
}

bool RenderTexture::ReleaseTemporary(RenderTexture* texture) {
    if (!engine::IsAlive(texture)) {
        ReportError("RenderTexture.ReleaseTemporary: the texture is gone");
        return false;
    }
    TemporaryPool& pool = TemporaryPool::Get();
    pool.Prune();
    auto it = std::find_if(pool.live.begin(), pool.live.end(),
                           [&](const Handle<RenderTexture>& h) { return h.get() == texture; });
    if (it == pool.live.end()) {
        // inPool_ stays set while a texture waits, which tells a second release apart from a
        // texture that never came from the pool.
        if (texture->inPool_)
            ReportError("RenderTexture.ReleaseTemporary: '{0}' was already given back", texture->name());
        else
            ReportError("RenderTexture.ReleaseTemporary: '{0}' is no temporary texture", texture->name());
        return false;
    }
    pool.live.erase(it);
    texture->inPool_ = true;
    // Otherwise active() would go on naming a texture that the next GetTemporary may hand to
    // another user.
    if (ActiveSlot().get() == texture) ActiveSlot() = nullptr;
    pool.waiting.push_back({texture, Time::frameCount()});
    return true;
}

// Looks each handle up instead of pruning, so destroyed textures still listed are not counted.
int32_t RenderTexture::temporaryLiveCount() noexcept {
    TemporaryPool& pool = TemporaryPool::Get();
    int32_t n = 0;
    for (auto& h : pool.live)
        if (h.get()) ++n;
    return n;
}

int32_t RenderTexture::temporaryPooledCount() noexcept {
    TemporaryPool& pool = TemporaryPool::Get();
    int32_t n = 0;
    for (auto& w : pool.waiting)
        if (w.texture.get()) ++n;
    return n;
}

// Destroys only waiting textures, whatever their age; those handed out stay valid. The list is
// emptied before the first destruction.
void RenderTexture::ReleaseUnusedTemporaries() {
    TemporaryPool& pool = TemporaryPool::Get();
    std::vector<Handle<RenderTexture>> doomed;
    for (auto& w : pool.waiting) doomed.push_back(w.texture);
    pool.waiting.clear();
    for (auto& h : doomed)
        if (RenderTexture* t = h.get()) Object::DestroyImmediate(t);
}

RenderTexture* RenderTexture::active() noexcept { return ActiveSlot().get(); }
void RenderTexture::active(RenderTexture* texture) noexcept { ActiveSlot() = texture; }

// Zero is refused here, unlike in RenderSettings: one sample means off. A temporary changed this
// way is matched by its new count after release.
bool RenderTexture::antiAliasing(int32_t samples) {
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8) {
        ReportError("RenderTexture '{0}': {1} anti-aliasing samples (1, 2, 4 or 8)", name(), samples);
        return false;
    }
    antiAliasing_ = samples;
    return true;
}

// Release leaves width and height in place, so the surface can be rebuilt at the same size, with
// cleared contents. A surface that already exists is left untouched.
bool RenderTexture::Create() {
    if (!IsCreated()) surface_.Resize(surface_.width, surface_.height, depth_ > 0, depth_ >= 24);
    return true;
}

// Gives up the pixels but not the object. clear alone would keep the capacity, hence the
// shrink_to_fit calls.
void RenderTexture::Release() {
    surface_.color.clear();
    surface_.color.shrink_to_fit();
    surface_.depth.clear();
    surface_.depth.shrink_to_fit();
    surface_.stencil.clear();
    surface_.stencil.shrink_to_fit();
}

// Rebuilds a released surface first, so callers find buffers of full size.
RasterSurface& RenderTexture::surface() {
    Create();
    return surface_;
}

}  // namespace engine
