#pragma once
// Renders an object tree over the world rectangle of a split big texture
// into one picture with transparency, at `scale` pixels per world unit (at
// most 8192 per side, the aspect kept): a copy of the tree on layer 21 is
// drawn by a temporary orthographic camera "场景相机" over white and over
// black, and CameraRT's reconstruction turns the pair into the picture. The
// copy and the camera object are destroyed in every case. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/xRect.h"
#include "engine/math/Color.h"

namespace engine {
class SceneObject;
}

namespace BF {

class BigTextureSplit;

class SceneToTexture {
public:
    static constexpr int32_t Layer = 21;
    static constexpr int32_t MaxSide = 8192;

    // The picture's size for a world rectangle: trunc(side × scale), capped
    // at MaxSide per side with the rectangle's aspect. False (logged) when
    // the rectangle has no positive finite width and height or a side
    // truncates to 0.
    static bool PictureSize(const xRect& rect, float scale, int32_t& width, int32_t& height);
    // The picture, bottom row first; empty (logged) when nothing could be
    // rendered. A render that raises passes the error on after cleaning up.
    static std::vector<engine::Color32> Renderer(BigTextureSplit* big, engine::SceneObject* root,
                                                 int32_t& width, int32_t& height, float scale = 100);
    // Renderer at scale 100, written as PNG to `file` (its folders made).
    static bool SaveToFile(BigTextureSplit* big, engine::SceneObject* root, const std::string& file);
};

}  // namespace BF
