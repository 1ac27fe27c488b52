#pragma once
// IBuildParent: the multi-terrain owner of a scene's grids, as the game
// rules, the grids and the path finding reach it. Cells are world cells of
// the placement layer (the common cell space of the terrains). The terrain
// list is its one implementation. The operations keep the order hot code
// and data know them by.
#include <cstdint>
#include <functional>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "grids/diamond/IFindPathTask.h"
#include "grids/diamond/ISDChild.h"
#include "runtime/Object.h"
#include "scene/SceneTerrain.h"

namespace engine {
class Behaviour;
class Transform;
}  // namespace engine

namespace BF {

class IDiamondGridBase;
class PointPath;
class SceneDiamond;

class IBuildParent {
public:
    using PathCallback = std::function<void(PointPath*)>;
    using ChildMaker = std::function<rt::Ref<ISDChild>(SceneTerrain&)>;

    virtual ~IBuildParent() = default;

    // The waypoint graph component, or none.
    virtual engine::Behaviour* pointNodes() = 0;
    // The first terrain, active or not, holding the root's cell of a world point.
    virtual rt::Ref<SceneTerrain> FindTerrain(engine::Vector2 position) = 0;
    // The scene's router, or none before it is set up and after it is gone.
    virtual rt::Ref<IFindPathTask> findPathTask() = 0;
    virtual engine::Transform* transform() const = 0;
    virtual engine::Vector2Int localPositionToIndex(engine::Vector3 localPosition, int32_t type) = 0;
    virtual void ShowPlaceDiamondWire(engine::Color color) = 0;
    virtual void RefreshPlaceDiamondWire(int32_t id) = 0;
    virtual void RefreshPlaceDiamondWire() = 0;
    virtual void HidePlaceDiamondWire() = 0;
    virtual bool isCanPlace(IDiamondGridBase* gb) = 0;
    virtual bool isCanPlace(int32_t x, int32_t y, int32_t sizex, int32_t sizey) = 0;
    virtual bool isCanPlace(int32_t x, int32_t y) = 0;
    virtual bool isCanPlace(engine::Vector2Int p) = 0;
    virtual void AddChild(int32_t x, int32_t y, const rt::Ref<ISDChild>& child) = 0;
    virtual void RecalculatePlace() = 0;
    virtual void RecalculateFind() = 0;
    virtual void RecalculateFind2() = 0;
    virtual void AddOrMoveChild(int32_t x, int32_t y, const rt::Ref<ISDChild>& child) = 0;
    virtual void AddChild(const ChildMaker& create) = 0;
    virtual bool RemoveChild(ISDChild& child) = 0;
    virtual void GetEnterPath(int32_t id, engine::Vector2 point, PathCallback onEnd) = 0;
    virtual engine::Vector2 GetEnterPoint(int32_t id) = 0;
    virtual engine::Vector2 GetLevelPoint(int32_t id) = 0;
    virtual int32_t GetArrivePoint(engine::Vector2& point) = 0;
    virtual void FreeArrivePoint(int32_t id) = 0;
    virtual engine::Vector2 FindNearWalkPoint(engine::Vector2Int world) = 0;
    virtual void GetLevelPath(int32_t id, engine::Vector2 startPoint, PathCallback onEnd) = 0;
    virtual void FindPath(engine::Vector2 start, engine::Vector2 end, PathCallback onEnd) = 0;
    virtual engine::Vector2Int worldToIndex(engine::Vector3 worldPos, int32_t type) = 0;
    virtual bool FindCanPlace(engine::Vector2Int p, engine::Vector2Int size, engine::Vector2Int& pos) = 0;
    virtual engine::Vector3 toWorldPos(engine::Vector2Int index, int32_t type) = 0;
    virtual engine::Vector3 toLocalPos(engine::Vector2Int index, int32_t type) = 0;
    virtual engine::Vector3 toLocalPos(int32_t x, int32_t y, int32_t type) = 0;
    virtual engine::Vector2 GetRandomWalker() = 0;
    virtual bool isCanWalker(engine::Vector2 point) = 0;
    virtual engine::Rect showRect() = 0;
    virtual SceneDiamond* FindSD(int32_t x, int32_t y) = 0;
    virtual SceneDiamond* FindSD(engine::Vector2Int pos) = 0;
};

}  // namespace BF
