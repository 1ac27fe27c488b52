/*
 * Feeds wall grids to their renderers. Each UpdateMesh follows the same path: find the renderer,
 * check the kind of the grid above, hand the renderer its grid and wall set, collect cell keys
 * from the base layer and pass them on in one Refresh. The block form keeps only the origins of
 * fully set blocks, while the other two take each set cell through WallGridCells. A failed step
 * logs and returns before Refresh.
 */
#include "tilerender/WallGridAdapters.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

namespace detail {

// Keys are added to what the set already holds, so callers pass an empty one. A layer with no set
// cell still returns true, so the renderer gets an empty refresh rather than none; false means
// there was no layer to read.
bool WallGridCells(IDiamondGridBase* grid, const char* what, CellKeySet& keys) {
    IDiamondData* data = grid ? grid->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> base = data ? data->GetBase() : rt::Ref<IDiamondGrid>();
    if (!base) {
        Log::Error("{0}: the wall grid {1} has no cell layer; nothing is shown", what,
                   grid ? grid->sceneObject()->name() : std::string("null"));
        return false;
    }
    for (int32_t y = 0; y < base->yCount; ++y)
        for (int32_t x = 0; x < base->xCount; ++x)
            if (base->GetUnsafe(x, y)) keys.insert(CellKey(x, y));
    return true;
}

// The grid above as the kind the adapter needs; else logged (null).
template <class G>
G* GridOfKind(IDiamondGridBase* grid, engine::Component& self, const char* what, const char* kind) {
    // A null grid fails the cast too, so a missing grid and one of the wrong kind share the error
    // below.
    if (auto* g = dynamic_cast<G*>(grid)) return g;
    Log::Error("{0} {1}: the grid above is {2}, not a {3}; cannot run", what, self.sceneObject()->name(),
               grid ? grid->sceneObject()->name() : std::string("missing"), kind);
    return nullptr;
}

template <class R>
R* RendererOn(engine::Handle<R>& cached, engine::Component& self, const char* what) {
    // A renderer already assigned to the field wins; the object is searched only while the handle
    // is empty.
    if (!cached) cached = self.GetComponent<R>();
    if (!cached)
        Log::Error("{0} {1}: no wall renderer on the object; cannot run", what, self.sceneObject()->name());
    return cached.get();
}

}  // namespace detail

WallRenderer* DiamondWallRender::Renderer() {
    return detail::RendererOn(wallRenderer, *this, "DiamondWallRender");
}

void DiamondWallRender::UpdateMesh() {
    WallRenderer* r = Renderer();
    if (!r) return;
    auto* grid =
        detail::GridOfKind<WallDiamondScene>(parent(), *this, "DiamondWallRender", "WallDiamondScene");
    if (!grid) return;
    r->parent = grid;
    r->asset = grid->asset;
    WallAsset* set = grid->asset.get();
    if (!set) {
        Log::Error("DiamondWallRender {0}: the wall grid {1} has no wall set (asset); nothing is shown",
                   sceneObject()->name(), grid->sceneObject()->name());
        return;
    }
    // Must pass before the loops below, which step by width and height.
    if (!set->CheckSteps("DiamondWallRender.UpdateMesh")) return;
    IDiamondData* data = grid->grid_data();
    rt::Ref<IDiamondGrid> base = data ? data->GetBase() : rt::Ref<IDiamondGrid>();
    if (!base) {
        Log::Error("DiamondWallRender: the wall grid {0} has no cell layer; nothing is shown",
                   grid->sceneObject()->name());
        return;
    }
    const int32_t w = set->width, h = set->height;
    CellKeySet keys;
    // With steps of 2 x 2 on a 6 x 4 layer the origins tried are x 0, 2, 4 and y 0, 2; the one at
    // 4, 2 is kept only if cells x 4 to 5, y 2 to 3 are all set. The 64-bit counters keep a very
    // large step from overflowing when it is added.
    for (int64_t y = 0; y < base->yCount; y += h)
        for (int64_t x = 0; x < base->xCount; x += w)
            if (base->isAll1(int32_t(x), int32_t(y), w, h)) keys.insert(CellKey(int32_t(x), int32_t(y)));
    r->Refresh(keys);
}

void DiamondWallRender::Clear() {
    // Uses the handle as it is, without the lookup in Renderer(), so a call before a renderer was
    // found does nothing and logs nothing.
    if (WallRenderer* r = wallRenderer.get()) r->sceneObject()->SetActive(false);
}

WallRenderer2* DiamondWall2Render::Renderer() {
    return detail::RendererOn(wallRenderer, *this, "DiamondWall2Render");
}

void DiamondWall2Render::UpdateMesh() {
    WallRenderer2* r = Renderer();
    if (!r) return;
    // Set before Refresh so that it is in place when the pieces are shown.
    r->openCollider = false;
    auto* grid =
        detail::GridOfKind<Wall2DiamondScene>(parent(), *this, "DiamondWall2Render", "Wall2DiamondScene");
    if (!grid) return;
    r->parent = grid;
    r->asset = grid->asset;
    CellKeySet keys;
    if (!detail::WallGridCells(grid, "DiamondWall2Render", keys)) return;
    r->Refresh(keys);
}

void DiamondWall2Render::Clear() {
    if (WallRenderer2* r = wallRenderer.get()) r->sceneObject()->SetActive(false);
}

Wall3DRenderer* DiamondWall3DRender::Renderer() {
    return detail::RendererOn(wallRenderer, *this, "DiamondWall3DRender");
}

void DiamondWall3DRender::UpdateMesh() {
    Wall3DRenderer* r = Renderer();
    if (!r) return;
    auto* grid =
        detail::GridOfKind<Wall3DDiamondScene>(parent(), *this, "DiamondWall3DRender", "Wall3DDiamondScene");
    if (!grid) return;
    r->parent = grid;
    r->asset = grid->asset;
    CellKeySet keys;
    if (!detail::WallGridCells(grid, "DiamondWall3DRender", keys)) return;
    r->Refresh(keys);
}

void DiamondWall3DRender::Clear() {
    if (Wall3DRenderer* r = wallRenderer.get()) r->sceneObject()->SetActive(false);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWallGridAdapters) {
    using namespace BF;
    engine::ComponentClass<DiamondWallRender>(m, "BF.DiamondWallRender")
        .Base<DiamondChildren>()
        .Field("wallRenderer", &DiamondWallRender::wallRenderer)
        .Method("UpdateMesh", &DiamondWallRender::UpdateMesh)
        .Method("Clear", &DiamondWallRender::Clear);
    engine::ComponentClass<DiamondWall2Render>(m, "BF.DiamondWall2Render")
        .Base<DiamondChildren>()
        .Field("wallRenderer", &DiamondWall2Render::wallRenderer)
        .Method("UpdateMesh", &DiamondWall2Render::UpdateMesh)
        .Method("Clear", &DiamondWall2Render::Clear);
    engine::ComponentClass<DiamondWall3DRender>(m, "BF.DiamondWall3DRender")
        .Base<DiamondChildren>()
        .Field("wallRenderer", &DiamondWall3DRender::wallRenderer)
        .Method("UpdateMesh", &DiamondWall3DRender::UpdateMesh)
        .Method("Clear", &DiamondWall3DRender::Clear);
}
