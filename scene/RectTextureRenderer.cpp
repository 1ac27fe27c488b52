/*
 * Remembers visited cells as bits in a grid and turns them into quads that a private camera draws
 * into the mask texture. Init derives the cell counts, and the late update then makes the camera
 * when needed, decides whether anything moved, rebuilds the mesh and renders once. The late update
 * and OnSetMesh share `show_camera_rect` and `target_position`, so both must be current before the
 * mesh is rebuilt. OnSetMesh also marks the target's cell, so marking happens as part of drawing.
 */
#include "scene/RectTextureRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "grids/hexagon/HexagonGridBase.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "scene/IMaskCamera.h"

namespace BF {

namespace {
// Its square, 2^62, still fits a float, so distances measured from it stay finite.
constexpr float kFar = 2147483648.0f;  // 2^31: no position is ever there
}

// The mask camera is created with the same `masklayer` and draws nothing else, so object and
// camera must agree on it.
void RectTextureRenderer::Awake() {
    if (engine::SceneObject* go = sceneObject()) go->layer(masklayer);
}

bool RectTextureRenderer::Init(HexagonGridBase* map, engine::Transform* t) {
    if (!map) {
        Log::Error("RectTextureRenderer '{0}': Init without a map", name());
        return false;
    }
    return Init(map->sceneRect(), t);
}

// Every check comes before the first assignment, so a refused call leaves the earlier setup as it
// was.
bool RectTextureRenderer::Init(const xRect& rect, engine::Transform* t) {
    const float w = rect.width(), h = rect.height();
    if (!std::isfinite(intervalSize.x) || !std::isfinite(intervalSize.y) || !(intervalSize.x > 0) ||
        !(intervalSize.y > 0)) {
        Log::Error("RectTextureRenderer '{0}': the cell pitch ({1}, {2}) is refused", name(), intervalSize.x,
                   intervalSize.y);
        return false;
    }
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) {
        Log::Error("RectTextureRenderer '{0}': the scene rectangle {1} is refused", name(), rect.ToString());
        return false;
    }
    // A width of 10 at pitch 3 gives trunc(3.33) + 1 = 4 columns. Doubles let a tiny pitch produce
    // a huge count that is refused before the cast to int32_t.
    const double xs = std::trunc(double(w) / intervalSize.x) + 1,
                 ys = std::trunc(double(h) / intervalSize.y) + 1;
    if (xs * ys > double(MaxCells)) {
        Log::Error("RectTextureRenderer '{0}': {1} x {2} cells are more than {3}", name(), xs, ys, MaxCells);
        return false;
    }
    xCount = int32_t(xs);
    yCount = int32_t(ys);
    if (engine::Transform* s = sceneSize.get()) s->localScale({w, h, 1});
    target = t;
    // The object stays inactive after a successful Init until something activates it again.
    if (engine::SceneObject* go = sceneObject()) go->SetActive(false);
    return true;
}

// Without a live target the last known position is returned, so a vanished target does not count
// as movement.
engine::Vector2 RectTextureRenderer::TargetXY() const {
    if (engine::Transform* t = target.get()) {
        const engine::Vector3 p = t->position();
        return {p.x, p.y};
    }
    return target_position;
}

// The last positions change only on a refresh, so slow drift adds up: with steps of 0.004 the
// third, 0.012 away, passes the limit.
bool RectTextureRenderer::RefreshNeeded(engine::Vector2 cameraXY, engine::Vector2 targetXY) {
    auto moved = [](engine::Vector2 a, engine::Vector2 b) {
        const float dx = a.x - b.x, dy = a.y - b.y;
        // Written as a negated "less than" so that a NaN distance counts as moved.
        return !(dx * dx + dy * dy < 0.0001f);
    };
    if (grid && !moved(cameraXY, last_camera_position) && !moved(targetXY, last_target_position))
        return false;
    last_camera_position = camera_position = cameraXY;
    last_target_position = target_position = targetXY;
    return true;
}

