// Meshes (ranged setters, sub-meshes, index formats, copies), texture reads
// (format tags, wrap and filter modes, read-back) and the pool of temporary
// render textures.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::Mesh;
using engine::MeshTopology;
using engine::RenderTexture;
using engine::RenderTextureFormat;
using engine::Texture2D;
using engine::TextureFormat;
using engine::TextureWrapMode;
using engine::Vector2;
using engine::Vector3;

using Meshes = enginetest::EngineTest;

// Feeds meshes, textures and temporary render textures good and bad data, and checks both what
// they return and what they keep. The tables of bad input run against one shared object, so each
// refused call must leave it fit for the next row. Errors counts the reports holding a given text,
// and tests clear reports where a count must belong to one call. Points supplies the mesh tests
// with vertices whose x is their place in the list, so a shifted range shows up at once.
std::vector<Vector3> Points(int n) {
    std::vector<Vector3> p;
    for (int i = 0; i < n; ++i) p.push_back({float(i), float(i % 7), 0});
    return p;
}

// Follows one mesh through partial lists, three kinds of sub-mesh, a copy and a change of vertex
// count. The order matters, as each step relies on the six vertices set first.
TEST_F(Meshes, RangedSettersAndSubMeshesKeepEachListWithItsKind) {
    Mesh* m = Mesh::Create("m");
    const auto points = Points(10);
    // Vertices 2..7 of the list.
    ASSERT_TRUE(m->SetVertices(points, 2, 6));
    EXPECT_EQ(m->vertexCount(), 6);
    EXPECT_EQ(m->vertices()[0], points[2]);
    std::vector<Color32> colours(8, Color32(1, 2, 3, 4));
    // Eight colours are given but only entries 1 to 6 are taken, matching the six vertices.
    EXPECT_TRUE(m->SetColors(colours, 1, 6));
    std::vector<Vector2> uvs(6, Vector2(0.5f, 0.25f));
    EXPECT_TRUE(m->SetUVs(0, uvs));
    ASSERT_TRUE(m->subMeshCount(3));
    // The 9s at both ends of lines lie outside the range used below. Reading either would give 9 +
    // 2 = 11, past the six vertices, and the call would be refused.
    const std::vector<int32_t> quad = {0, 1, 3, 2}, lines = {9, 0, 1, 2, 1, 9}, strip = {0, 1, 2};
    EXPECT_TRUE(m->SetIndices(quad, MeshTopology::Quads, 0));
    // Indices 1..4 of the list, each plus a base vertex of 2.
    EXPECT_TRUE(m->SetIndices(lines, 1, 4, MeshTopology::Lines, 1, true, 2));
    EXPECT_TRUE(m->SetIndices(strip, MeshTopology::LineStrip, 2));
    EXPECT_EQ(m->GetTopology(0), MeshTopology::Quads);
    EXPECT_EQ(m->GetTopology(1), MeshTopology::Lines);
    // Read back by default, the base vertex is added: 0, 1, 2, 1 becomes 2, 3, 4, 3. With false
    // the indices come back as they were given.
    EXPECT_EQ(m->GetIndices(1), (std::vector<int32_t>{2, 3, 4, 3}));
    EXPECT_EQ(m->GetIndices(1, false), (std::vector<int32_t>{0, 1, 2, 1}));
    EXPECT_EQ(m->GetBaseVertex(1), 2);
    // Bounds cover every indexed vertex.
    EXPECT_EQ(m->bounds().min(), Vector3(2, 2, 0));

    // A copy is its own: changing it leaves the source as it was.
    Mesh* copy = Mesh::Create(m);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetIndices(0), m->GetIndices(0));
    EXPECT_EQ(copy->colors32(), m->colors32());
    copy->Clear();
    EXPECT_EQ(copy->vertexCount(), 0);
    // Clear empties the vertices and index lists but keeps the number of sub-meshes.
    EXPECT_EQ(copy->subMeshCount(), 3);
    EXPECT_TRUE(copy->GetIndices(0).empty());
    EXPECT_EQ(m->vertexCount(), 6);
    EXPECT_EQ(m->GetIndices(0), quad);

    // A new vertex count resizes the other attributes.
    m->Clear();
    ASSERT_TRUE(m->SetVertices(Points(4)));
    // Setting vertices does not create colours where there were none.
    EXPECT_EQ(m->colors32().size(), 0u);
    ASSERT_TRUE(m->SetColors(std::vector<Color32>(4, Color32(9, 9, 9, 9))));
    ASSERT_TRUE(m->SetVertices(Points(5)));
    EXPECT_EQ(m->colors32().size(), 5u);
    // Growing from four to five vertices keeps the colour list in step, and the new entry is
    // opaque white.
    EXPECT_EQ(m->colors32()[4], Color32(255, 255, 255, 255));
}

