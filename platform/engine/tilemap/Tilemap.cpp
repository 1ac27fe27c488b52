/*
 * Converts between cell coordinates and local or world points, stores tiles by cell, and turns the
 * stored tiles into textured quads. The cell arithmetic lives in static functions that take a
 * layout by value, so a map without a grid runs the same sums on unit cells. A map borrows only
 * layout, size and gap from its grid; world points go through the map's own transform. Painting
 * updates the tile table and the cell bounds, and the renderer reads both through one filtered,
 * sorted list that serves its extents and its draws alike. Storing flattens the table into two
 * parallel arrays, and restoring rebuilds it from them.
 */
#include "engine/tilemap/Tilemap.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/objects/World.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {

// ---- BoundsInt ----------------------------------------------------------------

std::vector<Vector3Int> BoundsInt::allPositionsWithin() const {
    std::vector<Vector3Int> out;
    if (empty()) return out;
    const int64_t count = int64_t(size.x) * size.y * size.z;  // each side below 2^31: no overflow
    if (count > kMaxListed || size.x > kMaxListed || size.y > kMaxListed || size.z > kMaxListed) {
        ReportError(
            "BoundsInt.allPositionsWithin: a box of {0} x {1} x {2} cells is more than {3}; none listed",
            size.x, size.y, size.z, kMaxListed);
        return out;
    }
    out.reserve(size_t(count));
    // The 64-bit counters let a box whose last cell is INT32_MAX finish; a 32-bit counter would
    // overflow on its final step.
    for (int64_t z = position.z; z < int64_t(position.z) + size.z; ++z)
        for (int64_t y = position.y; y < int64_t(position.y) + size.y; ++y)
            for (int64_t x = position.x; x < int64_t(position.x) + size.x; ++x)
                out.emplace_back(int32_t(x), int32_t(y), int32_t(z));
    return out;
}

// ---- Grid ---------------------------------------------------------------------

Vector3 Grid::CellToLocal(GridCellLayout layout, Vector3 size, Vector3 gap, Vector3 cell) {
    // With size (1.87, 1.31, 1), cell (3, 2, 0) lands at (1 · 0.935, 5 · 0.655) = (0.935, 3.275).
    if (layout == GridCellLayout::Isometric)
        return {(cell.x - cell.y) * size.x * 0.5f, (cell.x + cell.y) * size.y * 0.5f, cell.z * size.z};
    return {cell.x * (size.x + gap.x), cell.y * (size.y + gap.y), cell.z * (size.z + gap.z)};
}

Vector3 Grid::LocalToCellInterpolated(GridCellLayout layout, Vector3 size, Vector3 gap, Vector3 local) {
    // A zero extent on an axis puts every point in cell 0 of that axis.
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    // Inverts the isometric sums: dividing by the half sizes gives the difference and the sum of
    // the cell axes. For (0.935, 3.275) with size (1.87, 1.31) these are 1 and 5, so x = (1 + 5) /
    // 2 = 3 and y = (5 − 1) / 2 = 2.
    if (layout == GridCellLayout::Isometric) {
        const float a = div(local.x, size.x * 0.5f);  // x − y
        const float b = div(local.y, size.y * 0.5f);  // x + y
        return {(a + b) * 0.5f, (b - a) * 0.5f, div(local.z, size.z)};
    }
    return {div(local.x, size.x + gap.x), div(local.y, size.y + gap.y), div(local.z, size.z + gap.z)};
}

namespace {
int32_t CellOf(float v) {
    // Floor, not truncation, keeps negative cells apart from cell 0: −0.5 gives −1. The small
    // offset lifts 2.99995 to cell 3. The range test below is written as a negation because NaN
    // fails both comparisons and so takes the cell 0 path too.
    const float f = std::floor(v + 1e-4f);
    // Points beyond the int range (or not numbers) go to cell 0 rather than an undefined cast.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
    return int32_t(f);
}
Vector3Int CellOf(Vector3 v) {
    return {CellOf(v.x), CellOf(v.y), CellOf(v.z)};
}
}  // namespace

