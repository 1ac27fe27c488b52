#pragma once
// WayRendererBase: the sprite form of the per-cell renderers. Each shown
// cell is an engine sprite renderer on a pooled child object (freed tiles
// wait, inactive, in Pools); `sprites` maps cell keys to them in insertion
// order. BeginAnim drops the tiles into place group by group (rows, or
// columns with isX) as a routine of the component, so it stops with it.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondGrids.h"
#include "tilerender/CellMap.h"
#include "tilerender/WayResources.h"

namespace BF {

// Cell positions on a grid, shared by every renderer of ways and ground.
struct WayCells {
    // The grid's cell-centre offset: (xDir + yDir) × cell edge × 0.5, float32.
    static engine::Vector3 CentreOffset(DiamondGridBase* grid);
    // Cell (x, y) of the grid at multiple 1 (z untouched), or of layer 0 with
    // layer0; false (one error per `reported` flag) without a usable grid,
    // pos then left as it was.
    static bool Position(DiamondGridBase* grid, int32_t x, int32_t y, engine::Vector3& pos, bool layer0,
                         bool& reported, const char* what);
};

class WayRendererBase : public engine::Behaviour {
public:
    using Tile = engine::Handle<engine::SpriteRenderer>;

    static int32_t Key(int32_t x, int32_t y) { return CellKey(x, y); }
    static void SplitKey(int32_t key, int32_t& x, int32_t& y) { SplitCellKey(key, x, y); }

    engine::Handle<DiamondGridBase> parent;
    // Given as shared material to newly made tiles when set.
    engine::Handle<engine::Material> material;
    CellMap<Tile> sprites;
    std::deque<Tile> Pools;
    bool isX = false;       // the animation groups by x (else by y)
    bool isReverse = true;  // groups from the largest key down
    float distance = 1.0f;  // how far above its place a tile starts
    float time = 0.1f;      // seconds of one tile's fall
    float waittime = 0.1f;  // seconds between groups

    struct Cache {
        int32_t x = 0, y = 0;
        Tile sr;
        engine::Vector3 worldPosition;
    };
    struct IntIComparer {
        bool operator()(int32_t a, int32_t b) const noexcept { return a > b; }
    };

    // ---- slots
    virtual void BeginAnim(std::function<void()> onEnd);
    virtual bool Has(int32_t x, int32_t y);
    virtual void SetEmpty(int32_t x, int32_t y);
    virtual void Recover(int32_t x, int32_t y);
    // Every tile back to the pool; the dictionary emptied.
    virtual void Clear();

    // An idle tile, activated (its sprite cleared), or a new one under the renderer.
    engine::SpriteRenderer* Create();
    // Deactivates the tile and queues it for reuse.
    void Free(engine::SpriteRenderer* sr);

protected:
    bool noGridReported_ = false;
};

}  // namespace BF
