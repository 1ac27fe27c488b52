/*
 * Covers a hexagon grid with fog and lifts it around a moving target. The bits in grid say which
 * cells are revealed; Begin sizes them and makes the first reveal, so it has to come before the
 * other calls. Each late update polls the target, and SetTargetPosition walks the rings around its
 * cell, sets bits, reports ids and hands the same cells to a fading overlay from a pool. Changes
 * to the bits only raise isForceUpdate; a late update then rebuilds the mesh from the cells in
 * view that are still hidden.
 */
#include "grids/hexagon/HexagonGridMesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/containers/CombineKey.h"
#include "core/log/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "grids/hexagon/HexmapEdges.h"

namespace BF {

// ---- HexagonHideAnim

void HexagonHideAnim::ShowAndHide(HexagonGridBase* grid, std::vector<engine::Vector2Int> cells,
                                  engine::Color beginColor, engine::Color endColor, float time,
                                  std::function<void(HexagonHideAnim*)> onHide) {
    // A pooled overlay was deactivated when its last fade ended, so it has to be switched on again
    // before use.
    sceneObject()->SetActive(true);
    hexagon = grid;
    shows = std::move(cells);
    tweener.Kill();
    tweener = engine::Tween();
    mainColor = beginColor;
    UpdateMeshData();  // sets the material colour to the main colour
    if (engine::MeshRenderer* r = meshRenderer.get()) r->sortingOrder(800);
    // The tween callbacks hold a handle, because the overlay can be destroyed while the fade runs;
    // the getter then yields a default colour and the setter does nothing.
    engine::Handle<HexagonHideAnim> self(this);
    auto get = [self]() {
        HexagonHideAnim* a = self.get();
        return a && a->material ? a->material->color() : engine::Color();
    };
    auto set = [self](engine::Color c) {
        if (HexagonHideAnim* a = self.get())
            if (engine::Material* m = a->material.get()) m->color(c);
    };
    engine::Tween made = engine::TweenDriver::To(get, set, endColor, time);
    if (!made.IsActive()) {
        // No tween for a time that is no time (logged by the tweens): the
        // fade ends at once, so its object still goes back to the pool.
        set(endColor);
        sceneObject()->SetActive(false);
        if (onHide) onHide(this);
        return;
    }
    tweener = made;
    made.SetTarget(this).OnComplete([self, made, onHide = std::move(onHide)]() {
        HexagonHideAnim* a = self.get();
        // A completion that arrives after another ShowAndHide finds a different tweener and is
        // dropped; otherwise it would hide cells that are still fading and pool an overlay in use.
        // The tweener is cleared before onHide, so the callback may start a new fade at once.
        if (!a || !(a->tweener == made)) return;
        a->tweener = engine::Tween();
        a->sceneObject()->SetActive(false);
        if (onHide) onHide(a);
    });
}

// Builds its hexagons from the same map and offset as the fog, so the overlay lies where the fog
// has just been removed. No vertex colours are filled; the fade comes from the material colour
// alone.
void HexagonHideAnim::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                                std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                                std::vector<engine::Color32>&) {
    topology = engine::MeshTopology::Triangles;
    const HexagonGridBase* g = hexagon.get();
    if (!g) return;
    const rt::Ref<IHexmapInfo> map = g->Hexmap();
    const engine::Vector2 off = g->offset();
    for (engine::Vector2Int c : shows)
        map->AddMesh(off + map->GetStart(c.x, c.y), engine::Color32(255, 255, 255, 255), points, uvs, indexs,
                     nullptr);
}

void HexagonHideAnim::OnDestroy() {
    tweener.Kill();
    tweener = engine::Tween();
    CustomMeshRenderBase::OnDestroy();
}

// ---- HexagonGridMesh

int16_t HexagonGridMesh::PackId(int32_t x, int32_t y) {
    // Each coordinate is cut to 8 bits, so callers must keep both within 0 to 255: column 256
    // would pack as column 0. Ids can be negative: (1, 2) gives 258, while (200, 5) gives 51205,
    // which is -14331 as int16_t.
    return int16_t(CombineKey::CombineByte(uint8_t(x), uint8_t(y)));
}

