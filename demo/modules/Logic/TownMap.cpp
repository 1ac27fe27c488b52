/*
 * Loads a town map scene over several frames and then walks a figure through it where the player
 * taps. Asset callbacks carry the shared state from scene to layout to atlas, and the frame
 * callback then builds one stage at a time: grid, ground, walls, buildings, camera, walker and
 * taps. A tap becomes a request to a path thread, whose answer replaces the route that the frame
 * callback follows. Callbacks hold weak pointers, so an answer that comes after the map has gone
 * finds no state. Taps are ignored until the last stage has finished.
 */
#include "TownMap.h"

#include "TownPlan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <span>

#include "app/host/App.h"
#include "camera/CameraManager.h"
#include "camera/CameraTargets.h"
#include "camera/ICamera.h"
#include "camera/IMapRange.h"
#include "camera/RayClick.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/TextAsset.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/SpriteAtlas.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/IVirtualZ.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/STLFindPathTask.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetManager.h"
#include "scene/SceneBuilding.h"
#include "tilerender/SSTexture2.h"
#include "tilerender/SpriteSRRoot.h"

namespace TQ {

namespace {

using Json = nlohmann::json;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

constexpr const char* kScenePath = "Assets/Arts/Map/Map.orrin";
constexpr const char* kLayoutPath = "Assets/Arts/Map/TownLayout.json";
// Ground is laid in slices so that a large town does not hold up a single frame. A town 30 rows
// high takes three frames, ending at rows 12, 24 and 30.
constexpr int32_t kRowsPerFrame = 12;
// The sorting layer of the flat ground, below everything that stands.
constexpr const char* kGroundLayer = "Ground";

// The id of the ground's sorting layer, put in before "Default" when the
// project's list lacks it (the other layers and their ids stay).
int32_t GroundLayer() {
    // Rebuilds the list in its old order with the ground's name slipped in before "Default": Back,
    // Default, Top becomes Back, Ground, Default, Top. Once the layer exists the loop returns its
    // id at the name match and changes nothing, so calling this for each slice of ground is
    // harmless.
    std::vector<std::string> names;
    for (const engine::SortingLayer& l : engine::SortingLayer::layers()) {
        if (l.name == kGroundLayer) return l.id;
        if (l.name == "Default") names.push_back(kGroundLayer);
        names.push_back(l.name);
    }
    if (!engine::SortingLayer::SetLayers(names))
        Log::Error("map: the sorting layer \"{0}\" cannot be added; the ground shares \"Default\"",
                   std::string(kGroundLayer));
    return engine::SortingLayer::NameToID(kGroundLayer);
}

// A missing key and a value that is not a string both give an empty string, so callers need just
// one test for either case.
std::string Text(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string CellText(Vector2Int c) {
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
}

// Words for the log lines about refused taps. Kinds without a case of their own fall to "outside".
const char* KindName(TownCell k) {
    switch (k) {
        case TownCell::Wall:
            return "wall";
        case TownCell::Building:
            return "building";
        case TownCell::Road:
            return "road";
        case TownCell::Ground:
            return "ground";
        default:
            return "outside";
    }
}

// A depth-sorted picture: its renderer takes the order the sort gives, at
// a fixed sort point (buildings: the footprint's centre) or at its
// transform (the walker).
class DepthItem final : public BF::IVirtualZ {
public:
    // The sort may outlive the scene objects, so both are weak handles. A lost transform makes
    // isVZDestroy true and isContain false, and a lost renderer merely misses its order.
    engine::Handle<engine::Transform> transform;
    engine::Handle<engine::Renderer> renderer;
    // Chooses which position isContain reports: the live transform when true, so that a moving
    // picture is sorted where it now stands, or the stored point when false.
    bool follows = false;
    Vector2 point;

    float interval() const override { return -1; }
    bool isVZDestroy() const override { return !transform; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return false; }
    float zValue() const override { return z_; }
    int32_t sortingOrder() const override { return order_; }
    // The values are kept even if the renderer has gone, because zValue and sortingOrder answer
    // from these fields and not from the renderer.
    void SetZ(float value, int32_t order) override {
        z_ = value;
        order_ = order;
        if (engine::Renderer* r = renderer.get()) r->sortingOrder(order);
    }
    const rt::Object& vzCustomData() const override { return custom_; }
    void vzCustomData(rt::Object value) override { custom_ = std::move(value); }
    // Writes the sort position to the caller even when the point lies outside the rectangle. Only
    // the case of a lost transform leaves it untouched.
    bool isContain(const BF::xRect& rect, Vector3& worldPosition) override {
        engine::Transform* t = transform.get();
        if (!t) return false;
        const Vector2 p = follows ? Vector2(t->position().x, t->position().y) : point;
        worldPosition = {p.x, p.y, 0};
        return rect.isContain(p);
    }

private:
    float z_ = 0;
    int32_t order_ = 0;
    rt::Object custom_;
};

}  // namespace

// Held by a shared pointer from the start, since weak_from_this gives the asset, click and path
// callbacks their weak link to it.
struct TownMap::State : std::enable_shared_from_this<TownMap::State> {
    Status status;
    std::function<void(const Status&)> changed;
    // The loading stage. 0 to 2 wait for the scene, layout and atlas and are moved on by their
    // callbacks; 3 to 8 do the building and are moved on by Step; 9 means ready.
    int32_t step = 0;
    // The first ground row not yet laid. It carries the work of stage 4 from one frame to the
    // next.
    int32_t groundRow = 0;
    BF::TimerFrame::Handle frame;

