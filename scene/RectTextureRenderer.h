#pragma once
// The mask of visited cells: a grid over a map's scene rectangle remembers
// every cell the target has been in, and a textured quad is drawn at each
// marked cell (only the visible ones unless `isShowAll`) by a mask camera
// that draws this object's layer alone into a texture the map's renderers
// sample. The mask is drawn again only when the camera or the target moved
// (a squared distance of 0.0001 or more) or while there is no grid yet.
// The mask camera is reached through MaskCameraSlot. Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "grids/CustomMeshRenderBase.h"
#include "grids/diamond/DimaondGridData.h"

namespace BF {

class HexagonGridBase;

class RectTextureRenderer : public CustomMeshRenderBaseAndLateUpdate {
public:
    // More cells than this are refused.
    static constexpr int64_t MaxCells = int64_t(1) << 24;

    engine::Handle<engine::Texture> texture;
    int32_t width = 0, height = 0;  // quad size in pixels; the texture's when 0 or less
    int32_t xCount = 0, yCount = 0;
    engine::Vector2 intervalSize{1, 1};
    engine::Vector2 startPosition;
    engine::Handle<engine::Camera> mask_mainCamera;
    engine::Handle<engine::RenderTexture> mask_main_texture;
    int32_t masklayer = 21;
    float rendererScale = 0.5f;
    engine::Handle<engine::Transform> target;
    xRect show_camera_rect;
    float cameraShowScale = 1.2f;
    rt::Ref<DimaondGridData::Grid> grid;
    engine::Vector2 last_camera_position, last_target_position, target_position, camera_position;
    std::vector<engine::Handle<engine::MeshRenderer>> meshRenderers;
    engine::Handle<engine::Transform> sceneSize;
    bool isShowAll = true;

    static inline std::array<engine::Vector3, 4> Positions{};
    static inline const std::array<engine::Vector2, 4> Uvs{{{0, 1}, {1, 1}, {0, 0}, {1, 0}}};

    // Cell counts over the map's scene rectangle; deactivates the object.
    // False (logged, nothing changed) for intervals of 0 or less or not
    // finite, a rectangle that is not finite, or more than MaxCells cells.
    bool Init(HexagonGridBase* map, engine::Transform* target);
    bool Init(const xRect& sceneRect, engine::Transform* target);
    // Forces a refresh now.
    void RefreshAll();
    void SetTrue(engine::Vector2 position);
    engine::Vector2Int worldToIndex(engine::Vector2 position) const {
        return worldToIndex(position.x, position.y);
    }
    engine::Vector2Int worldToIndex(float x, float y) const;
    void CheckIndex(engine::Vector2Int& cell) const;
    void CheckGrid();
    void AddQuad(float x, float y, std::vector<engine::Vector3>& points, std::vector<engine::Vector2>& uvs,
                 std::vector<int32_t>& indexs) const;
    // How often the mask camera was asked to draw.
    int32_t renderCount() const { return renderCount_; }

protected:
    void Awake() override;
    void OnDestroy() override;
    void CustomLateUpdate() override;
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;

private:
    bool RefreshNeeded(engine::Vector2 cameraXY, engine::Vector2 targetXY);
    engine::Vector2 TargetXY() const;
    int32_t renderCount_ = 0;
    bool warnedNoService_ = false;
};

}  // namespace BF