void HexagonGridMesh::Begin(HexagonGridBase* hexagonGrid, engine::Transform* targetRoot,
                            OnTargetPositionChange action) {
    if (!hexagonGrid) {
        Log::Error("HexagonGridMesh.Begin: no grid; the fog is not started");
        return;
    }
    // The product is taken in 64 bits, since 70000 x 70000 would overflow int32_t. A negative
    // count is taken as 0, and 4096 x 4096 is exactly the limit and still passes. Returning here
    // leaves a fog begun earlier as it was.
    const int64_t cells = int64_t(std::max(hexagonGrid->xCount(), 0)) * std::max(hexagonGrid->yCount(), 0);
    if (cells > kMaxFogCells) {
        Log::Error("HexagonGridMesh.Begin: {0} cells are more than {1}; the fog is not started", cells,
                   kMaxFogCells);
        return;
    }
    hexagon = hexagonGrid;
    target = targetRoot;
    onTargetPositionChange = std::move(action);
    hexmap = hexagonGrid->Hexmap();
    grid = rt::New<HexagonGridData>();
    const int32_t w = std::max(hexagonGrid->xCount(), 0), h = std::max(hexagonGrid->yCount(), 0);
    grid->Reset(w, h);
    seen_.assign(size_t(w) * size_t(h), 0);
    seenMark_ = 0;
    reportedNoSource_ = false;
    isForceUpdate = true;
    if (w > 256 || h > 256)
        Log::Error(
            "HexagonGridMesh.Begin: {0} x {1} cells; cells past column or row 255 are revealed but not "
            "reported (their ids would name other cells)",
            w, h);
    // The state is already set up, so a later SetTargetPosition can still reveal cells once path
    // data exists. The flag keeps that method from logging the same lack again.
    if (!hexagonGrid->SourceData()) {
        Log::Error("HexagonGridMesh.Begin: {0} has no path data before InitAStar; nothing is revealed",
                   hexagonGrid->name());
        reportedNoSource_ = true;
        return;
    }
    const engine::Transform* t = targetRoot;
    // Forced, because the target may start in the very cell currentTargetPosition already holds,
    // which would otherwise count as no move.
    SetTargetPosition(t ? hexagonGrid->worldToIndex(t->position()) : currentTargetPosition, true);
}

void HexagonGridMesh::InitHexagonGridData(const std::vector<int16_t>& pointIds) {
    if (!grid) return;
    for (int16_t id : pointIds) {
        uint8_t x, y;
        // The cast to unsigned undoes the sign a packed id gets when x is 128 or more. The bounds
        // test matters because Set does not check columns: in a grid 10 wide, (12, 0) would reveal
        // (2, 1).
        CombineKey::SplitByte(uint16_t(id), x, y);
        if (x < grid->xCount && y < grid->yCount) grid->Set(x, y, true);
    }
    isForceUpdate = true;
}

void HexagonGridMesh::ResetAll() {
    if (!grid) return;
    grid->SetAllFalse();
    // Reveals the rings directly, without the path test, the report to the owner or the fade that
    // SetTargetPosition adds.
    ForEachRect(currentTargetPosition, [this](int32_t x, int32_t y) { grid->Set(x, y, true); });
    isForceUpdate = true;
}

void HexagonGridMesh::ResetAllGrid() {
    if (!grid) return;
    // Get still answers false outside the counts, so the margin drawn around the grid keeps its
    // fog.
    grid->SetAllTrue();
    isForceUpdate = true;
}

void HexagonGridMesh::ClearAll() {
    // Without a grid the reveal methods return early and OnSetMesh adds no hexagons, so the forced
    // rebuild removes the fog until the next Begin.
    grid = nullptr;
    isForceUpdate = true;
}

