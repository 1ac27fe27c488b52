#pragma once
// A sprite of the sprite-name table as the rich text holds it: its table
// sizes and the asset handle of the sprite, counted by its holders.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/assets/ZELTools.h"

namespace BF {

class IAsset;

// One sprite of section 4 of "atlasinfo"; the sizes are cut to 16 bits.
struct SpriteInfo {
    SpriteInfo(std::string path, int32_t w, int32_t h)
        : assetPath(std::move(path)), width(int16_t(w)), height(int16_t(h)) {}
    std::string assetPath;
    int16_t width = 0;
    int16_t height = 0;
};

class SSprite final : public ZEL::ISprite, public std::enable_shared_from_this<SSprite> {
public:
    using LoadEnd = std::function<void(const std::shared_ptr<ZEL::ISprite>&)>;

    // Takes a reference on the sprite's request when it is done, else
    // starts or joins its load (the handle then carries this sprite's reference).
    static std::shared_ptr<SSprite> Create(const SpriteInfo& info);

    int32_t width() const override { return info.width; }
    int32_t height() const override { return info.height; }
    void AddRef() override;
    void SubRef() override;
    // The loaded sprite, or null while loading or when the asset is no sprite.
    engine::Sprite* Get() const override;

    // Queues a callback for the end of the load; one queued after the end
    // (or on a sprite that was already loaded when made) is never called.
    void OnLoadEnd(LoadEnd callback);
    // Gives back the handle's reference once and drops the handle.
    void Release();

    SpriteInfo info;
    IAsset* asset = nullptr;
    int32_t refCount = 0;  // AddRef minus SubRef calls, for inspection
    std::unique_ptr<std::vector<LoadEnd>> loadEnd;

    explicit SSprite(SpriteInfo i) : info(std::move(i)) {}

private:
    IAsset* Live() const;
    void LoadEnded();
};

}  // namespace BF