void RectTextureRenderer::CustomLateUpdate() {
    IMaskCamera* service = MaskCameraSlot::Current();
    if (!service) {
        if (!warnedNoService_)
            Log::Error("RectTextureRenderer '{0}': no mask camera service; nothing is drawn", name());
        warnedNoService_ = true;
        return;
    }
    // Filled anew on each call, which keeps the scaling further down from piling up frame after
    // frame.
    engine::Camera* main = service->GetMainCameraAndShowRect(show_camera_rect, 1);
    if (!main) return;
    const engine::Vector3 cp = main->transform()->position();
    const engine::Vector2 cameraXY{cp.x, cp.y};
    if (!mask_mainCamera) {
        if (!service->CreateCamera(main, "mask_mainCamera", rendererScale, mask_mainCamera, mask_main_texture,
                                   masklayer) ||
            !mask_mainCamera) {
            Log::Error("RectTextureRenderer '{0}': the mask camera could not be made", name());
            return;
        }
        // Disabled so that it draws only through the explicit Render below.
        mask_mainCamera->enabled(false);
        service->SetMaskTexture(meshRenderers, mask_main_texture.get());
        camera_position = cameraXY;
        target_position = TargetXY();
        last_camera_position = {kFar, kFar};  // a new camera draws once
    }
    if (!RefreshNeeded(cameraXY, TargetXY())) return;
    const engine::Vector3 own = transform()->localPosition();
    // The renderers need the rectangle that is really on screen, so this comes before the
    // enlargement. The larger one, 12 wide for a view of 10 at scale 1.2, only decides which quads
    // enter the mesh.
    service->RefreshRenderer(meshRenderers, own, show_camera_rect.xMin, show_camera_rect.yMin,
                             show_camera_rect.xMax, show_camera_rect.yMax);
    show_camera_rect.Scale(cameraShowScale);
    // The mesh must be rebuilt before Render, or the mask would show the previous state.
    UpdateMeshData();
    if (engine::Camera* mc = mask_mainCamera.get()) {
        mc->Render();
        ++renderCount_;
    }
}

// The far camera position makes RefreshNeeded answer true. If the update returns early for want of
// a service or camera, that value stays and a later update does the refresh.
void RectTextureRenderer::RefreshAll() {
    target_position = {kFar, kFar};
    last_camera_position = {kFar, kFar};
    CustomLateUpdate();
}

// Makes no grid while a count is 0 or less, so callers test `grid` afterwards. A grid whose counts
// already match keeps its marks.
void RectTextureRenderer::CheckGrid() {
    if (xCount <= 0 || yCount <= 0) return;
    if (!grid)
        grid = rt::MakeRef<DimaondGridData::Grid>(xCount, yCount);
    else if (grid->xCount != xCount || grid->yCount != yCount)
        grid->Reset(xCount, yCount);
}

// With a start of -5 and a pitch of 2, x = 0.5 gives trunc(2.75) = 2. Truncation goes towards
// zero, so x = -6 gives 0 as well. The result may lie outside the grid; CheckIndex brings it in.
engine::Vector2Int RectTextureRenderer::worldToIndex(float x, float y) const {
    const double cx = std::trunc((double(x) - startPosition.x) / intervalSize.x);
    const double cy = std::trunc((double(y) - startPosition.y) / intervalSize.y);
    // Far points land on the grid's far sides once clamped.
    auto to = [](double v) {
        // Converting a double outside the int32_t range is undefined, hence the clamp first; NaN
        // and infinities become 0.
        return int32_t(std::clamp(std::isfinite(v) ? v : 0.0, -2147483648.0, 2147483647.0));
    };
    return {to(cx), to(cy)};
}

void RectTextureRenderer::CheckIndex(engine::Vector2Int& cell) const {
    // The inner max keeps the upper bound from falling below 0 when there are no cells, which
    // std::clamp does not allow.
    cell.x = std::clamp(cell.x, 0, std::max(0, xCount - 1));
    cell.y = std::clamp(cell.y, 0, std::max(0, yCount - 1));
}

// A position outside the grid marks the nearest edge cell. It relies on `startPosition`, which
// OnSetMesh computes, and asks for no redraw: the mark shows at the next refresh.
void RectTextureRenderer::SetTrue(engine::Vector2 position) {
    CheckGrid();
    if (!grid) return;
    engine::Vector2Int cell = worldToIndex(position);
    CheckIndex(cell);
    grid->Set(cell.x, cell.y, true);
}

void RectTextureRenderer::AddQuad(float x, float y, std::vector<engine::Vector3>& points,
                                  std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs) const {
    // Half the size at 100 pixels a unit: 200 pixels give 1, so the quad is 2 units wide around x.
    const float a = float(width) * 0.005f, b = float(height) * 0.005f;
    Positions = {{{x - a, y + b, 0}, {x + a, y + b, 0}, {x - a, y - b, 0}, {x + a, y - b, 0}}};
    const int32_t n = int32_t(points.size());
    points.insert(points.end(), Positions.begin(), Positions.end());
    uvs.insert(uvs.end(), Uvs.begin(), Uvs.end());
    // The corners are stored in two rows; swapping the last two indices walks round the outline
    // instead of crossing it.
    indexs.insert(indexs.end(), {n, n + 1, n + 3, n + 2});
}

