#pragma once
// WDChild: on a child object of a first-form wall grid, an ordered list of
// selected cells of that grid. Each selected cell shows a half-transparent
// yellow diamond and a label with its index in the list (redrawn once a
// frame after a change). BeginAnim plays a build-in of the grid's walls that
// starts at the selected cells and spreads from block to neighbouring block,
// one cell step at a time, and calls onEnd once when the spreading is over.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/Component.h"
#include "grids/diamond/DiamondMeshSR.h"
#include "grids/diamond/Vector2Short.h"
#include "tilerender/Label3DShow.h"
#include "tilerender/WallGrids.h"

namespace BF {

class WDChild : public engine::Behaviour {
public:
    std::vector<Vector2Short> selects;
    static constexpr std::array<Vector2Short, 4> sDirs{Vector2Short(1, 0), Vector2Short(-1, 0),
                                                       Vector2Short(0, 1), Vector2Short(0, -1)};
    float distance = 1.6f;   // height above its place a piece drops from
    float time = 0.05f;      // seconds of one drop
    float waitTime = 0.02f;  // seconds from a block's drop to its neighbours'
    bool isDirty = false;
    engine::Handle<Label3DShow> label3DShow;
    engine::Handle<DiamondMeshSR> diamondMesh;

    // The grid on the direct parent object, or null.
    WallDiamondScene* parent() const;
    bool Has(int32_t x, int32_t y) const;
    // Appended (repeats allowed).
    void Add(int32_t x, int32_t y);
    // The first matching entry; false when there is none.
    bool Remove(int32_t x, int32_t y);
    void Refresh();

    // The direct child `name` at local (0, 0, offsetZ) and its component
    // (none when it has none), or a new child with a new component.
    using FindComponent = engine::Component* (*)(engine::SceneObject*);
    using AddComponent = engine::Component* (*)(engine::SceneObject*);
    engine::Component* GetChild(const std::string& name, float offsetZ, FindComponent find, AddComponent add);
    template <class T>
    T* GetChild(const std::string& name, float offsetZ) {
        return dynamic_cast<T*>(GetChild(
            name, offsetZ,
            [](engine::SceneObject* go) -> engine::Component* { return go->GetComponent<T>(); },
            [](engine::SceneObject* go) -> engine::Component* { return go->AddComponent<T>(); }));
    }

    virtual void BeginAnim(std::function<void()> onEnd);

protected:
    void Update() override { Refresh(); }

private:
    void RefreshLabels(WallDiamondScene* grid);
    void RefreshDiamonds(WallDiamondScene* grid);
    bool noGridReported_ = false;
};

}  // namespace BF