    Json layout;
    // Each of these two assets holds a reference that the destructor gives back with SubRef, so
    // they must stay set for as long as sprites of the atlas are in use.
    BF::IAsset* layoutAsset = nullptr;
    BF::IAsset* atlasAsset = nullptr;
    engine::Handle<engine::SpriteAtlas> atlas;
    engine::Handle<BF::DiamondSceneGrid> grid;
    engine::Handle<BF::SpriteSRRoot> groundRoot, wallRoot;
    // The batched records are ours: given back to their groups (or to their
    // pool once the groups are gone) when the town goes.
    std::vector<BF::SpriteSR::Renderer*> records;
    void Keep(BF::SpriteSR::Renderer* r) {
        if (r) records.push_back(r);
    }
    TownPlan plan;
    engine::Handle<engine::Object> range, target;  // the camera's map range and target
    std::vector<std::unique_ptr<DepthItem>> depth;

    // Starts as an empty set of cells so that it can be read before the plan exists; BuildGrid
    // replaces it with the planned ones.
    std::shared_ptr<TownCells> cells = std::make_shared<TownCells>();

    engine::Handle<engine::Transform> walker;
    engine::Handle<engine::SpriteRenderer> walkerRenderer;
    std::array<engine::Handle<engine::Sprite>, 8> walkerFacings;
    // The cells being walked, with routeNext as the index of the one being approached. The walker
    // is idle when routeNext is not below the size, which covers the empty route too.
    std::vector<Vector2Int> route;
    size_t routeNext = 0;
    // The target of the last accepted tap. Arrive compares it with the walker's cell to tell a
    // completed walk from one that ended elsewhere.
    Vector2Int tapped{-1, -1};

    // The town's one terrain and the router that searches it on its path
    // thread (made with the grid's cells, see OpenGrid).
    rt::Ref<BF::STLFindPathTask> router;
    rt::Ref<BF::SceneTerrainList::Terrain> terrain;
    // Serial of the newest path request. An answer carrying an older serial is dropped, so with
    // taps 1 and 2 in quick succession only the answer to 2 can set the route.
    uint32_t request = 0;

    ~State() {
        for (BF::SpriteSR::Renderer* r : records) {
            if (auto* group = dynamic_cast<BF::SpriteSRRoot::Renderer*>(r->customObject()))
                group->Free(r);  // the group gives it back at its next refresh or when it goes
            else
                r->Release();  // its group is gone
        }
        records.clear();
        // The router's thread ends after the request in hand; no answer
        // reaches this state afterwards.
        if (router) router->Release();
        if (terrain && terrain->startFindTask) terrain->startFindTask->Release();
        // The sort holds raw pointers to the depth items, so they are removed from it here, before
        // the vector frees them. The weak pointers held by callbacks have already expired by the
        // time this destructor runs.
        if (frame) frame.Cannel();
        for (auto& d : depth) BF::VirtualZSlot::Remove(d.get());
        if (BF::App* app = BF::App::my())
            if (BF::ICamera* cam = app->currentCamera()) {
                // The camera must let go of the target before the target object is destroyed
                // below.
                if (target) cam->cameraTarget(nullptr);
            }
        if (engine::Object* o = target.get()) engine::Object::DestroyImmediate(o);
        if (engine::Object* o = range.get()) engine::Object::DestroyImmediate(o);
        if (layoutAsset) layoutAsset->SubRef();
        if (atlasAsset) atlasAsset->SubRef();
    }

