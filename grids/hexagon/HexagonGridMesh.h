#pragma once
// Fog over a hexagon grid. Every cell starts hidden; the cells within
// targetSize rings of a moving target are revealed as it changes cell, each
// batch reported to the owner as packed cell ids (x in the high byte, y in
// the low byte) and faded out by a pooled HexagonHideAnim. One fog hexagon
// is drawn over every hidden cell inside the camera's view (plus a margin),
// rebuilt only when the view moves or zooms or a reveal happened.
//
// The camera's shown rectangle comes through CameraShowRect, a slot the
// scene camera fills. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "core/geometry/xRect.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/tween/Tween.h"
#include "grids/CustomMeshRenderBase.h"
#include "grids/hexagon/HexagonGridBase.h"
#include "grids/hexagon/HexagonGridData.h"
#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

// The scene camera's shown world rectangle: fills showRect with the shown
// rectangle, its size times scale about its centre, and returns the engine
// camera (null when there is none). Filled by the scene camera's owner.
class CameraShowRect {
public:
    using Source = std::function<engine::Camera*(xRect& showRect, float scale)>;
    static inline Source GetMainCameraAndShowRect;
};

class HexagonHideAnim : public CustomMeshRenderBase {
public:
    engine::Handle<HexagonGridBase> hexagon;
    std::vector<engine::Vector2Int> shows;
    engine::Tween tweener;

    // Shows the cells in beginColor (sorting order 800) and fades the
    // material colour to endColor over time seconds; when that fade ends
    // (and is still the current one) the object is deactivated and onHide called.
    void ShowAndHide(HexagonGridBase* grid, std::vector<engine::Vector2Int> cells, engine::Color beginColor,
                     engine::Color endColor, float time, std::function<void(HexagonHideAnim*)> onHide);

protected:
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;
    void OnDestroy() override;
};

class HexagonGridMesh : public CustomMeshRenderBaseAndLateUpdate {
public:
    using OnTargetPositionChange = std::function<void(const std::vector<int16_t>& pointIds)>;

    engine::Handle<HexagonGridBase> hexagon;
    engine::Handle<engine::Texture> texture;
    int32_t targetSize = 2;
    rt::Ref<HexagonGridData> grid;
    std::deque<engine::Handle<HexagonHideAnim>> hexagonHideAnims;
    static inline int32_t expand_size = 2;
    xRect show_camera_rect;
    engine::Vector2 last_camera_position;
    engine::Handle<engine::Transform> target;
    engine::Vector2Int currentTargetPosition;
    OnTargetPositionChange onTargetPositionChange;
    rt::Ref<IHexmapInfo> hexmap;
    float hideTime = 0.5f;
    std::vector<std::vector<engine::Vector2>> findPaths;
    static inline bool sUseFindPath = false;
    float last_orthographicSize = -1;
    bool isForceUpdate = false;

    // Keeps the grid, target and callback; all cells hidden; reveals around
    // the target's cell at once. Needs the grid's InitAStar first (else
    // logged, nothing is revealed). A grid past 256 columns or rows logs one
    // error: cells past 255 are revealed but never reported.
    void Begin(HexagonGridBase* hexagonGrid, engine::Transform* targetRoot, OnTargetPositionChange action);
    // Marks the cells of packed ids revealed; ids outside the grid are ignored.
    void InitHexagonGridData(const std::vector<int16_t>& pointIds);
    void ResetAll();
    void ResetAllGrid();
    void ClearAll();
    // The reveal at a cell; nothing while the cell is unchanged unless forced.
    void SetTargetPosition(engine::Vector2Int cell, bool force = false);
    // onSet(x, y) for ring 1, 2, ... targetSize around the cell (inside the grid).
    void ForEachRect(engine::Vector2Int cell, const std::function<void(int32_t, int32_t)>& onSet);
    HexagonHideAnim* GetOrCreate();
    void OnEndAnim(HexagonHideAnim* anim);

    static int16_t PackId(int32_t x, int32_t y);
    // Grids of more cells get no fog (a reveal keeps a mark per cell).
    static constexpr int64_t kMaxFogCells = int64_t(1) << 24;

protected:
    void CustomLateUpdate() override;
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;

private:
    template <class F>
    void WalkRings(engine::Vector2Int cell, F&& onSet);

    // Ring walk scratch, kept between reveals.
    std::vector<uint32_t> seen_;
    uint32_t seenMark_ = 0;
    std::vector<engine::Vector2Int> ring_, next_;
    // Reveal scratch.
    struct Opened {
        engine::Vector2Int cell;
        bool before;
    };
    std::vector<engine::Vector2Int> candidates_, shown_;
    std::vector<Opened> opened_;
    bool reportedNoCamera_ = false;
    bool reportedNoSource_ = false;
};

}  // namespace BF
