#pragma once
// Atlas frame data: a start frame and named animations whose frames lie in
// packed atlas textures. A frame (MSprite) is a rectangle of the target's
// main texture and where it sits in its atlas. Lookups grow the data (up to
// kMaxFrames frames an animation); the check reports the first frame without
// an atlas.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/objects/Object.h"
#include "engine/render/Texture.h"

namespace BF {

struct MSprite {
    int16_t x = 0, y = 0, width = 0, height = 0;  // pixels of the target's main texture
    int16_t dstX = 0, dstY = 0;                   // lower left corner in its atlas, pixels
    engine::Handle<engine::Texture> texture;      // the atlas

    // Binds the frame to `atlas` at the normalised rectangle.
    void Set(engine::Texture* atlas, const engine::Rect& rect);
};

class MAnim {
public:
    static constexpr int32_t kMaxFrames = 1024;

    MAnim() = default;
    explicit MAnim(std::string n) : name(std::move(n)) {}

    // Entry `index`, appending empty frames up to it; null (logged) for an
    // index below 0 or at kMaxFrames and above.
    MSprite* GetSprite(int32_t index);
    // Adds each frame's texture; at the first frame without one sets
    // "{0} {1} 没有对应的图集!" and answers true.
    bool CheckError(std::string& error, std::vector<engine::Texture*>& textures) const;
    // Gives each frame the next rectangle (from `index` on); false when the
    // rectangles run out.
    bool SetRect(engine::Texture* atlas, std::span<const engine::Rect> rects, int32_t& index);

    std::string name;
    std::vector<MSprite> sprites;
};

class AnimAtlasInfo {
public:
    // Frame `frame` of the first animation named `name`, which is added when missing.
    MSprite* GetSprite(const std::string& name, int32_t frame);
    MAnim* GetAnim(const std::string& name) const;
    // True with the error when the start frame or a frame has no atlas.
    bool CheckError(std::string& error, std::vector<engine::Texture*>& textures) const;
    // Rectangle 0 to the start frame, then one each to every frame in order;
    // too few rectangles are logged and leave the rest as they were.
    void SetRect(engine::Texture* atlas, std::span<const engine::Rect> rects);

    std::vector<std::shared_ptr<MAnim>> anims;
    std::optional<MSprite> start;
};

}  // namespace BF
