#pragma once
// A UI graphic that shows an image file of the built-in application files
// (PNG or JPEG), optionally per language: with `isLanguage`, "ui_0.png"
// becomes "ui_<index>.png" for the current language and falls back to
// "ui_0.png" when that file is missing. The decoded texture is kept until
// the path changes or the graphic is destroyed.
#include <string>

#include "engine/math/Rect.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Graphic.h"

namespace BF {

class StreamingAssetTexture : public engine::MaskableGraphic {
public:
    std::string assetPath;
    bool isNativeSize = true;
    bool isLanguage = false;
    engine::Rect m_UVRect{0, 0, 1, 1};
    engine::Handle<engine::Texture2D> cacheTexture;

    const std::string& AssetPath() const { return assetPath; }
    void AssetPath(const std::string& path);
    engine::Rect uvRect() const { return m_UVRect; }
    void uvRect(engine::Rect r);
    // The cached texture, or the engine's white texture.
    engine::Texture* mainTexture() const override;
    // Reads and decodes the file unless a texture is cached.
    void RefreshCacheTexture();
    // Size = uvRect size × texture size, rounded (halves to even); anchors
    // collapsed. A texture side of 0 sets nothing (logged).
    void SetNativeSize() override;

    // The file read for `path` under language index `index`: "" when the path
    // has no "_" before its last "."; `fallback` gets the first language's name.
    static std::string LanguageFile(const std::string& path, int index, std::string* fallback = nullptr);

protected:
    void OnEnable() override;
    void OnDestroy() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    void DropTexture();
};

}  // namespace BF
