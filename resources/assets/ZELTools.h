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
    static inline std::function<std::shared_ptr<ISprite>(const std::string& name)> s_get_sprite;
    static inline std::function<std::shared_ptr<BF::Cartoon>(const std::string& name)> s_get_cartoon;
    static inline std::function<void(std::vector<std::shared_ptr<BF::Cartoon>>& list)> s_get_cartoons;
    static inline std::function<engine::Font*(const std::string& name)> s_get_font;
};

}  // namespace ZEL
