/*
 * Keeps 2D texture pixels on the CPU in two copies, one that callers read and write and one that
 * sampling reads, and moves data from the first to the second when it is applied. Four-byte
 * formats use two separate vectors, while Alpha8 uses two shared pointers that may name one buffer
 * until a write without apply splits them. RGBA8 views of alpha data are built on demand and
 * cached, so every change to a buffer must drop its view. Whenever the drawn copy changes, the
 * record of whether it holds a single value must be brought up to date as well.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/TexelSampling.h"

namespace engine {

// Normalize and Store ask this to decide whether a stored alpha survives or becomes 255. Anything
// not listed, DXT1 for example, counts as opaque.
bool TextureFormatHasAlphaChannel(TextureFormat f) noexcept {
    switch (f) {
        case TextureFormat::Alpha8:
        case TextureFormat::ARGB4444:
        case TextureFormat::RGBA32:
        case TextureFormat::ARGB32:
        case TextureFormat::DXT5:
        case TextureFormat::RGBA4444:
        case TextureFormat::BGRA32:
        case TextureFormat::RGBAHalf:
        case TextureFormat::RGBAFloat:
        case TextureFormat::BC7:
        case TextureFormat::DXT5Crunched:
        case TextureFormat::PVRTC_RGBA2:
        case TextureFormat::PVRTC_RGBA4:
        case TextureFormat::ETC2_RGBA1:
        case TextureFormat::ETC2_RGBA8:
        case TextureFormat::ASTC_4x4:
        case TextureFormat::ASTC_5x5:
        case TextureFormat::ASTC_6x6:
        case TextureFormat::ASTC_8x8:
        case TextureFormat::ASTC_10x10:
        case TextureFormat::ASTC_12x12:
        case TextureFormat::ETC2_RGBA8Crunched: return true;
        default: return false;
    }
}

bool IsKnownTextureFormat(int32_t code) noexcept {
    // The enum has a fixed underlying type, so casting any int32_t is well defined. A code with no
    // enumerator, such as 6, matches no case and reaches the final return.
    switch (TextureFormat(code)) {
        case TextureFormat::Alpha8: case TextureFormat::ARGB4444: case TextureFormat::RGB24:
        case TextureFormat::RGBA32: case TextureFormat::ARGB32: case TextureFormat::RGB565: case TextureFormat::R16:
        case TextureFormat::DXT1: case TextureFormat::DXT5: case TextureFormat::RGBA4444: case TextureFormat::BGRA32:
        case TextureFormat::RHalf: case TextureFormat::RGHalf: case TextureFormat::RGBAHalf: case TextureFormat::RFloat:
        case TextureFormat::RGFloat: case TextureFormat::RGBAFloat: case TextureFormat::YUY2:
        case TextureFormat::RGB9e5Float: case TextureFormat::BC6H: case TextureFormat::BC7: case TextureFormat::BC4:
        case TextureFormat::BC5: case TextureFormat::DXT1Crunched: case TextureFormat::DXT5Crunched:
        case TextureFormat::PVRTC_RGB2: case TextureFormat::PVRTC_RGBA2: case TextureFormat::PVRTC_RGB4:
        case TextureFormat::PVRTC_RGBA4: case TextureFormat::ETC_RGB4: case TextureFormat::EAC_R:
        case TextureFormat::EAC_R_SIGNED: case TextureFormat::EAC_RG: case TextureFormat::EAC_RG_SIGNED:
        case TextureFormat::ETC2_RGB: case TextureFormat::ETC2_RGBA1: case TextureFormat::ETC2_RGBA8:
        case TextureFormat::ASTC_4x4: case TextureFormat::ASTC_5x5: case TextureFormat::ASTC_6x6:
        case TextureFormat::ASTC_8x8: case TextureFormat::ASTC_10x10: case TextureFormat::ASTC_12x12:
        case TextureFormat::ETC_RGB4Crunched: case TextureFormat::ETC2_RGBA8Crunched: return true;
    }
    return false;
}

Vector2 Texture::texelSize() const noexcept {
    // The max with 1 avoids dividing by zero for a texture without a size. A 4 x 2 texture gives
    // (0.25, 0.5).
    return {1.0f / static_cast<float>(std::max(width(), 1)), 1.0f / static_cast<float>(std::max(height(), 1))};
}

Color SamplePixels(const uint8_t* rgba, int32_t width, int32_t height, float u, float v, TextureWrapMode wrapU,
                   TextureWrapMode wrapV, FilterMode filter) noexcept {
    if (!rgba || width <= 0 || height <= 0) return Color::clear();
    // Only Point is told apart here, so Trilinear samples exactly as Bilinear does.
    return texels::Sample({rgba, width, height, wrapU, wrapV, filter == FilterMode::Point}, u, v);
}

Color Texture::Sample(float u, float v) const noexcept {
    // Alpha textures are sampled straight from their one-byte buffer, which avoids building the
    // four-byte view that drawPixels would make.
    if (const uint8_t* alpha = drawAlpha()) {
        if (width() <= 0 || height() <= 0) return Color::clear();
        texels::Source s{nullptr, width(), height(), wrapU_, wrapV_, filter_ == FilterMode::Point};
        s.alpha = alpha;
        return texels::Sample(s, u, v);
    }
    return SamplePixels(drawPixels(), width(), height(), u, v, wrapU_, wrapV_, filter_);
}

namespace {

// One-byte alpha values as RGBA8 white pixels with that alpha.
void ExpandAlpha(const uint8_t* alpha, size_t n, uint8_t* rgba) noexcept {
    // On a little-endian machine the top byte of a word lies last in memory, which is where RGBA8
    // keeps alpha. Alpha 0x80 becomes the word 0x80FFFFFF, stored as FF FF FF 80. The other branch
    // writes single bytes and so does not depend on byte order.
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels a step in the compiler's 16-byte vectors.
        typedef uint32_t Words __attribute__((vector_size(16)));
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            Words w = {alpha[i], alpha[i + 1], alpha[i + 2], alpha[i + 3]};
            w = (w << 24) | 0x00FFFFFFu;
            // memcpy is used because the destination need not be aligned to 16 bytes.
            std::memcpy(rgba + i * 4, &w, 16);
        }
        // The last zero to three pixels: with n = 10 the vector loop handles 8 and this one
        // handles 2.
        for (; i < n; ++i) {
            const uint32_t word = 0x00FFFFFFu | (uint32_t(alpha[i]) << 24);
            std::memcpy(rgba + i * 4, &word, 4);
        }
    } else {
        for (size_t i = 0; i < n; ++i)
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255, rgba[i * 4 + 3] = alpha[i];
    }
}

// `view` made (once) from the alpha buffer; false when there is no memory for it.
bool Expanded(const std::vector<uint8_t>& alpha, std::vector<uint8_t>& view) noexcept {
    // A view that is not empty is taken as current without comparing it to the buffer. Code that
    // changes the buffer must therefore drop the view first, or readers get old pixels.
    if (!view.empty() || alpha.empty()) return true;
    try {
        view.resize(alpha.size() * 4);
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the view empty, so the next call tries again.
        return false;
    }
    ExpandAlpha(alpha.data(), alpha.size(), view.data());
    return true;
}

void Drop(std::vector<uint8_t>& v) noexcept {
    // Swapping with a temporary frees the memory, where clear() would keep the capacity, which
    // pixelBytes counts.
    std::vector<uint8_t>().swap(v);
}

}  // namespace

// Expects a size and format already checked by Create. Both copies start out equal.
Texture2D::Texture2D(int32_t width, int32_t height, TextureFormat format, std::string name)
    : Texture(std::move(name)), width_(width), height_(height), format_(format) {
    if (alpha8()) {
        ClearAlpha();
    } else {
        pixels_.assign(size_t(width) * size_t(height) * 4, 0);
        // The zero fill gives clear pixels, and this then raises alpha to 255 for formats without
        // an alpha channel. A new RGBA32 texture is clear, a new RGB24 one opaque black.
        Normalize(pixels_);
        applied_ = pixels_;
    }
    // Must follow the filling of the drawn copy, because it scans that copy.
    Applied();
}

void Texture2D::Normalize(std::vector<uint8_t>& pixels) const noexcept {
    if (TextureFormatHasAlphaChannel(format_)) return;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) pixels[i + 3] = 255;
}

void Texture2D::ClearAlpha() {
    alpha_ = std::make_shared<std::vector<uint8_t>>(size_t(width_) * size_t(height_), uint8_t(0));
    // Sharing the buffer marks the two copies as equal; WritableAlpha and Apply both test for
    // this.
    alphaDrawn_ = alpha_;
    Drop(rgbaView_);
    DrawnAlphaChanged();
}

// Call this only on a readable Alpha8 texture, since alpha_ is null once the CPU copy has been
// dropped. The pointer is good until alpha_ is next replaced.
uint8_t* Texture2D::WritableAlpha() {
    // Copy on write: equal pointers mean drawing reads this very buffer, so writing in place would
    // show pixels that were never applied. Once split, further writes reuse the separate buffer
    // until an Apply joins them again.
    if (alpha_ == alphaDrawn_) alpha_ = std::make_shared<std::vector<uint8_t>>(*alphaDrawn_);
    // Dropped even when no copy was made, because the caller is about to change the bytes.
    Drop(rgbaView_);
    return alpha_->data();
}

// Leaves oneDrawnValue_ alone, so callers have to refresh that themselves, usually through
// Applied.
void Texture2D::DrawnAlphaChanged() noexcept {
    Drop(drawnView_);
}

void Texture2D::NoMemoryForCopy() const noexcept {
    try {
        ReportError("Texture '{0}': no memory for a 4-byte copy of its {1} x {2} pixels", name(), width_,
                    height_);
    } catch (...) {
    }
}

// For Alpha8 the pointer refers to the cached view and dies when the drawn pixels next change. For
// other formats it points into applied_.
const uint8_t* Texture2D::drawPixels() const noexcept {
    if (!alpha8()) return applied_.data();
    if (!alphaDrawn_) return nullptr;
    if (!Expanded(*alphaDrawn_, drawnView_)) {
        NoMemoryForCopy();
        return nullptr;
    }
    return drawnView_.data();
}

const uint8_t* Texture2D::drawAlpha() const noexcept {
    return alpha8() && alphaDrawn_ ? alphaDrawn_->data() : nullptr;
}

std::span<const uint8_t> Texture2D::rawData() const noexcept {
    if (!alpha8()) return pixels_;
    // alpha_ is null after the CPU copy was dropped. Other formats give an empty span in that
    // state because pixels_ has been cleared.
    if (!alpha_) return {};
    if (!Expanded(*alpha_, rgbaView_)) {
        NoMemoryForCopy();
        return {};
    }
    return rgbaView_;
}

// Returns a fresh vector the caller owns and leaves rgbaView_ untouched, so encoding does not
// leave a four-byte copy behind. The Alpha8 path needs a non-null alpha_, which the callers ensure
// with CheckReadable.
std::vector<uint8_t> Texture2D::CpuRgba() const {
    if (!alpha8()) return pixels_;
    std::vector<uint8_t> rgba(alpha_->size() * 4);
    ExpandAlpha(alpha_->data(), alpha_->size(), rgba.data());
    return rgba;
}

size_t Texture2D::pixelBytes() const noexcept {
    size_t n = pixels_.capacity() + applied_.capacity() + rgbaView_.capacity() + drawnView_.capacity();
    if (alpha_) n += alpha_->capacity();
    // A shared buffer is counted once. A new 4 x 4 Alpha8 texture counts its 16 values one time,
    // and a SetPixel on it splits the copies and makes that 32.
    if (alphaDrawn_ && alphaDrawn_ != alpha_) n += alphaDrawn_->capacity();
    return n;
}

Texture2D* Texture2D::Create(int32_t width, int32_t height, TextureFormat format, std::string name) {
    // Checked before anything is allocated, as the constructor multiplies the sides without
    // looking at them.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        ReportError("Texture2D '{0}': a size of {1} x {2} is outside 1 to {3}", name, width, height, kMaxImageSide);
        return nullptr;
    }
    if (!IsKnownTextureFormat(int32_t(format))) {
        ReportError("Texture2D '{0}': format {1} is unknown", name, int32_t(format));
        return nullptr;
    }
    std::unique_ptr<Texture2D> t;
    try {
        // The constructor is private, so std::make_unique could not call it.
        t.reset(new Texture2D(width, height, format, std::move(name)));
    } catch (const std::bad_alloc&) {
        // The name is left out because it may already have been moved from.
        ReportError("Texture2D: no memory for {0} x {1} pixels", width, height);
        return nullptr;
    }
    t->SetRuntimeTypeGetter(&rt::TypeOf<Texture2D>);
    // Ownership passes to the world here; the returned pointer does not own the texture.
    return static_cast<Texture2D*>(detail::World::Get().AdoptObject(std::move(t)));
}

namespace {
// Gives back the texture the slot still holds and builds a new 4 x 4 one when slot.get() is null.
Texture2D* Plain(Handle<Texture2D>& slot, const char* name, Color32 colour) {
    if (Texture2D* t = slot.get()) return t;
    Texture2D* t = Texture2D::Create(4, 4, TextureFormat::RGBA32, name);
    std::vector<Color32> pixels(16, colour);
    t->SetPixels32(pixels);
    // Without this the colour would sit in the CPU copy only and drawing would still see clear
    // pixels.
    t->Apply();
    slot = t;
    return t;
}
}  // namespace

// Works out whether the drawn copy is one value throughout, which OneDrawnValue then answers
// without a scan. It has to run after each complete refill of that copy.
void Texture2D::Applied() noexcept {
    if (alpha8()) {
        const std::vector<uint8_t>* a = alphaDrawn_.get();
        oneDrawnValue_ = a && !a->empty();
        if (!oneDrawnValue_) return;
        // Every byte equals the one after it.
        oneDrawnValue_ = a->size() == 1 || std::memcmp(a->data(), a->data() + 1, a->size() - 1) == 0;
        // Stored even when the values differ; it means something only while oneDrawnValue_ is
        // true.
        oneValue_ = texels::AlphaWord((*a)[0]);
        return;
    }
    const size_t n = applied_.size() / 4;
    oneDrawnValue_ = n > 0;
    if (n == 0) return;
    std::memcpy(&oneValue_, applied_.data(), 4);
    // Compares each pixel with the first and stops at the first difference, so only a uniform
    // texture is scanned to the end.
    for (size_t i = 1; i < n && oneDrawnValue_; ++i)
        oneDrawnValue_ = std::memcmp(&applied_[i * 4], &oneValue_, 4) == 0;
}

Texture2D* Texture2D::whiteTexture() {
    static Handle<Texture2D> white;
    return Plain(white, "WhiteTexture", Color32(255, 255, 255, 255));
}

Texture2D* Texture2D::blackTexture() {
    static Handle<Texture2D> black;
    return Plain(black, "BlackTexture", Color32(0, 0, 0, 255));
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes, bool markNonReadable) {
    // Decoding goes into a local image, so a failure returns before any member has changed.
    PixelImage image;
    std::string error;
    if (!DecodeImage(bytes, image, error)) {
        ReportError("Texture2D.LoadImage '{0}': {1}", name(), error);
        return false;
    }
    width_ = image.width;
    height_ = image.height;
    format_ = TextureFormat::RGBA32;
    pixels_ = std::move(image.rgba);
    // The texture is RGBA32 from here on and uses pixels_, so buffers and views left from an
    // Alpha8 past are released.
    alpha_.reset();
    alphaDrawn_.reset();
    Drop(rgbaView_);
    Drop(drawnView_);
    // Has to be set before Apply, which refuses a texture that is not readable. This also lets a
    // picture be loaded into a texture whose CPU pixels were dropped earlier.
    readable_ = true;
    // A loaded picture is uploaded at once.
    Apply(false, markNonReadable);
    return true;
}

// Besides reporting, this guards the CPU buffers: once readable_ is false, pixels_ is empty and
// alpha_ is null, so methods that index them must return first.
bool Texture2D::CheckReadable(const char* what) const {
    if (readable_) return true;
    ReportError("Texture '{0}' is not readable: {1} needs its pixels", name(), what);
    return false;
}

Color32 Texture2D::GetPixel32(int32_t x, int32_t y) const {
    if (!CheckReadable("GetPixel")) return {};
    // Outside coordinates clamp to the edge, like a clamped texture read.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    if (alpha8()) return {255, 255, 255, (*alpha_)[size_t(y) * size_t(width_) + size_t(x)]};
    // The byte offset of a pixel: at width 4, (1, 2) is pixel 2 * 4 + 1 = 9 and starts at byte 36.
    const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    if (!CheckReadable("GetPixelBilinear")) return {};
    if (alpha8()) {
        // The last value turns point sampling off, so the texture's own filter mode plays no part
        // here.
        texels::Source s{nullptr, width_, height_, wrapU_, wrapV_, false};
        s.alpha = alpha_->data();
        return texels::Sample(s, u, v);
    }
    return SamplePixels(pixels_.data(), width_, height_, u, v, wrapU_, wrapV_, FilterMode::Bilinear);
}

std::vector<Color32> Texture2D::GetPixels32() const { return GetPixels32(0, 0, width_, height_); }

std::vector<Color32> Texture2D::GetPixels32(int32_t x, int32_t y, int32_t w, int32_t h) const {
    if (!CheckReadable("GetPixels32")) return {};
    // The sums are taken in 64 bits because x + w could overflow int32_t: x = 2147483647 with w =
    // 1 would wrap and might pass the test.
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width_ || int64_t(y) + h > height_) {
        ReportError("Texture '{0}': the block ({1}, {2}, {3}, {4}) is outside its {5} x {6} pixels", name(), x, y, w, h,
                    width_, height_);
        return {};
    }
    std::vector<Color32> out;
    out.reserve(size_t(w) * h);
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t col = x; col < x + w; ++col) {
            if (alpha8()) {
                out.push_back({255, 255, 255, (*alpha_)[size_t(row) * size_t(width_) + size_t(col)]});
                continue;
            }
            const uint8_t* p = &pixels_[(size_t(row) * width_ + col) * 4];
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

void Texture2D::SetPixel(int32_t x, int32_t y, Color32 c) {
    if (!CheckReadable("SetPixel")) return;
    // A write outside the texture is ignored without a report, whereas GetPixel32 clamps to the
    // edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (alpha8()) {
        // The first such write after an Apply copies the whole buffer; the ones after it do not.
        WritableAlpha()[size_t(y) * size_t(width_) + size_t(x)] = c.a;
        return;
    }
    Store(&pixels_[(size_t(y) * width_ + x) * 4], c);
}

void Texture2D::Store(uint8_t* p, Color32 c) const noexcept {
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = TextureFormatHasAlphaChannel(format_) ? c.a : uint8_t(255);
}

void Texture2D::SetPixels32(std::span<const Color32> pixels) { SetPixels32(0, 0, width_, height_, pixels); }

void Texture2D::SetPixels32(int32_t x, int32_t y, int32_t w, int32_t h, std::span<const Color32> pixels) {
    if (!CheckReadable("SetPixels32")) return;
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width_ || int64_t(y) + h > height_ ||
        pixels.size() != size_t(w) * size_t(h)) {
        ReportError("Texture '{0}': SetPixels32 of a {1} x {2} block at ({3}, {4}) with {5} pixels does not fit", name(),
                    w, h, x, y, pixels.size());
        return;
    }
    // Row by row with the format decided once: whole textures are written
    // every frame by some callers (fog and mask textures).
    static_assert(sizeof(Color32) == 4);
    const bool alphaOnly = format_ == TextureFormat::Alpha8;
    const bool hasAlpha = TextureFormatHasAlphaChannel(format_);
    // Leaves before WritableAlpha, so an empty block neither splits the shared buffer nor drops
    // the view.
    if (w == 0 || h == 0) return;
    const Color32* src = pixels.data();
    uint8_t* alpha = alphaOnly ? WritableAlpha() : nullptr;
    // The source is packed at w pixels a row while the destination steps by width_. src advances
    // in the loop header so that the continue for alpha rows moves it too.
    for (int32_t row = y; row < y + h; ++row, src += w) {
        if (alphaOnly) {
            uint8_t* a = alpha + size_t(row) * size_t(width_) + size_t(x);
            for (int32_t c = 0; c < w; ++c) a[c] = src[c].a;
            continue;
        }
        uint8_t* p = pixels_.data() + (size_t(row) * width_ + size_t(x)) * 4;
        if (hasAlpha) {
            // Copies whole pixels, which relies on Color32 being laid out as r, g, b, a bytes.
            std::memcpy(p, src, size_t(w) * 4);
        } else {
            for (int32_t c = 0; c < w; ++c, p += 4) p[0] = src[c].r, p[1] = src[c].g, p[2] = src[c].b, p[3] = 255;
        }
    }
}

bool Texture2D::SetPixelsAlpha8(std::span<const uint8_t> alpha, bool apply) {
    return SetPixelsAlpha8(0, 0, width_, height_, alpha, apply);
}

bool Texture2D::SetPixelsAlpha8(int32_t x, int32_t y, int32_t w, int32_t h, std::span<const uint8_t> alpha,
                                bool apply) {
    if (!CheckReadable("SetPixelsAlpha8")) return false;
    // Everything is checked before the first write, so a refused call changes nothing.
    if (!alpha8() || x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width_ ||
        int64_t(y) + h > height_ || alpha.size() != size_t(w) * size_t(h)) {
        ReportError(
            "Texture '{0}': SetPixelsAlpha8 of {1} values in a {2} x {3} block at ({4}, {5}) on a {6} x {7} "
            "texture of format {8}",
            name(), alpha.size(), w, h, x, y, width_, height_, int32_t(format_));
        return false;
    }
    // An empty block that fits counts as success and leaves the buffers and their sharing as they
    // were.
    if (w == 0 || h == 0) return true;
    const bool whole = w == width_ && h == height_;
    // With the copies already split this is skipped, since WritableAlpha can then overwrite the
    // existing CPU buffer without allocating.
    if (whole && !apply && alpha_ == alphaDrawn_) {
        // Every pixel is replaced: a buffer of its own from the values, no copy first.
        alpha_ = std::make_shared<std::vector<uint8_t>>(alpha.begin(), alpha.end());
        Drop(rgbaView_);
        return true;
    }
    auto write = [&](uint8_t* to) {
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(to + size_t(y + row) * size_t(width_) + size_t(x),
                        alpha.data() + size_t(row) * size_t(w), size_t(w));
    };
    if (!apply) {
        // Splits a shared buffer first, so the drawn copy keeps its old values.
        write(WritableAlpha());
        return true;
    }
    // Written where drawing reads it too: once when the copies share a buffer.
    write(alpha_->data());
    Drop(rgbaView_);
    if (whole) {
        // With every value replaced the copies are equal again, so they share one buffer and a
        // separate drawn buffer is let go.
        alphaDrawn_ = alpha_;  // as Apply
    } else if (alphaDrawn_ != alpha_) {
        // The copies differ elsewhere, so the block is written a second time. Sharing the buffers
        // here would also draw pixels that were set without an Apply.
        write(alphaDrawn_->data());
    }
    DrawnAlphaChanged();
    if (whole) {
        Applied();
    } else if (oneDrawnValue_) {
        // Still one value only when the block holds that value throughout
        // (a block cannot make it one value: that waits for the next Apply).
        oneDrawnValue_ = std::all_of(alpha.begin(), alpha.end(),
                                     [this](uint8_t v) { return texels::AlphaWord(v) == oneValue_; });
    }
    return true;
}

// The first parameter is ignored. The drawn copy is filled before the CPU copy may be dropped, so
// drawing carries on afterwards.
void Texture2D::Apply(bool, bool makeNoLongerReadable) {
    if (!readable_) {
        ReportError("Texture '{0}' is not readable: Apply has no pixels to upload", name());
        return;
    }
    if (alpha8()) {
        // Equal pointers mean nothing was written since the last apply, as unapplied writes split
        // the buffer first. The cached drawn view then stays valid and is kept.
        if (alphaDrawn_ != alpha_) {
            // Shares the buffer rather than copying it; the next unapplied write pays for the
            // copy.
            alphaDrawn_ = alpha_;
            DrawnAlphaChanged();
        }
    } else {
        // A true copy, because the CPU side stays open to writes that must not show yet.
        applied_ = pixels_;
    }
    Applied();
    if (makeNoLongerReadable) {
        readable_ = false;
        pixels_.clear();
        // clear() alone would keep the capacity allocated.
        pixels_.shrink_to_fit();
        // Gives up only this reference; alphaDrawn_ still keeps the buffer alive for drawing.
        alpha_.reset();
        Drop(rgbaView_);
    }
}

// Keeps the format and discards the old contents. A refused size leaves the texture as it was.
bool Texture2D::Reinitialize(int32_t width, int32_t height) {
    if (!CheckReadable("Reinitialize")) return false;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        ReportError("Texture '{0}': Reinitialize to {1} x {2} is outside 1 to {3}", name(), width, height,
                    kMaxImageSide);
        return false;
    }
    // The new size is stored first because ClearAlpha reads it from the members.
    width_ = width;
    height_ = height;
    if (alpha8()) {
        ClearAlpha();
    } else {
        pixels_.assign(size_t(width_) * height_ * 4, 0);
        Normalize(pixels_);
        applied_ = pixels_;
    }
    Applied();
    return true;
}

// Changes the CPU copy only, so the block is not drawn until an Apply. The last parameter is
// ignored.
bool Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY, bool) {
    if (!CheckReadable("ReadPixels")) return false;
    RenderTexture* target = RenderTexture::active();
    const RasterSurface& from = Raster::Surface(target);
    const char* targetName = target ? target->name().c_str() : "the screen";
    // The block is taken in whole pixels; a fractional or non-finite rectangle is refused.
    const float fx = source.x, fy = source.y, fw = source.width, fh = source.height;
    // Infinity equals its own floor, so the floor tests alone would let it through; isfinite is
    // what stops it.
    const bool whole = std::isfinite(fx) && std::isfinite(fy) && std::isfinite(fw) && std::isfinite(fh) &&
                       fx == std::floor(fx) && fy == std::floor(fy) && fw == std::floor(fw) && fh == std::floor(fh);
    // Bounds are compared as floats before the conversion below, since turning an out-of-range
    // float into int32_t is undefined behaviour.
    if (!whole || fw < 1 || fh < 1 || fx < 0 || fy < 0 || fx + fw > float(from.width) ||
        fy + fh > float(from.height) || from.color.empty()) {
        ReportError("Texture '{0}': ReadPixels of ({1}, {2}, {3}, {4}) is outside {5} ({6} x {7})", name(), fx, fy,
                    fw, fh, targetName, from.width, from.height);
        return false;
    }
    const int32_t x = int32_t(fx), y = int32_t(fy), w = int32_t(fw), h = int32_t(fh);
    if (destX < 0 || destY < 0 || int64_t(destX) + w > width_ || int64_t(destY) + h > height_) {
        ReportError("Texture '{0}': ReadPixels of {1} x {2} at ({3}, {4}) does not fit its {5} x {6} pixels", name(),
                    w, h, destX, destY, width_, height_);
        return false;
    }
    // Taken after all the checks, so a refused read does not split the shared buffer, and taken
    // once rather than for each pixel.
    uint8_t* alpha = alpha8() ? WritableAlpha() : nullptr;
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col) {
            // Rows are copied in the same order on both sides, without a flip: source row y + row
            // lands in row destY + row.
            const uint8_t* p = &from.color[(size_t(y + row) * size_t(from.width) + size_t(x + col)) * 4];
            if (alpha) {
                // Alpha8 keeps the target's alpha and discards its colour.
                alpha[size_t(destY + row) * size_t(width_) + size_t(destX + col)] = p[3];
                continue;
            }
            Store(&pixels_[(size_t(destY + row) * size_t(width_) + size_t(destX + col)) * 4],
                  Color32(p[0], p[1], p[2], p[3]));
        }
    return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
    if (!CheckReadable("EncodeToPNG")) return {};
    // Encodes the CPU copy, so pixels set without an Apply are included.
    PixelImage image{width_, height_, CpuRgba()};
    std::string error;
    auto out = EncodePng(image, error);
    // An empty result is the sign of failure, and the caller receives it as it is.
    if (out.empty()) ReportError("Texture '{0}': EncodeToPNG: {1}", name(), error);
    return out;
}

// Works as EncodeToPNG does, with quality handed to the encoder unchanged.
std::vector<uint8_t> Texture2D::EncodeToJPG(int quality) const {
    if (!CheckReadable("EncodeToJPG")) return {};
    PixelImage image{width_, height_, CpuRgba()};
    std::string error;
    auto out = EncodeJpeg(image, quality, error);
    if (out.empty()) ReportError("Texture '{0}': EncodeToJPG: {1}", name(), error);
    return out;
}

}  // namespace engine
