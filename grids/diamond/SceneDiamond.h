#pragma once
// SceneDiamond: the ground grid of one terrain. Layer 0 says where buildings
// may stand, layer 1 (multiple 2) where walkers may go. It keeps the
// placement children standing on it by object id, pristine source copies of
// both layers (taken by InitAStar and attached to the live layers as their
// `appent`), a clear wall layer (find2Grid), the terrain's path-finding
// task, the nearest-fit search for a footprint and the outline of the
// placeable cells. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/events/ActionEvent.h"
#include "engine/math/Color.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/diamond/ISDChild.h"
#include "grids/diamond/SceneDiamondPort.h"
#include "runtime/Collections.h"

namespace BF {

class DiamondsLineMesh;

class SceneDiamond : public DiamondSceneGrid {
public:
    // One exit towards other terrains ("BF.SceneDiamond+Port"), as stored
    // and as hot code sees it: the ids are a runtime list, so the registered
    // field "linkSceneIds" is the port's own list. A null list holds none.
    struct Port {
        int32_t linkIndex = 0;
        engine::Vector2Int position;  // a walking-layer cell
        rt::ListOf<int32_t> linkSceneIds;

        // The path finding's copy.
        SceneDiamondPort Plain() const;
        // "linkIndex:{0} linkSceneId:{1}", the ids joined by ",".
        std::string ToString() const { return Plain().ToString(); }
    };

    // ---- stored with the scene
    // The live ports, bound to the field "ports" (hot code reads and writes
    // this very list). A null list holds none; a restored grid has a list.
    rt::ListOf<Port> ports;
    // The terrain's waypoint graph (a PointNodes component), or none.
    engine::Handle<engine::Behaviour> pnodes;

    // ---- set up by InitAStar
    rt::Ref<IDiamondGrid> sourceAStar;
    rt::Ref<IDiamondGrid> currentAStar;
    rt::Ref<IAStartFindTask> startFindTask;
    // Half a walking cell's diagonal: from a walking cell's corner to its centre.
    engine::Vector2 center_offset;
    rt::Ref<IDiamondGrid> find2Grid_;
    rt::Ref<IDiamondGrid> source_place;
    rt::Ref<IDiamondGrid> _current_place_;
    // Raised by hot code only; path navigations across the terrain listen.
    Ev::ActionEvent<SceneDiamond*> onWalkerChange;
    engine::Handle<DiamondsLineMesh> can_place_diamond;

    // ---- the child registry
    // Registers child by oid and calls onOk; a known oid logs
    // "SceneDiamond Child AddChild:{0}重复!" and changes nothing.
    void AddChild(const rt::Ref<ISDChild>& child, const std::function<void()>& onOk = {});
    // False (logged "SceneDiamond Child RemoveChild 移除失败!") when not registered.
    bool RemoveChild(const ISDChild& child);
    size_t childCount() const noexcept { return childIndex_.size(); }
    // The children in registry order: registration order, a freed place
    // taken by the next registration.
    void ForEachChild(const std::function<void(ISDChild&)>& action) const;

    // ---- layers
    rt::Ref<IDiamondGrid> findGrid() const { return currentAStar; }
    rt::Ref<IDiamondGrid> find2Grid() const { return find2Grid_; }
    rt::Ref<IDiamondGrid> currentPlace() const { return _current_place_; }

    engine::Vector2Int worldToIndex(engine::Vector3 worldPos, int32_t type) const;

    // Hands copies of the layers to a new path-finding task (through the
    // task factory slot) and takes the source copies and the wall layer.
    void InitAStar(IBuildParent* parent);

    // The live placement layer from source_place, then every child's place
    // stamp again, in registry order. ResetAllChild does the same.
    void ResetReplace();
    void ResetAllChild() { ResetReplace(); }
    // The live walking layer from sourceAStar, then every child's find stamp.
    void ResetFind();
    // The wall layer cleared, then every child's find2 stamp.
    void ResetFind2();

    // The nearest cell (ring by ring around p) where a size.x x size.y
    // footprint fits on the placement layer; pos untouched when none fits.
    bool FindCanPlace(engine::Vector2Int p, engine::Vector2Int size, engine::Vector2Int& pos);
    // The same search testing every candidate with isAll1 (the reference walk).
    bool FindCanPlaceByWalk(engine::Vector2Int p, engine::Vector2Int size, engine::Vector2Int& pos) const;

    // The task's queries. Before InitAStar (no task) they answer as for a
    // point off the grid (the point itself, false, the origin) with one warning.
    bool IsScope(engine::Vector2 pos);
    engine::Vector2 FindNearWalkPoint(engine::Vector2 start);
    bool isCanWalker(engine::Vector2 position);
    engine::Vector2 RandomWalker();

    // The outline of the placeable cells (child "可放置的菱形网格" at z -0.007).
    void ShowPlaceDiamondWire(engine::Color color);
    void RefreshPlaceDiamondWire();
    void HidePlaceDiamondWire();

    // The smallest power of two not below a, at least 1.
    static int32_t next_p2(int32_t a);

    // The layers' cells through their stored form (the grid base), then a
    // null port list made an empty one.
    void OnAfterRestore() override;

protected:
    void OnDestroy() override;
    // Clears the outline's cells, adds every set cell of layer 0 (rows from
    // 0, x ascending) and rebuilds its mesh.
    void RebuildPlaceOutline();

private:
    struct Slot {
        int64_t oid = 0;
        rt::Ref<ISDChild> child;  // none for a freed place
    };
    std::vector<Slot> slots_;
    std::vector<size_t> freeSlots_;
    std::unordered_map<int64_t, size_t> childIndex_;
    // Scratch of FindCanPlace, kept between calls.
    std::vector<uint64_t> fitRows_, fitTmp_;
};

}  // namespace BF
