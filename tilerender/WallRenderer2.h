#pragma once
// WallRenderer2: walls on a diamond grid, one sprite piece (Wall2ObjectZ) per
// wall cell, with the piece descriptions of a WallAsset. Along every straight
// run the cells alternate between piers and segments (WallLinkers.h); every
// edit ends by recomputing the linkers and pieces of all cells.
//
// Edits onto a shown cell (Add, Adds with a shown or repeated key, Move,
// MoveRect) raise the dictionary's duplicate-key error before anything
// changes. Cells outside -32768..32767 are refused and logged; a rectangle
// walked in steps of the asset's width and height needs both above 0.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondGrids.h"
#include "runtime/Object.h"
#include "tilerender/CellMap.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/Wall2ObjectZ.h"
#include "tilerender/WallAsset.h"

namespace BF {

class WallRenderer2 : public engine::Behaviour {
public:
    using Piece = engine::Handle<Wall2ObjectZ>;

    // A piece as the build-in animation found it.
    struct Cache {
        int32_t x = 0, y = 0;
        engine::Handle<engine::SpriteRenderer> sr;
        engine::Vector3 worldPosition;
        int32_t distance = 0;  // kept; nothing reads it
    };

    engine::Handle<DiamondGridBase> parent;
    engine::Handle<WallAsset> asset;
    engine::Handle<engine::Material> material;    // shared material of new pieces, when set
    std::function<void(Wall2ObjectZ*)> onCreate;  // once per newly built piece
    rt::Object customData;                        // the caller's; never read here
    std::deque<Piece> Pools;
    CellMap<Piece> currents;
    bool openCollider = true;
    bool isX = false;
    bool isReverse = true;
    float distance = 1.0f;
    float time = 0.1f;
    float waittime = 0.1f;
    static inline std::vector<Wall2ObjectZ*> sWozs;  // scratch inside one call

    void Init() {}
    void RecycleAll();
    void Refresh(const CellKeySet& showPosition);
    // Sizes in cells, origins stepped by the asset's width and height.
    void Refresh(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void Add(int32_t x, int32_t y);
    void Adds(const CellKeys& lists);
    void Remove(int32_t x, int32_t y);
    void Removes(const CellKeys& lists);
    // Sizes in cells, step one cell.
    void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY);
    Wall2ObjectZ* Get(int32_t x, int32_t y);
    bool Has(int32_t x, int32_t y);
    // The piece's object off / on; the cell still counts as shown.
    void SetEmpty(int32_t x, int32_t y);
    void Recover(int32_t x, int32_t y);
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    // Sizes in blocks of width x height; turned a quarter with isRot.
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX, int32_t newY);
    // Pieces by sort y ascending at z = startZ, startZ + intervalZ, ...; order 0.
    void RefreshPosition(float startZ, float intervalZ);
    // Always the given cell and false.
    bool CheckPosition(int32_t x, int32_t y, int32_t& nx, int32_t& ny);
    // Drops the pieces into place group by group (rows, or columns with isX);
    // onEnd after the wait that follows the last group.
    void BeginAnim(std::function<void()> onEnd);

protected:
    Wall2ObjectZ* Create(int32_t x, int32_t y);
    void Free(Wall2ObjectZ* sr);
    void GetPosition(int32_t x, int32_t y, engine::Vector2& pos);

private:
    bool TryGetValue(int32_t x, int32_t y, Wall2ObjectZ*& woz);
    bool IsLinker(int32_t x, int32_t y);
    bool Free(int32_t x, int32_t y);
    void RefreshAll();
    // Makes and stores the piece of a cell known to be free.
    void Make(int32_t key);
    // The asset's steps; false (logged) when either is 0 or less.
    bool Steps(int32_t& w, int32_t& h, const char* op);
    void SetActiveRect(int32_t x, int32_t y, int32_t xSize, int32_t ySize, bool active);
    bool noGridReported_ = false;
};

}  // namespace BF
