#pragma once
// Wall3DRenderer: walls on a diamond grid, one 3D piece per wall cell, cloned
// from the four templates of a Wall3DAsset through their pools. Along every
// straight run the cells alternate between piers and segments (see
// WallLinkers.h). Only a full resync is offered.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "grids/diamond/IDiamondGridBase.h"
#include "tilerender/CellMap.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/Wall3DAsset.h"
#include "tilerender/WallLinkers.h"

namespace BF {

class Wall3DRenderer : public engine::Behaviour {
public:
    // One shown cell, pooled.
    class Data final : public IFree {
    public:
        engine::Handle<engine::SceneObject> obj;  // the shown instance
        ObjectPools* pool = nullptr;              // the pool obj came from; none when nothing is shown
        bool isPier = false;                      // cleared on recycling, never set
        int32_t X = 0, Y = 0;
        uint8_t linkerType = kLinkerNone;

        static std::unique_ptr<Data> Create();
        // Back to the pool: the instance to its template pool first.
        static void Recycle(std::unique_ptr<Data>& data);
        // Shows an instance of `entry` under `parent` at local (position, 0).
        void Set(engine::Transform* parent, Wall3DAsset::Asset* entry, engine::Vector2 position);
        bool isLinker() const { return linkerType != kLinkerNone; }
        bool isLinkerX() const { return linkerType == kLinkerX; }
        bool isLinkerY() const { return linkerType == kLinkerY; }
        void SetLinkerX() { linkerType = kLinkerX; }
        void SetLinkerY() { linkerType = kLinkerY; }
        void CleraLinker() { linkerType = kLinkerNone; }

        void Free() override {}

    private:
        friend class Wall3DRenderer;
        // The entry obj came from, so a pool ended with its asset is not touched.
        rt::Ref<Wall3DAsset::Asset> entry_;
        void ReturnInstance();
    };

    engine::Handle<IDiamondGridBase> parent;
    engine::Handle<Wall3DAsset> asset;
    CellMap<std::unique_ptr<Data>> currents;
    static inline std::vector<int32_t> sDatas;  // scratch, filled and emptied inside one call

    // Every shown instance back to its pool; the map emptied.
    void RecycleAll();
    // Full resync: one piece per cell key, then the piers and segments.
    void Refresh(const CellKeySet& showPosition);

    // The piece template a shown cell uses now (none when it shows nothing).
    Data* Get(int32_t x, int32_t y);

protected:
    // Local 2D position of the cell on the parent grid (zero, logged, without one).
    void GetPosition(int32_t x, int32_t y, engine::Vector2& pos);
    void OnDestroy() override;

private:
    bool TryGetValue(int32_t x, int32_t y, Data*& data);
    bool IsLinker(int32_t x, int32_t y);
    void RefreshAll();
    bool noGridReported_ = false;
};

}  // namespace BF