// Runs every bad call against the same four vertices and one triangle. Each row has a single
// fault, and its expected text names that fault, so a refusal for another reason fails the test.
TEST_F(Meshes, DataOutOfRangeIsRefusedAndTheMeshKept) {
    Mesh* m = Mesh::Create("m");
    ASSERT_TRUE(m->SetVertices(Points(4)));
    ASSERT_TRUE(m->SetIndices(std::vector<int32_t>{0, 1, 2}, MeshTopology::Triangles, 0));
    // One vertex more than a 16-bit mesh takes; the same list is accepted at the end, once the
    // format is 32-bit.
    const auto many = Points(Mesh::kMaxVertices16 + 1);
    auto nan = Points(4);
    nan[2].y = std::nanf("");
    // Long lists, whose faults lie past the first blocks the checks read at once.
    auto far = Points(40);
    far[33].z = std::numeric_limits<float>::infinity();
    std::vector<int32_t> wide(36), negative(36);
    std::vector<uint16_t> narrow(40);
    // Every index starts valid for four vertices, and 36 and 40 are whole numbers of quads, so the
    // only fault in each list is the one planted next.
    for (size_t i = 0; i < 36; ++i) wide[i] = negative[i] = int32_t(i % 4);
    for (size_t i = 0; i < 40; ++i) narrow[i] = uint16_t(i % 4);
    // 4 is the first index past the four vertices, the closest miss there is.
    wide[31] = 4;
    negative[30] = -2;
    narrow[35] = 9;
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* error;
    };
    // Some rows are wrong only because of what the mesh already holds. Two vertices are a good
    // list, but the kept triangle needs three. A base of 2 turns index 2 into 4, one past the end.
    const Case cases[] = {
        {"more vertices than 16-bit indices reach", [&] { return m->SetVertices(many); }, "16-bit"},
        {"a NaN vertex", [&] { return m->SetVertices(nan); }, "not a finite point"},
        {"too few vertices for the indices", [&] { return m->SetVertices(Points(2)); }, "too few"},
        {"a range past the end", [&] { return m->SetVertices(Points(4), 2, 3); }, "outside"},
        {"colours of the wrong length", [&] { return m->SetColors(std::vector<Color32>(3)); }, "for 4 vertices"},
        {"uvs on a missing channel", [&] { return m->SetUVs(5, std::vector<Vector2>(4)); }, "channel 5"},
        {"an index outside", [&] { return m->SetIndices(std::vector<int32_t>{0, 1, 4}, MeshTopology::Triangles, 0); }, "outside its 4"},
        {"a negative index", [&] { return m->SetIndices(std::vector<int32_t>{0, -1, 2}, MeshTopology::Triangles, 0); }, "negative"},
        {"half a quad", [&] { return m->SetIndices(std::vector<int32_t>{0, 1}, MeshTopology::Quads, 0); }, "whole number"},
        {"a missing sub-mesh", [&] { return m->SetIndices(std::vector<int32_t>{0, 1, 2}, MeshTopology::Triangles, 3); }, "sub-mesh 3"},
        {"an infinite vertex far in", [&] { return m->SetVertices(far); }, "vertex 33 is not a finite point"},
        {"an index outside far in", [&] { return m->SetIndices(wide, MeshTopology::Quads, 0); }, "index 31 (4 + base 0)"},
        {"a negative index far in", [&] { return m->SetIndices(negative, MeshTopology::Quads, 0); }, "index 30 is negative"},
        {"a 16-bit index outside far in", [&] { return m->SetIndices(narrow, 0, 40, MeshTopology::Quads, 0); }, "index 35 (9 + base 0)"},
        {"a base vertex past the end", [&] { return m->SetIndices(std::vector<int32_t>{0, 1, 2}, MeshTopology::Triangles, 0, true, 2); }, "base 2"},
    };
    for (const Case& k : cases) {
        // Cleared for each row so that the count of one belongs to this call alone.
        reports.clear();
        EXPECT_FALSE(k.call()) << k.what;
        EXPECT_EQ(Errors(k.error), 1u) << k.what;
        // Vertex count, a vertex and the indices are read again after each refusal, so a setter
        // that stored data before finishing its checks would be caught.
        EXPECT_EQ(m->vertexCount(), 4) << k.what;
        EXPECT_EQ(m->vertices()[2], Points(4)[2]) << k.what;
        EXPECT_EQ(m->GetIndices(0), (std::vector<int32_t>{0, 1, 2})) << k.what;
    }
    // 32-bit indices take the large mesh; 16 bits are then refused.
    ASSERT_TRUE(m->indexFormat(engine::IndexFormat::UInt32));
    EXPECT_TRUE(m->SetVertices(many));
    // Going back to 16 bits is refused while the mesh holds more vertices than they reach, and the
    // format stays as it was.
    EXPECT_FALSE(m->indexFormat(engine::IndexFormat::UInt16));
    EXPECT_EQ(m->indexFormat(), engine::IndexFormat::UInt32);
}

