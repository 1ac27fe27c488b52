#pragma once
// What the rich text reads from the resource side: its sprite handle and
// four provider hooks, which the sprite-name table and the font table install
// when they start. Declared here, below the rich text. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Sprite;
class Font;
}  // namespace engine

namespace BF {
class Cartoon;
}

namespace ZEL {

// A sprite of the sprite-name table, counted by its holders.
class ISprite {
public:
    virtual ~ISprite() = default;
    // The table's 16-bit sizes, not those of the loaded sprite.
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual void AddRef() = 0;
    virtual void SubRef() = 0;
    // The engine sprite, or null while it is not loaded.
    virtual engine::Sprite* Get() const = 0;
};

class Tools {
public:
    using GetSpriteFn = std::function<std::shared_ptr<ISprite>(const std::string& name)>;
    using GetCartoonFn = std::function<std::shared_ptr<BF::Cartoon>(const std::string& name)>;
    using GetCartoonsFn = std::function<void(std::vector<std::shared_ptr<BF::Cartoon>>& list)>;
    using GetFontFn = std::function<engine::Font*(const std::string& name)>;

    static inline GetSpriteFn s_get_sprite;
    static inline GetCartoonFn s_get_cartoon;
    static inline GetCartoonsFn s_get_cartoons;
    static inline GetFontFn s_get_font;

    // The rich text's own registry answers when a provider above is not
    // installed. It lives above this layer, so it fills these when it
    // starts; each empty one answers none.
    struct Fallbacks {
        GetCartoonFn get_cartoon;
        GetCartoonsFn get_cartoons;
        GetFontFn get_font;
    };
    static Fallbacks& fallbacks();

    // The provider's sprite; none (logged once) while no provider is installed.
    static std::shared_ptr<ISprite> GetSprite(const std::string& name);
    // The provider's emoticon, else the registry's.
    static std::shared_ptr<BF::Cartoon> GetCartoon(const std::string& name);
    static void GetAllCartoons(std::vector<std::shared_ptr<BF::Cartoon>>& list);
    // The provider's font; without a provider the registry's, else DefaultFont.
    static engine::Font* GetFont(const std::string& name);
    // DefaultFont, found once as the first loaded font when not set.
    static engine::Font* GetDefaultFont();
    static void SetDefaultFont(engine::Font* font);

    static constexpr int32_t s_dyn_default_speed = 320;
    static constexpr int32_t s_offset_default_speed = 320;
};

}  // namespace ZEL
