#pragma once
// SceneBG: a background picture under the scene camera, placed by where the
// camera stands within its map range so that the picture's edges meet the
// view's edges exactly when the camera reaches the range's edges (a
// parallax background). When created it takes the texture renderer on its
// object, keeps its size in world units and draws it sizeScale times
// larger. Its late step (group 2) runs while the scene camera follows a
// target and has a map range. Along an axis where the range is no larger
// than the view there is nowhere to move: the background keeps its place
// there. Main thread only.
#include "core/geometry/xRect.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace BF {

class TextureRenderer;

class SceneBG : public CustomMonoLateUpdate {
public:
    float sizeScale = 1.2f;
    float left = 0, right = 0, top = 0, bottom = 0;
    float width = 0, height = 0;  // the texture renderer's size in world units when created
    engine::Vector3 position_uv;  // z: the background's own local z

    static inline engine::Vector2 targetPosition;
    static inline xRect scene_rect;

    engine::Handle<TextureRenderer> renderer;

protected:
    void Awake() override;
    void CustomLateUpdate() override;

private:
    // The camera centres that keep a view of halfW x halfH inside rect,
    // into left, right, bottom and top (empty along an axis: right <= left).
    void Range(const xRect& rect, float halfW, float halfH);
};

}  // namespace BF
