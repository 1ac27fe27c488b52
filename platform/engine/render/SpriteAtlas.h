#pragma once
// Sprite atlases and the atlas manager.
//
// A sprite atlas packs many sprites into one texture; it has a tag and its
// sprites by name. Sprites of an atlas loaded on their own (from a bundle)
// are late-bound: they wait, without a texture, until an atlas of their tag
// is registered. Loading such a sprite while no atlas of its tag is
// registered raises the manager's request event once per tag, whose answer
// registers the atlas it is given:
//
//   auto token = engine::SpriteAtlasManager::atlasRequested.AddListener(
//       [](const std::string& tag, engine::SpriteAtlasManager::Answer answer) { ... answer(atlas); });
//   engine::SpriteAtlasManager::Register(atlas);   // binds every waiting sprite of atlas->tag()
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace engine {

class SpriteAtlas final : public Object {
public:
    // One packed sprite: its name, place in the atlas texture, pivot and scale.
    struct Packed {
        std::string name;
        Rect rect;
        Vector2 pivot{0.5f, 0.5f};
        float pixelsPerUnit = 100.0f;
    };

    // An atlas over `texture` (kept by handle; the atlas does not own it).
    static SpriteAtlas* Create(std::string name, std::string tag, Texture2D* texture, std::vector<Packed> sprites);

    const std::string& tag() const noexcept { return tag_; }
    Texture2D* texture() const noexcept { return texture_.get(); }
    int32_t spriteCount() const noexcept { return static_cast<int32_t>(packed_.size()); }
    const std::vector<Packed>& packedSprites() const noexcept { return packed_; }
    // The packed sprite of that name, or null.
    const Packed* FindPacked(std::string_view name) const noexcept;
    // Whether `sprite` is one of this atlas's (its tag and a packed name match).
    bool CanBindTo(const Sprite* sprite) const noexcept;

    // The sprite of that name (a file name without extension), made on first
    // ask and kept: every ask gives the same sprite while it lives (a bundle
    // unloading its objects destroys them with the atlas). Null for an
    // unknown name.
    Sprite* GetSprite(std::string_view name);
    // Every sprite of the atlas, in packed order.
    std::vector<Sprite*> GetSprites();
    // The sprites made so far that are alive.
    std::vector<Sprite*> madeSprites() const;

private:
    SpriteAtlas(std::string name) : Object(std::move(name)) {}
    std::string tag_;
    Handle<Texture2D> texture_;
    std::vector<Packed> packed_;
    std::unordered_map<std::string, size_t> byName_;
    std::unordered_map<std::string, Handle<Sprite>> made_;
};

class SpriteAtlasManager {
public:
    using Answer = std::function<void(SpriteAtlas*)>;
    using RequestFunction = std::function<void(const std::string& tag, Answer answer)>;

    // The request event: listeners are called in the order added, with the
    // tag and an answer that registers the atlas it is given (null answers
    // nothing). A listener that throws is reported; the others still run.
    class RequestEvent {
    public:
        using Token = std::shared_ptr<const RequestFunction>;
        Token AddListener(RequestFunction f);
        bool RemoveListener(const Token& token);
        void RemoveAllListeners();
        size_t listenerCount() const noexcept { return listeners_.size(); }
        void Invoke(const std::string& tag, const Answer& answer);

    private:
        std::vector<Token> listeners_;
    };
    static RequestEvent atlasRequested;

    // Raised by Register with the atlas, after its waiting sprites are bound;
    // listeners in the order added, each one that throws reported.
    class RegisteredEvent {
    public:
        using Function = std::function<void(SpriteAtlas*)>;
        using Token = std::shared_ptr<const Function>;
        Token AddListener(Function f);
        bool RemoveListener(const Token& token);
        bool HasListener(const Token& token) const noexcept {
            return token && std::find(listeners_.begin(), listeners_.end(), token) != listeners_.end();
        }
        void RemoveAllListeners() { listeners_.clear(); }
        size_t listenerCount() const noexcept { return listeners_.size(); }
        void Invoke(SpriteAtlas* atlas);

    private:
        std::vector<Token> listeners_;
    };
    static RegisteredEvent atlasRegistered;

    // Registers a loaded atlas: every late-bound sprite of its tag that is
    // alive takes the atlas texture and its packed place, and later loads of
    // such sprites bind at once. The atlas registered last for a tag wins.
    // False (reported) for a destroyed atlas or one without a texture.
    static bool Register(SpriteAtlas* atlas);
    // The registered atlas of a tag (null when none, or destroyed since).
    static SpriteAtlas* Find(std::string_view tag);

    // Called for a late-bound sprite as it is made: binds it when an atlas of
    // its tag is registered; otherwise keeps it waiting and raises the
    // request event (once per tag while no atlas answers).
    static void Track(Sprite* sprite);
    // Late-bound sprites still waiting (destroyed ones left out).
    static size_t waitingCount();

    // Forgets every registration, waiting sprite and listener of both events (tests, teardown).
    static void Reset();
};

}  // namespace engine