    void Report() {
        if (changed) changed(status);
    }
    // Marks the load as failed and tells the listener. The flag is what stops the work: Step and
    // the frame callback both test it, so builders can simply return after calling this.
    void Fail(const std::string& why) {
        Log::Error("map: {0}", why);
        status.failed = true;
        Report();
    }

    // A sprite the plan found in the atlas.
    engine::Sprite* Sprite(const std::string& name) const {
        // Null for an empty name or when the atlas is gone, and callers treat null as nothing to
        // draw.
        engine::SpriteAtlas* a = atlas.get();
        return a && !name.empty() ? a->GetSprite(name) : nullptr;
    }

    // Points of the grid's geometry. The grid's cells are made last (see
    // OpenGrid), so these do not go through its data.
    Vector3 Local(int32_t x, int32_t y) const {
        // The near corner of a cell in the grid's own space, or the zero vector once the grid is
        // gone. Batched records use this space because their roots are children of the grid; World
        // adds the grid's transform for free-standing objects.
        BF::DiamondSceneGrid* g = grid.get();
        return g ? g->Diamond()->GetPosition(x, y, 1) : Vector3();
    }
    Vector3 World(int32_t x, int32_t y) const {
        BF::DiamondSceneGrid* g = grid.get();
        return g ? g->transform()->TransformPoint(Local(x, y)) : Vector3();
    }
    // Batched records are drawn centred on their point: a picture anchored
    // at its pivot on the cell's near corner goes in at its bounds' centre.
    Vector3 Batched(const engine::Sprite* s, int32_t x, int32_t y) const {
        // A sprite whose bounds are centred at (0, 0.5), placed on a corner at (3, 1), goes in at
        // (3, 1.5). Without the shift, tall pictures such as walls would sink by half their
        // height.
        const engine::Vector3 c = s->bounds().center;
        return Local(x, y) + Vector3(c.x, c.y, 0);
    }
    Vector3 CellCentre(Vector2Int c) const {
        // The near corner of the diagonal neighbour is this cell's far corner, so the midpoint of
        // the two is the centre. Corners at (0, 0) and (0, 1) give (0, 0.5).
        const Vector3 a = World(c.x, c.y), b = World(c.x + 1, c.y + 1);
        return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0};
    }

    // ---- loading, one step a frame
    bool Step() {
        try {
            switch (step) {
                case 0:
                    return true;  // waiting for the scene
                case 1:
                    return true;  // waiting for the layout
                case 2:
                    return true;  // waiting for the atlas
                case 3:
                    BuildGrid();
                    break;
                case 4:
                    // While rows remain, the stage number stays at 4 and progress runs from 0.3
                    // towards 0.8: 12 of 48 rows give 0.425. The division is reached only while
                    // rows are left, so the height cannot be zero here.
                    if (BuildGroundRows())
                        return Progress(0.3f + 0.5f * float(groundRow) / float(cells->height));
                    break;
                case 5:
                    BuildWalls();
                    break;
                case 6:
                    BuildBuildings();
                    break;
                case 7:
                    PlaceCamera();
                    break;
                case 8:
                    BuildWalker();
                    OpenGrid();
                    break;
                default:
                    return false;
            }
        } catch (const std::exception& e) {
            Fail(std::string("the town cannot be built: ") + e.what());
            return false;
        }
        // Builders report trouble through the status and not through a return value, so this test
        // must come before the stage is advanced.
        if (status.failed) return false;
        ++step;
        // Stage 8 has just opened the grid and the router, so loaded turns true only when a tap
        // can be answered.
        if (step == 9) {
            status.loaded = true;
            status.progress = 1;
            Log::Warning("map: the town is ready");
            Report();
            return false;
        }
        // Indexed by the stage just finished, since step has already been raised: after the walls
        // step is 6, and kAfter[5] reports 0.85.
        static constexpr float kAfter[] = {0.1f, 0.2f, 0.3f, 0.3f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f};
        return Progress(kAfter[step - 1]);
    }
    bool Progress(float p) {
        status.progress = p;
        Report();
        return true;
    }

