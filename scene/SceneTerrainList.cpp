/*
 * Turns the scene grids found under one object into a list of terrain records and routes every
 * later call to the right grid by world cell. Init must run first: it fills the records, bounds,
 * search tasks and arrival points, and starts the router last, because the router's thread reads
 * those records. Cell-based calls pick a record by its rectangle, and grid calls then use that
 * record's grid or, where allowed, the root grid. Conversions go through the root alone, while
 * path requests go to the router until Release drops it. Missing pieces are mostly logged and
 * answered with zero, null or false instead of being raised.
 */
#include "scene/SceneTerrainList.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/SDChildBase.h"
#include "scene/BigTextureSplit.h"

namespace BF {

// ---- records

SceneTerrainSize::SceneTerrainSize(const SceneDiamond& sd) {
    // The rectangle starts at the grid's position in world cells, so a world cell can be tested
    // against it without conversion.
    xMin = sd.position.x;
    yMin = sd.position.y;
    IDiamondData* data = sd.grid_data();
    rt::Ref<IDiamondGrid> place = sd.currentPlace();
    // A grid without a current placement layer is measured by its layer of type 0, asked for only
    // when the data has layers at all.
    if (!place && data && data->Count() > 0) place = data->GetGridByType(0);
    // Negative counts become 0, so the rectangle is empty and not inverted. Without a layer both
    // counts are 0 and the terrain contains no cell.
    const int64_t w = place ? std::max(place->xCount, 0) : 0, h = place ? std::max(place->yCount, 0) : 0;
    // The sum is made in 64 bits and capped: xMin 2147483640 with 20 columns gives 2147483660,
    // stored as 2147483647, where a 32-bit sum would overflow.
    xMax = int32_t(std::min<int64_t>(int64_t(xMin) + w, std::numeric_limits<int32_t>::max()));
    yMax = int32_t(std::min<int64_t>(int64_t(yMin) + h, std::numeric_limits<int32_t>::max()));
}

// ---- set-up

bool SceneTerrainList::ParseId(const std::string& name, int32_t& id) {
    // i and n close in on the text between the blanks: for " -12 " i ends on the sign and n just
    // behind the 2.
    size_t i = 0, n = name.size();
    while (i < n && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
    while (n > i && std::isspace(static_cast<unsigned char>(name[n - 1]))) --n;
    bool negative = false;
    // At most one sign is consumed, so "+-5" fails in the digit loop.
    if (i < n && (name[i] == '-' || name[i] == '+')) negative = name[i++] == '-';
    // Refuses an empty name, a name of blanks and a lone sign.
    if (i == n) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        v = v * 10 + (name[i] - '0');
        // One past the largest positive value is still let through, because -2147483648 needs the
        // magnitude 2147483648. Testing after each digit also keeps v far from the 64-bit limit,
        // however long the name is.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    v = negative ? -v : v;
    // Catches the one magnitude the loop let through without a minus: "2147483648" fails here,
    // "-2147483648" passes.
    if (v > std::numeric_limits<int32_t>::max()) return false;
    // The output is written only on success; a refused name leaves the caller's id as it was.
    id = int32_t(v);
    return true;
}

void SceneTerrainList::Init() {
    engine::Transform* own = engine::Behaviour::transform();
    // Every terrain is checked before anything changes: a bad name stops
    // the set-up whole instead of half way.
    struct Found {
        SceneDiamond* sd;
        int32_t id;
    };
    std::vector<Found> found;
    bool bad = false;
    for (int i = 0; i < own->childCount(); ++i) {
        engine::Transform* ct = own->GetChild(i);
        engine::SceneObject* go = ct ? ct->sceneObject() : nullptr;
        // Inactive children, and below those without a grid, are passed over before their names
        // are read, so such children may have any name.
        if (!go || !go->activeSelf()) continue;
        auto* sd = go->GetComponent<SceneDiamond>();
        if (!sd) continue;
        int32_t id = 0;
        if (!ParseId(go->name(), id)) {
            Log::Error("SceneTerrainList.Init: terrain name '{0}' is not a decimal integer", go->name());
            // The loop goes on after a bad name so that one run logs all of them.
            bad = true;
            continue;
        }
        // Child order becomes list order, and the lookups return the first match, so for
        // overlapping rectangles or equal ids the earlier child wins.
        found.push_back({sd, id});
    }
    if (bad) {
        Log::Error("SceneTerrainList.Init: nothing set up");
        return;
    }

    // From here on transform() answers with this stored handle.
    transform_ = own;
    // A graph set in the scene is kept; the search below the list runs only when there is none.
    if (!pointNodes_ && TerrainPathSeams::findPointNodes)
        pointNodes_ = TerrainPathSeams::findPointNodes(*sceneObject());

    scenes.clear();
    for (const Found& f : found) {
        auto t = rt::New<Terrain>();
        t->id = f.id;
        t->terrain = f.sd;
        t->size = Size(*f.sd);
        // The same cell as size.xMin and size.yMin, kept apart as the offset that turns world
        // cells into the terrain's own cells.
        t->startX = f.sd->position.x;
        t->startY = f.sd->position.y;
        scenes.push_back(t);
    }
    if (scenes.empty()) {
        Log::Error("SceneTerrainList.Init: no active terrain under '{0}', the bounds are empty", name());
        // The bounds are cleared so that an earlier set-up leaves nothing behind. The steps below
        // still run, with an empty list.
        xMin = xMax = yMin = yMax = 0;
    } else {
        // The union starts from the first terrain and not from zero: a single terrain spanning 10
        // to 30 would otherwise get the bounds 0 to 30.
        xMin = scenes[0]->size.xMin, yMin = scenes[0]->size.yMin;
        xMax = scenes[0]->size.xMax, yMax = scenes[0]->size.yMax;
        for (size_t i = 1; i < scenes.size(); ++i) {
            const Size& s = scenes[i]->size;
            xMin = std::min(xMin, s.xMin), yMin = std::min(yMin, s.yMin);
            xMax = std::max(xMax, s.xMax), yMax = std::max(yMax, s.yMax);
        }
    }
    // A second pass, because InitAStar is handed this list and should find all records and bounds
    // filled. The task is read from the grid after that call, so the record gets the one the grid
    // holds by then.
    for (const TerrainRef& t : scenes) {
        SceneDiamond* sd = t->terrain.get();
        sd->InitAStar(this);
        t->startFindTask = sd->startFindTask;
    }

    // Arrival points as the paths store them: x and y, no transform.
    const auto points = [](const engine::Handle<TweenPath>& path) {
        // A path that is not set gives an empty point list, not an error.
        std::vector<engine::Vector2> out;
        if (TweenPath* p = path.get()) {
            rt::ListOf<engine::Vector3> wps = p->wps();
            for (size_t i = 0; i < wps.Count(); ++i) out.push_back({wps[i].x, wps[i].y});
        }
        return out;
    };
    if (TerrainPathSeams::newArrivePoints) {
        arrivePoints = TerrainPathSeams::newArrivePoints(points(arrivePath));
        arriveRandomPoints = TerrainPathSeams::newArrivePoints(points(arriveRandomPath));
    } else {
        Log::Error("SceneTerrainList.Init: no arrival-point lists (the path finding is not started)");
        // Both lists are cleared together; GetArrivePoint and FreeArrivePoint check for null.
        arrivePoints = arriveRandomPoints = nullptr;
    }
    // Computed once and kept: showRect() returns this value, so pictures changed later do not
    // count until Init runs again.
    showRect_ = GetShowRect();
    InitAStart();
}

void SceneTerrainList::InitAStart() {
    // An existing router is reused and only reset; after Release the member is empty and a new one
    // is made.
    if (!findPathTask_) {
        if (!TerrainPathSeams::newRouter) {
            Log::Error("SceneTerrainList.InitAStart: no router (the path finding is not started)");
            return;
        }
        findPathTask_ = TerrainPathSeams::newRouter();
        if (!findPathTask_) return;
    }
    SceneDiamond* r = root.get();
    rt::Ref<DiamondInfo> info;
    engine::Vector2 source;
    if (r) {
        info = r->Diamond();
        const engine::Vector3 w = r->transform()->position();
        IDiamondData* data = r->grid_data();
        // The router's origin in world units is the root's position plus the data's offset: a root
        // at (3, 4) with the offset (0.5, 0) gives (3.5, 4). Without data the offset is zero.
        source = engine::Vector2{w.x, w.y} + (data ? data->posOffset : engine::Vector2{});
    } else {
        Log::Error(
            "SceneTerrainList.InitAStart: no root grid, the router converts with the default geometry");
        info = DiamondInfo::Get(0);
    }
    // Reset has to come before BeginThread, since the thread works on the records, waypoints and
    // geometry handed over here.
    findPathTask_->Reset(scenes, pointNodes_.get(), info, source);
    findPathTask_->BeginThread();
}

void SceneTerrainList::Release() {
    // The router is moved out of the member before it is stopped, so the member no longer offers
    // it meanwhile, and a second call, such as the one from OnDestroy, finds nothing to do.
    if (rt::Ref<ISceneRouter> r = std::move(findPathTask_)) r->Release();
}

void SceneTerrainList::OnDestroy() {
    // The worker never outlives the scene, also when the game rules forget Release.
    Release();
    // The base class is told last, once the router has been released.
    engine::Behaviour::OnDestroy();
}

engine::Rect SceneTerrainList::GetShowRect() const {
    engine::SceneObject* rr = renderRoot.get();
    // Without a render root the result is the default rectangle, the same as when no splitter has
    // tiles.
    if (!rr) return {};
    std::vector<BigTextureSplit*> splits;
    rr->GetComponentsInChildren(splits, true);
    // Marks whether the corners hold a real rectangle yet; the first one is copied, so the zeros
    // below never enter the union.
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (BigTextureSplit* s : splits) {
        // A splitter without tiles has nothing to show and must not stretch the union.
        if (s->childs.empty()) continue;
        const xRect r = s->sceneRect();
        if (!any) {
            x0 = r.xMin, y0 = r.yMin, x1 = r.xMax, y1 = r.yMax;
            any = true;
        } else {
            x0 = std::min(x0, r.xMin), y0 = std::min(y0, r.yMin);
            x1 = std::max(x1, r.xMax), y1 = std::max(y1, r.yMax);
        }
    }
    return any ? engine::Rect::MinMaxRect(x0, y0, x1, y1) : engine::Rect{};
}

// ---- lookups

SceneTerrainList::TerrainRef SceneTerrainList::GetById(int32_t id) const {
    // Init does not refuse duplicate ids; the first terrain in list order answers for them.
    for (const TerrainRef& t : scenes)
        if (t->id == id) return t;
    return nullptr;
}

void SceneTerrainList::ForEach(const std::function<void(Terrain&)>& action) const {
    // Walks a copy that holds its own references, so an action may change the list without
    // breaking the loop or freeing a record still to be visited.
    const std::vector<TerrainRef> copy = scenes;
    for (const TerrainRef& t : copy) action(*t);
}

SceneTerrainList::TerrainRef SceneTerrainList::FindTerrain(int32_t x, int32_t y) const {
    for (const TerrainRef& t : scenes)
        if (t->Contaion(x, y)) return t;
    return nullptr;
}

SceneTerrainList::TerrainRef SceneTerrainList::Find(int32_t x, int32_t y) const {
    // This is the record's own flag, true from the start; it is separate from the object's active
    // state, which Init tests once.
    for (const TerrainRef& t : scenes)
        if (t->active && t->Contaion(x, y)) return t;
    return nullptr;
}

SceneTerrainList::TerrainRef SceneTerrainList::Get(int32_t index) const {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= scenes.size()) return nullptr;
    return scenes[size_t(index)];
}

SceneTerrainList::TerrainRef SceneTerrainList::FindTerrain(engine::Vector2 position) {
    const engine::Vector2Int cell = worldToIndex(engine::Vector3(position.x, position.y, 0), 0);
    // Without a root the conversion yields (0, 0), which may well lie inside a terrain, so the
    // root is checked before that cell is looked up.
    return root ? FindTerrain(cell.x, cell.y) : nullptr;
}

SceneDiamond* SceneTerrainList::FindSD(int32_t x, int32_t y) {
    TerrainRef t = Find(x, y);
    SceneDiamond* sd = t ? t->terrain.get() : nullptr;
    // The root stands in when no active terrain holds the cell and also when the terrain's grid is
    // gone. The result is null only if there is no root either.
    return sd ? sd : root.get();
}

engine::Transform* SceneTerrainList::transform() const {
    engine::Transform* t = transform_.get();
    // Before Init has stored the handle, or once its target is gone, the component's own transform
    // answers.
    return t ? t : engine::Behaviour::transform();
}

// ---- the root's conversions

namespace {

// The root's answer; the zero value (logged) without a root or for a layer
// type the root does not have.
template <class R, class F>
R WithRoot(SceneDiamond* root, const char* what, F&& f) {
    // R is named by each caller, and R{} is its zero value. Callers cannot tell that from a real
    // (0, 0), so those who care check the root themselves, as FindTerrain does.
    if (!root) {
        Log::Error("SceneTerrainList.{0}: no root grid", what);
        return R{};
    }
    try {
        return f(*root);
    } catch (const std::exception& e) {
        Log::Error("SceneTerrainList.{0}: {1}", what, e.what());
        return R{};
    }
}

}  // namespace

engine::Vector2Int SceneTerrainList::localPositionToIndex(engine::Vector3 localPosition, int32_t type) {
    return WithRoot<engine::Vector2Int>(root.get(), "localPositionToIndex", [&](SceneDiamond& r) {
        return r.localPositionToIndex(localPosition, type);
    });
}
engine::Vector2Int SceneTerrainList::worldToIndex(engine::Vector3 worldPos, int32_t type) {
    return WithRoot<engine::Vector2Int>(root.get(), "worldToIndex",
                                        [&](SceneDiamond& r) { return r.worldToIndex(worldPos, type); });
}
engine::Vector3 SceneTerrainList::toWorldPos(engine::Vector2Int index, int32_t type) {
    return WithRoot<engine::Vector3>(root.get(), "toWorldPos",
                                     [&](SceneDiamond& r) { return r.toWorldPos(index, type); });
}
engine::Vector3 SceneTerrainList::toLocalPos(engine::Vector2Int index, int32_t type) {
    return WithRoot<engine::Vector3>(root.get(), "toLocalPos",
                                     [&](SceneDiamond& r) { return r.toLocalPos(index, type); });
}
engine::Vector3 SceneTerrainList::toLocalPos(int32_t x, int32_t y, int32_t type) {
    return toLocalPos(engine::Vector2Int{x, y}, type);
}

// ---- outlines and recalculation

void SceneTerrainList::ShowPlaceDiamondWire(engine::Color color) {
    ForEach([&](Terrain& t) {
        // Inactive terrains are skipped, so their cells are not offered as placeable.
        if (SceneDiamond* sd = t.terrain.get(); sd && t.active) sd->ShowPlaceDiamondWire(color);
    });
}
void SceneTerrainList::RefreshPlaceDiamondWire(int32_t id) {
    ForEach([&](Terrain& t) {
        // Refreshes every active terrain with this id, not just the first as GetById would.
        if (SceneDiamond* sd = t.terrain.get(); sd && t.active && t.id == id) sd->RefreshPlaceDiamondWire();
    });
}
void SceneTerrainList::RefreshPlaceDiamondWire() {
    ForEach([&](Terrain& t) {
        if (SceneDiamond* sd = t.terrain.get(); sd && t.active) sd->RefreshPlaceDiamondWire();
    });
}
void SceneTerrainList::HidePlaceDiamondWire() {
    ForEach([&](Terrain& t) {
        // The active flag is left out on purpose here: a terrain switched off after its outline
        // was shown must lose it too.
        if (SceneDiamond* sd = t.terrain.get()) sd->HidePlaceDiamondWire();
    });
}
void SceneTerrainList::RecalculatePlace() {
    ForEach([&](Terrain& t) {
        // Inactive terrains are reset as well, so their layers are not left stale for when they
        // are switched on again.
        if (SceneDiamond* sd = t.terrain.get()) sd->ResetReplace();
    });
}
// The reset layers differ from the searches' copies (stamps left by
// RemoveChild are gone): each terrain's path data is marked dirty.
void SceneTerrainList::RecalculateFind() {
    ForEach([&](Terrain& t) {
        if (SceneDiamond* sd = t.terrain.get()) {
            // The layer is reset before the mark is set, so a search that reacts to the mark finds
            // the new values.
            sd->ResetFind();
            if (sd->startFindTask) sd->startFindTask->SetDataDirty(IAStartFindTask::AStar);
        }
    });
}
void SceneTerrainList::RecalculateFind2() {
    ForEach([&](Terrain& t) {
        if (SceneDiamond* sd = t.terrain.get()) {
            sd->ResetFind2();
            // Same order as in RecalculateFind, but the mark is the Wall one, which goes with the
            // second find layer.
            if (sd->startFindTask) sd->startFindTask->SetDataDirty(IAStartFindTask::Wall);
        }
    });
}

// ---- placement tests

bool SceneTerrainList::isCanPlace(IDiamondGridBase* gb) {
    if (!gb) return false;
    // A layer without a parent, or whose parent is no SceneDiamond, gives null here and counts as
    // not placeable.
    auto* sd = dynamic_cast<SceneDiamond*>(gb->parent());
    // The root only converts and serves as fall-back grid, so its own layers never pass the test.
    if (!sd || sd == root.get()) return false;
    return sd->isCanPlace(*gb);
}

bool SceneTerrainList::isCanPlace(int32_t x, int32_t y, int32_t sizex, int32_t sizey) {
    // Only the cell (x, y) selects the terrain; whether the rest of the footprint fits is left to
    // that grid. Unlike FindSD there is no fall-back to the root: outside the active terrains
    // nothing can be placed.
    TerrainRef t = Find(x, y);
    SceneDiamond* sd = t ? t->terrain.get() : nullptr;
    if (!sd) return false;
    // From world cells to the grid's own cells: with startX 40, x = 47 becomes 7. Find has already
    // placed the cell inside the rectangle, so the differences are not negative and fit 32 bits.
    return sd->isCanPlace(int32_t(int64_t(x) - t->startX), int32_t(int64_t(y) - t->startY), sizex, sizey);
}

bool SceneTerrainList::isCanPlace(int32_t x, int32_t y) {
    return isCanPlace(x, y, 1, 1);
}

// ---- children

void SceneTerrainList::AddChild(int32_t x, int32_t y, const rt::Ref<ISDChild>& child) {
    // A cell outside the active terrains is not an error here: the child then goes to the root
    // grid.
    SceneDiamond* sd = FindSD(x, y);
    if (!sd || !child) {
        Log::Error("SceneTerrainList.AddChild: {0} at ({1}, {2})", sd ? "no child" : "no grid", x, y);
        return;
    }
    ISDChild* c = child.get();
    // The callback passes on the world cell, not the terrain's own one. It captures plain pointers
    // and so holds no reference to the child or the grid itself.
    sd->AddChild(child, [c, sd, x, y] { c->SetSceneDiamond(sd, x, y); });
}

void SceneTerrainList::AddOrMoveChild(int32_t x, int32_t y, const rt::Ref<ISDChild>& child) {
    SceneDiamond* target = FindSD(x, y);
    if (!target || !child) {
        Log::Error("SceneTerrainList.AddOrMoveChild: {0} at ({1}, {2})", target ? "no child" : "no grid", x,
                   y);
        return;
    }
    // Already on the right grid: only its position changes, and it is not registered again.
    if (child->current() == target) {
        child->worldPosition(engine::Vector2Int{x, y});
        return;
    }
    // Crossing to another grid, the child leaves the old one first, so that it is not registered
    // in two grids at once.
    if (child->current()) child->Remove();
    ISDChild* c = child.get();
    target->AddChild(child, [c, target, x, y] { c->SetSceneDiamond(target, x, y); });
}

void SceneTerrainList::AddChild(const ChildMaker& create) {
    if (!create) return;
    ForEach([&](Terrain& t) {
        SceneDiamond* sd = t.terrain.get();
        // Leaves only this terrain out; ForEach goes on with the next. The same holds when the
        // maker returns no child.
        if (!sd) return;
        rt::Ref<ISDChild> child = create(t);
        if (!child) return;
        ISDChild* c = child.get();
        // The child is set at the terrain's own first cell, given in world cells: a terrain at
        // (40, 10) gets its child at (40, 10), which is its own cell (0, 0).
        const engine::Vector2Int at = sd->position;
        sd->AddChild(child, [c, sd, at] { c->SetSceneDiamond(sd, at.x, at.y); });
    });
}

bool SceneTerrainList::RemoveChild(ISDChild& child) {
    SceneDiamond* sd = child.current();
    if (!sd) return false;
    rt::Ref<ISDChild> keep(&child);  // the grid may hold the last reference
    const bool ok = sd->RemoveChild(child);
    // Detach runs whatever the grid answered, so a child the grid did not know is detached as
    // well; the result still reports the grid's answer.
    if (auto* base = dynamic_cast<SDChildBase*>(&child)) base->Detach();
    return ok;
}

// ---- ports, arrival points and paths

bool SceneTerrainList::PortOk(const rt::ArrayOf<engine::Vector2>& ports, int32_t id, const char* what) const {
    // The sign is tested first, as the cast would make a negative id large. Valid ids run from 0
    // to one below the count.
    if (id >= 0 && size_t(id) < ports.Count()) return true;
    Log::Error("SceneTerrainList.{0}: port {1} outside the {2} ports", what, id, ports.Count());
    return false;
}

engine::Vector2 SceneTerrainList::GetEnterPoint(int32_t id) {
    // A bad id is logged and gives (0, 0), which may also be a real point.
    return PortOk(enterPorts, id, "GetEnterPoint") ? enterPorts[size_t(id)] : engine::Vector2{};
}
engine::Vector2 SceneTerrainList::GetLevelPoint(int32_t id) {
    return PortOk(levelPorts, id, "GetLevelPoint") ? levelPorts[size_t(id)] : engine::Vector2{};
}
void SceneTerrainList::GetEnterPath(int32_t id, engine::Vector2 point, PathCallback onEnd) {
    // With a bad id no request is made and onEnd is not called, so a caller must not wait for it.
    if (PortOk(enterPorts, id, "GetEnterPath")) FindPath(enterPorts[size_t(id)], point, std::move(onEnd));
}
void SceneTerrainList::GetLevelPath(int32_t id, engine::Vector2 startPoint, PathCallback onEnd) {
    if (PortOk(levelPorts, id, "GetLevelPath"))
        FindPath(startPoint, levelPorts[size_t(id)], std::move(onEnd));
}
void SceneTerrainList::FindPath(engine::Vector2 start, engine::Vector2 end, PathCallback onEnd) {
    // As with a bad port, onEnd is not called for a dropped request.
    if (!findPathTask_) {
        Log::Error("SceneTerrainList.FindPath: no router, the request is dropped");
        return;
    }
    findPathTask_->FindPath(start, end, std::move(onEnd));
}

int32_t SceneTerrainList::GetArrivePoint(engine::Vector2& point) {
    // Fixed points are handed out before random ones. The returned id packs the list into the low
    // four bits, 0 for fixed and 1 for random, and the index above them: index 5 gives 80 from the
    // fixed list and 81 from the random one.
    if (arrivePoints && arrivePoints->Count() > 0) {
        const int32_t i = arrivePoints->Get(point);
        if (i >= 0) return (i << 4) | 0;
    }
    if (arriveRandomPoints && arriveRandomPoints->Count() > 0) {
        const int32_t i = arriveRandomPoints->Get(point);
        if (i >= 0) return (i << 4) | 1;
    }
    // None free: any fixed point, (0, 0) when there is none.
    if (arrivePoints && arrivePoints->PointCount() > 0) {
        // The index is dropped because this point is not reserved for the caller; the -1 returned
        // below says so.
        arrivePoints->Get(point);
    } else {
        Log::Warning("SceneTerrainList.GetArrivePoint: no arrival point at all, (0, 0)");
        point = {};
    }
    return -1;
}

void SceneTerrainList::FreeArrivePoint(int32_t id) {
    // The id of a point that was shared and not reserved: there is nothing to give back.
    if (id == -1) return;
    const int32_t kind = id & 15;
    // Undoes the packing of GetArrivePoint: 81 splits into kind 1 and index 5. The unsigned shift
    // keeps the index from turning negative for a negative id.
    const int32_t index = int32_t(uint32_t(id) >> 4);
    IArrivePointList* list = (kind != 0 ? arriveRandomPoints : arrivePoints).get();
    if (!list) {
        Log::Error("SceneTerrainList.FreeArrivePoint: id {0} but no arrival points", id);
        return;
    }
    // The list refuses an index that is not taken: one point never serves two walkers.
    list->Free(index);
}

engine::Vector2 SceneTerrainList::FindNearWalkPoint(engine::Vector2Int world) {
    // Uses the lookup that ignores the active flag, so a switched-off terrain still answers.
    TerrainRef t = FindTerrain(world.x, world.y);
    if (t && t->startFindTask) {
        // The terrain's own cell is doubled, as the layer of type 1 used below has two cells per
        // scene cell on each axis: world x 43 with xMin 40 gives 6.
        const engine::Vector2Int cell{int32_t((int64_t(world.x) - t->size.xMin) * 2),
                                      int32_t((int64_t(world.y) - t->size.yMin) * 2)};
        if (TerrainPathSeams::nearWalkPoint) return TerrainPathSeams::nearWalkPoint(*t->startFindTask, cell);
        SceneDiamond* sd = t->terrain.get();
        // The task takes a world point, so the doubled cell is converted through the terrain's own
        // grid; if that is gone, the search starts from (0, 0).
        const engine::Vector3 w = sd ? sd->toWorldPos(cell, 1) : engine::Vector3{};
        return t->startFindTask->FindNearWalkPoint({w.x, w.y});
    }
    // Outside the terrains, or without a search task, nothing is searched: the cell is only
    // converted, by the router if there is one and else by the root.
    if (findPathTask_) return findPathTask_->IndexToWorld(world.x, world.y);
    const engine::Vector3 w = toWorldPos(world, 0);
    return {w.x, w.y};
}

engine::Vector2 SceneTerrainList::GetRandomWalker() {
    if (!findPathTask_) {
        Log::Error("SceneTerrainList.GetRandomWalker: no router, (0, 0)");
        return {};
    }
    return findPathTask_->GetRandomWalker();
}

bool SceneTerrainList::isCanWalker(engine::Vector2 point) {
    if (!findPathTask_) {
        Log::Error("SceneTerrainList.isCanWalker: no router");
        return false;
    }
    return findPathTask_->isCanWalker(point);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSceneTerrainList) {
    using namespace BF;
    using L = SceneTerrainList;
    using T = SceneTerrain;
    using S = SceneTerrainSize;
    // The record types are registered under the nested names that match the aliases Size and
    // Terrain in the list class.
    rt::Class<S>(m, "BF.SceneTerrainList+Size")
        .Field("xMin", &S::xMin)
        .Field("yMin", &S::yMin)
        .Field("xMax", &S::xMax)
        .Field("yMax", &S::yMax)
        .Ctor<int32_t, int32_t, int32_t, int32_t>()
        .Method("Contaion", &S::Contaion);
    rt::Class<T>(m, "BF.SceneTerrainList+Terrain")
        .Field("id", &T::id)
        .Field("active", &T::active)
        .Field("terrain", &T::terrain)
        .Field("startFindTask", &T::startFindTask)
        .Field("renderRoot", &T::renderRoot)
        .Field("size", &T::size)
        .Field("startX", &T::startX)
        .Field("startY", &T::startY)
        .Method("Contaion", &T::Contaion)
        .Method("Included", &T::Included);
    rt::Class<IBuildParent>(m, "BF.IBuildParent").Interface();
    // Overloaded methods are picked by their parameter types. The lambdas adapt signatures:
    // RemoveChild takes a reference, so a null child is answered with false before the call, and
    // FindSD's plain pointer is wrapped in a handle.
    engine::ComponentClass<L>(m, "BF.SceneTerrainList")
        .Base<engine::Behaviour>()
        .Implements<IBuildParent>()
        .Field("root", &L::root)
        .Field("arrivePath", &L::arrivePath)
        .Field("arriveRandomPath", &L::arriveRandomPath)
        .Field("renderRoot", &L::renderRoot)
        .Field("enterPorts", &L::enterPorts)
        .Field("levelPorts", &L::levelPorts)
        .Field("pointNodes", &L::pointNodes_)
        .Field("xMin", &L::xMin)
        .NonPublic()
        .Field("xMax", &L::xMax)
        .NonPublic()
        .Field("yMin", &L::yMin)
        .NonPublic()
        .Field("yMax", &L::yMax)
        .NonPublic()
        .Method("Init", &L::Init)
        .Method("InitAStart", &L::InitAStart)
        .Method("Release", &L::Release)
        .Method("GetById", &L::GetById)
        .Method("Get", &L::Get)
        .Method("FindTerrain", rt::Overload<int32_t, int32_t>(&L::FindTerrain))
        .Method("Find", rt::Overload<int32_t, int32_t>(&L::Find))
        .Method("isCanPlace", rt::Overload<int32_t, int32_t, int32_t, int32_t>(&L::isCanPlace))
        .Method("isCanPlace", rt::Overload<int32_t, int32_t>(&L::isCanPlace))
        .Method("RecalculatePlace", &L::RecalculatePlace)
        .Method("RecalculateFind", &L::RecalculateFind)
        .Method("RecalculateFind2", &L::RecalculateFind2)
        .Method(
            "RemoveChild", +[](L& l, rt::Ref<ISDChild> c) { return c ? l.RemoveChild(*c) : false; })
        .Method("GetEnterPoint", &L::GetEnterPoint)
        .Method("GetLevelPoint", &L::GetLevelPoint)
        .Method("FreeArrivePoint", &L::FreeArrivePoint)
        .Method("FindNearWalkPoint", &L::FindNearWalkPoint)
        .Method("GetRandomWalker", &L::GetRandomWalker)
        .Method("isCanWalker", &L::isCanWalker)
        .Method(
            "FindSD",
            +[](L& l, int32_t x, int32_t y) { return engine::Handle<SceneDiamond>(l.FindSD(x, y)); })
        .Field("showRect_", &L::showRect_)
        .NonPublic()
        .Method(
            "FindCanPlace", +[](L& l, engine::Vector2Int p, engine::Vector2Int size) -> rt::Object {
                // The output parameter becomes the return value: the found cell as an object, or
                // an empty object when nothing fits, so a failed search cannot be mistaken for the
                // cell (0, 0).
                engine::Vector2Int pos;
                return l.FindCanPlace(p, size, pos) ? rt::Object(pos) : rt::Object();
            });
}
