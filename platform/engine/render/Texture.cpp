#include "engine/render/Texture.h"

#include <algorithm>
#include <memory>

#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/render/ImageCodec.h"

namespace engine {

Vector2 Texture::texelSize() const noexcept {
    return {1.0f / static_cast<float>(std::max(width(), 1)), 1.0f / static_cast<float>(std::max(height(), 1))};
}

Texture2D::Texture2D(int32_t width, int32_t height, TextureFormat format, std::string name)
    : Texture(std::move(name)), width_(width), height_(height), format_(format),
      pixels_(size_t(width) * size_t(height) * 4, 0) {}

Texture2D* Texture2D::Create(int32_t width, int32_t height, TextureFormat format, std::string name) {
    width = std::clamp(width, 1, kMaxImageSide);
    height = std::clamp(height, 1, kMaxImageSide);
    std::unique_ptr<Texture2D> t(new Texture2D(width, height, format, std::move(name)));
    t->SetRuntimeTypeGetter(&rt::TypeOf<Texture2D>);
    return static_cast<Texture2D*>(detail::World::Get().AdoptObject(std::move(t)));
}

namespace {
Texture2D* Plain(Handle<Texture2D>& slot, const char* name, Color32 colour) {
    if (Texture2D* t = slot.get()) return t;
    Texture2D* t = Texture2D::Create(4, 4, TextureFormat::RGBA32, name);
    std::vector<Color32> pixels(16, colour);
    t->SetPixels32(pixels);
    slot = t;
    return t;
}
}  // namespace

Texture2D* Texture2D::whiteTexture() {
    static Handle<Texture2D> white;
    return Plain(white, "WhiteTexture", Color32(255, 255, 255, 255));
}

Texture2D* Texture2D::blackTexture() {
    static Handle<Texture2D> black;
    return Plain(black, "BlackTexture", Color32(0, 0, 0, 255));
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes, bool markNonReadable) {
    Image image;
    std::string error;
    if (!DecodeImage(bytes, image, error)) {
        ReportError("Texture2D.LoadImage '{0}': {1}", name(), error);
        return false;
    }
    width_ = image.width;
    height_ = image.height;
    format_ = TextureFormat::RGBA32;
    pixels_ = std::move(image.rgba);
    readable_ = true;
    if (markNonReadable) Apply(false, true);
    return true;
}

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
    const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<Color32> Texture2D::GetPixels32() const { return GetPixels32(0, 0, width_, height_); }

std::vector<Color32> Texture2D::GetPixels32(int32_t x, int32_t y, int32_t w, int32_t h) const {
    if (!CheckReadable("GetPixels32")) return {};
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width_ || int64_t(y) + h > height_) {
        ReportError("Texture '{0}': the block ({1}, {2}, {3}, {4}) is outside its {5} x {6} pixels", name(), x, y, w, h,
                    width_, height_);
        return {};
    }
    std::vector<Color32> out;
    out.reserve(size_t(w) * h);
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t col = x; col < x + w; ++col) {
            const uint8_t* p = &pixels_[(size_t(row) * width_ + col) * 4];
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

void Texture2D::SetPixel(int32_t x, int32_t y, Color32 c) {
    if (!CheckReadable("SetPixel")) return;
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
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
    size_t i = 0;
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t col = x; col < x + w; ++col) {
            uint8_t* p = &pixels_[(size_t(row) * width_ + col) * 4];
            const Color32 c = pixels[i++];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
}

void Texture2D::Apply(bool, bool makeNoLongerReadable) {
    if (makeNoLongerReadable) {
        readable_ = false;
        pixels_.clear();
        pixels_.shrink_to_fit();
    }
}

bool Texture2D::Reinitialize(int32_t width, int32_t height) {
    if (!CheckReadable("Reinitialize")) return false;
    width_ = std::clamp(width, 1, kMaxImageSide);
    height_ = std::clamp(height, 1, kMaxImageSide);
    pixels_.assign(size_t(width_) * height_ * 4, 0);
    return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
    if (!CheckReadable("EncodeToPNG")) return {};
    Image image{width_, height_, pixels_};
    std::string error;
    auto out = EncodePng(image, error);
    if (out.empty()) ReportError("Texture '{0}': EncodeToPNG: {1}", name(), error);
    return out;
}

std::vector<uint8_t> Texture2D::EncodeToJPG(int quality) const {
    if (!CheckReadable("EncodeToJPG")) return {};
    Image image{width_, height_, pixels_};
    std::string error;
    auto out = EncodeJpeg(image, quality, error);
    if (out.empty()) ReportError("Texture '{0}': EncodeToJPG: {1}", name(), error);
    return out;
}

}  // namespace engine