    void SceneLoaded() {
        engine::SceneObject* town = engine::SceneObject::Find("Town");
        BF::DiamondSceneGrid* g = town ? town->GetComponent<BF::DiamondSceneGrid>() : nullptr;
        if (!g) return Fail("the map scene has no object \"Town\" with a diamond scene grid");
        grid = g;
        // Set before the load begins. If the callback ran inside the call, a later assignment
        // would undo the stage it had set.
        step = 1;
        Progress(0.1f);
        auto weak = weak_from_this();
        layoutAsset = BF::AssetManager::Load<engine::TextAsset>(kLayoutPath, [weak](BF::IAsset* a) {
            if (auto self = weak.lock()) self->LayoutLoaded(a);
        });
    }

    void LayoutLoaded(BF::IAsset* a) {
        auto* text = a ? dynamic_cast<engine::TextAsset*>(a->asset()) : nullptr;
        if (!text) return Fail(std::string("the town layout ") + kLayoutPath + " cannot be loaded");
        const std::string_view t = text->text();
        // Parsing with exceptions turned off gives a discarded value for malformed text, and that
        // is no object either, so the next test catches broken JSON as well as a wrong top-level
        // type.
        layout = Json::parse(t.begin(), t.end(), nullptr, false);
        if (!layout.is_object()) return Fail("the town layout is not a JSON object");
        const std::string atlasPath = Text(layout, "atlas");
        if (atlasPath.empty()) return Fail("the town layout names no \"atlas\"");
        step = 2;
        Progress(0.2f);
        auto weak = weak_from_this();
        atlasAsset = BF::AssetManager::Load<engine::SpriteAtlas>(atlasPath, [weak, atlasPath](BF::IAsset* a) {
            auto self = weak.lock();
            if (!self) return;
            auto* at = a ? dynamic_cast<engine::SpriteAtlas*>(a->asset()) : nullptr;
            if (!at) return self->Fail("the town atlas " + atlasPath + " cannot be loaded");
            self->atlas = at;
            // Hands control to Step, which starts building at its next frame. Nothing is built
            // inside the asset callback itself.
            self->step = 3;
        });
    }

    void BuildGrid() {
        BF::DiamondSceneGrid* dg = grid.get();
        if (!dg) return Fail("the town's grid is gone");
        engine::SpriteAtlas* a = atlas.get();
        // The planner is given a test for sprite names instead of the atlas, so it can tell which
        // pictures exist without knowing about rendering.
        plan = PlanTown(layout, [a](const std::string& name) { return a && a->GetSprite(name) != nullptr; });
        if (!plan.error.empty()) return Fail(plan.error);
        // A fresh object is made here, before the ground, camera and router stages read the town's
        // size from it.
        cells = std::make_shared<TownCells>(plan.cells);
        auto root = [&](const char* name) {
            BF::SpriteSRRoot* r = BF::SSTexture2::CreateRoot(dg->transform(), name);
            r->defaultMaterial = BF::SSTexture2::DefaultMaterial();
            r->AddRef();
            return r;
        };
        // Two batches of the one atlas page: the ground with the road in it
        // (a road cell has no ground tile under it) on the ground's sorting
        // layer, and the walls in front, under the depth-sorted pictures.
        groundRoot = root("Ground");
        wallRoot = root("Walls");
        wallRoot->transform()->localPosition({0, 0, -0.5f});
    }

