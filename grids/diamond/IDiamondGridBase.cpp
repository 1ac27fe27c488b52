/*
 * Converts between grid cells and points, places a grid on its parent, and tests whether a
 * rectangle of cells is free. A conversion takes the cell subdivision from the chosen layer, the
 * shape from Diamond() and the shift from posOffset; world points go through the object's
 * transform on top of that. Placement asks layer 0 first and then searches the grids below for
 * overlaps. SetPosition, worldPosition and canVaildPosition all depend on the parent cached in
 * parent_, which has to be dropped when the hierarchy changes.
 */
#include "grids/diamond/IDiamondGridBase.h"

#include <typeinfo>
#include <vector>

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/objects/Transform.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace detail {

IDiamondGridBase* AsDiamondGrid(engine::Component* c) {
    struct Known {
        const std::type_info* type;
        bool grid;
    };
    // Whether a component is a grid depends only on its dynamic class, so one dynamic_cast per
    // class is enough. Later calls can use the cheaper static_cast, because that same class has
    // already been proven to be a grid. The list is unguarded shared state.
    static std::vector<Known> known;
    const std::type_info& type = typeid(*c);
    for (const Known& k : known)
        if (k.type == &type) return k.grid ? static_cast<IDiamondGridBase*>(c) : nullptr;
    IDiamondGridBase* g = dynamic_cast<IDiamondGridBase*>(c);
    known.push_back({&type, g != nullptr});
    return g;
}

// The sizes are written only when the result is true; Find passes uninitialised variables and
// skips the grid on false.
bool FootprintSize(const IDiamondGridBase& g, int32_t& xCount, int32_t& yCount) {
    const IDiamondData* d = g.grid_data();
    if (!d || d->Count() == 0) return false;
    rt::Ref<IDiamondGrid> base = d->GetBase();
    if (!base) return false;
    xCount = base->xCount;
    yCount = base->yCount;
    return true;
}

}  // namespace detail

IDiamondData& IDiamondGridBase::Data() const {
    IDiamondData* d = grid_data();
    if (!d) throw rt::NullReferenceException();
    return *d;
}

rt::Ref<IDiamondGrid> IDiamondGridBase::Layer(int32_t type) const {
    rt::Ref<IDiamondGrid> g = Data().GetGridByType(type);
    if (!g) throw rt::NullReferenceException();
    return g;
}

// ---- geometry

engine::Vector3 IDiamondGridBase::toLocalPos(int32_t x, int32_t y, int32_t type) const {
    // Layer comes first so that a missing data object or a bad type raises before any geometry is
    // computed.
    const int32_t multiple = Layer(type)->multiple;
    const engine::Vector2 off = Data().posOffset;
    // Diamond() is a non-const virtual, so the const conversions have to cast this to call it.
    engine::Vector3 p = const_cast<IDiamondGridBase*>(this)->Diamond()->GetPosition(x, y, multiple);
    p.x += off.x;
    p.y += off.y;
    return p;
}

void IDiamondGridBase::toLocal2DPos(int32_t x, int32_t y, engine::Vector2& pos) const {
    pos = const_cast<IDiamondGridBase*>(this)->Diamond()->GetPosition2D(x, y) + Data().posOffset;
}

void IDiamondGridBase::toLocal3DPos(int32_t x, int32_t y, engine::Vector3& pos) const {
    const_cast<IDiamondGridBase*>(this)->Diamond()->GetPosition3D(x, y, pos);
    const engine::Vector2 off = Data().posOffset;
    pos.x += off.x;
    pos.y += off.y;
}

engine::Vector3 IDiamondGridBase::toWorldPos(int32_t x, int32_t y, int32_t type) const {
    engine::Vector3 p = toLocalPos(x, y, type);
    // Set before the transform, so this is a depth in the grid's own space that the object's
    // rotation and scale still act on.
    p.z = -0.01f;
    return transform()->TransformPoint(p);
}

engine::Vector3 IDiamondGridBase::GetWorldPos(int32_t type) const {
    rt::Ref<IDiamondGrid> g = Layer(type);
    // The counts are one past the last cell: a 4 x 4 layer asks for cell (4, 4), while its last
    // cell is (3, 3).
    return toWorldPos(g->xCount, g->yCount, type);
}

engine::Vector2Int IDiamondGridBase::localPositionToIndex(engine::Vector3 localPosition, int32_t type) const {
    const int32_t multiple = Layer(type)->multiple;
    return const_cast<IDiamondGridBase*>(this)->Diamond()->PositionToIndex(
        Data().posOffset, {localPosition.x, localPosition.y}, multiple);
}

void IDiamondGridBase::localPositionToIndex(engine::Vector2Int& position,
                                            const engine::Vector3& localPosition, int32_t type) const {
    position = localPositionToIndex(localPosition, type);
}

engine::Vector2Int IDiamondGridBase::worldPositionToIndex(engine::Vector3 world, int32_t type) const {
    // Flattened in world space, before the inverse transform; the local z that results is ignored
    // by localPositionToIndex.
    world.z = 0;
    return localPositionToIndex(transform()->InverseTransformPoint(world), type);
}

// ---- parent

