#pragma once
// SceneTerrainList: the scene component that owns the terrains, separate
// scene grids side by side in one cell space, plus a root grid for
// conversions and as the fall-back grid. Init collects the terrain children
// (in child order, ids from their decimal names), their union bounds, their
// path finding and the router across them; the list then answers placement
// tests and the nearest-fit search, adds, moves and removes placement
// children, recalculates layers, shows the placeable outlines, hands out
// entry, exit and arrival points and forwards path requests.
//
// Cells are world cells; a terrain's own cell is the world cell minus the
// terrain grid's position. "The terrain at (x, y)" is the first active
// terrain, in list order, containing the cell. Main thread; the router and
// the terrains' searches read the records from their threads.
#include <cstdint>
#include <string>
#include <vector>

#include "anim/Path.h"
#include "engine/math/Rect.h"
#include "engine/objects/Component.h"
#include "runtime/Collections.h"
#include "scene/IBuildParent.h"
#include "scene/SceneTerrain.h"
#include "scene/TerrainPathSeams.h"

namespace BF {

using zel::Animator::TweenPath;

class SceneTerrainList : public engine::Behaviour, public IBuildParent {
public:
    using Size = SceneTerrainSize;
    using Terrain = SceneTerrain;
    using TerrainRef = rt::Ref<Terrain>;

    // ---- set in the scene
    engine::Handle<SceneDiamond> root;
    engine::Handle<TweenPath> arrivePath;
    engine::Handle<TweenPath> arriveRandomPath;
    engine::Handle<engine::SceneObject> renderRoot;
    rt::ArrayOf<engine::Vector2> enterPorts, levelPorts;  // numbered entry and exit points
    // The waypoint graph; the first one below the list when none is set.
    engine::Handle<engine::Behaviour> pointNodes_;

    // ---- made by Init
    std::vector<TerrainRef> scenes;
    rt::Ref<IArrivePointList> arrivePoints, arriveRandomPoints;
    engine::Rect showRect_;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;

    // Collects the terrains and sets everything up. A terrain name that is
    // no decimal integer is logged and nothing changes; a list without an
    // active terrain child is logged and gets empty bounds.
    void Init();
    // Creates the router when there is none, hands it the terrains and starts it.
    void InitAStart();
    // Stops the router and forgets it.
    void Release();

    SceneDiamond* Root() const { return root.get(); }
    TerrainRef GetById(int32_t id) const;
    void ForEach(const std::function<void(Terrain&)>& action) const;
    // First terrain, active or not, containing the cell.
    TerrainRef FindTerrain(int32_t x, int32_t y) const;
    // First active terrain containing the cell.
    TerrainRef Find(int32_t x, int32_t y) const;
    TerrainRef Find(engine::Vector2Int p) const { return Find(p.x, p.y); }
    // None for an index outside the list.
    TerrainRef Get(int32_t index) const;
    // The union of the tile rectangles of the picture splitters under renderRoot.
    engine::Rect GetShowRect() const;
    // FindCanPlace testing every ring cell in turn (the reference walk).
    bool FindCanPlaceByWalk(engine::Vector2Int p, engine::Vector2Int size, engine::Vector2Int& pos);

    // ---- IBuildParent
    engine::Behaviour* pointNodes() override { return pointNodes_.get(); }
    TerrainRef FindTerrain(engine::Vector2 position) override;
    rt::Ref<IFindPathTask> findPathTask() override { return findPathTask_; }
    engine::Transform* transform() const override;
    engine::Vector2Int localPositionToIndex(engine::Vector3 localPosition, int32_t type) override;
    void ShowPlaceDiamondWire(engine::Color color) override;
    void RefreshPlaceDiamondWire(int32_t id) override;
    void RefreshPlaceDiamondWire() override;
    void HidePlaceDiamondWire() override;
    bool isCanPlace(IDiamondGridBase* gb) override;
    bool isCanPlace(int32_t x, int32_t y, int32_t sizex, int32_t sizey) override;
    bool isCanPlace(int32_t x, int32_t y) override;
    bool isCanPlace(engine::Vector2Int p) override { return isCanPlace(p.x, p.y); }
    void AddChild(int32_t x, int32_t y, const rt::Ref<ISDChild>& child) override;
    void RecalculatePlace() override;
    void RecalculateFind() override;
    void RecalculateFind2() override;
    void AddOrMoveChild(int32_t x, int32_t y, const rt::Ref<ISDChild>& child) override;
    void AddChild(const ChildMaker& create) override;
    // Unregisters the child from its grid and detaches it; its stamps stay
    // in the layers until the next recalculation. False without a grid.
    bool RemoveChild(ISDChild& child) override;
    void GetEnterPath(int32_t id, engine::Vector2 point, PathCallback onEnd) override;
    engine::Vector2 GetEnterPoint(int32_t id) override;
    engine::Vector2 GetLevelPoint(int32_t id) override;
    int32_t GetArrivePoint(engine::Vector2& point) override;
    void FreeArrivePoint(int32_t id) override;
    engine::Vector2 FindNearWalkPoint(engine::Vector2Int world) override;
    void GetLevelPath(int32_t id, engine::Vector2 startPoint, PathCallback onEnd) override;
    void FindPath(engine::Vector2 start, engine::Vector2 end, PathCallback onEnd) override;
    engine::Vector2Int worldToIndex(engine::Vector3 worldPos, int32_t type) override;
    bool FindCanPlace(engine::Vector2Int p, engine::Vector2Int size, engine::Vector2Int& pos) override;
    engine::Vector3 toWorldPos(engine::Vector2Int index, int32_t type) override;
    engine::Vector3 toLocalPos(engine::Vector2Int index, int32_t type) override;
    engine::Vector3 toLocalPos(int32_t x, int32_t y, int32_t type) override;
    engine::Vector2 GetRandomWalker() override;
    bool isCanWalker(engine::Vector2 point) override;
    engine::Rect showRect() override { return showRect_; }
    SceneDiamond* FindSD(int32_t x, int32_t y) override;
    SceneDiamond* FindSD(engine::Vector2Int pos) override { return FindSD(pos.x, pos.y); }

    rt::Ref<ISceneRouter> router() const { return findPathTask_; }

    // A terrain object's name as an id: optional blanks, an optional sign
    // and decimal digits within 32 bits.
    static bool ParseId(const std::string& name, int32_t& id);

protected:
    void OnDestroy() override;

private:
    // The placement layer the footprint tests read: the grid's current one.
    static rt::Ref<IDiamondGrid> PlaceLayer(const Terrain& t);
    bool Fits(const Terrain& t, int64_t x, int64_t y, engine::Vector2Int size) const;
    // The ring search over the terrains' fit maps; false when it cannot
    // answer exactly (overlapping terrains, a layer of the byte kind) and
    // the walk has to.
    bool FindCanPlaceByMaps(engine::Vector2Int p, engine::Vector2Int size, int64_t radius, bool& found,
                            engine::Vector2Int& pos);
    int64_t SearchRadius(engine::Vector2Int p) const;
    bool PortOk(const rt::ArrayOf<engine::Vector2>& ports, int32_t id, const char* what) const;

    rt::Ref<ISceneRouter> findPathTask_;
    engine::Handle<engine::Transform> transform_;
    // Scratch of the fit maps, kept between searches.
    std::vector<uint64_t> fit_;
};

}  // namespace BF