    // Rows of ground, a few each frame; true while rows are left.
    bool BuildGroundRows() {
        BF::SpriteSRRoot* r = groundRoot.get();
        if (!grid || !r) {
            Fail("the town's grid is gone");
            return false;
        }
        // One entry for each planned ground sprite, null where the atlas lacks it. Entries must
        // not be skipped, because the plan's ground values are indices into this list.
        std::vector<engine::Sprite*> tiles;
        for (const std::string& n : plan.groundSprites) tiles.push_back(Sprite(n));
        engine::Sprite* road = Sprite(plan.roadSprite);
        const int32_t end = std::min(cells->height, groundRow + kRowsPerFrame);
        for (int32_t y = groundRow; y < end; ++y)
            for (int32_t x = 0; x < cells->width; ++x) {
                // Without a road sprite the cell falls through to the ground test below and takes
                // whatever tile the plan gives it.
                if (road && cells->At(x, y) == TownCell::Road) {
                    Keep(r->Add(road, 1, Batched(road, x, y), 0, nullptr));
                    continue;
                }
                // Cells are stored row after row: with a width of 40, cell (3, 2) is entry 83. A
                // negative value means that the cell has no ground tile.
                const int8_t k = plan.ground[size_t(y) * size_t(cells->width) + size_t(x)];
                if (k >= 0 && tiles[size_t(k)])
                    Keep(r->Add(tiles[size_t(k)], 1, Batched(tiles[size_t(k)], x, y), 0, nullptr));
            }
        groundRow = end;
        // Applied after each slice because adding records can bring new groups, whose renderers
        // would otherwise miss the ground's layer.
        const int32_t layer = GroundLayer();
        for (const auto& g : r->groups())
            if (BF::SpriteSR* sr = g->sr.get())
                if (engine::MeshRenderer* mr = sr->meshRenderer.get()) mr->sortingLayerID(layer);
        return groundRow < cells->height;
    }

    void BuildWalls() {
        // A missing wall sprite leaves the walls undrawn but does not change the cells, so they
        // still refuse taps.
        if (engine::Sprite* s = Sprite(plan.wallSprite))
            for (Vector2Int c : plan.walls) Keep(wallRoot->Add(s, 1, Batched(s, c.x, c.y), 0, nullptr));
    }

    void BuildBuildings() {
        BF::DiamondSceneGrid* dg = grid.get();
        if (!dg) return Fail("the town's grid is gone");
        for (const TownPlan::Building& b : plan.buildings) {
            engine::Sprite* s = Sprite(b.sprite);
            if (!s) continue;  // it stands in the way, undrawn (the plan said so)
            // A scene building of its footprint, standing at its near corner
            // and depth sorted at its footprint's centre.
            engine::SceneObject* go = engine::SceneObject::Create(b.name.empty() ? "Building" : b.name);
            go->transform()->SetParent(dg->transform(), false);
            // Set in world space after parenting, so the grid's own transform is already taken
            // into account.
            go->transform()->position(World(b.cell.x, b.cell.y));
            auto* building = go->AddComponent<BF::SceneBuilding>();
            building->CheckGridData();
            building->grid_data()->Reset(b.size, b.size);
            const Vector3 a = World(b.cell.x, b.cell.y), c = World(b.cell.x + b.size, b.cell.y + b.size);
            // The sort height is relative to the object's own position. With the near corner at y
            // 2 and the far corner at y 6, the centre is at 4 and the offset is 2. Footprint and
            // offset are set before NotifyPosition, and the picture before Refresh, so that each
            // call finds its values in place.
            building->virualZ = (a.y + c.y) * 0.5f - a.y;
            building->NotifyPosition();
            building->spriteTextureAsset = s;
            building->Refresh();
            if (engine::Transform* t =
                    building->assetRenderer ? building->assetRenderer->rendererTarget() : nullptr)
                if (auto* r = t->GetComponent<engine::SpriteRenderer>())
                    r->sharedMaterial(BF::SSTexture2::DefaultMaterial());
        }
    }

    void AddDepth(engine::Transform* t, engine::Renderer* r, bool follows, Vector2 point) {
        auto d = std::make_unique<DepthItem>();
        d->transform = t;
        d->renderer = r;
        d->follows = follows;
        d->point = point;
        // The sort gets the bare address while the vector owns the item. Holding items by
        // unique_ptr keeps that address fixed when the vector grows.
        BF::VirtualZSlot::Add(d.get());
        depth.push_back(std::move(d));
    }

