#pragma once
// The geometry of the grid overlays, as plain array fills: cell wires with
// shared corners and edges, filled cell quads, the line lattice, the quad
// over a whole layer, the click outline and the framed outline of a locked
// area. The overlay components call these and load the arrays into their
// meshes; tests and benchmarks read the arrays directly.
//
// Everything here keeps its scratch between calls (cleared, not freed), so a
// warm rebuild allocates nothing. Main thread only.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "grids/diamond/DiamondInfo.h"

#include "engine/objects/Object.h"
#include "engine/render/Mesh.h"

namespace engine {
class Component;
class Material;
class MeshFilter;
class MeshRenderer;
class Shader;
class Sprite;
}  // namespace engine

namespace BF {

// One filled cell quad: its corner in the grid's local space, colour and
// subdivision.
struct DiamondsMeshData {
    engine::Vector3 start;
    engine::Color32 color;
    int32_t multiple = 1;
};

// The wires of listed cells, one vertex per distinct corner (exactly equal
// points) and one line per distinct (i, j) pair of corner indices.
class CellWireBuilder {
public:
    // Corner c0 of a cell is the geometry's GetPosition(x, y, multiple) plus
    // posOffset; c1 = c0 + Y, c2 = c0 + X, c3 = c0 + Y + X with X and Y the
    // unit axes times the whole cell edge. Lines (c0, c1), (c0, c2), (c1, c3),
    // (c2, c3) in this order, each only once.
    // byLattice false: always through the hash of the points (tests compare
    // both ways).
    void Build(const DiamondInfo& d, engine::Vector2 posOffset, int32_t multiple,
               std::span<const engine::Vector2Int> cells, bool byLattice = true);
    void Clear();

    std::vector<engine::Vector3> points;
    std::vector<int32_t> indexs;  // pairs of corner indices
    // The box of the points (empty when there are none), from their exact
    // least and greatest coordinates.
    engine::Bounds bounds;

private:
    int32_t Corner(const engine::Vector3& p, uint64_t hash);
    // The corners found by their lattice place instead of a hash; false
    // (nothing done) when that cannot give the same answer or would need a
    // table far larger than the cells.
    bool BuildOnLattice(const DiamondInfo& d, engine::Vector2 posOffset, int32_t multiple,
                        std::span<const engine::Vector2Int> cells);
    struct LatticeSlot;
    int32_t LatticeCorner(LatticeSlot& slot, int role, const engine::Vector3& p);
    int32_t AddCorner(const engine::Vector3& p);
    // True (and recorded) when the line (i, j) was not seen in this build.
    bool NewLine(int32_t i, int32_t j);
    void AddCellLines(int32_t i0, int32_t i1, int32_t i2, int32_t i3);
    bool NewLineInSet(uint64_t key);
    void GrowCorners();
    void GrowLines();

