#pragma once
// DecorationRenderer: pooled copies of one decoration template, one per
// footprint origin, with the edit vocabulary of the tile renderers. The
// footprint is the template building's layer-0 size; rectangle edits step
// by it. The copies stay ordinary buildings (they join the depth sort).
//
// An edit onto an origin that already shows a decoration raises the
// duplicate-key error before anything changes (no copy is taken). Every
// operation before a successful Init logs one error and changes nothing.
// Decorations are kept in insertion order. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/containers/ObjectPools.h"
#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/DiamondGrids.h"
#include "runtime/Object.h"
#include "tilerender/CellMap.h"
#include "tilerender/IWayRenderer.h"

namespace BF {

class DecorationRenderer : public engine::Behaviour {
public:
    engine::Handle<DiamondGridBase> parent;  // kept for callers
    bool openCollider = true;                // kept for callers
    rt::Object customData;
    CellMap<engine::Handle<DiamondBuilding>> currents;
    std::unique_ptr<ObjectPools> pools;
    int32_t sourceX = 0, sourceY = 0;
    std::function<void(DiamondBuilding*)> onCreate;

    // The template must carry a DiamondBuilding with a footprint of 1 x 1
    // cells or more; otherwise logged and the renderer stays unusable. A new
    // template first frees the shown decorations and destroys the old copies.
    void Init(engine::SceneObject* template_);
    bool isInit() const noexcept { return pools != nullptr; }

    bool Has(int32_t x, int32_t y) const;
    DiamondBuilding* Add(int32_t x, int32_t y);
    void Adds(const CellKeys& list);
    bool Remove(int32_t x, int32_t y);
    void Removes(const CellKeys& list);
    void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void SetEmpty(int32_t x, int32_t y);
    void Recover(int32_t x, int32_t y);
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY);
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX, int32_t newY);
    void Refresh(const CellKeySet& shows);
    void SetColor(engine::Color color);
    void DestroySelf();
    void Show();
    void Hide();

protected:
    void OnDestroy() override;

private:
    bool Ready(const char* op) const;
    DiamondBuilding* Create(int32_t x, int32_t y);
    void Free(DiamondBuilding* db);
    void FreeAll();
    // f(x, y) for every footprint origin of the rectangle, rows first.
    template <class F>
    void ForRect(int32_t x, int32_t y, int32_t xSize, int32_t ySize, F&& f) const;
    // The same for the origins that show a decoration.
    template <class F>
    void ForShown(int32_t x, int32_t y, int32_t xSize, int32_t ySize, F&& f) const;
};

}  // namespace BF