    void BuildWalker() {
        BF::DiamondSceneGrid* dg = grid.get();
        if (!dg) return Fail("the town's grid is gone");
        // Facing names are the sprite's base name with a digit from 0 to 7 added. A facing missing
        // from the atlas stays null, and Walk then keeps the picture already shown.
        for (int32_t f = 0; f < 8; ++f)
            if (!plan.walkerSprite.empty())
                walkerFacings[size_t(f)] = Sprite(plan.walkerSprite + std::to_string(f));
        engine::SceneObject* go = engine::SceneObject::Create("Walker");
        go->transform()->SetParent(dg->transform(), false);
        go->transform()->position(CellCentre(plan.walker));
        auto* r = go->AddComponent<engine::SpriteRenderer>();
        r->sharedMaterial(BF::SSTexture2::DefaultMaterial());
        if (engine::Sprite* s = walkerFacings[1].get()) r->sprite(s);
        walker = go->transform();
        walkerRenderer = r;
        // The reported cell and the walker's position are set from the same plan entry. The first
        // route starts from this cell, so the two must agree.
        status.walkerCell = plan.walker;
        AddDepth(go->transform(), r, true, {});
    }

    // A missing camera is logged but does not fail the load, so the remaining stages still run.
    // The later stages do not depend on what is made here.
    void PlaceCamera() {
        BF::DiamondSceneGrid* dg = grid.get();
        BF::App* app = BF::App::my();
        BF::ICamera* cam = app ? app->currentCamera() : nullptr;
        if (!dg || !cam) {
            Log::Error("map: no scene camera; the town is not in view");
            return;
        }
        // The camera may go a little beyond the town on every side.
        const Vector3 front = World(0, 0), back = World(cells->width, cells->height);
        const Vector3 left = World(0, cells->height), right = World(cells->width, 0);
        Vector2 centre{(left.x + right.x) * 0.5f, (front.y + back.y) * 0.5f};
        if (plan.camera) centre = *plan.camera;
        const float margin = 10;
        auto* r = BF::MakeCameraObject<BF::MapRangeAction>();
        // With left at -20, right at 20, front at 0 and back at 20, the margin of 10 gives a
        // rectangle starting at (-30, -10), 60 wide and 40 high.
        r->sceneRect = BF::xRect(left.x - margin, front.y - margin, right.x - left.x + 2 * margin,
                                 back.y - front.y + 2 * margin);
        r->isLoaded(true);
        range = r;
        // Dragged by one finger or the mouse, sized by pinch or wheel within
        // the camera's own limits; presses go to the scene clicks first.
        auto* camera = dynamic_cast<BF::CameraManager*>(cam);
        // A camera of another type offers no limits to read, so sizes are clamped to 1 and 100
        // instead.
        const float minSize = camera ? camera->minCameraSize : 1,
                    maxSize = camera ? camera->maxCameraSize : 100;
        auto* t = BF::MakeCameraObject<BF::CameraTarget>(
            nullptr, [minSize, maxSize](float size) { return std::clamp(size, minSize, maxSize); });
        t->targetPosition(centre);
        t->mode(BF::MoveMode::Immediate);
        t->canDragCamera(true);
        t->canScaleCamer(true);
        t->isCheckRayClick(true);
        target = t;
        cam->SetMoveRect(BF::ObjectRef<BF::IMapRange>(r), cam->orthographicSize());
        cam->cameraTarget(BF::ObjectRef<BF::ICameraTarget>(t));
        // Only x and y move; z is kept because it is the camera's distance from the flat map and
        // not part of the view's centre.
        if (engine::Transform* ct = cam->gameObject() ? cam->gameObject()->transform() : nullptr)
            ct->position({centre.x, centre.y, ct->position().z});
        cam->UpdateNow();
    }

    // The grid's cells, last: from here on taps find the town ready.
    void OpenGrid() {
        BF::DiamondSceneGrid* dg = grid.get();
        if (!dg) return Fail("the town's grid is gone");
        dg->CheckGridData();
        dg->grid_data()->Reset(cells->width, cells->height);
        // Ground taps: the grid's outline is the click collider.
        auto* click = dg->sceneObject()->GetComponent<BF::RayClick>();
        // A click component already in the scene is reused, so the object does not end up with two
        // of them answering the same tap.
        if (!click) click = dg->sceneObject()->AddComponent<BF::RayClick>();
        std::weak_ptr<State> weak = weak_from_this();
        click->onClick = [weak](BF::HitRaycast& hit) {
            auto self = weak.lock();
            // The grid is tested apart from the state because the scene object can be destroyed
            // while the town's state is still alive.
            if (!self || !self->grid) return;
            self->Tap(self->grid->worldPositionToIndex({hit.point.x, hit.point.y, 0}, 0));
        };
        dg->isOpenCollider(true);
        OpenRouter(*dg);
    }

