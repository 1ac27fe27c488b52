#pragma once
// Terrain2D: the stand-alone terrain component over a Terrain2DData. Init
// cuts the tile folder name out of the picture's path, makes the tiles
// (1024 x 512 pixels at 0.01 world units per pixel) through a
// Terrain2DRenderer of its own, and gives the object a box collider over
// the picture when it has none.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "grids/terrain/Terrain2DData.h"
#include "grids/terrain/Terrain2DRenderer.h"

namespace BF {

class Terrain2D : public engine::Behaviour {
public:
    static constexpr int32_t kTileWidth = 1024;
    static constexpr int32_t kTileHeight = 512;
    static constexpr float kScale = 0.01f;
    static inline float effect_z = -0.1f;  // kept for hot code

    rt::Ref<Terrain2DData> data;
    engine::Vector3 startPosition;  // local position of the picture's lower left corner
    engine::Handle<engine::Transform> root_;
    engine::Handle<Terrain2DRenderer> terrainRenderer;

    // Once per terrain. A sceneName without a '.' after its last '/' raises
    // rt::ArgumentOutOfRangeException before anything is added; no data, or a
    // picture size of 0 or less, logs and makes no tiles and no collider.
    void Init();
    engine::Handle<engine::Transform> root() const { return root_; }
    float scene_width() const { return data ? float(data->sceneWidth) * kScale : 0.0f; }
    float scene_height() const { return data ? float(data->sceneHeight) * kScale : 0.0f; }
    void ShowAll(std::function<void()> onend);

    // ceil(l / size) for positive size; 0 (logged) otherwise.
    static int32_t GetSize(int32_t l, int32_t size);
    // The text after the last '/' and before the last '.'; raises
    // rt::ArgumentOutOfRangeException when there is no such '.'.
    static std::string FolderName(const std::string& path);
    // A box collider (width x 0.01, height x 0.01, 0) centred on half of
    // that, added when the object has no box collider and the size is positive.
    static void AddColliderWhenNone(engine::SceneObject* go, int32_t width, int32_t height);
};

}  // namespace BF