TEST_F(Meshes, DrawMeshTransformsTheSubMeshWithItsKind) {
    // A unit square drawn by its quad sub-mesh and, through an offset, by its line sub-mesh.
    Mesh* m = Mesh::Create("square");
    const std::vector<Vector3> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Positions are set before either index list, which is checked against them.
    ASSERT_TRUE(m->SetVertices(corners));
    m->subMeshCount(2);
    ASSERT_TRUE(m->SetIndices(std::vector<int32_t>{0, 1, 2, 3}, MeshTopology::Quads, 0));
    ASSERT_TRUE(m->SetIndices(std::vector<int32_t>{0, 1}, MeshTopology::Lines, 1));
    RenderTexture* rt = RenderTexture::Create(8, 8);
    // World (0..1) onto pixels 2..6: scale 4/8*2 = 1 ndc unit per world unit, offset.
    const engine::Matrix4x4 mvp = engine::Matrix4x4::TRS({-0.5f, -0.5f, 0}, engine::Quaternion::identity(), {1, 1, 1});
    auto fill = engine::Raster::DrawMesh({rt}, *m, 0, mvp, engine::DrawState::For(engine::RasterProgram::Opaque));
    // The square spans -0.5 to 0.5 in clip space, so pixel centres 2.5 to 5.5 fall inside on both
    // axes: 4 * 4 = 16.
    EXPECT_EQ(fill.pixels, 16);
    auto line = engine::Raster::DrawMesh({rt}, *m, 1, mvp, engine::DrawState::For(engine::RasterProgram::Opaque));
    EXPECT_EQ(line.primitives, 1);
    // The bottom edge is as long as the square is wide, from pixel 2 to 6, so the line draws four
    // pixels.
    EXPECT_EQ(line.pixels, 4);
    reports.clear();
    // The mesh has sub-meshes 0 and 1, so 2 is the first index out of range.
    EXPECT_FALSE(engine::Raster::DrawMesh({rt}, *m, 2, mvp, engine::DrawState::For(engine::RasterProgram::Opaque)).accepted);
    EXPECT_EQ(Errors("sub-mesh 2"), 1u);
}

using Textures = enginetest::EngineTest;