    // The framework's router over one terrain: the town's walking layer
    // (ground and road) in the search task, no waypoint graph.
    void OpenRouter(BF::DiamondSceneGrid& dg) {
        const rt::Ref<BF::DiamondInfo> info = dg.Diamond();
        const Vector3 origin = World(0, 0);
        BF::AStartFindTaskArgs args;
        args.walkGrid = TownWalkLayer(*cells);
        args.diamond = info;
        args.sourcePosition = {origin.x, origin.y};
        auto t = rt::New<BF::SceneTerrainList::Terrain>();
        t->id = 0;
        t->size = {0, 0, cells->width, cells->height};
        t->startFindTask = rt::New<BF::AStartFindTask>(args);
        terrain = t;
        router = rt::New<BF::STLFindPathTask>();
        // The terrain and geometry are handed over before the thread begins, so the thread does
        // not start on an empty router.
        router->Reset({t}, nullptr, info, {origin.x, origin.y});
        router->BeginThread();
    }

    // ---- taps and routes
    void Tap(Vector2Int cell) {
        if (!status.loaded) {
            Log::Warning("map: tap on {0} before the town is ready; ignored", CellText(cell));
            return;
        }
        const TownCell kind = cells->At(cell.x, cell.y);
        if (kind != TownCell::Ground && kind != TownCell::Road) {
            Log::Warning("map: tap on {0}, a {1} cell: no route, the walker stays", CellText(cell),
                         std::string(KindName(kind)));
            return;
        }
        auto* task = terrain ? static_cast<BF::AStartFindTask*>(terrain->startFindTask.get()) : nullptr;
        if (!router || !task) {
            Log::Error("map: no path thread for the town; the tap on {0} is dropped", CellText(cell));
            return;
        }
        // From the cell the walker stands on, or the one it is stepping to.
        const Vector2Int from = routeNext < route.size() ? route[routeNext] : status.walkerCell;
        const uint32_t serial = ++request;
        std::weak_ptr<State> weak = weak_from_this();
        const double asked = engine::Time::realtimeSinceStartupAsDouble();
        // Ends at walking cells of the two town cells, answered on the main
        // thread as the router's points.
        const bool posted = router->FindPath(
            task->ToWorldPos(from.x * 2, from.y * 2), task->ToWorldPos(cell.x * 2, cell.y * 2),
            [weak, from, cell, serial, asked](BF::PointPath* pp) {
                auto self = weak.lock();
                if (!self || serial != self->request || !pp) return;
                std::vector<Vector2Int> walking;
                rt::Ref<BF::IAStartFindTask> t = self->terrain ? self->terrain->startFindTask : nullptr;
                for (Vector2 p : pp->points) {
                    Vector2Int c{-1, -1};
                    // A point that maps to no walking cell is kept as (-1, -1), so the list has
                    // one entry for each point when TownWalkOf turns it into town cells.
                    if (!t || !t->ToPathFindPoint(p, c)) c = {-1, -1};
                    walking.push_back(c);
                }
                self->RouteFound(TownWalkOf(*self->cells, walking), from, cell, asked);
            });
        if (!posted) {
            Log::Error("map: the path thread refused the route to {0}; the walker stays", CellText(cell));
            return;
        }
        // Changed only once the request has been accepted, so a refused tap leaves the previous
        // target and arrival flag as they were.
        tapped = cell;
        status.walkerArrived = false;
        Report();
    }

    void RouteFound(TownWalk walk, Vector2Int from, Vector2Int to, double asked) {
        // The search's own fallback is the straight way from start to end.
        if (walk.straight)
            Log::Warning("map: no route from {0} to {1}; walking straight", CellText(from), CellText(to));
        std::vector<Vector2Int> found = std::move(walk.cells);
        std::string text;
        for (Vector2Int c : found) text += " " + std::to_string(c.x) + "," + std::to_string(c.y);
        Log::Warning("map: route of {0} cells in {1} ms:{2}", int32_t(found.size()),
                     int32_t((engine::Time::realtimeSinceStartupAsDouble() - asked) * 1000), text);
        status.lastRoute = found;
        route = std::move(found);
        // Index 0 is the starting end of the route, so walking aims at index 1. A route of one
        // cell or none has nothing to walk and ends at once in Arrive.
        routeNext = route.size() > 1 ? 1 : 0;
        if (route.size() <= 1) Arrive();
        Report();
    }

