#pragma once
// ISDChild: a placement child of a scene grid, registered there by its
// 64-bit object id. It stamps its footprint into three layers of the grid
// (placement, walking, wall) and takes each stamp back before it moves.
#include <cstdint>
#include <functional>

#include "engine/math/Vector.h"
#include "grids/diamond/ByteBool.h"
#include "grids/diamond/IDiamondGrid.h"
#include "runtime/Object.h"

namespace BF {

class IBuildParent;
class SceneDiamond;

class ISDChild : public rt::Instance {
public:
    virtual int64_t oid() const = 0;
    // The grid the child is attached to, or none.
    virtual SceneDiamond* current() const = 0;
    virtual void SetSceneDiamond(SceneDiamond* sd, int32_t x, int32_t y) = 0;
    virtual IBuildParent* root() const = 0;
    virtual void root(IBuildParent* value) = 0;
    // Cell in the cell space of the terrain list.
    virtual engine::Vector2Int worldPosition() const = 0;
    virtual void worldPosition(engine::Vector2Int value) = 0;
    virtual void GetWorldPosition(int32_t& x, int32_t& y) const = 0;
    virtual ByteBool& isUsedPlace() = 0;
    virtual void ResetPlaceNow() = 0;
    virtual bool GetPlace(int32_t x, int32_t y) const = 0;
    virtual rt::Ref<IDiamondGrid> placeGrid() const = 0;
    virtual ByteBool& isUsedFind() = 0;
    virtual void ResetFindNow() = 0;
    virtual void BeginSetFind(const std::function<void(IDiamondGrid&)>& fun) = 0;
    virtual ByteBool& isUsedFind2() = 0;
    virtual void ResetFind2Now() = 0;
    virtual void BeginSetFind2(const std::function<void(IDiamondGrid&)>& fun) = 0;
    virtual bool Remove() = 0;

protected:
    ISDChild() = default;
};

}  // namespace BF