TEST_F(Textures, FormatTagsWithoutAlphaReadOpaque) {
    struct Case {
        TextureFormat format;
        Color32 expected;
    };
    // Only the alpha handling depends on the format. RGB565 gives back 10, 20, 30 exactly, where
    // five bits could not hold 10, and Alpha8 drops the colour and reads white.
    const Case cases[] = {
        {TextureFormat::RGBA32, Color32(10, 20, 30, 40)},
        {TextureFormat::ARGB32, Color32(10, 20, 30, 40)},
        {TextureFormat::ETC2_RGBA8, Color32(10, 20, 30, 40)},
        {TextureFormat::RGB24, Color32(10, 20, 30, 255)},
        {TextureFormat::ETC_RGB4, Color32(10, 20, 30, 255)},
        {TextureFormat::RGB565, Color32(10, 20, 30, 255)},
        {TextureFormat::Alpha8, Color32(255, 255, 255, 40)},
    };
    for (const Case& k : cases) {
        Texture2D* t = Texture2D::Create(2, 1, k.format);
        ASSERT_NE(t, nullptr) << int(k.format);
        t->SetPixel(0, 0, Color32(10, 20, 30, 40));
        EXPECT_EQ(t->GetPixel32(0, 0), k.expected) << int(k.format);
        // Pixel 1 was never written, so this checks the starting alpha and not just what SetPixel
        // stores.
        if (!engine::TextureFormatHasAlphaChannel(k.format)) {
            EXPECT_EQ(t->GetPixel32(1, 0).a, 255) << int(k.format);
        }
        // A block stores each pixel as one pixel set alone does, in its place.
        Texture2D* block = Texture2D::Create(4, 3, k.format);
        Texture2D* single = Texture2D::Create(4, 3, k.format);
        const std::vector<Color32> px = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
        block->SetPixels32(1, 1, 2, 2, px);
        // The block is laid out row by row with x running fastest: i = 2 goes to x = 1 + 0, y = 1
        // + 1, the first pixel of the second row.
        for (int i = 0; i < 4; ++i) single->SetPixel(1 + i % 2, 1 + i / 2, px[size_t(i)]);
        // Whole textures are compared, so a block write that spilled over its edges would show
        // too.
        EXPECT_EQ(block->GetPixels32(), single->GetPixels32()) << int(k.format);
    }
    // A format value that Create does not accept gives null and no texture.
    EXPECT_EQ(Texture2D::Create(1, 1, TextureFormat(6)), nullptr);
}

TEST_F(Textures, BlockWritesFollowTheFormatAndAlphaPlanesFillAlphaTextures) {
    const Color32 c(10, 20, 30, 40);
    const struct {
        TextureFormat format;
        Color32 expected;
    } cases[] = {
        {TextureFormat::RGBA32, c},
        {TextureFormat::RGB24, Color32(10, 20, 30, 255)},
        {TextureFormat::Alpha8, Color32(255, 255, 255, 40)},
    };
    // The block covers x and y from 1 to 2. Two of its opposite corners must change, while (0, 0)
    // and (2, 0) must not.
    for (const auto& k : cases) {
        Texture2D* t = Texture2D::Create(3, 3, k.format);
        // The starting pixel is read and not assumed, since it can differ by format.
        const Color32 before = t->GetPixel32(0, 0);
        const std::vector<Color32> block(4, c);
        t->SetPixels32(1, 1, 2, 2, block);
        EXPECT_EQ(t->GetPixel32(2, 2), k.expected) << int(k.format);
        EXPECT_EQ(t->GetPixel32(1, 1), k.expected) << int(k.format);
        EXPECT_EQ(t->GetPixel32(0, 0), before) << int(k.format);
        EXPECT_EQ(t->GetPixel32(2, 0), before) << int(k.format);
    }

    Texture2D* a = Texture2D::Create(2, 2, TextureFormat::Alpha8);
    // One alpha per pixel, row by row: entry 1 is pixel (1, 0) and entry 2 is pixel (0, 1).
    const uint8_t plane[] = {0, 50, 100, 255};
    ASSERT_TRUE(a->SetPixelsAlpha8(plane));
    EXPECT_EQ(a->GetPixel32(1, 0), Color32(255, 255, 255, 50));
    EXPECT_EQ(a->GetPixel32(0, 1), Color32(255, 255, 255, 100));
    // The drawn copy changes on Apply, or at once when asked.
    EXPECT_EQ(a->drawPixels()[7], 0);
    a->Apply();
    // The drawn copy holds four bytes a pixel, so byte 7 is the alpha of pixel 1.
    EXPECT_EQ(a->drawPixels()[7], 50);
    const uint8_t again[] = {9, 9, 9, 9};
    // The second argument updates the drawn copy in the same call, so no Apply follows.
    ASSERT_TRUE(a->SetPixelsAlpha8(again, true));
    EXPECT_EQ(a->drawPixels()[7], 9);
    uint32_t one = 0;
    // True because all four pixels now hold the same value, in the drawn copy as well.
    EXPECT_TRUE(a->OneDrawnValue(one));
    EXPECT_EQ(Errors(), 0u);
    // Another format or another count: refused, nothing changed.
    EXPECT_FALSE(a->SetPixelsAlpha8(std::span<const uint8_t>(plane, 3)));
    Texture2D* rgba = Texture2D::Create(2, 2);
    EXPECT_FALSE(rgba->SetPixelsAlpha8(plane));
    EXPECT_EQ(Errors("SetPixelsAlpha8"), 2u);
    // Both textures are read after the refusals: the first keeps its 9s and the second is still
    // clear.
    EXPECT_EQ(a->GetPixel32(1, 1).a, 9);
    EXPECT_EQ(rgba->GetPixel32(1, 1), Color32(0, 0, 0, 0));
}

