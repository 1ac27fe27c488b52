#pragma once
// Tile maps: a grid that places cells, tile maps that hold a tile (with its
// sprite) at cells of that grid, and the renderer that draws them.
//
//   auto* gridObject = engine::SceneObject::Create("Grid");
//   auto* grid = gridObject->AddComponent<engine::Grid>();
//   grid->cellLayout(engine::GridCellLayout::Isometric);
//   grid->cellSize({1.87f, 1.31f, 1});
//   auto* mapObject = engine::SceneObject::Create("Ground");
//   mapObject->transform()->SetParent(gridObject->transform(), false);
//   auto* map = mapObject->AddComponent<engine::Tilemap>();
//   mapObject->AddComponent<engine::TilemapRenderer>();
//   map->SetTile({3, 2, 0}, engine::Tile::Create(sprite));
//
// Layouts. Rectangle: cell (x, y, z) starts at (x·(w + gx), y·(h + gy), z·d).
// Isometric: the cell axes are the diamond's two upper edges, so cell
// (x, y, z) has its lowest corner at ((x − y)·w/2, (x + y)·h/2, z·d), with
// (w, h, d) the cell size; the gap is not used.
//
// A tile map takes its layout from the Grid on its object or the nearest
// parent (a rectangle grid of unit cells without one). Its cell bounds grow
// to take every cell given a tile; they can also be set, and only the cells
// inside them are drawn, so empty or inverted bounds draw nothing.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/content/ScriptableObject.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "runtime/Collections.h"

namespace engine {

class Sprite;

// A box of whole cells: `position` is its lowest corner, `size` its extent;
// the cells inside are position ≤ c < position + size on every axis. Ends
// are worked out in 64 bits and saturate at the int range, so stored boxes
// of any values are safe to test.
struct BoundsInt {
    Vector3Int position;
    Vector3Int size;

    // The most cells allPositionsWithin lists.
    static constexpr int64_t kMaxListed = int64_t(1) << 24;

    constexpr BoundsInt() = default;
    constexpr BoundsInt(Vector3Int p, Vector3Int s) : position(p), size(s) {}
    constexpr Vector3Int min() const { return position; }
    constexpr Vector3Int max() const {
        return {End(position.x, size.x), End(position.y, size.y), End(position.z, size.z)};
    }
    constexpr int32_t xMin() const { return position.x; }
    constexpr int32_t yMin() const { return position.y; }
    constexpr int32_t xMax() const { return End(position.x, size.x); }
    constexpr int32_t yMax() const { return End(position.y, size.y); }
    // No cell inside: a size of 0 or less on some axis.
    constexpr bool empty() const { return size.x <= 0 || size.y <= 0 || size.z <= 0; }
    constexpr bool Contains(Vector3Int c) const {
        return In(c.x, position.x, size.x) && In(c.y, position.y, size.y) && In(c.z, position.z, size.z);
    }
    // Every cell inside, lowest z, then y, then x first; none when empty.
    // A box of more than kMaxListed cells lists none (reported).
    std::vector<Vector3Int> allPositionsWithin() const;
    friend constexpr bool operator==(const BoundsInt&, const BoundsInt&) = default;

private:
    static constexpr int32_t End(int32_t p, int32_t s) {
        const int64_t e = int64_t(p) + s;
        return e > INT32_MAX ? INT32_MAX : e < INT32_MIN ? INT32_MIN : int32_t(e);
    }
    static constexpr bool In(int32_t c, int32_t p, int32_t s) {
        return c >= p && int64_t(c) < int64_t(p) + s;
    }
};

enum class GridCellLayout : int32_t { Rectangle = 0, Isometric = 2 };

// Places cells: cell to local position and back, in its object's space.
class Grid : public Behaviour {
public:
    Vector3 cellSize() const noexcept { return cellSize_; }
    void cellSize(Vector3 v) noexcept { cellSize_ = v; }
    Vector3 cellGap() const noexcept { return cellGap_; }
    void cellGap(Vector3 v) noexcept { cellGap_ = v; }
    GridCellLayout cellLayout() const noexcept { return cellLayout_; }
    void cellLayout(GridCellLayout l) noexcept { cellLayout_ = l; }

    // The local point where the cell starts (its lowest corner).
    Vector3 CellToLocal(Vector3Int cell) const;
    // The cell coordinates of a local point, not rounded.
    Vector3 LocalToCellInterpolated(Vector3 local) const;
    // The cell holding a local point. A point within 1/10000 of a cell
    // below a cell's edge counts as inside it, so a cell's own corner comes
    // back as that cell despite float rounding.
    Vector3Int LocalToCell(Vector3 local) const;
    Vector3 CellToWorld(Vector3Int cell) const;
    Vector3Int WorldToCell(Vector3 world) const;

