/*
 * Declares two abstract contracts for ground renderers, one for ways and one for random ground, so
 * that callers can change cells singly, by key list or by rectangle without knowing the concrete
 * class. The two have many operations in common but no base class, and their slots are ordered
 * differently, so a pointer to one cannot stand in for the other. Engine and asset types are only
 * forward declared; a caller that uses them includes their headers itself.
 */
#pragma once
// The operations through which grid adapters and hot code drive way and
// random ground renderers, in slot order. Properties read as get_ and
// write as set_ operations. Cell lists are cell keys; sets enumerate in
// insertion order.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/util/UtilityCompare.h"

namespace engine {
class Material;
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

class DiamondGridBase;
class WayRandomAsset;
class WayResources;

using CellKeys = std::vector<int32_t>;
using CellKeySet = Utility::HashSet<int32_t>;

// Slots follow the order of declaration, so a function inserted or moved here shifts the ones
// after it. The asset can be read through this interface but not replaced.
class IWayRenderer {
public:
    virtual ~IWayRenderer() = default;
    virtual WayResources* get_asset() = 0;
    virtual void set_parent(DiamondGridBase* grid) = 0;
    virtual void BeginAnim(std::function<void()> onEnd) = 0;
    virtual engine::Transform* get_transform() = 0;
    virtual engine::SceneObject* get_gameObject() = 0;
    virtual void Add(int32_t x, int32_t y) = 0;
    virtual void Adds(const CellKeys& lists) = 0;
    virtual void Remove(int32_t x, int32_t y) = 0;
    virtual void Removes(const CellKeys& lists) = 0;
    // Here the last two numbers are a size, while Move below takes a second cell. All are plain
    // int32_t, so a mix-up still compiles.
    virtual void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) = 0;
    virtual void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) = 0;
    virtual void SetEmpty(int32_t x, int32_t y) = 0;
    virtual void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) = 0;
    virtual void Recover(int32_t x, int32_t y) = 0;
    virtual void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) = 0;
    // An int converts silently to bool, so a call that passes the flag last still compiles, with x
    // taken as isRot.
    virtual void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                          int32_t newY) = 0;
    // Takes a set, so a key occurs once; the vectors given to Adds and Removes can repeat one.
    virtual void Refresh(const CellKeySet& shows) = 0;
    virtual bool Has(int32_t x, int32_t y) = 0;
    virtual engine::Material* get_material() = 0;
    virtual void Clear() = 0;
};

// Unlike the way contract, this one lets the asset be replaced, reports a block size and finds the
// block origin that covers a cell.
class IWRandomRenderer {
public:
    virtual ~IWRandomRenderer() = default;
    virtual engine::SceneObject* get_gameObject() = 0;
    virtual engine::Transform* get_transform() = 0;
    virtual WayRandomAsset* get_asset() = 0;
    virtual void set_asset(WayRandomAsset* asset) = 0;
    virtual void BeginAnim(std::function<void()> onEnd) = 0;
    virtual void set_parent(DiamondGridBase* grid) = 0;
    virtual void Clear() = 0;
    virtual void Add(int32_t x, int32_t y) = 0;
    virtual void Adds(const CellKeys& lists) = 0;
    virtual void Remove(int32_t x, int32_t y) = 0;
    virtual void Removes(const CellKeys& lists) = 0;
    virtual void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) = 0;
    virtual void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) = 0;
    virtual void SetEmpty(int32_t x, int32_t y) = 0;
    virtual void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) = 0;
    virtual void Recover(int32_t x, int32_t y) = 0;
    virtual void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) = 0;
    virtual void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                          int32_t newY) = 0;
    virtual void Refresh(const CellKeySet& shows) = 0;
    // Whether (x, y) is not a shown block origin; the covering origin (or
    // -1, -1) in rx, ry.
    virtual bool CheckPosition(int32_t x, int32_t y, int32_t& rx, int32_t& ry) = 0;
    virtual bool Has(int32_t x, int32_t y) = 0;
    virtual engine::Material* get_material() = 0;
    virtual int32_t get_sizeX() = 0;
    virtual int32_t get_sizeY() = 0;
};

}  // namespace BF