TEST_F(Textures, BilinearReadsPutTexelCentresAtHalfSteps) {
    Texture2D* t = Texture2D::Create(4, 1);
    // Uneven steps, so that blending with the wrong neighbour gives a different number.
    const uint8_t values[] = {0, 100, 200, 40};
    for (int x = 0; x < 4; ++x) t->SetPixel(x, 0, Color32(values[x], 0, 0, 255));
    struct Case {
        TextureWrapMode wrap;
        float u;
        float expected;  // red, 0..255
    };
    // Texel i has its centre at (i + 0.5) / 4. At u = 0 a read lies halfway between texel 0 and
    // the one before it: clamped that is texel 0 again, giving 0, and repeated it is texel 3,
    // giving (40 + 0) / 2 = 20. MirrorOnce reflects -0.375 to 0.375, then holds the last texel for
    // everything past 1.
    const Case cases[] = {
        {TextureWrapMode::Clamp, 0.125f, 0},        // centre of texel 0
        {TextureWrapMode::Clamp, 0.375f, 100},      // centre of texel 1
        {TextureWrapMode::Clamp, 0.25f, 50},        // between 0 and 1
        {TextureWrapMode::Clamp, 0.0f, 0},          // edge: clamped
        {TextureWrapMode::Repeat, 0.0f, 20},        // edge: halfway to texel 3
        {TextureWrapMode::Repeat, 1.125f, 0},       // one period on
        {TextureWrapMode::Mirror, -0.125f, 0},      // mirrored texel 0
        {TextureWrapMode::Mirror, 1.125f, 40},      // mirrored texel 3
        {TextureWrapMode::MirrorOnce, -0.375f, 100},
        {TextureWrapMode::MirrorOnce, 5.0f, 40},
    };
    for (const Case& k : cases) {
        t->wrapMode(k.wrap);
        // v = 0.5 is the centre of the only row, so just u decides the result.
        EXPECT_NEAR(t->GetPixelBilinear(k.u, 0.5f).r * 255, k.expected, 0.01) << int(k.wrap) << " u " << k.u;
    }
    // Non-finite and huge coordinates read a texel, never outside memory.
    t->wrapMode(TextureWrapMode::Repeat);
    // 3e9 is finite but past the range of a 32-bit int, so turning it into a texel index without
    // wrapping it first would be undefined.
    for (float u : {std::nanf(""), INFINITY, -1e30f, 3e9f}) {
        const Color c = t->GetPixelBilinear(u, u);
        // Both comparisons are false for NaN, so a NaN colour fails as well.
        EXPECT_TRUE(c.r >= 0 && c.r <= 1) << u;
    }
}