Vector3 Grid::CellToLocal(Vector3Int cell) const {
    return CellToLocal(cellLayout_, cellSize_, cellGap_, cell);
}
Vector3 Grid::LocalToCellInterpolated(Vector3 local) const {
    return LocalToCellInterpolated(cellLayout_, cellSize_, cellGap_, local);
}
// With a z size and z gap of 0, as by default, the result is in z cell 0 whatever the point's z.
Vector3Int Grid::LocalToCell(Vector3 local) const {
    return CellOf(LocalToCellInterpolated(local));
}
Vector3 Grid::CellToWorld(Vector3Int cell) const {
    return transform()->TransformPoint(CellToLocal(cell));
}
Vector3Int Grid::WorldToCell(Vector3 world) const {
    return LocalToCell(transform()->InverseTransformPoint(world));
}

// ---- Tile ---------------------------------------------------------------------

Tile* Tile::Create(Sprite* sprite, std::string name) {
    auto t = std::make_unique<Tile>();
    // The sprite is only read when no name was given and it is alive; otherwise the name passed in
    // is used, even if empty.
    t->name(name.empty() && engine::IsAlive(static_cast<const Object*>(sprite)) ? sprite->name()
                                                                                : std::move(name));
    t->sprite_ = sprite;
    t->SetRuntimeTypeGetter(&rt::TypeOf<Tile>);
    // Ownership moves to the world here, so the caller gets a plain pointer it must not delete.
    return static_cast<Tile*>(detail::World::Get().AdoptObject(std::move(t)));
}

// ---- Tilemap ------------------------------------------------------------------

