#pragma once
// The rich text's own registry of fonts, sprites and emoticons: a component
// stored in the built-in template "SymbolTextInit", read once on first use.
// It answers the lookups of ZEL::Tools when no provider is installed.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "anim/Cartoon.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "resources/assets/ZELTools.h"
#include "runtime/Collections.h"

namespace engine {
class Font;
class Sprite;
}  // namespace engine

namespace ZEL {

class SymbolTextInit : public engine::Behaviour {
public:
    struct FrameEntry {
        engine::Handle<engine::Sprite> sprite;
        float delay = 0.1f;
    };
    // One emoticon as stored: its frames and sizes.
    struct CartoonEntry {
        std::string name;
        rt::ArrayOf<FrameEntry> frames;
        float space = 2.0f;
        int32_t width = 0;
        int32_t height = 0;
    };

    rt::ArrayOf<engine::Handle<engine::Font>> fonts;
    rt::ArrayOf<engine::Handle<engine::Sprite>> sprites;
    rt::ArrayOf<CartoonEntry> cartoons;

    static constexpr const char* kResourceName = "SymbolTextInit";

    // Reads the resource and registers its fonts and sprites under their
    // object names and its emoticons under their names. Tried once: a
    // missing resource is not looked for again until Release.
    static void Init();
    static engine::Font* GetFont(const std::string& name);
    static std::shared_ptr<ISprite> GetSprite(const std::string& name);
    static std::shared_ptr<BF::Cartoon> GetCartoon(const std::string& name);
    static void GetCartoons(std::vector<std::shared_ptr<BF::Cartoon>>& list);
    // Forgets everything registered; the next lookup reads the resource again.
    static void Release();

    // Fills the registry answers of ZEL::Tools and the shared text-buffer pool.
    static void InstallHooks();

    static std::unordered_map<std::string, engine::Handle<engine::Font>>& Fonts();
    static std::unordered_map<std::string, std::shared_ptr<ISprite>>& Sprites();
    static std::unordered_map<std::string, std::shared_ptr<BF::Cartoon>>& Cartoons();
};

// An engine sprite as a counted rich-text sprite.
class EngineSprite final : public ISprite {
public:
    explicit EngineSprite(engine::Sprite* sprite);
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    void AddRef() override { ++refCount; }
    void SubRef() override { --refCount; }
    engine::Sprite* Get() const override;
    int32_t refCount = 0;

private:
    engine::Handle<engine::Sprite> sprite_;
    int32_t width_ = 0, height_ = 0;
};

}  // namespace ZEL