TEST_F(Textures, ReadBackAndBlocksOutsideAreRefusedAndChangeNothing) {
    RenderTexture* rt = RenderTexture::Create(4, 4);
    engine::Raster::Clear({rt}, true, true, Color::red());
    // ReadPixels takes its pixels from the active render texture, so this comes before the table.
    RenderTexture::active(rt);
    Texture2D* t = Texture2D::Create(3, 3);
    // A marked pixel inside the texture makes any stray write visible in the comparison with
    // before.
    t->SetPixel(1, 1, Color32(1, 2, 3, 4));
    const auto before = t->GetPixels32();
    struct Case {
        const char* what;
        engine::Rect source;
        int dx, dy;
    };
    // Each row breaks one rule. The first source ends at 2 + 3 = 5 in a target 4 wide; the sixth
    // row's source is good, but its destination ends at 2 + 2 = 4 in a texture 3 wide.
    const Case cases[] = {
        {"source past the target", {2, 2, 3, 1}, 0, 0},
        {"negative source", {-1, 0, 1, 1}, 0, 0},
        {"fractional source", {0.5f, 0, 1, 1}, 0, 0},
        {"empty source", {0, 0, 0, 1}, 0, 0},
        {"NaN source", {std::nanf(""), 0, 1, 1}, 0, 0},
        {"destination past the texture", {0, 0, 2, 2}, 2, 0},
        {"negative destination", {0, 0, 1, 1}, 0, -1},
    };
    for (const Case& k : cases) {
        reports.clear();
        EXPECT_FALSE(t->ReadPixels(k.source, k.dx, k.dy)) << k.what;
        EXPECT_EQ(Errors("ReadPixels"), 1u) << k.what;
        EXPECT_EQ(t->GetPixels32(), before) << k.what;
    }
    // After all the refusals a good read must still work. It fills x and y from 1 to 2 with red,
    // over the marked pixel, and leaves (0, 0) untouched.
    ASSERT_TRUE(t->ReadPixels({1, 1, 2, 2}, 1, 1));
    EXPECT_EQ(t->GetPixel32(2, 2), Color32(255, 0, 0, 255));
    EXPECT_EQ(t->GetPixel32(0, 0), Color32());
    // Wrong-length and outside blocks, and sizes below 1.
    const auto read = t->GetPixels32();
    reports.clear();
    // Eight colours for nine pixels; the next two calls ask for a block ending at 4 in a texture
    // of side 3.
    t->SetPixels32(std::vector<Color32>(8));
    t->SetPixels32(2, 2, 2, 2, std::vector<Color32>(4));
    EXPECT_TRUE(t->GetPixels32(2, 2, 2, 2).empty());
    // One report for each of the two writes and the read.
    EXPECT_EQ(Errors(), 3u);
    EXPECT_EQ(t->GetPixels32(), read);
    reports.clear();
    EXPECT_EQ(Texture2D::Create(0, 4), nullptr);
    EXPECT_EQ(Texture2D::Create(4, engine::kMaxImageSide + 1), nullptr);
    EXPECT_FALSE(t->Reinitialize(-1, 2));
    // A refused Reinitialize keeps the old size.
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(RenderTexture::Create(0, 1), nullptr);
    // The sides are good here; the depth of 8 is what gets refused.
    EXPECT_EQ(RenderTexture::Create(4, 4, 8), nullptr);
    EXPECT_EQ(RenderTexture::GetTemporary(4, -4), nullptr);
    // One report for each refused size or depth since the clear: three on Texture2D and three on
    // RenderTexture.
    EXPECT_EQ(Errors(), 6u);
    // The active target is static state, so it is put back to none before the next test runs.
    RenderTexture::active(nullptr);
}

TEST_F(Textures, AnImageOfTheLargestSideDecodesAndOneBeyondIsRefused) {
    const int side = engine::kMaxImageSide;
    std::string error;
    // One row high, which reaches the side limit with only four bytes for each column.
    std::vector<uint8_t> png = engine::EncodePng({side, 1, std::vector<uint8_t>(size_t(side) * 4, 200)}, error);
    ASSERT_FALSE(png.empty()) << error;
    Texture2D* t = Texture2D::Create(1, 1);
    ASSERT_TRUE(t->LoadImage(png));
    // LoadImage resizes the texture to the picture, here from 1 x 1.
    EXPECT_EQ(t->width(), side);
    EXPECT_EQ(t->GetPixel32(side - 1, 0), Color32(200, 200, 200, 200));
    // The same file claiming one more column: its header's width and CRC rewritten.
    const uint32_t w = uint32_t(side + 1);
    // In a PNG the width sits at bytes 16 to 19, highest byte first, after the 8-byte signature
    // and the header chunk's length and type.
    png[16] = uint8_t(w >> 24), png[17] = uint8_t(w >> 16), png[18] = uint8_t(w >> 8), png[19] = uint8_t(w);
    // The checksum covers the chunk's type and its 13 data bytes, 17 in all from byte 12. With the
    // old value left in, the file could be refused as damaged before its width was looked at.
    const uint32_t crc = engine::bundle::Crc32(std::span(png).subspan(12, 17));
    png[29] = uint8_t(crc >> 24), png[30] = uint8_t(crc >> 16), png[31] = uint8_t(crc >> 8), png[32] = uint8_t(crc);
    reports.clear();
    EXPECT_FALSE(t->LoadImage(png));
    EXPECT_EQ(Errors("on a side"), 1u);
    // A refused image leaves the size from the one loaded before.
    EXPECT_EQ(t->width(), side);
}