namespace {
// The corner past a cell, saturating at the int range (a cell at INT32_MAX
// then lies outside its own bounds rather than wrapping them).
int32_t After(int32_t v) {
    return v == INT32_MAX ? v : v + 1;
}
Vector3Int Next(Vector3Int c) {
    return {After(c.x), After(c.y), After(c.z)};
}
// The extent from lo to hi, saturating at the int range.
int32_t Span1(int32_t lo, int32_t hi) {
    // The difference is taken in 64 bits because INT32_MIN to INT32_MAX spans 4294967295, which
    // does not fit an int32_t.
    const int64_t d = int64_t(hi) - lo;
    return d > INT32_MAX ? INT32_MAX : int32_t(d);
}
Vector3Int Span(Vector3Int lo, Vector3Int hi) {
    return {Span1(lo.x, hi.x), Span1(lo.y, hi.y), Span1(lo.z, hi.z)};
}
Vector3Int Max3(Vector3Int a, Vector3Int b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
}  // namespace

// Looked up on every call and not cached, so a grid added or a parent changed takes effect at the
// next conversion.
Grid* Tilemap::layoutGrid() const {
    if (auto* g = GetComponent<Grid>()) return g;
    return GetComponentInParent<Grid>(true);
}

void Tilemap::SetTile(Vector3Int cell, Tile* tile) {
    // Clearing a cell leaves the bounds as they were; CompressBounds is what shrinks them.
    if (!tile) {
        tiles_.erase(KeyOf(cell));
        return;
    }
    tiles_[KeyOf(cell)] = tile;
    // Empty bounds are replaced, not merged, or their meaningless position would stretch the new
    // box.
    if (bounds_.empty()) {
        bounds_ = BoundsInt(cell, Next(cell) - cell);
    } else if (!bounds_.Contains(cell)) {
        const Vector3Int lo{std::min(bounds_.position.x, cell.x), std::min(bounds_.position.y, cell.y),
                            std::min(bounds_.position.z, cell.z)};
        // Merges corners, not sizes. Bounds at (0, 0, 0) of size (2, 2, 1) given cell (4, −1, 0)
        // get lo (0, −1, 0) and hi (5, 2, 1), so the size becomes (5, 3, 1).
        const Vector3Int hi = Max3(bounds_.max(), Next(cell));
        bounds_ = BoundsInt(lo, Span(lo, hi));
    }
}

Tile* Tilemap::GetTile(Vector3Int cell) const {
    auto it = tiles_.find(KeyOf(cell));
    return it == tiles_.end() ? nullptr : it->second.get();
}

Sprite* Tilemap::GetSprite(Vector3Int cell) const {
    Tile* t = GetTile(cell);
    return t ? t->sprite() : nullptr;
}

// Counts by walking the tiles, since the table may hold entries whose handle yields null, which
// the walk skips. OnBeforeStore relies on this count matching its own walk.
int32_t Tilemap::GetUsedTilesCount() const {
    int32_t n = 0;
    ForEachTile([&](Vector3Int, Tile*) { ++n; });
    return n;
}

void Tilemap::ClearAllTiles() {
    tiles_.clear();
    bounds_ = {};
}

void Tilemap::CompressBounds() {
    bool any = false;
    Vector3Int lo, hi;
    ForEachTile([&](Vector3Int c, Tile*) {
        // The first tile seeds both corners, so the origin is not pulled into the box. Tiles at
        // (5, 5, 0) and (7, 6, 0) give lo (5, 5, 0), hi (8, 7, 1) and size (3, 2, 1).
        if (!any) {
            lo = c;
            hi = Next(c);
            any = true;
            return;
        }
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = Max3(hi, Next(c));
    });
    bounds_ = any ? BoundsInt(lo, Span(lo, hi)) : BoundsInt();
}

// Takes fractional cells so that an anchor can be added before the layout is applied. Without a
// grid the z size is 0, so all z layers share local z 0.
Vector3 Tilemap::CellToLocalF(Vector3 cell) const {
    if (Grid* g = layoutGrid()) return Grid::CellToLocal(g->cellLayout(), g->cellSize(), g->cellGap(), cell);
    return Grid::CellToLocal(GridCellLayout::Rectangle, {1, 1, 0}, {}, cell);
}

Vector3 Tilemap::cellSize() const {
    const Grid* g = layoutGrid();
    return g ? g->cellSize() : Vector3(1, 1, 0);
}

Vector3 Tilemap::CellToLocal(Vector3Int cell) const {
    return CellToLocalF(cell);
}

Vector3Int Tilemap::LocalToCell(Vector3 local) const {
    if (Grid* g = layoutGrid())
        return CellOf(Grid::LocalToCellInterpolated(g->cellLayout(), g->cellSize(), g->cellGap(), local));
    return CellOf(Grid::LocalToCellInterpolated(GridCellLayout::Rectangle, {1, 1, 0}, {}, local));
}

Vector3 Tilemap::GetCellCenterLocal(Vector3Int cell) const {
    // The anchor is added in cell units, which suits either layout. In the isometric example,
    // (3.5, 2.5, 0) gives (0.935, 3.93), half a cell height above the corner of (3, 2, 0).
    return CellToLocalF(Vector3(cell) + tileAnchor);
}

Vector3 Tilemap::CellToWorld(Vector3Int cell) const {
    return transform()->TransformPoint(CellToLocal(cell));
}
Vector3Int Tilemap::WorldToCell(Vector3 world) const {
    return LocalToCell(transform()->InverseTransformPoint(world));
}

void Tilemap::OnBeforeStore() {
    const int32_t n = GetUsedTilesCount();
    // Both arrays are sized by the same walk that fills them, so the index stays in range and each
    // cell shares its index with its tile.
    storedCells_ = rt::ArrayOf<Vector3Int>::New(size_t(n));
    storedTiles_ = rt::ArrayOf<Handle<Tile>>::New(size_t(n));
    size_t i = 0;
    ForEachTile([&](Vector3Int c, Tile* t) {
        storedCells_.Set(i, c);
        storedTiles_.Set(i, Handle<Tile>(t));
        ++i;
    });
}

// Cells and tiles pair by place; a longer list's extra entries are dropped
// (reported), a missing tile leaves its cell empty.
void Tilemap::OnAfterRestore() {
    tiles_.clear();
    const size_t cells = storedCells_.Count(), tiles = storedTiles_.Count();
    if (cells != tiles)
        ReportError("Tilemap: the stored map has {0} cells but {1} tiles; only the first {2} pairs are kept",
                    cells, tiles, std::min(cells, tiles));
    // Writes the table directly and not through SetTile, so the bounds are left untouched. If a
    // cell is listed twice, the later non-null tile wins.
    for (size_t i = 0; i < std::min(cells, tiles); ++i)
        if (Tile* t = storedTiles_[i].get()) tiles_[KeyOf(storedCells_[i])] = t;
    storedCells_ = {};
    storedTiles_ = {};
}

// ---- TilemapRenderer ----------------------------------------------------------

namespace {

Material* DefaultTileMaterial() {
    // One material is shared by the renderers that have none of their own, and it is made again if
    // the handle no longer yields it.
    static Handle<Material> made;
    if (Material* m = made.get()) return m;
    Material* m = Material::Create(Shader::Find("Sprites/Default"), "Sprites-Default");
    made = m;
    return m;
}

// Holds a plain tile pointer, so a list of these is built for each call and not kept.
struct Placed {
    Vector3 anchor;  // local
    Tile* tile;
};

// The drawn tiles of the map in drawing order: far rows (higher local y) first.
std::vector<Placed> DrawnTiles(const Tilemap& map) {
    std::vector<Placed> out;
    const BoundsInt& b = map.cellBounds();
    if (b.empty()) return out;
    map.ForEachTile([&](Vector3Int c, Tile* t) {
        // Callers use the sprite and its texture without a null check, so this filter must stay
        // ahead of them.
        if (b.Contains(c) && t->sprite() && t->sprite()->texture())
            out.push_back({map.GetCellCenterLocal(c), t});
    });
    // Ties in y go left to right. Cells that differ only in z have equal keys, and the stable sort
    // keeps the map's order for them, lower z first.
    std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) {
        if (a.anchor.y != b.anchor.y) return a.anchor.y > b.anchor.y;
        return a.anchor.x < b.anchor.x;
    });
    return out;
}

}  // namespace

