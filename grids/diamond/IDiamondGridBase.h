#pragma once
// IDiamondGridBase: the base of every diamond grid component. A grid owns
// one grid data object with one or more cell layers (layer 0 places), uses
// one DiamondInfo geometry, may stand on a parent grid at an integer cell
// `position`, converts between cells and local or world points, answers
// placement questions and creates and places its child components.
//
// The layer `type` of the conversions indexes the grid data; a type outside
// the layers raises std::out_of_range, a grid without data raises
// rt::NullReferenceException. "Local" is the grid object's own plane, where
// a layer's cell (x, y) lies at Diamond().GetPosition(x, y, multiple) plus
// the data's posOffset. Main thread only.
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/diamond/IDiamondData.h"

namespace BF {

class DiamondCollider;
class DiamondEdges;
class IDiamondGridBase;

// A component that lives under a grid.
class IDiamondChildren {
public:
    virtual ~IDiamondChildren() = default;
    virtual rt::Ref<DiamondInfo> Diamond() = 0;
    virtual void SetParent(IDiamondGridBase* parent) = 0;
};

// How GetChild finds and adds a child component of one type.
struct DiamondChildKind {
    IDiamondChildren* (*find)(engine::SceneObject* go) = nullptr;
    IDiamondChildren* (*add)(engine::SceneObject* go) = nullptr;

    template <class T>
    static DiamondChildKind Of() {
        static_assert(std::is_base_of_v<IDiamondChildren, T> && std::is_base_of_v<engine::Component, T>,
                      "a grid child is a component that implements IDiamondChildren");
        return {[](engine::SceneObject* go) -> IDiamondChildren* { return go->GetComponent<T>(); },
                [](engine::SceneObject* go) -> IDiamondChildren* { return go->AddComponent<T>(); }};
    }
};

class IDiamondGridBase : public engine::Behaviour {
public:
    // This grid's cell on its parent grid's placement layer (stored).
    engine::Vector2Int position;
    // Kept for callers; nothing here reads it.
    engine::Vector2Int lastVaildWorldPosition;
    // Scale of the click collider about its centre.
    float colliderScale = 1.0f;
    // The click collider and cell-wire children, none until made.
    engine::Handle<DiamondCollider> diamondCollider;
    engine::Handle<DiamondEdges> diamond_wire;

    // ---- virtual slots
    virtual IDiamondData* grid_data() const = 0;
    // Makes sure the grid data exists with this class's layers; true when
    // anything was created.
    virtual bool CheckGridData() = 0;
    virtual rt::Ref<DiamondInfo> Diamond() { return DiamondInfo::Get(0); }
    // Once, when the component is created.
    virtual void OnAwake() {}
    // After SetPosition.
    virtual void OnSetPosition() {}
    // After GetChild made a child.
    virtual void OnAddChild() {}

    // ---- geometry
    engine::Vector3 toLocalPos(int32_t x, int32_t y, int32_t type) const;
    engine::Vector3 toLocalPos(engine::Vector2Int cell, int32_t type) const {
        return toLocalPos(cell.x, cell.y, type);
    }
    // Whole-cell position plus posOffset.
    void toLocal2DPos(int32_t x, int32_t y, engine::Vector2& pos) const;
    // x and y of the whole-cell position plus posOffset; pos.z keeps its value.
    void toLocal3DPos(int32_t x, int32_t y, engine::Vector3& pos) const;
    // The local point at z -0.01, through the object's local-to-world transform.
    engine::Vector3 toWorldPos(int32_t x, int32_t y, int32_t type) const;
    engine::Vector3 toWorldPos(engine::Vector2Int cell, int32_t type) const {
        return toWorldPos(cell.x, cell.y, type);
    }
    // The world point of layer type's far corner (xCount, yCount).
    engine::Vector3 GetWorldPos(int32_t type) const;
    engine::Vector2Int localPositionToIndex(engine::Vector3 localPosition, int32_t type) const;
    void localPositionToIndex(engine::Vector2Int& position, const engine::Vector3& localPosition,
                              int32_t type) const;
    // The 2D world point (z 0) through the world-to-local transform.
    engine::Vector2Int worldPositionToIndex(engine::Vector3 world, int32_t type) const;

    // ---- position on the parent
    // The grid on the transform's parent, passing over transforms that carry
    // DiamondParent; cached until the parent changes or the grid is disabled.
    IDiamondGridBase* parent();
    // position, plus the parent's own position when there is a parent grid
    // (one level only).
    engine::Vector2Int worldPosition();
    // Stores the cell and moves the object so that its cell (0, 0) lands on
    // the parent's cell. Without a parent grid the cell is stored, a warning
    // is logged and the object stays where it is; OnSetPosition runs either way.
    void SetPosition(int32_t x, int32_t y) { SetPosition(engine::Vector2Int{x, y}); }
    void SetPosition(engine::Vector2Int cell);
    void SetLastVaildWorldPosition(int32_t x, int32_t y) { lastVaildWorldPosition = {x, y}; }

    // ---- placement (layer 0)
    bool isCanPlace(int32_t x, int32_t y, int32_t xSize, int32_t ySize) const;
    bool isCanPlace(int32_t x, int32_t y) const;
    // gb's footprint (its position, its layer 0 size) fits on this grid's free cells.
    bool isCanPlace(const IDiamondGridBase& gb) const;
    // parent()->isCanPlace(*this); false without a parent grid.
    bool canVaildPosition();
    // isCanPlace of the rectangle, and no child grid other than gb overlaps it.
    bool isCanPlace(int32_t x, int32_t y, int32_t xCount, int32_t yCount, const IDiamondGridBase* gb);

