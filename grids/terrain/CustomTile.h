#pragma once
// A repeated ground tile that covers the view: copies of a picture asset's
// quad on the cells of the tile-map diamond around `cellIndex`, combined
// into one mesh drawn with the asset's shared material.
//
// UpdateShow(width, height) marks a rebuild for the covered size; the late
// step (late group 2 of the frame callbacks, while enabled) runs Refresh
// once per mark. Refresh covers the cells whose corners fall inside a box
// 2 units wider than the size on each side, 1 unit lower and 2 higher.
// Nothing is shown (logged) without an asset or its quad, for sizes that are
// not finite or would test more than kMaxSpan cells a side, and when no cell
// falls inside the box.
#include <cstdint>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "grids/SpriteTextureAsset.h"

namespace BF {

class CustomTile : public CustomMonoLateUpdate {
public:
    // The most cells tested a side (sizes up to about 1100 units a side).
    static constexpr int32_t kMaxSpan = 1024;

    engine::Handle<SpriteTextureAsset> asset;
    int32_t renderQueue = 1900;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::Mesh> mesh;
    float show_width = 25;
    float show_height = 12;
    engine::Vector2Int cellIndex{0, 0};
    bool isRefresh = false;

    void UpdateShow(float width, float height);
    void Refresh();
    // Moves the object to the corner of the tile-map cell under targetPosition.
    void SetPosition(const engine::Vector3& targetPosition);

protected:
    void CustomLateUpdate() override;
    void OnDestroy() override;

private:
    // Switches the renderer off and says why.
    void ShowNothing(const char* why);
};

}  // namespace BF
