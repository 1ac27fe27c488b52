#pragma once
// DiamondRWRBase<T>: a grid child that copies every set cell of its
// WayRandomDiamondScene's base layer into the random ground renderer T on
// its own object, in one full resynchronisation. Under a grid of another
// kind it cannot run: one error, nothing changes.
#include <type_traits>

#include "core/log/Log.h"
#include "grids/diamond/DiamondChildren.h"
#include "tilerender/DiamondWayRender.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/WayRandomDiamondScene.h"

namespace BF {

template <class T>
class DiamondRWRBase : public DiamondChildren {
    static_assert(std::is_base_of_v<IWRandomRenderer, T>, "T is a random ground renderer");

public:
    void UpdateMesh() {
        if (!wayRenderer) wayRenderer = GetComponent<T>();
        T* r = wayRenderer.get();
        if (!r) {
            Log::Error("{0} {1}.UpdateMesh cannot run: no ground renderer on its object", what(), name());
            return;
        }
        auto* grid = dynamic_cast<WayRandomDiamondScene*>(parent());
        if (!grid) {
            Log::Error("{0} {1}.UpdateMesh cannot run: its grid is not a WayRandomDiamondScene", what(),
                       name());
            return;
        }
        IDiamondGrid* layer = detail::BaseLayer(grid, what());
        if (!layer) return;
        IWRandomRenderer* ground = r;
        ground->set_parent(grid);
        ground->set_asset(grid->asset.get());
        ground->Refresh(detail::SetCells(*layer));
    }
    // Switches the renderer's object off; cells and tiles stay.
    void Clear() {
        if (T* r = wayRenderer.get()) r->sceneObject()->SetActive(false);
    }

protected:
    virtual const char* what() const { return "DiamondRWRBase"; }

private:
    engine::Handle<T> wayRenderer;
};

}  // namespace BF
