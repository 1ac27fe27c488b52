/*
 * Loads an image file into a texture that this graphic owns and draws it as one quad.
 * RefreshCacheTexture does the reading, and it runs when the graphic is enabled or given a new
 * path. While no texture could be made, mainTexture gives the white one but OnPopulateMesh adds no
 * vertices, so nothing is drawn, and the next enable tries the file again. DropTexture destroys
 * the texture, both on a path change and on destruction.
 */
#include "resources/assets/StreamingAssetTexture.h"

#include <cmath>
#include <vector>

#include "core/lang/LangFactory.h"
#include "core/lang/SystemLanguageConfig.h"
#include "core/log/LOG.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Mathf.h"
#include "engine/objects/RectTransform.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

// For "ui_12.png" and index 3 the "_" is at 2 and the "." at 5, so "ui_" and ".png" are kept and
// the result is "ui_3.png". When the path does not fit the pattern, `fallback` is left untouched.
std::string StreamingAssetTexture::LanguageFile(const std::string& path, int index, std::string* fallback) {
    const size_t u = path.rfind('_');
    const size_t d = path.rfind('.');
    if (u == std::string::npos || d == std::string::npos || u >= d) return {};
    const std::string head = path.substr(0, u + 1);
    const std::string tail = path.substr(d);
    // The whole index is replaced, so "ui_12.png" falls back to "ui_0.png".
    if (fallback) *fallback = head + "0" + tail;
    return rt::Format("{0}{1}{2}", head, index, tail);
}

void StreamingAssetTexture::DropTexture() {
    // The handle gives null if the texture was already destroyed elsewhere, so it is not destroyed
    // twice.
    if (engine::Texture2D* t = cacheTexture.get()) engine::Object::DestroyImmediate(t);
    cacheTexture.reset();
}

void StreamingAssetTexture::RefreshCacheTexture() {
    if (cacheTexture.get()) return;
    std::vector<uint8_t> bytes;
    bool read = false;
    std::string file = assetPath;
    if (!isLanguage) {
        read = !assetPath.empty() && StreamingAssetLoad::TryGetBytes(assetPath, bytes);
    } else {
        std::string first;
        file = LanguageFile(assetPath, LangFactory::GetIndex(SystemLanguageConfig::lang), &first);
        if (!file.empty()) {
            read = StreamingAssetLoad::TryGetBytes(file, bytes);
            // The assignment inside the call makes `file` name the fallback, so the error below
            // reports the file that was really read.
            if (!read) read = StreamingAssetLoad::TryGetBytes(file = first, bytes);
        }
    }
    // A missing file is not logged here; the graphic just stays without a texture.
    if (!read) return;
    engine::Texture2D* t = engine::Texture2D::Create(1, 1);
    if (!t->LoadImage(bytes)) {
        LOG::Error("StreamingAssetTexture {0}: {1} is no readable PNG or JPEG image", name(), file);
        // No handle holds the texture yet, so it has to be destroyed here or it would leak.
        engine::Object::DestroyImmediate(t);
        return;
    }
    cacheTexture = engine::Handle<engine::Texture2D>(t);
    // Must follow the handle's assignment, since SetNativeSize reads the size from cacheTexture.
    if (isNativeSize) SetNativeSize();
}

void StreamingAssetTexture::AssetPath(const std::string& path) {
    if (path == assetPath) return;
    // The old texture has to go first, because RefreshCacheTexture returns at once while one is
    // cached.
    DropTexture();
    assetPath = path;
    RefreshCacheTexture();
    // The quad depends on whether there is a texture, and the material on which one it is, so both
    // are rebuilt.
    SetVerticesDirty();
    SetMaterialDirty();
}

void StreamingAssetTexture::uvRect(engine::Rect r) {
    // These numbers go unchecked into the vertices and into the native size, so one NaN or
    // infinity would spoil both.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
        LOG::Error("StreamingAssetTexture {0}: the uv rect is not finite; refused", name());
        return;
    }
    if (r == m_UVRect) return;
    m_UVRect = r;
    SetVerticesDirty();
}

engine::Texture* StreamingAssetTexture::mainTexture() const {
    if (engine::Texture2D* t = cacheTexture.get()) return t;
    return engine::Texture2D::whiteTexture();
}

void StreamingAssetTexture::SetNativeSize() {
    engine::Texture2D* t = cacheTexture.get();
    engine::RectTransform* rt = rectTransform();
    if (!t || !rt) return;
    if (t->width() <= 0 || t->height() <= 0) {
        LOG::Error("StreamingAssetTexture {0}: a texture of {1} x {2} has no native size", name(), t->width(),
                   t->height());
        return;
    }
    // A uv width of 0.5 on a texture 101 wide gives 50.5, which rounds to 50.
    const float w = engine::Mathf::Round(m_UVRect.width * float(t->width()));
    const float h = engine::Mathf::Round(m_UVRect.height * float(t->height()));
    // With both anchors at one point, sizeDelta is the size itself and no longer depends on the
    // parent's.
    rt->anchorMax = rt->anchorMin();
    rt->sizeDelta = engine::Vector2(w, h);
    SetAllDirty();
}

void StreamingAssetTexture::OnEnable() {
    // Loaded before the base class enables the graphic, so the texture is there for its first
    // build.
    RefreshCacheTexture();
    engine::MaskableGraphic::OnEnable();
}

void StreamingAssetTexture::OnDestroy() {
    DropTexture();
    engine::MaskableGraphic::OnDestroy();
}

void StreamingAssetTexture::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    engine::Texture2D* t = cacheTexture.get();
    if (!t) return;
    const engine::Rect r = GetPixelAdjustedRect();
    // Each factor is 1 when texelSize is one over the texture's size. A uv rect with x 0.25 and
    // width 0.5 then runs from u 0.25 to 0.75.
    const engine::Vector2 scale(t->texelSize().x * float(t->width()), t->texelSize().y * float(t->height()));
    const float u0 = m_UVRect.x * scale.x, v0 = m_UVRect.y * scale.y;
    const float u1 = (m_UVRect.x + m_UVRect.width) * scale.x, v1 = (m_UVRect.y + m_UVRect.height) * scale.y;
    const engine::Color32 c(m_Color);
    // Corners go from bottom left up and round to bottom right, and the two triangles share the
    // diagonal from 0 to 2.
    vh.AddVert({r.x, r.y, 0}, c, {u0, v0});
    vh.AddVert({r.x, r.y + r.height, 0}, c, {u0, v1});
    vh.AddVert({r.x + r.width, r.y + r.height, 0}, c, {u1, v1});
    vh.AddVert({r.x + r.width, r.y, 0}, c, {u1, v0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterStreamingAssetTexture) {
    using BF::StreamingAssetTexture;
    // cacheTexture is not registered, as it is rebuilt from assetPath.
    engine::ComponentClass<StreamingAssetTexture>(m, "BF.StreamingAssetTexture")
        .Base<engine::MaskableGraphic>()
        .Field("assetPath", &StreamingAssetTexture::assetPath)
        .Field("isNativeSize", &StreamingAssetTexture::isNativeSize)
        .Field("isLanguage", &StreamingAssetTexture::isLanguage)
        .Field("m_UVRect", &StreamingAssetTexture::m_UVRect);
}
