/*
 * Builds the vertex and index lists of the grid overlays and loads them into meshes.
 * CellWireBuilder draws the outlines of cells with equal corners and repeated lines kept once,
 * finding corners through a table over the cells' block or, where that does not fit, a hash; both
 * ways end in the same line filter. The OverlayMeshes functions fill quads, lattices, frames and
 * collider outlines, and look after the renderer, material and mesh that show them. The builder
 * keeps its tables between builds, so a build has to start with Clear.
 */
#include "grids/diamond/OverlayMeshes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "grids/diamond/IDiamondGrid.h"

namespace BF {

namespace {

uint32_t FloatBits(float f) {
    f += 0.0f;  // -0 and +0 are equal points: one hash
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Each step can be undone, so different keys never mix to the same 64 bits. GrowLines and
// NewLineInSet both take the slot from the low bits and must use the same mix.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Exact on purpose: corners that differ in the last bit stay separate points. It treats -0 and +0
// as equal, which FloatBits has to match.
bool Same(const engine::Vector3& a, const engine::Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

// Frees every corner slot at once: the values of this build lie below the
// next base.
void CellWireBuilder::Clear() {
    // Has to come before points.clear(), which loses the count. With base_ 1 and 100 points the
    // slots hold 1 to 100; base_ becomes 101 and they all read as free.
    base_ += uint32_t(points.size());
    points.clear();
    indexs.clear();
    bounds = engine::Bounds{};
    ends_.clear();
    // The line set has no moving base, so its flags are zeroed, but only after a build that used
    // it. Old keys may stay, as a key counts only where its flag is set.
    if (lineCount_ != 0) std::fill(lineUsed_.begin(), lineUsed_.end(), uint8_t(0));
    lineCount_ = 0;
}

namespace {

// A hash of a point's exact bits, mixed until every bit reaches the top
// ones, which pick the slot (lattice points differ in a few mantissa bits);
// its low half is the slot's tag.
inline uint64_t HashCorner(const engine::Vector3& p) {
    uint64_t h = (uint64_t(FloatBits(p.x)) << 32 | FloatBits(p.y)) ^
                 (uint64_t(FloatBits(p.z)) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 31;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 29;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h;
}

}  // namespace

// Rebuilds the table at a power of two of at least four slots per point, counting the one about to
// come. With 4 points it needs 20 and takes 32; shift_ is then 59, leaving the top 5 bits of the
// hash as the slot.
void CellWireBuilder::GrowCorners() {
    size_t want = 16;
    while (want < (points.size() + 1) * 4) want <<= 1;
    corners_.assign(want, CornerSlot{});
    shift_ = uint32_t(64 - std::countr_zero(want));
    const size_t mask = want - 1;
    // The points are already distinct, so each only seeks a free slot, and its index stays the
    // same.
    for (uint32_t i = 0; i < points.size(); ++i) {
        const uint64_t h = HashCorner(points[i]);
        size_t s = size_t(h >> shift_);
        while (corners_[s].value >= base_) s = (s + 1) & mask;
        corners_[s] = CornerSlot{base_ + i, uint32_t(h)};
    }
}

// Moves the used keys to a table of at least twice lineCount_ + 1 slots, 16 at the least. The
// count stays, since the same keys go over. With 8 lines in 16 slots the next one needs 18, so the
// table becomes 32.
void CellWireBuilder::GrowLines() {
    size_t want = 16;
    while (want < (lineCount_ + 1) * 2) want <<= 1;
    std::vector<uint64_t> keys(want);
    std::vector<uint8_t> used(want, 0);
    const size_t mask = want - 1;
    for (size_t i = 0; i < lineUsed_.size(); ++i) {
        if (!lineUsed_[i]) continue;
        size_t s = size_t(Mix(lineKeys_[i])) & mask;
        while (used[s]) s = (s + 1) & mask;
        keys[s] = lineKeys_[i];
        used[s] = 1;
    }
    lineKeys_.swap(keys);
    lineUsed_.swap(used);
}

// Returns the index of the point equal to p, adding it when there is none. h must be
// HashCorner(p); it does not depend on the table's size, so it may be computed before a growth.
inline int32_t CellWireBuilder::Corner(const engine::Vector3& p, uint64_t h) {
    // Comes first because growing changes the mask, the table's address and shift_. It also keeps
    // free slots in the table, without which the probe below might not end.
    if ((points.size() + 1) * 4 > corners_.size()) GrowCorners();
    const size_t mask = corners_.size() - 1;
    CornerSlot* const table = corners_.data();
    const auto tag = uint32_t(h);
    size_t s = size_t(h >> shift_);
    for (; table[s].value >= base_; s = (s + 1) & mask)
        if (table[s].tag == tag && Same(points[table[s].value - base_], p))
            return int32_t(table[s].value - base_);
    // Written before AddCorner, as points.size() is the new point's index only until it is pushed.
    table[s] = CornerSlot{base_ + uint32_t(points.size()), tag};
    return AddCorner(p);
}

// Keeps ends_ parallel to points and widens the running box. The first point of a build overwrites
// the box of the build before, so Clear need not reset it.
inline int32_t CellWireBuilder::AddCorner(const engine::Vector3& p) {
    const auto index = uint32_t(points.size());
    if (index == 0) {
        lo_ = hi_ = p;
    } else {
        lo_ = engine::Vector3::Min(lo_, p);
        hi_ = engine::Vector3::Max(hi_, p);
    }
    points.push_back(p);
    ends_.emplace_back();
    return int32_t(index);
}

// One slot stands for one lattice place, and role says which corner of the current cell lies
// there: 0 the start, 1 along Y, 2 along X, 3 the far one. Up to four cells reach a place by
// different sums, which rounding may set apart.
inline int32_t CellWireBuilder::LatticeCorner(LatticeSlot& slot, int role, const engine::Vector3& p) {
    // The same way to the same place is the same sum: the same point.
    if (slot.v[role] >= base_) return int32_t(slot.v[role] - base_);
    for (int k = 0; k < 4; ++k)
        if (k != role && slot.v[k] >= base_ && Same(points[slot.v[k] - base_], p)) {
            // Remembered under this role as well, so the next lookup by the same role needs no
            // comparison.
            slot.v[role] = slot.v[k];
            return int32_t(slot.v[k] - base_);
        }
    // A sum with different bits becomes a point of its own, just as in the hash lookup.
    slot.v[role] = base_ + uint32_t(points.size());
    return AddCorner(p);
}

// Builds the wire with a direct table in place of the hash. It returns false before adding
// anything, so Build can go on with the hash on empty lists.
bool CellWireBuilder::BuildOnLattice(const DiamondInfo& d, engine::Vector2 posOffset, int32_t multiple,
                                     std::span<const engine::Vector2Int> cells) {
    if (cells.empty() || multiple < 1) return false;
    int64_t x0 = cells[0].x, x1 = x0, y0 = cells[0].y, y1 = y0;
    for (const engine::Vector2Int& c : cells) {
        x0 = std::min<int64_t>(x0, c.x);
        x1 = std::max<int64_t>(x1, c.x);
        y0 = std::min<int64_t>(y0, c.y);
        y1 = std::max<int64_t>(y1, c.y);
    }
    const int64_t m = multiple;
    // The far corners lie m places beyond the last cell, and both ends count. Cells x 2 to 5 with
    // multiple 2 need columns 2 to 7, so w is 6.
    const int64_t w = x1 - x0 + m + 1, h = y1 - y0 + m + 1;
    // A table about the size of the cells' block; scattered cells use the hash.
    const auto n = int64_t(cells.size());
    // The two side limits come first and keep w * h within 64 bits. For 100 cells the table may
    // have up to 4496 slots.
    if (w > (int64_t(1) << 24) || h > (int64_t(1) << 24) || w * h > 4 * n + 4096) return false;

    // Every coordinate of every corner, exact sums included, is at most
    // `reach` in size; each computed corner lies within `err` of its exact
    // lattice point in x and in y (a handful of roundings of numbers no
    // larger than reach). Two places differ by at least em * sigma (sigma:
    // the least stretch of the two axes), so with em * sigma well above
    // 2 * err two corners at different places are never equal.
    const double em = d.GetSize(multiple), e = d.GetSize(1);
    const double ax = d.xDir.x, ay = d.xDir.y, bx = d.yDir.x, by = d.yDir.y;
    const double lx = double(std::max(std::abs(x0), std::abs(x1 + m)));
    const double ly = double(std::max(std::abs(y0), std::abs(y1 + m)));
    if (lx >= double(1 << 24) || ly >= double(1 << 24)) return false;  // float(x) inexact
    const double dirs = 1 + std::abs(ax) + std::abs(ay) + std::abs(bx) + std::abs(by);
    const double reach =
        std::abs(double(posOffset.x)) + std::abs(double(posOffset.y)) + (em * (lx + ly) + e * 2) * dirs;
    // 0x1p-24 is the relative error of one float rounding, so this allows for sixteen of them at
    // the size of reach.
    const double err = 16 * reach * 0x1p-24;
    const double norm = std::sqrt(ax * ax + ay * ay + bx * bx + by * by);
    // The determinant over the root of the summed squares never exceeds the true least stretch, so
    // the estimate errs low. Parallel axes give 0 and are turned down below.
    const double sigma = norm > 0 ? std::abs(ax * by - ay * bx) / norm : 0;
    if (!std::isfinite(reach) || !std::isfinite(sigma) || !(em * sigma > 8 * err)) return false;

    const size_t area = size_t(w * h);
    // The table only grows. Slots left from an earlier build with another row width hold values
    // below base_, so they are free as well.
    if (lattice_.size() < area) lattice_.resize(area);  // new slots are free (0 < base_)
    const auto fe = float(e);
    const engine::Vector3 X = d.xDir * fe, Y = d.yDir * fe;
    const auto stride = size_t(w), up = size_t(m) * stride, right = size_t(m);
    LatticeSlot* const table = lattice_.data();
    for (const engine::Vector2Int& cell : cells) {
        engine::Vector3 c0 = d.GetPosition(cell.x, cell.y, multiple);
        c0.x += posOffset.x;
        c0.y += posOffset.y;
        // The order of the sums must match the one in Build: corners are compared bit by bit, and
        // another order may round differently.
        const engine::Vector3 c1 = c0 + Y, c2 = c0 + X, c3 = c0 + Y + X;
        // With x0 2, y0 0, w 6 and multiple 2, cell (4, 1) gets slot 8; its far corner is at 8 +
        // 12 + 2 = 22, which is row 3, column 4, the place (6, 3).
        const size_t s = size_t(int64_t(cell.y) - y0) * stride + size_t(int64_t(cell.x) - x0);
        const int32_t i0 = LatticeCorner(table[s], 0, c0), i1 = LatticeCorner(table[s + up], 1, c1),
                      i2 = LatticeCorner(table[s + right], 2, c2),
                      i3 = LatticeCorner(table[s + up + right], 3, c3);
        AddCellLines(i0, i1, i2, i3);
    }
    bounds.SetMinMax(lo_, hi_);
    return true;
}

// Adds the key and returns true, or returns false when it is there already. Growing first leaves
// at least half the slots free, so the probe ends.
bool CellWireBuilder::NewLineInSet(uint64_t key) {
    if ((lineCount_ + 1) * 2 > lineUsed_.size()) GrowLines();
    const size_t mask = lineUsed_.size() - 1;
    size_t s = size_t(Mix(key)) & mask;
    while (lineUsed_[s]) {
        if (lineKeys_[s] == key) return false;
        s = (s + 1) & mask;
    }
    lineKeys_[s] = key;
    lineUsed_[s] = 1;
    ++lineCount_;
    return true;
}

// Tells whether the line from i to j is new and records it. The first three far ends sit with the
// corner itself, which spares most lookups in the set; later ones go there.
inline bool CellWireBuilder::NewLine(int32_t i, int32_t j) {
    Ends& e = ends_[size_t(i)];
    for (int32_t k = 0; k < e.n; ++k)
        if (e.j[k] == j) return false;
    if (e.n < 3) {
        // Kept with the corner only while nothing went to the set for it:
        // a full corner's further ends are all in the set.
        e.j[e.n++] = j;
        return true;
    }
    // Keys of 64 bits: past 65,536 corners a 16-bit shift would merge lines
    // of different corners.
    return NewLineInSet(uint64_t(uint32_t(i)) << 32 | uint32_t(j));
}

// The four edges of a cell from its corner indices, each line kept once.
inline void CellWireBuilder::AddCellLines(int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    // Each edge runs along +Y or +X, so two neighbours give a shared edge in the same direction
    // and the reverse pair needs no check. Two adjacent cells with equal shared corners give 6
    // points and 7 lines.
    const int32_t ends[4][2] = {{i0, i1}, {i0, i2}, {i1, i3}, {i2, i3}};
    for (const auto& e : ends)
        if (NewLine(e[0], e[1])) {
            indexs.push_back(e[0]);
            indexs.push_back(e[1]);
        }
}

// Replaces the lists and bounds with the wire of the given cells. With byLattice the direct table
// is tried first; the hash takes over when it declines.
void CellWireBuilder::Build(const DiamondInfo& d, engine::Vector2 posOffset, int32_t multiple,
                            std::span<const engine::Vector2Int> cells, bool byLattice) {
    Clear();
    // At most four corners, four lines a cell: reserved once, kept after. A
    // base that could pass 32 bits with this build's corners starts again at
    // 1 over a zeroed table.
    const uint64_t most = uint64_t(cells.size()) * 4;
    if (uint64_t(base_) + most >= uint64_t(UINT32_MAX)) {
        std::fill(corners_.begin(), corners_.end(), CornerSlot{});
        std::fill(lattice_.begin(), lattice_.end(), LatticeSlot{});
        base_ = 1;
    }
    points.reserve(size_t(most));
    ends_.reserve(size_t(most));
    indexs.reserve(size_t(most) * 2);
    if (byLattice && BuildOnLattice(d, posOffset, multiple, cells)) return;
    const float e = d.GetSize(1);
    const engine::Vector3 X = d.xDir * e;
    const engine::Vector3 Y = d.yDir * e;
    // The corners of a cell a few ahead are computed and their slots
    // fetched while this one is looked up: the table is too large to stay
    // in the nearest cache.
    struct Pending {
        engine::Vector3 c[4];
        uint64_t h[4];
    };
    constexpr size_t kAhead = 8;
    Pending ring[kAhead];
    // The fetch is only a hint: if the table grows before the lookup, the slot is worked out again
    // from the stored hash.
    auto prepare = [&](const engine::Vector2Int& cell, Pending& q) {
        engine::Vector3 c0 = d.GetPosition(cell.x, cell.y, multiple);
        c0.x += posOffset.x;
        c0.y += posOffset.y;
        q.c[0] = c0;
        q.c[1] = c0 + Y;
        q.c[2] = c0 + X;
        q.c[3] = c0 + Y + X;
        for (int k = 0; k < 4; ++k) {
            q.h[k] = HashCorner(q.c[k]);
            if (!corners_.empty()) __builtin_prefetch(&corners_[size_t(q.h[k] >> shift_)]);
        }
    };
    const size_t n = cells.size();
    for (size_t k = 0; k < std::min(n, kAhead); ++k) prepare(cells[k], ring[k]);
    for (size_t k = 0; k < n; ++k) {
        Pending& q = ring[k % kAhead];
        const int32_t i0 = Corner(q.c[0], q.h[0]), i1 = Corner(q.c[1], q.h[1]), i2 = Corner(q.c[2], q.h[2]),
                      i3 = Corner(q.c[3], q.h[3]);
        // Reuses the entry just looked up, so it must follow the four lookups. With 20 cells, step
        // 3 reads ring[3] and then puts cell 11 there.
        if (k + kAhead < n) prepare(cells[k + kAhead], q);
        AddCellLines(i0, i1, i2, i3);
    }
    // Without points lo_ and hi_ still hold an earlier build's box, so the bounds stay as Clear
    // left them.
    if (!points.empty()) bounds.SetMinMax(lo_, hi_);
}

namespace OverlayMeshes {

// Fills only the handles that are empty, taking a component already on the object before adding
// one. Without a scene object both stay as they are.
void FindRenderer(engine::Component& owner, engine::Handle<engine::MeshRenderer>& renderer,
                  engine::Handle<engine::MeshFilter>& filter) {
    engine::SceneObject* go = owner.sceneObject();
    if (!go) return;
    if (!filter) {
        filter = go->GetComponent<engine::MeshFilter>();
        if (!filter) filter = go->AddComponent<engine::MeshFilter>();
    }
    if (!renderer) {
        renderer = go->GetComponent<engine::MeshRenderer>();
        if (!renderer) renderer = go->AddComponent<engine::MeshRenderer>();
    }
}

// The shader function is called only when a material has to be made, and only then does the
// renderer receive it. A material already held is returned unchanged.
engine::Material* ReadyMaterial(engine::Handle<engine::Material>& material, engine::Shader* (*shader)(),
                                engine::MeshRenderer* renderer, const char* name) {
    if (!material) {
        material = engine::Material::Create(shader(), name);
        if (renderer) renderer->sharedMaterial(material.get());
    }
    return material.get();
}

// Returns an empty mesh ready for filling: made once and marked dynamic, then cleared and reused.
// The filter is written only when it shows another mesh; asOwnMesh picks the setter.
engine::Mesh* ReadyMesh(engine::Handle<engine::Mesh>& mesh, engine::MeshFilter* filter, bool asOwnMesh,
                        const char* name) {
    if (!mesh) {
        mesh = engine::Mesh::Create(name);
        mesh->MarkDynamic();
    } else {
        mesh->Clear();
    }
    if (filter && filter->sharedMesh() != mesh.get()) {
        if (asOwnMesh)
            filter->mesh(mesh.get());
        else
            filter->sharedMesh(mesh.get());
    }
    return mesh.get();
}

void Load(engine::Mesh& mesh, std::span<const engine::Vector3> points,
          std::span<const engine::Color32> colors, std::span<const engine::Vector2> uvs,
          std::span<const int32_t> indexs, engine::MeshTopology topology, engine::IndexFormat format,
          const engine::Bounds* bounds) {
    mesh.Clear();
    // Set ahead of the indices, which are stored in this format.
    mesh.indexFormat(format);
    mesh.SetVertices(points);
    // The cleared mesh has neither: empty lists need no call.
    if (!colors.empty()) mesh.SetColors(colors);
    if (!uvs.empty()) mesh.SetUVs(0, uvs);
    // A caller with bounds passes false as the last argument and has its own box set, but only
    // once the indices were accepted.
    if (mesh.SetIndices(indexs, topology, 0, bounds == nullptr) && bounds) mesh.bounds(*bounds);
}

// Resetting the handles lets ReadyMaterial and ReadyMesh make new objects later, and makes a
// second call do nothing.
void DestroyMade(engine::Handle<engine::Material>& material, engine::Handle<engine::Mesh>& mesh) {
    if (engine::Material* m = material.get()) engine::Object::Destroy(m);
    if (engine::Mesh* m = mesh.get()) engine::Object::Destroy(m);
    material.reset();
    mesh.reset();
}

// Replaces the lists, unlike the fillers below that append. The sizes are set before the raw
// pointers are taken, so these stay valid throughout.
void FillCellQuads(const DiamondInfo& d, std::span<const DiamondsMeshData> records,
                   std::vector<engine::Vector3>& points, std::vector<engine::Color32>& colors,
                   std::vector<int32_t>& indexs) {
    points.resize(records.size() * 4);
    colors.resize(records.size() * 4);
    indexs.resize(records.size() * 6);
    engine::Vector3* p = points.data();
    engine::Color32* c = colors.data();
    int32_t* t = indexs.data();
    int32_t k4 = 0;
    for (const DiamondsMeshData& r : records) {
        const float e = d.GetSize(r.multiple);
        const engine::Vector3 y = d.yDir * e, x = d.xDir * e;
        p[0] = r.start;
        p[1] = r.start + y;
        p[2] = r.start + x;
        p[3] = r.start + y + x;
        c[0] = c[1] = c[2] = c[3] = r.color;
        // Two triangles with the same winding share the diagonal from corner 1 to corner 2. The
        // second record gets 4, 5, 6 and 5, 7, 6.
        t[0] = k4;
        t[1] = k4 + 1;
        t[2] = k4 + 2;
        t[3] = k4 + 1;
        t[4] = k4 + 3;
        t[5] = k4 + 2;
        p += 4;
        c += 4;
        t += 6;
        k4 += 4;
    }
}

// Appends the lines of a whole grid, and returns false with the lists untouched when a count or
// multiple is below 1 or there are too many lines.
bool FillLattice(const DiamondInfo& d, int32_t xCount, int32_t yCount, int32_t multiple,
                 engine::Vector2 start, engine::Color32 color, std::vector<engine::Vector3>& points,
                 std::vector<engine::Color32>& colors, std::vector<int32_t>& indexs) {
    if (xCount <= 0 || yCount <= 0 || multiple < 1) return false;
    // Widened before adding, so large counts cannot overflow. A grid of 3 by 2 has 4 + 3 = 7 lines
    // and 14 points.
    const int64_t lines = int64_t(xCount) + 1 + int64_t(yCount) + 1;
    if (lines > kMaxLatticeLines) return false;
    points.reserve(points.size() + size_t(2 * lines));
    colors.reserve(colors.size() + size_t(2 * lines));
    indexs.reserve(indexs.size() + size_t(2 * lines));
    const float e = d.size * (1.0f / float(multiple));
    const engine::Vector3 S(start.x, start.y, 0);
    auto add = [&](const engine::Vector3& a, const engine::Vector3& b) {
        // Counted from the list as it stands, so the lattice can follow points that are already
        // there.
        const auto n = int32_t(points.size());
        points.push_back(a);
        points.push_back(b);
        colors.push_back(color);
        colors.push_back(color);
        indexs.push_back(n);
        indexs.push_back(n + 1);
    };
    const engine::Vector3 stepX = d.xDir * e, stepY = d.yDir * e;
    const engine::Vector3 alongY = d.yDir * (float(yCount) * e), alongX = d.xDir * (float(xCount) * e);
    engine::Vector3 s = S;
    for (int64_t i = 0; i <= xCount; ++i) {
        add(s, s + alongY);
        s = s + stepX;
    }
    s = S;
    for (int64_t j = 0; j <= yCount; ++j) {
        add(s, s + alongX);
        s = s + stepY;
    }
    return true;
}

// Adds one quad over the whole layer, its counts taken as cells of multiple 1. The indices start
// at 0 whatever points holds, so points must be empty on entry.
void FillLayerQuad(const DiamondInfo& d, engine::Vector2 offset, int32_t xCount, int32_t yCount,
                   std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) {
    const engine::Vector3 o(offset.x, offset.y, 0);
    points.push_back(o);
    points.push_back(o + d.GetPosition(0, yCount, 1));
    points.push_back(o + d.GetPosition(xCount, 0, 1));
    points.push_back(o + d.GetPosition(xCount, yCount, 1));
    for (int32_t i : {0, 1, 2, 1, 3, 2}) indexs.push_back(i);
}

// As FillLayerQuad, but from a given start and with the sides computed from size directly; points
// must be empty here too.
void FillRangeQuad(const DiamondInfo& d, engine::Vector3 start, int32_t xCount, int32_t yCount,
                   std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) {
    const float s = d.size;
    const engine::Vector3 y = d.yDir * s * float(yCount), x = d.xDir * s * float(xCount);
    points.push_back(start);
    points.push_back(start + y);
    points.push_back(start + x);
    points.push_back(start + y + x);
    for (int32_t i : {0, 1, 2, 1, 3, 2}) indexs.push_back(i);
}

// Writes the corners in order around the outline, not in the order of the quads. The result is the
// offset at which the caller has to place them: zero at scale 1, else the centre of their box.
engine::Vector2 ColliderOutline(const DiamondInfo& d, int32_t xCount, int32_t yCount, float scale,
                                std::array<engine::Vector2, 4>& out) {
    const float s = d.size;
    const engine::Vector2 X(d.xDir.x, d.xDir.y), Y(d.yDir.x, d.yDir.y);
    out[0] = engine::Vector2(0, 0);
    out[1] = X * s * float(xCount);
    out[2] = X * s * float(xCount) + Y * s * float(yCount);
    out[3] = Y * s * float(yCount);
    if (scale == 1.0f) return engine::Vector2(0, 0);
    engine::Vector2 mn = out[0], mx = out[0];
    for (const engine::Vector2& p : out) {
        mn = engine::Vector2(std::min(mn.x, p.x), std::min(mn.y, p.y));
        mx = engine::Vector2(std::max(mx.x, p.x), std::max(mx.y, p.y));
    }
    const engine::Vector2 c = (mn + mx) / 2.0f;
    // Scaled about the centre and left relative to it. With unit axes, size 1, 4 by 2 cells and
    // scale 0.5, c is (2, 1) and the corners run from (-1, -0.5) to (1, 0.5).
    for (engine::Vector2& p : out) p = (p - c) * scale;
    return c;
}

void AddRect(const engine::Sprite& sprite, engine::Vector2 start, bool isFlipX,
             std::vector<engine::Vector3>& points, std::vector<engine::Vector2>& uvs,
             std::vector<int32_t>& indexs) {
    const engine::Rect r = sprite.rect();
    // Half extents, so that start is the quad's centre: a rect of 200 by 100 gives a quad of 2 by
    // 1.
    const float hw = r.width * 0.005f, hh = r.height * 0.005f;
    const auto n = int32_t(points.size());
    points.emplace_back(start.x - hw, start.y + hh, 0.0f);
    points.emplace_back(start.x + hw, start.y + hh, 0.0f);
    points.emplace_back(start.x - hw, start.y - hh, 0.0f);
    points.emplace_back(start.x + hw, start.y - hh, 0.0f);
    const std::array<engine::Vector2, 4> uv = sprite.uv();
    if (isFlipX) {
        // Swaps left and right within the upper and the lower pair, which mirrors the picture
        // while the points and the winding stay.
        uvs.push_back(uv[1]);
        uvs.push_back(uv[0]);
        uvs.push_back(uv[3]);
        uvs.push_back(uv[2]);
    } else {
        uvs.insert(uvs.end(), uv.begin(), uv.end());
    }
    for (int32_t i : {n, n + 3, n + 2, n, n + 1, n + 3}) indexs.push_back(i);
}

// Appends one sprite quad per border cell. The checks come before the first piece, so a call that
// raises leaves the lists as they were.
void FillLockFrame(const DiamondInfo& d, engine::Vector2 posOffset, int32_t multiple, int32_t w, int32_t h,
                   std::span<const engine::Sprite* const> sprites, std::span<const engine::Vector2> offsets,
                   std::vector<engine::Vector3>& points, std::vector<engine::Vector2>& uvs,
                   std::vector<int32_t>& indexs) {
    if (sprites.size() < 5 || offsets.size() < 5)
        throw std::out_of_range("LockAreaRenderer needs five sprites and five offsets");
    for (size_t i = 0; i < 5; ++i)
        if (!sprites[i])
            throw std::invalid_argument("LockAreaRenderer: sprite " + std::to_string(i) + " is missing");
    const float half = d.GetSize(1) * 0.5f;
    // Half a cell along both axes, which takes a position from the cell's start corner to its
    // middle.
    const engine::Vector3 diag = (d.xDir + d.yDir) * half;
    auto pos = [&](int32_t x, int32_t y) {
        engine::Vector3 p = d.GetPosition(x, y, multiple);
        p.x += posOffset.x;
        p.y += posOffset.y;
        p = p + diag;
        return engine::Vector2(p.x, p.y);
    };
    auto piece = [&](size_t k, int32_t x, int32_t y, bool flip) {
        AddRect(*sprites[k], pos(x, y) + offsets[k], flip, points, uvs, indexs);
    };
    // Corners go round from (0, 0), the third one mirrored. The runs below leave them out: 4 by 3
    // cells give 4 corners and 6 edge pieces, and a side of 2 or less has no run.
    piece(0, 0, 0, false);
    piece(1, w - 1, 0, false);
    piece(2, w - 1, h - 1, true);
    piece(3, 0, h - 1, false);
    // Four runs, each a loop of its own.
    for (int32_t i = 1; i <= w - 2; ++i) piece(4, i, 0, false);
    for (int32_t i = 1; i <= w - 2; ++i) piece(4, i, h - 1, false);
    // The sides along y use the same edge sprite, mirrored.
    for (int32_t i = 1; i <= h - 2; ++i) piece(4, 0, i, true);
    for (int32_t i = 1; i <= h - 2; ++i) piece(4, w - 1, i, true);
}

// Lists the set cells with rows going up, each row in the order ForEach gave it. Set cells (0, 0),
// (2, 0), (1, 1) arrive as (1, 1), (0, 0), (2, 0); the full reversal gives (2, 0), (0, 0), (1, 1),
// and reversing each row restores (0, 0), (2, 0).
void SetCellsByRow(const IDiamondGrid& layer, std::vector<engine::Vector2Int>& cells) {
    cells.clear();
    // ForEach walks the held rows from the top down; each row's run is
    // reversed into place afterwards.
    layer.ForEach([&](int32_t x, int32_t y, bool set) {
        if (set) cells.push_back({x, y});
    });
    std::reverse(cells.begin(), cells.end());
    for (auto a = cells.begin(); a != cells.end();) {
        // The cell at a matches its own row, so b lies past a and the loop moves on.
        auto b = std::find_if(a, cells.end(), [&](const engine::Vector2Int& c) { return c.y != a->y; });
        std::reverse(a, b);
        a = b;
    }
}

}  // namespace OverlayMeshes

}  // namespace BF