// Breadth-first walk: each ring grows from the neighbours of the one before, and a cell is handed
// out at most once. onSet must not start another walk, because ring_ and next_ are shared and
// would change under the loop.
template <class F>
void HexagonGridMesh::WalkRings(engine::Vector2Int cell, F&& onSet) {
    if (!grid || !hexmap) return;
    const int32_t w = grid->xCount, h = grid->yCount;
    if (seen_.size() != size_t(w) * size_t(h)) {
        seen_.assign(size_t(w) * size_t(h), 0);
        seenMark_ = 0;
    }
    // A cell counts as seen when its entry equals the current mark, so raising the mark forgets
    // the last walk without clearing the array. When the counter wraps to 0, old entries could
    // match again, so they are wiped and marking restarts at 1.
    if (++seenMark_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        seenMark_ = 1;
    }
    const uint32_t mark = seenMark_;
    auto grow = [&](engine::Vector2Int from, std::vector<engine::Vector2Int>& into) {
        const HexNeighbours& rows = hexmap->GetNeighbours(from.x, from.y);
        for (const auto& r : rows) {
            const int64_t x = int64_t(from.x) + r[0], y = int64_t(from.y) + r[1];
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            uint32_t& s = seen_[size_t(x + y * w)];
            if (s == mark) continue;
            s = mark;
            into.emplace_back(int32_t(x), int32_t(y));
        }
    };
    ring_.clear();
    grow(cell, ring_);
    for (engine::Vector2Int c : ring_) onSet(c.x, c.y);
    for (int32_t k = 2; k <= targetSize; ++k) {
        next_.clear();
        for (engine::Vector2Int c : ring_) grow(c, next_);
        // An empty ring means no unseen cell can be reached, so a large targetSize costs nothing
        // more.
        if (next_.empty()) break;
        for (engine::Vector2Int c : next_) onSet(c.x, c.y);
        std::swap(ring_, next_);
    }
}

void HexagonGridMesh::ForEachRect(engine::Vector2Int cell,
                                  const std::function<void(int32_t, int32_t)>& onSet) {
    WalkRings(cell, onSet);
}

void HexagonGridMesh::SetTargetPosition(engine::Vector2Int cell, bool force) {
    if (!force && cell == currentTargetPosition) return;
    HexagonGridBase* g = hexagon.get();
    if (!g || !grid) return;
    IHexagonData* source = g->SourceData();
    IHexagonData* now = g->grid_data();
    if (!source || !now) {
        if (!reportedNoSource_)
            Log::Error(
                "HexagonGridMesh: {0} has no path data (InitAStar) or no grid data; nothing is revealed",
                g->name());
        reportedNoSource_ = true;
        return;
    }
    findPaths.clear();
    currentTargetPosition = cell;
    isForceUpdate = true;

    candidates_.clear();
    opened_.clear();
    shown_.clear();
    // Cells blocked in the source or live data are opened for the path tests below, with their
    // live value saved. This relies on the walk giving each cell once: a second visit could save
    // the opened value and leave a blocked cell passable.
    WalkRings(cell, [&](int32_t x, int32_t y) {
        if (grid->Get(x, y)) return;
        candidates_.emplace_back(x, y);
        if (!(source->Get(x, y) && now->Get(x, y))) {
            opened_.push_back({{x, y}, now->Get(x, y)});
            now->Set(x, y, true);
        }
    });
    for (engine::Vector2Int c : candidates_) {
        if (!sUseFindPath || g->isCanPath(cell.x, cell.y, c.x, c.y, &findPaths)) {
            shown_.push_back(c);
            grid->Set(c.x, c.y, true);
        }
    }
    // Each opened cell gets back the live value it had before it was opened,
    // so a cell made passable after InitAStar stays passable.
    for (const Opened& o : opened_) now->Set(o.cell.x, o.cell.y, o.before);

    std::vector<int16_t> ids;
    ids.reserve(shown_.size());
    // Cells past 255 are still revealed and faded but left out of the report, as PackId would give
    // them another cell's id. The callback runs even when the list is empty, and only after the
    // live data is restored.
    for (engine::Vector2Int c : shown_)
        if (c.x <= 255 && c.y <= 255) ids.push_back(PackId(c.x, c.y));
    if (onTargetPositionChange) onTargetPositionChange(ids);

    if (HexagonHideAnim* anim = GetOrCreate()) {
        engine::Color end = mainColor;
        end.a = 0;
        engine::Handle<HexagonGridMesh> self(this);
        anim->ShowAndHide(g, shown_, mainColor, end, hideTime, [self](HexagonHideAnim* a) {
            if (HexagonGridMesh* m = self.get()) m->OnEndAnim(a);
        });
    }
}