    // Corners: open addressing over slots of an index and a tag, power-of-two
    // capacity, at most a quarter full, kept between builds. A slot holds
    // base_ + index; any value below base_ is free, so a new build frees
    // every slot by moving base_ past the last build's values instead of
    // clearing the table.
    struct CornerSlot {
        uint32_t value = 0;
        uint32_t tag = 0;  // low bits of the hash: most other points fail here
    };
    std::vector<CornerSlot> corners_;
    uint32_t base_ = 1;
    uint32_t shift_ = 32;      // 64 - log2(capacity), for the multiplicative hash
    engine::Vector3 lo_, hi_;  // least and greatest coordinates so far
    // Lines by their first corner: up to three ends kept with the corner
    // (a lattice corner starts at most four lines, mostly two), the rest in
    // a set of 64-bit keys (i << 32) | j.
    struct Ends {
        int32_t n = 0;
        int32_t j[3] = {0, 0, 0};
    };
    std::vector<Ends> ends_;
    // Corners by lattice place: a cell's corners sit at lattice places
    // (x, y), (x, y + m), (x + m, y) and (x + m, y + m) for multiple m, and
    // each of the four is computed its own way (c0 to c3), so one place holds
    // up to four distinct points, one for each way (a value as in the corner
    // slots: base_ + index). When the places lie far enough apart for the
    // rounding of the sums, points at different places are never equal, and
    // a point needs comparing with the other ways of its own place only.
    struct LatticeSlot {
        uint32_t v[4] = {0, 0, 0, 0};
    };
    std::vector<LatticeSlot> lattice_;
    std::vector<uint64_t> lineKeys_;
    std::vector<uint8_t> lineUsed_;
    size_t lineCount_ = 0;
};

class IDiamondGrid;

namespace OverlayMeshes {

// The set cells of a layer, rows from 0, x ascending; only the cells its
// storage holds (hand-written counts may claim more or fewer).
void SetCellsByRow(const IDiamondGrid& layer, std::vector<engine::Vector2Int>& cells);

// Index counts at which a mesh needs 32-bit indices.
constexpr size_t kIndices16 = 65536;

// The mesh renderer and filter of the component's object, added when missing.
void FindRenderer(engine::Component& owner, engine::Handle<engine::MeshRenderer>& renderer,
                  engine::Handle<engine::MeshFilter>& filter);
// A material of its own for the component, made once with the shader (looked
// up only then) and set
// as the renderer's shared material.
engine::Material* ReadyMaterial(engine::Handle<engine::Material>& material, engine::Shader* (*shader)(),
                                engine::MeshRenderer* renderer, const char* name);
// The overlay's mesh: made once, marked dynamic and given to the filter (as
// its own mesh or as the shared one); later calls clear it and give it back
// to a filter that lost it.
engine::Mesh* ReadyMesh(engine::Handle<engine::Mesh>& mesh, engine::MeshFilter* filter, bool asOwnMesh,
                        const char* name);
// Sets the arrays into a cleared mesh (empty colour or uv lists leave those
// attributes empty), with the index width given. The mesh's bounds are the
// ones given (they must hold every indexed point), else computed by the mesh.
void Load(engine::Mesh& mesh, std::span<const engine::Vector3> points,
          std::span<const engine::Color32> colors, std::span<const engine::Vector2> uvs,
          std::span<const int32_t> indexs, engine::MeshTopology topology, engine::IndexFormat format,
          const engine::Bounds* bounds = nullptr);
// Destroys what a component made.
void DestroyMade(engine::Handle<engine::Material>& material, engine::Handle<engine::Mesh>& mesh);

// Quads of the records: vertices 4k..4k+3 = start, start + Y, start + X,
// start + Y + X (X, Y the axes times GetSize(multiple)), triangles
// (4k, 4k+1, 4k+2) and (4k+1, 4k+3, 4k+2).
void FillCellQuads(const DiamondInfo& d, std::span<const DiamondsMeshData> records,
                   std::vector<engine::Vector3>& points, std::vector<engine::Color32>& colors,
                   std::vector<int32_t>& indexs);

// The lattice of xCount x yCount cells from start at edge size / multiple:
// xCount + 1 lines along y, then yCount + 1 along x, two vertices each.
// False (nothing appended) for a count of 0 or less, a multiple below 1 or
// more than kMaxLatticeLines lines.
constexpr int64_t kMaxLatticeLines = int64_t(1) << 20;
bool FillLattice(const DiamondInfo& d, int32_t xCount, int32_t yCount, int32_t multiple,
                 engine::Vector2 start, engine::Color32 color, std::vector<engine::Vector3>& points,
                 std::vector<engine::Color32>& colors, std::vector<int32_t>& indexs);

// The four corners o, o + P(0, yCount), o + P(xCount, 0), o + P(xCount, yCount),
// P being GetPosition at multiple 1, with triangles (0, 1, 2), (1, 3, 2).
void FillLayerQuad(const DiamondInfo& d, engine::Vector2 offset, int32_t xCount, int32_t yCount,
                   std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs);

// start, start + yDir s yCount, start + xDir s xCount, and both, s the edge.
void FillRangeQuad(const DiamondInfo& d, engine::Vector3 start, int32_t xCount, int32_t yCount,
                   std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs);

// The click outline (0, 0), X s xCount, + Y s yCount, Y s yCount; scaled about
// its bounding box's centre unless scale is exactly 1. Returns the collider
// offset: the centre, or (0, 0) at scale 1.
engine::Vector2 ColliderOutline(const DiamondInfo& d, int32_t xCount, int32_t yCount, float scale,
                                std::array<engine::Vector2, 4>& out);

// One frame piece: a sprite's rectangle at 100 pixels a unit centred on start,
// vertices top left, top right, bottom left, bottom right, the sprite's
// coordinates (mirrored: both pairs swapped), triangles (n, n+3, n+2), (n, n+1, n+3).
void AddRect(const engine::Sprite& sprite, engine::Vector2 start, bool isFlipX,
             std::vector<engine::Vector3>& points, std::vector<engine::Vector2>& uvs,
             std::vector<int32_t>& indexs);

// The frame of a w x h layer: corner pieces sprites[0..3] at cells (0, 0),
// (w-1, 0), (w-1, h-1) mirrored, (0, h-1), then the edge piece sprites[4]
// along row 0, row h-1 and, mirrored, column 0 and column w-1; each piece
// at its cell's centre (the layer's cell point plus half a cell diagonal)
// plus its offset. Fewer than five sprites or offsets raise std::out_of_range;
// a missing sprite raises std::invalid_argument.
void FillLockFrame(const DiamondInfo& d, engine::Vector2 posOffset, int32_t multiple, int32_t w, int32_t h,
                   std::span<const engine::Sprite* const> sprites, std::span<const engine::Vector2> offsets,
                   std::vector<engine::Vector3>& points, std::vector<engine::Vector2>& uvs,
                   std::vector<int32_t>& indexs);

}  // namespace OverlayMeshes

}  // namespace BF
