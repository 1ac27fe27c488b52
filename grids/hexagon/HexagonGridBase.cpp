/*
 * Turns cells of a hexagon grid into local and world points and back, keeps the outline, box,
 * fill, marker and label children up to date, and finds paths over the set cells. Geometry reads
 * grid_data() and Hexmap() afresh on each call, while a child shows new data only after its Show
 * or Update method runs again. Searches need InitAStar first: it sizes the square, hands this
 * object to the finder as its grid and copies the data. The finder sees cells through operator(),
 * which reads the live data and not that copy.
 */
#include "grids/hexagon/HexagonGridBase.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"
#include "core/uitools/UIHelper.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/Transform.h"
#include "grids/hexagon/HexmapInfo.h"
#include "grids/hexagon/HexmapMisc.h"
#include "resources/assets/RALoad.h"

namespace BF {

// The match is exact, "BF." included; for an unknown name kind keeps what it held, so the caller
// must test the result.
bool HexChildKind::ByName(std::string_view type, HexChildKind& kind) {
    if (type == "BF.HexmapEdges")
        kind = Of<HexmapEdges>();
    else if (type == "BF.UIHexmapEdges")
        kind = Of<UIHexmapEdges>();
    else if (type == "BF.HexmapRectEdges")
        kind = Of<HexmapRectEdges>();
    else if (type == "BF.HexagonMesh")
        kind = Of<HexagonMesh>();
    else if (type == "BF.HexagonCenterPoint")
        kind = Of<HexagonCenterPoint>();
    else
        return false;
    return true;
}

HexagonGridBase::~HexagonGridBase() = default;

// Conversions, children and the finder's steps all take their layout from this virtual call, so
// one override changes them together. A finder already made keeps the layout it was built with.
rt::Ref<IHexmapInfo> HexagonGridBase::Hexmap() const {
    return HexmapInfo::Get(0);
}

std::string HexagonGridBase::GetEditorSetValueDesc() const {
    return editor.setValue != 0 ? "设置" : "清除";
}

// The square is usually larger than the data: a 5 x 3 grid sits in an 8 x 8 square. With
// HexagonGridData, Get answers false outside the counts, so (6, 1) there is blocked.
uint8_t HexagonGridBase::operator()(int32_t cx, int32_t cy) const {
    const IHexagonData* d = grid_data();
    return d && d->Get(cx, cy) ? 1 : 0;
}

// ---- geometry

engine::Vector2 HexagonGridBase::offset() const {
    const IHexagonData* d = grid_data();
    return d ? d->GetOffset() : engine::Vector2();
}
int32_t HexagonGridBase::xCount() const {
    const IHexagonData* d = grid_data();
    return d ? d->GetXCount() : 0;
}
int32_t HexagonGridBase::yCount() const {
    const IHexagonData* d = grid_data();
    return d ? d->GetYCount() : 0;
}

// offset is added in local space, so it turns and scales with the grid's transform. worldToIndex
// must undo the same steps in reverse order.
engine::Vector3 HexagonGridBase::toLocalPos(int32_t cx, int32_t cy) const {
    const engine::Vector2 p = offset() + Hexmap()->GetStart(cx, cy);
    return {p.x, p.y, 0};
}

engine::Vector3 HexagonGridBase::toWorldPos(int32_t cx, int32_t cy) const {
    return transform()->TransformPoint(toLocalPos(cx, cy));
}

// The transform is undone first, then offset is taken away; local z is ignored. The cell is not
// checked here against xCount and yCount.
engine::Vector2Int HexagonGridBase::worldToIndex(engine::Vector3 worldPos) const {
    const engine::Vector3 local = transform()->InverseTransformPoint(worldPos);
    const engine::Vector2 off = offset();
    return Hexmap()->PositionToIndex({local.x - off.x, local.y - off.y});
}

xRect HexagonGridBase::sceneRect() const {
    const engine::Vector2 off = offset();
    const engine::Vector3 corner = transform()->TransformPoint({off.x, off.y, 0});
    // getSize is given the last cell's indices, not the counts: a 5 x 3 grid passes (4, 2).
    const engine::Vector2 size = Hexmap()->getSize(xCount() - 1, yCount() - 1);
    return xRect(corner.x, corner.y, size.x, size.y);
}

// ---- children

engine::Component* HexagonGridBase::GetChild(const HexChildKind& kind, const std::string& name,
                                             float offsetZ) {
    return MakeChild(kind, name, offsetZ, true);
}

// Looks among the direct children only and takes the first one with the name. notify is what sets
// the untyped GetChild apart from the typed one.
engine::Component* HexagonGridBase::MakeChild(const HexChildKind& kind, const std::string& name,
                                              float offsetZ, bool notify) {
    engine::Transform* t = transform();
    // A child of that name without the component is replaced; at most once
    // per child found, so the walk always ends.
    for (;;) {
        engine::Transform* found = nullptr;
        for (engine::Transform* c : t->children()) {
            if (c->sceneObject()->name() == name) {
                found = c;
                break;
            }
        }
        if (!found) break;
        // Set before the component is looked up, so a reused child also moves to the offsetZ of
        // this call.
        found->localPosition({0, 0, offsetZ});
        if (engine::Component* comp = kind.find(found->sceneObject())) return comp;
        // It has to be gone at once: the next pass searches by name again and, were the removal
        // put off, would find the same child for ever.
        engine::Object::DestroyImmediate(found->sceneObject());
    }
    engine::SceneObject* go = engine::SceneObject::Create(name);
    go->layer(sceneObject()->layer());
    engine::Transform* ct = go->transform();
    ct->SetParent(t, false);
    // Local values are set after SetParent, so they count relative to the grid.
    ct->localPosition({0, 0, offsetZ});
    ct->localRotation(engine::Quaternion::identity());
    ct->localScale(engine::Vector3::one());
    engine::Component* comp = kind.add(go);
    // Runs for a newly made child only; one found by name returned earlier without this call.
    if (notify && comp) OnCreateChild(comp);
    return comp;
}

// EdgesType is virtual and the handles hold plain components, so the type is known only at run
// time. A null or some other component gives null.
IHexmapEdges* HexagonGridBase::Edges(engine::Component* c) {
    return dynamic_cast<IHexmapEdges*>(c);
}

void HexagonGridBase::ShowRunningEdge(bool value) {
    IHexmapEdges* e = Edges(_show_running_edge.get());
    // Fetched again when there is no outline yet or its object is gone; GetChild then reuses a
    // child of that name if there is one.
    if (!e || e->isDestroyed() || !e->gameObject()) {
        _show_running_edge = GetChild(EdgesType(), "运行时边", HexmapMisc::_editor_wire_);
        e = Edges(_show_running_edge.get());
    }
    // Still null when an override of EdgesType names a component that is not an IHexmapEdges.
    if (!e) {
        Log::Error("HexagonGridBase.ShowRunningEdge: the outline child of {0} is not an outline", name());
        return;
    }
    e->gameObject()->SetActive(value);
    // Done for a hidden outline too, so it already has the current counts and offset when it is
    // next shown.
    e->UpdateData(Hexmap(), offset(), xCount(), yCount(), runningEdgeColor, false);
}

void HexagonGridBase::ShowBaseEdge() {
    IHexmapEdges* e = Edges(_editor_BaseEdge.get());
    if (!e || e->isDestroyed()) {
        _editor_BaseEdge = GetChild(EdgesType(), "放置的六边形", HexmapMisc::_editor_wire_);
        e = Edges(_editor_BaseEdge.get());
    }
    if (!e) {
        Log::Error("HexagonGridBase.ShowBaseEdge: the outline child of {0} is not an outline", name());
        return;
    }
    // As in ShowRunningEdge, the data is passed on even while hidden; only this outline follows
    // editor.showNegative.
    e->gameObject()->SetActive(editor.isShowBaseGrid);
    e->UpdateData(Hexmap(), offset(), xCount(), yCount(), defaultLineColor(), editor.showNegative);
}

void HexagonGridBase::ShowRectEdge() {
    if (!_editor_RectEdge)
        _editor_RectEdge = GetChild<HexmapRectEdges>("放置的四边形", HexmapMisc::_current_editor_wire_);
    HexmapRectEdges* r = _editor_RectEdge.get();
    r->startPosition = offset();
    r->xCount = xCount();
    r->yCount = yCount();
    r->mainColor = engine::Color(1, 0, 0, 1);
    r->hexmap = Hexmap();
    r->UpdateMeshData();
}

void HexagonGridBase::UpdateCellMesh() {
    if (!_editor_Mesh)
        _editor_Mesh = GetChild<HexagonMesh>("当前编辑的六边形数据", HexmapMisc::_editor_data_wire_);
    HexagonMesh* m = _editor_Mesh.get();
    // The loop below adds set cells only, so cells cleared since the last call must be dropped
    // first. This happens even when the view is being switched off.
    m->ClearAll();
    if (!editor.editorCellType) {
        m->sceneObject()->SetActive(false);
        return;
    }
    m->sceneObject()->SetActive(true);
    m->hexmap = Hexmap();
    m->startPosition = offset();
    if (const IHexagonData* d = grid_data()) {
        const engine::Color32 green(engine::Color(0, 1, 0, 0.5f));
        for (int32_t cy = 0; cy < d->GetYCount(); ++cy)
            for (int32_t cx = 0; cx < d->GetXCount(); ++cx)
                if (d->Get(cx, cy)) m->Add(cx, cy, green);
    }
    // Also reached without grid data or set cells; the mesh is then updated with nothing added.
    m->UpdateMeshData();
}

// Needs a live _editor_PosLabel; both callers test it first. Hiding only switches the object off,
// and the values are filled in when it is shown again.
void HexagonGridBase::ShowLabelNow(bool show) {
    HexagonPosLabel* l = _editor_PosLabel.get();
    l->sceneObject()->SetActive(show);
    if (!show) return;
    l->startPosition = offset();
    l->xCount = xCount();
    l->yCount = yCount();
    l->showNegative = editor.showNegative;
    l->hexmap = Hexmap();
    l->UpdateMesh();
}

void HexagonGridBase::ShowPosLabel() {
    const bool show = editor.showLabel || showGridIndex;
    if (_editor_PosLabel) {
        ShowLabelNow(show);
        return;
    }
    // No template is loaded merely to hide it, and labelLoading_ keeps repeated calls from asking
    // for a second one while the first is on its way.
    if (!show || labelLoading_) return;
    labelLoading_ = true;
    // The callback may run after the grid is gone, so it holds a handle, which then gives null,
    // rather than this.
    engine::Handle<HexagonGridBase> self(this);
    RALoad::InstantiatePrefab("坐标文本", [self](engine::SceneObject* go) {
        HexagonGridBase* g = self.get();
        if (!g) {
            // Nobody else would own the new object once its grid is gone.
            if (go) engine::Object::Destroy(go);
            return;
        }
        // Cleared before the checks below, so that a later ShowPosLabel can ask again after a
        // failed load.
        g->labelLoading_ = false;
        if (!go) {
            Log::Error("HexagonGridBase.ShowPosLabel: the label template \"坐标文本\" did not load");
            return;
        }
        UIHelper::SetParent(go, g->transform());
        go->transform()->localPosition({0, 0, 0});
        g->_editor_PosLabel = go->GetComponent<HexagonPosLabel>();
        if (!g->_editor_PosLabel) {
            Log::Error(
                "HexagonGridBase.ShowPosLabel: the label template \"坐标文本\" has no HexagonPosLabel");
            return;
        }
        // The switches are read again here, as they may have changed since the load was asked for.
        g->ShowLabelNow(g->editor.showLabel || showGridIndex);
    });
}

void HexagonGridBase::ShowCenterPoint() {
    if (!_editor_centerPoint) _editor_centerPoint = GetChild<HexagonCenterPoint>("六边形中心点", -100.0f);
    HexagonCenterPoint* c = _editor_centerPoint.get();
    c->sceneObject()->SetActive(editor.showCenterPoint);
    // Hiding leaves the markers' data as it was; unlike the outlines they are updated only while
    // shown. The child itself is made on the first call either way.
    if (!editor.showCenterPoint) return;
    c->startPosition = offset();
    c->xCount = xCount();
    c->yCount = yCount();
    c->hexmap = Hexmap();
    c->UpdateMeshData();
}

// ---- path finding

void HexagonGridBase::InitAStar() {
    IHexagonData* d = grid_data();
    if (!d) {
        Log::Error("HexagonGridBase.InitAStar: {0} has no grid data; no path finder is made", name());
        return;
    }
    // The 1 gives a grid without cells a square of one cell.
    const int32_t most = std::max({d->GetXCount(), d->GetYCount(), 1});
    // The counts come with the data: a square of 32768 would take 14 GB.
    if (most > kMaxPathSide) {
        Log::Error(
            "HexagonGridBase.InitAStar: {0} has {1} x {2} cells; a path finder takes at most {3} a "
            "side, none is made",
            name(), d->GetXCount(), d->GetYCount(), kMaxPathSide);
        return;
    }
    // Doubles until it covers the larger count: 5 x 3 goes 1, 2, 4, 8 and gives 8. With the limit
    // above, side ends at 4096 at most.
    int32_t side = 1;
    while (side < most && side < (1 << 30)) side <<= 1;
    const int32_t before = maxSize;
    // Must come before the finder is made: the finder is given this grid, whose x() and y() answer
    // maxSize.
    maxSize = side;
    try {
        auto finder = std::make_unique<AStar::PathFinderFast>(this);
        const rt::Ref<IHexmapInfo> map = Hexmap();
        // The captured reference keeps the layout alive as long as the finder, since the table
        // returned points into the layout's own rows. It is asked cell by cell because the steps
        // may differ between cells.
        finder->getDirection = [map](int32_t cx, int32_t cy) -> AStar::DirectionTable {
            const HexNeighbours& rows = map->GetNeighbours(cx, cy);
            return {rows.data(), rows.size()};
        };
        // Replaced only once the new finder is complete; if making it throws, the former one
        // stays.
        pathFinder = std::move(finder);
    } catch (const std::exception& e) {
        // Put back so that maxSize still fits the finder that remains.
        maxSize = before;
        Log::Error("HexagonGridBase.InitAStar: {0} ({1} x {2} cells): {3}", name(), d->GetXCount(),
                   d->GetYCount(), std::string(e.what()));
        return;
    }
    // Later edits of the live data do not reach this copy. A failed call returns earlier and
    // leaves the former copy in place.
    source_data = d->Clone();
}

bool HexagonGridBase::isCanPath(int32_t ax, int32_t ay, int32_t bx, int32_t by,
                                std::vector<std::vector<engine::Vector2>>* worldPos) {
    if (!pathFinder) {
        Log::Error("HexagonGridBase.isCanPath: {0} has no path finder before InitAStar", name());
        return false;
    }
    const auto* path = pathFinder->FindPath({ax, ay}, {bx, by});
    // On failure worldPos is left untouched; on success one list is appended and earlier ones
    // stay.
    if (!path || path->empty()) return false;
    if (!worldPos) return true;
    std::vector<engine::Vector2> points;
    points.reserve(path->size());
    for (const AStar::PathFinderNode& n : *path) {
        const engine::Vector3 w = toWorldPos(n.X, n.Y);
        points.emplace_back(w.x, w.y);
    }
    worldPos->push_back(std::move(points));
    return true;
}

bool HexagonGridBase::FindPath(engine::Vector3 start, engine::Vector3 end,
                               std::vector<engine::Vector2>& points) {
    points.clear();
    if (!pathFinder) {
        Log::Error("HexagonGridBase.FindPath: {0} has no path finder before InitAStar", name());
        return false;
    }
    // Under a tilted grid a world z would turn into local x and y and could pick another cell.
    start.z = 0;
    end.z = 0;
    const engine::Vector2Int a = worldToIndex(start), b = worldToIndex(end);
    // points is empty here just as when no path exists, so the caller cannot tell the two apart by
    // the result.
    if (a == b) return false;
    const auto* path = pathFinder->FindPath({a.x, a.y}, {b.x, b.y});
    if (!path || path->empty()) return false;
    // The finder lists the end first, so walking backwards gives start to end. The points come
    // from toWorldPos of each cell, not from the exact start and end passed in.
    for (auto it = path->rbegin(); it != path->rend(); ++it) {
        const engine::Vector3 w = toWorldPos(it->X, it->Y);
        points.emplace_back(w.x, w.y);
    }
    return true;
}

}  // namespace BF