using Pool = enginetest::EngineTest;

// Keeps a running count of textures taken and not given back. The steps depend on each other: a is
// returned early so the table can look for it, while b stays out until later.
TEST_F(Pool, TemporariesMatchExactlyAndTheLiveCountReturnsToZero) {
    // Empties the pool first, so that no texture left waiting can be handed out in place of a new
    // one.
    RenderTexture::ReleaseUnusedTemporaries();
    RenderTexture* a = RenderTexture::GetTemporary(64, 32, 24);
    RenderTexture* b = RenderTexture::GetTemporary(64, 32, 24);
    ASSERT_NE(a, nullptr);
    // The same request gives a second texture, because the first is still out.
    EXPECT_NE(a, b);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 2);
    EXPECT_TRUE(RenderTexture::ReleaseTemporary(a));
    // Only an exact match is handed out again.
    struct Case {
        int w, h, depth;
        RenderTextureFormat format;
        int aa;
        bool same;
    };
    // Rows differ from a in one property each, or have width and height swapped, and the exact
    // match comes last. Had it come first, a would be out and the other rows would prove nothing.
    const Case cases[] = {
        {64, 32, 0, RenderTextureFormat::Default, 1, false},
        {64, 32, 24, RenderTextureFormat::RGB565, 1, false},
        {64, 32, 24, RenderTextureFormat::Default, 4, false},
        {32, 64, 24, RenderTextureFormat::Default, 1, false},
        {64, 32, 24, RenderTextureFormat::Default, 1, true},
    };
    for (const Case& k : cases) {
        RenderTexture* t = RenderTexture::GetTemporary(k.w, k.h, k.depth, k.format, k.aa);
        EXPECT_EQ(t == a, k.same) << k.w << "x" << k.h << " " << k.depth << " " << int(k.format) << " " << k.aa;
        EXPECT_EQ(t->antiAliasing(), k.aa);
        // Mismatches go straight back, but a is kept, which leaves a and b as the two live ones
        // counted next.
        if (!k.same) RenderTexture::ReleaseTemporary(t);
    }
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 2);
    // Given back twice, or never taken: refused, the count unchanged.
    EXPECT_TRUE(RenderTexture::ReleaseTemporary(a));
    reports.clear();
    EXPECT_FALSE(RenderTexture::ReleaseTemporary(a));
    // A texture from Create never belonged to the pool, so giving it back is a different error
    // from giving one back twice.
    RenderTexture* own = RenderTexture::Create(4, 4);
    EXPECT_FALSE(RenderTexture::ReleaseTemporary(own));
    EXPECT_EQ(Errors("already given back"), 1u);
    EXPECT_EQ(Errors("no temporary texture"), 1u);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 1);
    EXPECT_TRUE(RenderTexture::ReleaseTemporary(b));
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
    // Waiting textures unused for a while are destroyed.
    engine::Handle<RenderTexture> waiting = b;
    for (int i = 0; i < 20; ++i) Frame();
    // The size differs from b, so the pool cannot answer by handing b out again and keeping it
    // alive. The handle then reads false, as its object is gone.
    RenderTexture* fresh = RenderTexture::GetTemporary(8, 8);
    EXPECT_FALSE(waiting);
    RenderTexture::ReleaseTemporary(fresh);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
    // Destroying a handed-out texture takes it off the live count.
    RenderTexture* lost = RenderTexture::GetTemporary(8, 8);
    // This one is destroyed without being given back, and the count must still fall from 1 to 0.
    engine::Object::DestroyImmediate(lost);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
}

}  // namespace