IDiamondGridBase* IDiamondGridBase::parent() {
    // Only a found parent is cached. A grid without one repeats the walk on each call, so it
    // notices a parent grid added later.
    if (IDiamondGridBase* p = parent_.get()) return p;
    engine::Transform* t = transform()->parent();
    if (!t) return nullptr;
    while (t->sceneObject()->GetComponent<DiamondParent>() && t->parent()) t = t->parent();
    parent_ = t->sceneObject()->GetComponent<IDiamondGridBase>();
    return parent_.get();
}

engine::Vector2Int IDiamondGridBase::worldPosition() {
    IDiamondGridBase* p = parent();
    // A grid at (2, 3) on a parent at (10, 5) gives (12, 8).
    return p ? p->position + position : position;
}

void IDiamondGridBase::SetPosition(engine::Vector2Int cell) {
    position = cell;
    if (IDiamondGridBase* p = parent()) {
        const engine::Vector3 at = p->toLocalPos(cell, 0);
        const engine::Vector2 off = Data().posOffset;
        engine::Transform* t = transform();
        const engine::Vector3 local = t->localPosition();
        // This grid's own cell (0, 0) lies at off in its local plane, so off is subtracted to land
        // that cell on the parent's. With at.x = 3 and off.x = 1 the object goes to x = 2. The old
        // z is kept so that placing does not change the depth.
        t->localPosition({at.x - off.x, at.y - off.y, local.z});
    } else {
        Log::Warning("IDiamondGridBase.SetPosition: {0} has no parent grid; the object stays where it is",
                     name());
    }
    OnSetPosition();
}

// ---- placement

bool IDiamondGridBase::isCanPlace(int32_t x, int32_t y, int32_t xSize, int32_t ySize) const {
    return Layer(0)->isAll1(x, y, xSize, ySize);
}

bool IDiamondGridBase::isCanPlace(int32_t x, int32_t y) const {
    return Layer(0)->Get(x, y);
}

bool IDiamondGridBase::isCanPlace(const IDiamondGridBase& gb) const {
    rt::Ref<IDiamondGrid> other = gb.Layer(0);
    // gb.position is read as a cell of this grid, whatever grid gb currently stands on.
    return isCanPlace(gb.position.x, gb.position.y, other->xCount, other->yCount);
}

bool IDiamondGridBase::canVaildPosition() {
    IDiamondGridBase* p = parent();
    return p && p->isCanPlace(*this);
}

bool IDiamondGridBase::isCanPlace(int32_t x, int32_t y, int32_t xCount, int32_t yCount,
                                  const IDiamondGridBase* gb) {
    // The single layer test comes first and spares the walk over the subtree when the ground
    // itself is not free.
    if (!isCanPlace(x, y, xCount, yCount)) return false;
    bool free = true;
    Find(x, y, xCount, yCount, [&](IDiamondGridBase* g) {
        // Returning true continues the search and false ends it at the first blocker. Skipping gb
        // lets a grid be tested against a spot it partly covers already; grids nested below gb
        // still count. With gb null, any overlapping grid blocks.
        if (g == gb) return true;
        free = false;
        return false;
    });
    return free;
}

// ---- children

IDiamondChildren* IDiamondGridBase::GetChild(const std::string& name, float offsetZ,
                                             const DiamondChildKind& kind) {
    engine::Transform* t = transform();
    for (engine::Transform* c : t->children()) {
        if (c->sceneObject()->name() != name) continue;
        c->localPosition({0, 0, offsetZ});
        // The first child with the name settles the call, even when the lookup yields null.
        // SetParent and OnAddChild are not run again for a reused child.
        return kind.find(c->sceneObject());
    }
    engine::SceneObject* go = engine::SceneObject::Create(name);
    go->layer(sceneObject()->layer());
    engine::Transform* ct = go->transform();
    // The local position, rotation and scale are then set explicitly, so the new child lines up
    // with the grid's plane.
    ct->SetParent(t, false);
    ct->localPosition({0, 0, offsetZ});
    ct->localRotation(engine::Quaternion::identity());
    ct->localScale(engine::Vector3::one());
    IDiamondChildren* child = kind.add(go);
    if (child) child->SetParent(this);
    OnAddChild();
    return child;
}

// ---- lifecycle

void IDiamondGridBase::Awake() {
    OnAwake();
}

void IDiamondGridBase::OnDisable() {
    // A grid may be moved while disabled, so the parent is looked up afresh on the next use.
    parent_.reset();
    if (engine::SceneObject* go = wireObject_.get()) {
        // Renamed first: the object lives until the end of the frame, and a
        // wire shown again before then must not find it by name.
        go->name(go->name() + " (destroyed)");
        UITools::Destroy(go);
    }
    wireObject_.reset();
    diamond_wire.reset();
}

void IDiamondGridBase::OnTransformParentChanged() {
    parent_.reset();
}

const engine::MessageTable* IDiamondGridBase::messageTable() const {
    // Built once on the first call and shared by all instances, starting from Behaviour's table.
    // This entry ties the reparenting message to the handler that drops the cached parent; without
    // it parent() could keep returning the old grid.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<IDiamondGridBase>(Behaviour::messageTable())
            .Add(engine::messages::OnTransformParentChanged.text(),
                 &IDiamondGridBase::OnTransformParentChanged)
            .Build();
    return &table;
}

}  // namespace BF