void RectTextureRenderer::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                                    std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                                    std::vector<engine::Color32>&) {
    topology = engine::MeshTopology::Quads;
    // Set before any cell lookup below. With 4 columns of pitch 2 it is -(4 + 1) * 2 * 0.5 = -5,
    // and the columns draw at -5, -3, -1 and 1.
    startPosition = {-(float(xCount) + 1) * intervalSize.x * 0.5f,
                     -(float(yCount) + 1) * intervalSize.y * 0.5f};
    CheckGrid();
    engine::Texture* tex = texture.get();
    if (tex) {
        // The texture's size is stored in the fields, so a texture assigned later does not change
        // it.
        if (width <= 0) width = tex->width();
        if (height <= 0) height = tex->height();
    }
    if (engine::Material* m = material.get()) m->mainTexture(tex);
    if (!grid) return;
    // This quad follows the target's exact position, apart from the one at its cell. The cell is
    // marked even when the target is out of view, and before the loop so that this mesh includes
    // it.
    if (target && show_camera_rect.isContain(target_position))
        AddQuad(target_position.x, target_position.y, points, uvs, indexs);
    if (target) SetTrue(target_position);
    engine::Vector2Int from{0, 0}, to{xCount, yCount};
    if (!isShowAll) {
        from = worldToIndex(show_camera_rect.xMin, show_camera_rect.yMin);
        to = worldToIndex(show_camera_rect.xMax, show_camera_rect.yMax);
        CheckIndex(from);
        CheckIndex(to);
    }
    const std::vector<uint8_t>& bits = grid->bytes;
    for (int32_t j = from.y; j < to.y; ++j) {
        const int64_t row = int64_t(j) * xCount;
        for (int32_t i = from.x; i < to.x; ++i) {
            const int64_t p = row + i;
            // One bit a cell, row by row, lowest bit first: with 10 columns, cell (2, 1) is p =
            // 12, bit 4 of byte 1.
            if (!((bits[size_t(p >> 3)] >> (p & 7)) & 1)) continue;
            AddQuad(startPosition.x + intervalSize.x * float(i), startPosition.y + intervalSize.y * float(j),
                    points, uvs, indexs);
        }
    }
}

void RectTextureRenderer::OnDestroy() {
    // Without a service the handles are only dropped.
    if (IMaskCamera* service = MaskCameraSlot::Current()) {
        if (mask_mainCamera || mask_main_texture) service->ReleaseCamera(mask_mainCamera, mask_main_texture);
    }
    mask_mainCamera.reset();
    mask_main_texture.reset();
    CustomMeshRenderBaseAndLateUpdate::OnDestroy();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRectTextureRenderer) {
    using BF::RectTextureRenderer;
    // Of the two Init overloads the map one is registered, through a lambda that unwraps the
    // handles; an empty map handle ends in the logged refusal.
    engine::ComponentClass<RectTextureRenderer>(m, "BF.RectTextureRenderer")
        .Base<BF::CustomMeshRenderBaseAndLateUpdate>()
        .Field("texture", &RectTextureRenderer::texture)
        .Field("width", &RectTextureRenderer::width)
        .Field("height", &RectTextureRenderer::height)
        .Field("xCount", &RectTextureRenderer::xCount)
        .Field("yCount", &RectTextureRenderer::yCount)
        .Field("intervalSize", &RectTextureRenderer::intervalSize)
        .Field("masklayer", &RectTextureRenderer::masklayer)
        .Field("rendererScale", &RectTextureRenderer::rendererScale)
        .Field("target", &RectTextureRenderer::target)
        .Field("cameraShowScale", &RectTextureRenderer::cameraShowScale)
        .Field("sceneSize", &RectTextureRenderer::sceneSize)
        .Field("isShowAll", &RectTextureRenderer::isShowAll)
        .Method("RefreshAll", &RectTextureRenderer::RefreshAll)
        .Method("SetTrue", &RectTextureRenderer::SetTrue)
        .Method("CheckGrid", &RectTextureRenderer::CheckGrid)
        .Method(
            "Init", +[](RectTextureRenderer& r, engine::Handle<BF::HexagonGridBase> map,
                        engine::Handle<engine::Transform> t) { return r.Init(map.get(), t.get()); });
}