HexagonHideAnim* HexagonGridMesh::GetOrCreate() {
    while (!hexagonHideAnims.empty()) {
        // Handles of overlays destroyed while pooled resolve to null and are dropped here.
        HexagonHideAnim* a = hexagonHideAnims.front().get();
        hexagonHideAnims.pop_front();
        if (a) return a;
    }
    engine::SceneObject* go = engine::SceneObject::Create("HexagonHideAnim");
    go->layer(sceneObject()->layer());
    engine::Transform* t = go->transform();
    t->SetParent(transform(), false);
    t->localPosition(engine::Vector3());
    t->localRotation(engine::Quaternion::identity());
    t->localScale(engine::Vector3::one());
    return go->AddComponent<HexagonHideAnim>();
}

void HexagonGridMesh::OnEndAnim(HexagonHideAnim* anim) {
    if (anim) hexagonHideAnims.emplace_back(anim);
}

void HexagonGridMesh::CustomLateUpdate() {
    engine::Camera* camera = nullptr;
    if (CameraShowRect::GetMainCameraAndShowRect) {
        camera = CameraShowRect::GetMainCameraAndShowRect(show_camera_rect, 2.0f);
    } else if (!reportedNoCamera_) {
        reportedNoCamera_ = true;
        Log::Error("HexagonGridMesh: no scene camera rectangle source; the fog follows no view");
    }
    // The target is polled before the rebuild test, so a reveal made now is drawn in this same
    // update.
    if (HexagonGridBase* g = hexagon.get())
        if (const engine::Transform* t = target.get()) SetTargetPosition(g->worldToIndex(t->position()));

    const float size = camera ? camera->orthographicSize() : last_orthographicSize;
    bool rebuild = size != last_orthographicSize;
    if (!rebuild) {
        const engine::Vector2 c = show_camera_rect.center();
        const engine::Vector2 d = c - last_camera_position;
        // The threshold is a squared distance, so the view must move 0.01 units. The stored
        // position changes only when that is reached, so slow drift adds up until it triggers a
        // rebuild.
        if (d.x * d.x + d.y * d.y >= 0.0001f) {
            last_camera_position = c;
            rebuild = true;
        }
    }
    if (rebuild || isForceUpdate) {
        isForceUpdate = false;
        last_orthographicSize = size;
        UpdateMeshData();
    }
}

void HexagonGridMesh::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                                std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                                std::vector<engine::Color32>&) {
    topology = engine::MeshTopology::Triangles;
    if (engine::Material* m = material.get()) m->mainTexture(texture.get());
    const HexagonGridBase* g = hexagon.get();
    if (!grid || !g || !hexmap) return;
    const xRect& r = show_camera_rect;
    if (!std::isfinite(r.xMin) || !std::isfinite(r.xMax) || !std::isfinite(r.yMin) || !std::isfinite(r.yMax))
        return;  // no view to cover
    const engine::Vector2Int lo = g->worldToIndex({r.xMin, r.yMin, 0});
    const engine::Vector2Int hi = g->worldToIndex({r.xMax, r.yMax, 0});
    const int32_t e = expand_size;
    // The ranges are half open and reach e cells beyond the grid: with 10 columns and e = 2, a
    // view from -5 to 30 gives columns -2 to 11. Get is false for the margin cells, so they are
    // always fogged.
    const int64_t x0 = std::clamp<int64_t>(lo.x, -e, grid->xCount),
                  x1 = std::clamp<int64_t>(hi.x, 0, int64_t(grid->xCount) + e);
    const int64_t y0 = std::clamp<int64_t>(lo.y, -e, grid->yCount),
                  y1 = std::clamp<int64_t>(hi.y, 0, int64_t(grid->yCount) + e);
    if (x1 <= x0 || y1 <= y0) return;
    if ((x1 - x0) * (y1 - y0) > kMaxOutlineCells) {
        Log::Error("HexagonGridMesh: a view of {0} x {1} cells is more than {2}; no fog is drawn", x1 - x0,
                   y1 - y0, kMaxOutlineCells);
        return;
    }
    const engine::Vector2 off = g->offset();
    const engine::Color32 white(255, 255, 255, 255);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            if (!grid->Get(int32_t(x), int32_t(y)))
                hexmap->AddMesh(off + hexmap->GetStart(int32_t(x), int32_t(y)), white, points, uvs, indexs,
                                nullptr);
}

}  // namespace BF