Bounds TilemapRenderer::bounds() const {
    const Tilemap* map = GetComponent<Tilemap>();
    const Vector3 here = transform()->position();
    if (!map) return Bounds(here, {});
    bool any = false;
    Bounds out(here, {});
    for (const Placed& p : DrawnTiles(*map)) {
        const Bounds sb = p.tile->sprite()->bounds();
        for (const Vector3 corner : {sb.min(), sb.max()}) {
            const Vector3 w = transform()->TransformPoint(p.anchor + corner);
            // The first point replaces the starting box, so the object's position does not widen
            // the result. With no drawn tile, the box stays a point at that position.
            if (!any) {
                out = Bounds(w, {});
                any = true;
            } else {
                out.Encapsulate(w);
            }
        }
    }
    return out;
}

void TilemapRenderer::CollectDraws(const Camera&, DrawCollector& out) {
    const Tilemap* map = GetComponent<Tilemap>();
    if (!map) return;
    const Material* mat = sharedMaterial();
    if (!mat) mat = DefaultTileMaterial();
    // One item serves the whole map, and only its texture changes per tile. Vertices stay in the
    // map's local space, with the matrix carrying them to the world.
    DrawItem item;
    item.material = mat;
    item.block = HasPropertyBlock() ? &propertyBlock() : nullptr;
    item.localToWorld = transform()->localToWorldMatrix();
    item.sortingLayerID = sortingLayerID_;
    item.sortingOrder = sortingOrder_;
    item.sortPosition = item.localToWorld.GetPosition();
    item.ownerId = sceneObject()->GetInstanceID();
    item.registration = registration_;
    for (const Placed& p : DrawnTiles(*map)) {
        const Sprite* s = p.tile->sprite();
        const float ppu = s->pixelsPerUnit();
        const Vector2 pivot = s->pivot();
        // The pivot is in pixels from the rect's lower left corner. A 64 x 64 rect with pivot (32,
        // 0) at 64 pixels per unit spans x −0.5 to 0.5 and y 0 to 1 around the anchor.
        const float x0 = -pivot.x / ppu, y0 = -pivot.y / ppu;
        const float x1 = (s->rect().width - pivot.x) / ppu, y1 = (s->rect().height - pivot.y) / ppu;
        const Vector4 uv = s->outerUV();
        // Corner order is lower left, lower right, upper left, upper right; the UVs and indices
        // below depend on it. These member buffers are refilled for each tile, which reuses their
        // storage.
        positions_ = {p.anchor + Vector3(x0, y0, 0), p.anchor + Vector3(x1, y0, 0),
                      p.anchor + Vector3(x0, y1, 0), p.anchor + Vector3(x1, y1, 0)};
        uvs_ = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}};
        const Color c = p.tile->color * map->color;
        colors_.assign(4, c);
        // Both triangles run clockwise with x right and y up, sharing the diagonal from corner 0
        // to corner 3. Indices restart at 0 because each tile is added with its own four vertices.
        indices_ = {0, 2, 3, 0, 3, 1};
        item.mainTexture = s->texture();
        out.AddTriangles(item, positions_, uvs_, colors_, indices_);
    }
}

}  // namespace engine