    // The same sums for a layout given by value (what a tile map without a grid uses).
    static Vector3 CellToLocal(GridCellLayout layout, Vector3 size, Vector3 gap, Vector3 cell);
    static Vector3 LocalToCellInterpolated(GridCellLayout layout, Vector3 size, Vector3 gap, Vector3 local);

private:
    friend struct TilemapRegistration;
    Vector3 cellSize_{1, 1, 0};
    Vector3 cellGap_{0, 0, 0};
    GridCellLayout cellLayout_ = GridCellLayout::Rectangle;
};

// What a tile map holds at a cell: a sprite and a tint. A data asset, shared
// by every cell it is painted on, so documents can refer to it by path.
class Tile final : public ScriptableObject {
public:
    Tile() = default;
    static Tile* Create(Sprite* sprite, std::string name = {});
    Sprite* sprite() const noexcept { return sprite_.get(); }
    void sprite(Sprite* s) noexcept { sprite_ = s; }
    Color color{1, 1, 1, 1};

private:
    friend struct TilemapRegistration;
    Handle<Sprite> sprite_;
};

class Tilemap : public Behaviour, public IStoredFieldCallbacks {
public:
    // The grid placing the cells: on this object or the nearest parent; may be null.
    Grid* layoutGrid() const;

    // A null tile clears the cell. Setting a tile grows the cell bounds to hold it.
    void SetTile(Vector3Int cell, Tile* tile);
    Tile* GetTile(Vector3Int cell) const;
    // The sprite of the cell's tile; null without a tile.
    Sprite* GetSprite(Vector3Int cell) const;
    bool HasTile(Vector3Int cell) const { return GetTile(cell) != nullptr; }
    int32_t GetUsedTilesCount() const;
    // Drops every tile; the bounds become empty.
    void ClearAllTiles();

    const BoundsInt& cellBounds() const noexcept { return bounds_; }
    // Sets the bounds; the tiles outside stay but are not drawn.
    void cellBounds(const BoundsInt& b) noexcept { bounds_ = b; }
    // Shrinks the bounds to the cells that hold tiles.
    void CompressBounds();

    // Where a tile's sprite pivot sits in its cell, in cell units.
    Vector3 tileAnchor{0.5f, 0.5f, 0};
    // Tints every tile.
    Color color{1, 1, 1, 1};

    // The layout grid's cell size; (1, 1, 0) without a grid.
    Vector3 cellSize() const;
    Vector3 CellToLocal(Vector3Int cell) const;
    Vector3Int LocalToCell(Vector3 local) const;
    // The local point of the cell's anchor (its centre by default).
    Vector3 GetCellCenterLocal(Vector3Int cell) const;
    Vector3 CellToWorld(Vector3Int cell) const;
    Vector3Int WorldToCell(Vector3 world) const;

    // Painted cells in their order (z, then y, then x), with their tiles.
    template <class F>
    void ForEachTile(F&& f) const {
        for (const auto& [key, tile] : tiles_)
            if (Tile* t = tile.get()) f(Vector3Int(std::get<2>(key), std::get<1>(key), std::get<0>(key)), t);
    }

    void OnBeforeStore() override;
    void OnAfterRestore() override;

private:
    friend struct TilemapRegistration;
    using Key = std::tuple<int32_t, int32_t, int32_t>;  // z, y, x
    static Key KeyOf(Vector3Int c) { return {c.z, c.y, c.x}; }
    Vector3 CellToLocalF(Vector3 cell) const;
    std::map<Key, Handle<Tile>> tiles_;
    BoundsInt bounds_;
    // The stored form: painted cells and their tiles, side by side.
    rt::ArrayOf<Vector3Int> storedCells_;
    rt::ArrayOf<Handle<Tile>> storedTiles_;
};

// Draws the tiles of the tile map on its object that lie inside its cell
// bounds: each tile's sprite with its pivot at the cell's anchor, tinted by
// the tile and the map, far rows (higher up) first. Switched off (disabled),
// it draws nothing.
class TilemapRenderer : public Renderer {
public:
    Bounds bounds() const override;
    void CollectDraws(const Camera& camera, DrawCollector& out) override;

private:
    std::vector<Vector3> positions_;
    std::vector<Vector2> uvs_;
    std::vector<Color> colors_;
    std::vector<uint32_t> indices_;
};

}  // namespace engine
