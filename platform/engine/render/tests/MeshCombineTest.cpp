// Combining copies of one mesh: attributes and sub-meshes, the index format
// at the 16-bit limit, refused inputs, and a large combined mesh drawn like
// its copies one by one.
#include <cstring>
#include <limits>
#include <vector>

#include "EngineFixture.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshCombine.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"

namespace {

using namespace engine;

// Builds one target mesh from a small source mesh and a list of positions, then checks counts,
// indices, bounds and pixels against values worked out by hand. Most tests go through
// MeshCombine::CombineCopies; the size limits are also tried alone through Fits, which needs only
// counts and a name. Refusals are seen twice: as a false result and as a report counted by Errors.
// Those counts add up within a test unless reports is cleared. The rasteriser is reset before and
// after each test because its calls are static.
class MeshCombineTest : public enginetest::EngineTest {
protected:
    MeshCombineTest() { Raster::Reset(); }
    ~MeshCombineTest() override { Raster::Reset(); }

    // A quad of side 1.75 with a colour per corner; all values exact in float.
    static Mesh* ColouredQuad() {
        auto* m = Mesh::Create("tile");
        // At one unit apart, a quad reaches 0.75 into its neighbour. From a whole pixel position
        // it covers the centres at 0.5 and 1.5, so two pixels a side, the second shared with the
        // next quad.
        const float s = 1.75f;
        std::vector<Vector3> v = {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {s, s, 0}};
        std::vector<Vector2> uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::vector<Color32> c = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        std::vector<int32_t> tri = {0, 2, 3, 0, 3, 1};
        // Vertices go in before indices, since SetIndices checks each index against the vertices
        // the mesh already has.
        m->SetVertices(v);
        m->SetUVs(0, uv);
        m->SetColors(c);
        m->SetIndices(tri, MeshTopology::Triangles);
        return m;
    }
};

TEST_F(MeshCombineTest, CopiesKeepEveryAttributeAndSubMesh) {
    auto* src = Mesh::Create("two parts");
    std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<Vector2> uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    src->SetVertices(v);
    src->SetUVs(0, uv);
    // Sub-mesh 1 must exist before indices can be set for it.
    src->subMeshCount(2);
    src->SetIndices(std::vector<int32_t>{0, 1, 2}, MeshTopology::Triangles, 0);
    src->SetIndices(std::vector<int32_t>{1, 3}, MeshTopology::Lines, 1);
    auto* out = Mesh::Create("out");
    const std::vector<Vector3> at = {{10, 0, 0}, {0, 20, 1}};
    ASSERT_TRUE(MeshCombine::CombineCopies(out, src, at));
    ASSERT_EQ(out->vertexCount(), 8);
    // Copy k of vertex i lands at k * 4 + i, moved by position k. Vertex 7 is corner 3 of the
    // second copy: (1, 1, 0) + (0, 20, 1) = (1, 21, 1).
    EXPECT_EQ(out->vertices()[1], Vector3(11, 0, 0));
    EXPECT_EQ(out->vertices()[7], Vector3(1, 21, 1));
    EXPECT_EQ(out->uv(0)[6], Vector2(0, 1));
    ASSERT_EQ(out->subMeshCount(), 2);
    // Each sub-mesh gathers its own indices from both copies, the second copy's raised by 4: 0, 1,
    // 2 is followed by 4, 5, 6.
    EXPECT_EQ(out->GetIndices(0), (std::vector<int32_t>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(out->GetTopology(1), MeshTopology::Lines);
    EXPECT_EQ(out->GetIndices(1), (std::vector<int32_t>{1, 3, 5, 7}));
    EXPECT_EQ(out->indexFormat(), IndexFormat::UInt16);
    // No vertex sits at this minimum: y = 0 comes from the first copy and x = 0 from the second.
    EXPECT_EQ(out->bounds().min(), Vector3(0, 0, 0));
    EXPECT_EQ(out->bounds().max(), Vector3(11, 21, 1));
    // No positions: an empty mesh.
    ASSERT_TRUE(MeshCombine::CombineCopies(out, src, {}));
    // The target held eight vertices from the call before, so an empty list must clear it and
    // still succeed.
    EXPECT_EQ(out->vertexCount(), 0);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(MeshCombineTest, SixteenBitIndicesUpTo65535Vertices) {
    auto* tri = Mesh::Create("tri");
    tri->SetVertices(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri->SetIndices(std::vector<int32_t>{0, 1, 2}, MeshTopology::Triangles);
    auto* out = Mesh::Create("out");
    // 21845 * 3 = 65535 vertices stay at 16 bits and 21846 * 3 = 65538 do not. The small last case
    // shows that a target already at 32 bits goes back to 16.
    struct Case {
        size_t copies;
        IndexFormat format;
    } cases[] = {{21845, IndexFormat::UInt16}, {21846, IndexFormat::UInt32}, {10, IndexFormat::UInt16}};
    for (const Case& c : cases) {
        // All positions are zero; the copies coincide, as only counts and indices matter here.
        std::vector<Vector3> at(c.copies);
        ASSERT_TRUE(MeshCombine::CombineCopies(out, tri, at)) << c.copies;
        EXPECT_EQ(out->indexFormat(), c.format) << c.copies;
        EXPECT_EQ(size_t(out->vertexCount()), c.copies * 3);
        // For 21846 copies the last index is 65537, which cut to 16 bits would come back as 1.
        EXPECT_EQ(out->GetIndices(0).back(), int32_t(c.copies * 3 - 1));
    }
}

// The bounds on what one combination may make, at their edges.
TEST_F(MeshCombineTest, CombinedSizesAreBoundedBeforeAnythingIsMade) {
    // The index rows use 2^22 copies of 16 vertices, exactly 2^26, so only the index bound can
    // refuse them. The 2^40 * 2^40 row would wrap to 0 in 64 bits and seem to fit if it were
    // simply multiplied.
    struct Case {
        int64_t copies, vertices, indices;
        bool fits;
        const char* error;
    } cases[] = {
        {int64_t(1) << 24, 4, 6, true, nullptr},                 // 2^26 vertices exactly
        {(int64_t(1) << 24) + 1, 4, 6, false, "more vertices"},  // one quad past
        {int64_t(1) << 22, 16, int64_t(1) << 5, true, nullptr},  // 2^27 indices exactly
        {int64_t(1) << 22, 16, (int64_t(1) << 5) + 1, false, "more indices"},
        {int64_t(1) << 40, int64_t(1) << 40, 0, false, "more vertices"},  // a product past 64 bits
        {0, int64_t(1) << 40, int64_t(1) << 40, true, nullptr},
        {-1, 4, 6, false, "negative counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copies);
        EXPECT_EQ(MeshCombine::Fits(c.copies, c.vertices, c.indices, "tile"), c.fits);
        if (c.error) {
            EXPECT_EQ(Errors(c.error), 1u);
        }
        // The total is checked as well as the text, so a refusal that reports a second error also
        // fails.
        EXPECT_EQ(Errors(), c.fits ? 0u : 1u);
        reports.clear();
    }
}

TEST_F(MeshCombineTest, RefusedInputsLeaveTheTargetAsItWas) {
    auto* quad = ColouredQuad();
    auto* out = Mesh::Create("out");
    // The target starts with one quad moved to (1, 1, 0), which gives the checks at the end
    // something to find unchanged.
    ASSERT_TRUE(MeshCombine::CombineCopies(out, quad, std::vector<Vector3>{{1, 1, 0}}));
    // More vertices than a mesh holds: checked before anything is made.
    auto* big = Mesh::Create("big");
    // At 16 bits the 70000 vertices would be refused, so the format is changed first.
    ASSERT_TRUE(big->indexFormat(IndexFormat::UInt32));
    ASSERT_TRUE(big->SetVertices(std::vector<Vector3>(70000)));
    const std::vector<Vector3> many(30680);  // 70000 × 30680 > 2^31 − 1
    EXPECT_FALSE(MeshCombine::CombineCopies(out, big, many));
    EXPECT_EQ(Errors("more vertices than a mesh holds"), 1u);
    // Just past the memory bound of 2^26 vertices, from small inputs.
    auto* wide = Mesh::Create("wide");
    ASSERT_TRUE(wide->indexFormat(IndexFormat::UInt32));
    ASSERT_TRUE(wide->SetVertices(std::vector<Vector3>(8192)));
    EXPECT_FALSE(MeshCombine::CombineCopies(out, wide, std::vector<Vector3>(8193)));  // 2^26 + 8192
    // Reports are not cleared in between, so the refusal of the big mesh is counted again here.
    EXPECT_EQ(Errors("more vertices than a mesh holds (67108864)"), 2u);              // both refusals
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bad position comes second, so a combine that wrote copies while checking would already
    // have changed the target.
    EXPECT_FALSE(MeshCombine::CombineCopies(out, quad, std::vector<Vector3>{{0, 0, 0}, {nan, 0, 0}}));
    EXPECT_EQ(Errors("not a finite point"), 1u);
    EXPECT_FALSE(MeshCombine::CombineCopies(out, out, std::vector<Vector3>{{0, 0, 0}}));
    EXPECT_EQ(Errors("into itself"), 1u);
    EXPECT_FALSE(MeshCombine::CombineCopies(nullptr, quad, std::vector<Vector3>{{0, 0, 0}}));
    EXPECT_EQ(Errors("target mesh is null"), 1u);
    EXPECT_EQ(out->vertexCount(), 4);
    EXPECT_EQ(out->vertices()[0], Vector3(1, 1, 0));
}

TEST_F(MeshCombineTest, TwentyThousandQuadsDrawLikeTheCopiesOneByOne) {
    auto* quad = ColouredQuad();
    // 200 × 100 quads, one unit apart so neighbours share a pixel column or row, at
    // depths that make the depth test decide the overlaps.
    std::vector<Vector3> at;
    // Overlapping quads never tie in depth: the value before the remainder differs by 3 between
    // columns, 1 between rows, and 4 or 2 across corners, none a multiple of 7.
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 200; ++i) at.emplace_back(4 + i, 4 + j, -0.125f * float((i * 3 + j) % 7));
    auto* combined = Mesh::Create("ground");
    ASSERT_TRUE(MeshCombine::CombineCopies(combined, quad, at));
    EXPECT_EQ(combined->vertexCount(), 80000);
    // 80000 vertices are past the 65535 that 16-bit indices serve.
    EXPECT_EQ(combined->indexFormat(), IndexFormat::UInt32);

    // Pixel units to clip space by powers of two, so every sum is exact.
    const Matrix4x4 toClip =
        Matrix4x4::Translate({-1, -1, 0}) * Matrix4x4::Scale({1.0f / 128, 1.0f / 64, 0.5f});
    const DrawState state = DrawState::For(RasterProgram::Opaque);
    auto* whole = RenderTexture::Create(256, 128, 24);
    auto* byOne = RenderTexture::Create(256, 128, 24);
    Raster::Clear({whole}, true, true, Color(0, 0, 0, 1));
    Raster::Clear({byOne}, true, true, Color(0, 0, 0, 1));
    const DrawResult r = Raster::DrawMesh({whole}, *combined, 0, toClip, state);
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.primitives, 40000);
    // Here the position goes into the matrix instead of the vertices, in the same order as the
    // combined mesh holds its copies.
    for (const Vector3& p : at)
        ASSERT_TRUE(Raster::DrawMesh({byOne}, *quad, 0, toClip * Matrix4x4::Translate(p), state).accepted);
    const auto& a = whole->surface().color;
    const auto& b = byOne->surface().color;
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        // All four bytes of a pixel must agree, so even a rounding difference of one step in a
        // colour counts.
        if (std::memcmp(&a[i], &b[i], 4) != 0) ++differing;
        if (a[i] | a[i + 1] | a[i + 2]) ++lit;
    }
    EXPECT_EQ(differing, 0u);
    // Columns run from 4 to 4 + 199 + 1.75 = 204.75, covering centres 4.5 to 204.5, which is 201;
    // rows reach 104.75, which is 101. The corner colours never blend to black, so a covered pixel
    // always counts as lit.
    EXPECT_EQ(lit, 201u * 101u);  // every covered pixel drawn
}

}  // namespace