    // Clearing the route makes the walker idle, and the next tap then starts from walkerCell.
    // Arrival is true only at the tapped cell itself, so a route that stops short reports false.
    void Arrive() {
        route.clear();
        routeNext = 0;
        status.walkerArrived = status.walkerCell == tapped;
        Log::Warning("map: the walker stands at {0}", CellText(status.walkerCell));
    }

    // The walker's step of one frame along its route.
    void Walk(float dt) {
        engine::Transform* t = walker.get();
        if (!t || routeNext >= route.size()) return;
        // The distance this frame allows, spent over as many cells as it covers. Speed 3 and a
        // frame of 0.5 s give 1.5 edges: with centres one edge apart, the walker reaches the next
        // cell and goes halfway to the one after.
        float left = plan.walkerSpeed * dt;  // in cell edges
        BF::DiamondSceneGrid* dg = grid.get();
        const float edge = dg ? dg->Diamond()->size : 1.0f;
        while (left > 0 && routeNext < route.size()) {
            const Vector3 at = t->position(), goal = CellCentre(route[routeNext]);
            const Vector2 d(goal.x - at.x, goal.y - at.y);
            // Divided by the edge length so that it can be compared with the allowance, which is
            // counted in cell edges and not in world units.
            const float dist = std::sqrt(d.x * d.x + d.y * d.y) / edge;
            // A distance of zero has no direction, so the facing stays as it was.
            if (engine::SpriteRenderer* r = walkerRenderer.get())
                if (engine::Sprite* s = walkerFacings[size_t(FacingOf(d))].get(); s && dist > 0) r->sprite(s);
            if (dist <= left) {
                t->position({goal.x, goal.y, at.z});
                status.walkerCell = route[routeNext++];
                left -= dist;
            } else {
                // This branch has dist above left, and left is above zero, so the division is
                // sound. With 0.5 left and a distance of 1, k is 0.5 and the walker covers half
                // the way.
                const float k = left / dist;
                t->position({at.x + d.x * k, at.y + d.y * k, at.z});
                left = 0;
            }
        }
        if (routeNext >= route.size()) {
            Arrive();
            Report();
        }
    }
};

TownMap::TownMap() : state_(std::make_shared<State>()) {}

TownMap::~TownMap() = default;

// Refers to the live status, which later frames change in place. Callers who need a snapshot must
// copy it, and the reference must not outlive the map.
const TownMap::Status& TownMap::status() const {
    return state_->status;
}

void TownMap::Tap(Vector2Int cell) {
    state_->Tap(cell);
}

void TownMap::Load(std::function<void(const Status&)> changed) {
    State& s = *state_;
    // Stored before the checks below so that their failures reach the listener too.
    s.changed = std::move(changed);
    const std::shared_ptr<BF::TimerMgrObj>& timers = BF::TimerMgrObj::Instance();
    if (!timers) return s.Fail("no frame callbacks to load the town with");
    if (!BF::ABManager::GetABNameByAssetPath(kScenePath))
        return s.Fail(std::string("no bundle holds the map scene ") + kScenePath);
    std::weak_ptr<State> weak = state_;
    // Runs through loading and on afterwards, because Walk needs it for as long as the town is
    // shown. The result turns false only when the state has gone or the load has failed. Before
    // the walker exists, Walk returns at once.
    s.frame = timers->AddUpdate([weak] {
        auto self = weak.lock();
        if (!self) return false;
        self->Walk(engine::Time::deltaTime());
        if (self->status.loaded || self->status.failed) return !self->status.failed;
        self->Step();
        return !self->status.failed;
    });
    s.Progress(0.0f);
    // The scene's callback starts the chain of loads; until it comes, Step waits at stage 0.
    BF::AssetManager::LoadScene(kScenePath, 1, [weak](BF::ABManager::Asset*) {
        if (auto self = weak.lock()) self->SceneLoaded();
    });
}

}  // namespace TQ