    // Calls func(grid) for each active and enabled grid component below
    // this grid (any depth, this one excluded), in hierarchy order, whose
    // footprint [position, position + layer 0 size) overlaps the rectangle
    // strictly; stops at the first false. Grids without data or layers have
    // no footprint.
    template <class F>
    void Find(int32_t x, int32_t y, int32_t xSize, int32_t ySize, F&& func);

    // ---- children
    // The direct child named name moved to (0, 0, offsetZ) and its component
    // of the kind, or a new child object with a new component (SetParent(this),
    // then OnAddChild()).
    IDiamondChildren* GetChild(const std::string& name, float offsetZ, const DiamondChildKind& kind);
    template <class T>
    T* GetChild(const std::string& name, float offsetZ) {
        return dynamic_cast<T*>(GetChild(name, offsetZ, DiamondChildKind::Of<T>()));
    }
    // The cell wire of layer 0 (child "运行时的菱形边" at z -0.006); rebuilt only
    // when the offset, the layer size or the colour changed.
    void ShowDiamondWire(engine::Color lineColor);
    void HideDiamondWire();
    bool isOpenCollider() const;
    // True: the collider child "碰撞" (made once) at (posOffset, 0), opened.
    // False: closes it when it exists.
    void isOpenCollider(bool value);

    // ---- data
    // Makes the data when missing and grows or shrinks its layer array to
    // count; missing layers get the size of the layer before them (4 x 4 for
    // the first). Returns early (false) when the data already has count
    // entries. True when anything was created. A negative count raises
    // rt::ArgumentOutOfRangeException.
    template <class D>
    static bool CheckData(rt::Ref<D>& data, int32_t count);

    const engine::MessageTable* messageTable() const override;

protected:
    IDiamondGridBase() = default;
    void Awake() override;
    // The disable hook: forgets the cached parent; destroys the wire child.
    void OnDisable() override;
    void OnTransformParentChanged();

    // Layer type of the grid data (raises as the class comment says).
    rt::Ref<IDiamondGrid> Layer(int32_t type) const;
    IDiamondData& Data() const;

    engine::Handle<IDiamondGridBase> parent_;
    // The wire child's object, destroyed by the disable hook.
    engine::Handle<engine::SceneObject> wireObject_;

private:
    template <class F>
    bool FindIn(engine::Transform* t, int32_t x, int32_t y, int32_t xSize, int32_t ySize, F& func);
};

namespace detail {
// The component as a grid, or null. The answer is remembered per class, so
// a walk over many objects pays one look-up per component (main thread).
IDiamondGridBase* AsDiamondGrid(engine::Component* c);
// The size of layer 0 of the grid's data; false without data or layers.
bool FootprintSize(const IDiamondGridBase& g, int32_t& xCount, int32_t& yCount);
}  // namespace detail

// A marker: the parent-grid lookup passes over a transform that carries it,
// and the nearest one on or above a building binds its placement block.
class DiamondParent : public engine::Behaviour {};
// No behaviour in the running system.
class GridGizmos : public engine::Behaviour {};

// ---- templates

template <class D>
bool IDiamondGridBase::CheckData(rt::Ref<D>& data, int32_t count) {
    using G = typename D::Grid;
    if (count < 0) throw rt::ArgumentOutOfRangeException("CheckData: a count of " + std::to_string(count));
    bool result = false;
    if (!data) {
        data = rt::New<D>();
        result = true;
    }
    if (data->Count() == count) return result;
    data->grids.resize(size_t(count));
    int32_t w = 4, h = 4;
    for (auto& g : data->grids) {
        if (g) {
            w = g->xCount;
            h = g->yCount;
        } else {
            g = rt::New<G>();
            g->multiple = 1;
            g->Reset(w, h);
            result = true;
        }
    }
    return result;
}

template <class F>
void IDiamondGridBase::Find(int32_t x, int32_t y, int32_t xSize, int32_t ySize, F&& func) {
    // Other grids on this object come first, then the subtree.
    for (engine::Component* c : sceneObject()->components()) {
        IDiamondGridBase* g = detail::AsDiamondGrid(c);
        if (!g || g == this || !g->isActiveAndEnabled()) continue;
        int32_t w, h;
        if (!detail::FootprintSize(*g, w, h)) continue;
        if (int64_t(g->position.x) < int64_t(x) + xSize && int64_t(g->position.x) + w > x &&
            int64_t(g->position.y) < int64_t(y) + ySize && int64_t(g->position.y) + h > y && !func(g))
            return;
    }
    for (engine::Transform* child : transform()->children())
        if (!FindIn(child, x, y, xSize, ySize, func)) return;
}

template <class F>
bool IDiamondGridBase::FindIn(engine::Transform* t, int32_t x, int32_t y, int32_t xSize, int32_t ySize,
                              F& func) {
    engine::SceneObject* go = t->sceneObject();
    if (!go->activeInHierarchy()) return true;
    for (engine::Component* c : go->components()) {
        IDiamondGridBase* g = detail::AsDiamondGrid(c);
        if (!g || !g->enabled()) continue;
        int32_t w, h;
        if (!detail::FootprintSize(*g, w, h)) continue;
        if (int64_t(g->position.x) < int64_t(x) + xSize && int64_t(g->position.x) + w > x &&
            int64_t(g->position.y) < int64_t(y) + ySize && int64_t(g->position.y) + h > y && !func(g))
            return false;
    }
    for (engine::Transform* child : t->children())
        if (!FindIn(child, x, y, xSize, ySize, func)) return false;
    return true;
}

}  // namespace BF
