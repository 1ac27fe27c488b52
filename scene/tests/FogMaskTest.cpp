// Fog holes with fading borders (CustomMiwu) and the mask of visited cells
// drawn through a mask camera (RectTextureRenderer).
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "TextureMeshFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "runtime/Registry.h"
#include "scene/CustomMiwu.h"
#include "scene/IMaskCamera.h"
#include "scene/RectTextureRenderer.h"

namespace {

using BF::CustomMiwu;
using BF::xRectInt;

// Fog() sets up a component with its size and borders but without holes, so a test decides when
// the first texture is built: through a Step() after AddRect, or directly through Refresh().
class FogTest : public texmeshtest::TextureMeshTest {
protected:
    CustomMiwu* Fog(int w, int h, CustomMiwu::Soft soft, bool withRenderer = true) {
        engine::SceneObject* go = engine::SceneObject::Create("fog");
        if (withRenderer) {
            auto* r = go->AddComponent<engine::MeshRenderer>();
            r->sharedMaterial(
                engine::Material::Create(BF::ShaderLoad::Shaders["Unlit/TransparentEx"].get(), "fog"));
        }
        auto* fog = go->AddComponent<CustomMiwu>();
        fog->width = w, fog->height = h, fog->softEdge = soft;
        return fog;
    }
    // Needs a built texture, so tests first make sure that miwuTexture exists.
    static int A(CustomMiwu* fog, int x, int y) { return fog->miwuTexture->GetPixel32(x, y).a; }
};

// Inside a border of 4, the pixel i steps from the edge gets trunc(255 × (1 − i/4)): 255, 191,
// 127, 63. Where two bands cross, the values a and b combine to sqrt(a² + b²), capped at 255.
TEST_F(FogTest, HoleBordersFadeAndMeetBySquareRoot) {
    CustomMiwu* fog = Fog(64, 32, {4, 4, 4, 4});
    fog->AddRect(xRectInt(8, 8, 32, 16));  // (8, 8)-(40, 24)
    EXPECT_FALSE(fog->miwuTexture);
    Step();  // the late step rebuilds
    ASSERT_TRUE(fog->miwuTexture);
    // The rebuild clears the flag, so later frames leave the texture alone until something asks
    // for a rebuild again.
    EXPECT_FALSE(fog->isRefresh);
    EXPECT_EQ(fog->miwuTexture->format(), engine::TextureFormat::Alpha8);
    EXPECT_EQ(fog->miwuTexture->wrapModeU(), engine::TextureWrapMode::Clamp);
    EXPECT_EQ(fog->meshRenderer->sharedMaterial()->GetTexture("_Alpha"), fog->miwuTexture.get());
    // The hole covers columns 8 to 39 and rows 8 to 23, so the right band counts down from column
    // 39 and the top band from row 23. At (10, 9) the left band gives 127 and the bottom band 191:
    // sqrt(127² + 191²) is about 229.4, stored as 229.
    const struct {
        int x, y, a;
    } cases[] = {
        {12, 12, 0},   {20, 19, 0},   {35, 19, 0},                   // interior
        {13, 9, 191},  {13, 8, 255},  {13, 23, 255}, {13, 22, 191},  // bottom and top bands
        {8, 15, 255},  {9, 15, 191},  {10, 15, 127}, {11, 15, 63},   // left band
        {39, 15, 255}, {38, 15, 191}, {36, 15, 63},                  // right band
        {10, 9, 229},  {10, 10, 179}, {11, 11, 89},  {9, 9, 255},    // corners merged
        {8, 8, 255},   {7, 15, 255},  {40, 15, 255}, {20, 24, 255},  // the edge and outside
        {0, 0, 255},   {63, 31, 255},
    };
    for (const auto& c : cases) EXPECT_EQ(A(fog, c.x, c.y), c.a) << c.x << ", " << c.y;
    EXPECT_EQ(log.Errors(), 0u);
}

// The left and right bands round differently by design of their formulas, so equal distances from
// the two edges may differ by one. The test fixes this difference, and then the merge rule by
// itself.
TEST_F(FogTest, BandsInFloat32AndTheMergeRule) {
    // Border 3, i = 1: trunc((1 − 1/3) × 255) = 169 on the left, trunc(255 − 1/3 × 255) = 170 on the right.
    CustomMiwu* fog = Fog(16, 8, {3, 3, 0, 0});
    fog->AddRect(xRectInt(2, 0, 10, 8));
    fog->Refresh();
    EXPECT_EQ(A(fog, 3, 4), 169);
    // The hole ends before column 12, so column 11 is i = 0 and column 10 is i = 1 of the right
    // band.
    EXPECT_EQ(A(fog, 10, 4), 170);
    EXPECT_EQ(A(fog, 6, 4), 0);

    // The drawing on full pixels gives the texture's alpha.
    std::vector<engine::Color32> px(16 * 8, engine::Color32{255, 255, 255, 255});
    // SetSoftRect draws on the caller's array, which has to start at full alpha like the untouched
    // part of the texture.
    fog->SetSoftRect(fog->rects[0], px);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(px[size_t(y * 16 + x)].a, A(fog, x, y)) << x << ", " << y;
    // An array smaller than the texture is refused with a logged error, untouched.
    std::vector<engine::Color32> shortPx(16 * 7, engine::Color32{255, 255, 255, 255});
    log.Clear();
    // The array has 112 pixels where the 16 × 8 texture needs 128, so drawing by row and column
    // could run past its end. The size is checked before the first write.
    fog->SetSoftRect(fog->rects[0], shortPx);
    EXPECT_EQ(log.Errors("SetSoftRect"), 1u);
    for (const engine::Color32& p : shortPx) EXPECT_EQ(p.a, 255);

    // An alpha of 255 counts as not yet drawn and is replaced by the new value, so 255 with 191
    // gives 191. Otherwise the root of the squares is used: 63 with 63 gives 89, and 200 with 200
    // would give 282 and is capped at 255.
    const struct {
        uint8_t a;
        int v, out;
    } merges[] = {{255, 191, 191}, {255, 0, 0}, {127, 191, 229}, {0, 0, 0}, {200, 200, 255}, {63, 63, 89}};
    for (const auto& m : merges) {
        // Alpha() changes its first argument in place, so it works on a copy and the table entry
        // stays intact for the failure message.
        uint8_t a = m.a;
        CustomMiwu::Alpha(a, m.v);
        EXPECT_EQ(a, m.out) << int(m.a) << " with " << m.v;
    }
}

// Covers a hole reaching past the texture, one too narrow for its bands and one entirely outside.
// The clamped rectangles replace the originals in rects.
TEST_F(FogTest, HolesAreClampedAndStoredBackAndBandsStayInsideTheirHole) {
    CustomMiwu* fog = Fog(32, 16, {4, 4, 4, 4});
    fog->AddRect(xRectInt(-5, 10, 50, 20));  // beyond every side but the bottom
    fog->AddRect(xRectInt(4, 2, 2, 2));      // narrower than its bands
    fog->AddRect(xRectInt(40, 40, 5, 5));    // wholly outside: empty
    Step();
    ASSERT_EQ(fog->rects.size(), 3u);
    // The first hole spans x from -5 to 45 and y from 10 to 30, which is cut to 0 to 32 and 10 to
    // 16. The last has its start pulled to the corner (32, 16), which leaves no width or height.
    const xRectInt want[] = {{0, 10, 32, 6}, {4, 2, 2, 2}, {32, 16, 0, 0}};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(fog->rects[i].Equals(want[i])) << fog->rects[i].ToString();
    // The narrow hole: only its own 2 × 2 pixels change.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // The scan stops below row 8 because the first hole starts at row 10 and would
            // otherwise change pixels outside the narrow one.
            const bool inside = x >= 4 && x < 6 && y >= 2 && y < 4;
            if (!inside) {
                EXPECT_EQ(A(fog, x, y), 255) << x << ", " << y;
            }
        }
    // The right band, drawn after the left one, decides both columns.
    EXPECT_EQ(A(fog, 4, 2), 191);  // right band i = 1
    EXPECT_EQ(A(fog, 5, 2), 255);  // right band i = 0
    // The clamped hole's bottom band starts at its (clamped) edge.
    EXPECT_EQ(A(fog, 16, 10), 255);
    EXPECT_EQ(A(fog, 16, 11), 191);
    // Row 15 is the last row of the clamped hole, so the top band is measured from the cut edge
    // and not from the original one at row 30.
    EXPECT_EQ(A(fog, 16, 15), 255);  // top band i = 0
}

// A frame without any hole builds nothing. Sizes and borders are checked when the texture is
// rebuilt, and a refused setting leaves the component without one.
TEST_F(FogTest, RebuildsOnlyAfterAHoleAndRefusesUnsoundSizes) {
    CustomMiwu* fog = Fog(8, 8, {});
    Step();
    EXPECT_FALSE(fog->miwuTexture);  // no hole added yet
    fog->AddRect(xRectInt(0, 0, 4, 4));
    Step();
    ASSERT_TRUE(fog->miwuTexture);
    EXPECT_EQ(A(fog, 1, 1), 0);
    // A new size makes a new texture; the old one is gone at once.
    engine::Handle<engine::Texture2D> old = fog->miwuTexture;
    fog->width = 16;
    fog->Refresh();
    // A handle does not keep its object alive: it turns false as soon as the old texture is
    // destroyed, without waiting for a frame.
    EXPECT_FALSE(old);
    EXPECT_EQ(fog->miwuTexture->width(), 16);

    // Each row breaks one rule: a zero or negative side, a side above the limit, or a negative
    // border. The last column is a part of the expected message and tells size errors from border
    // errors.
    const struct {
        int w, h;
        CustomMiwu::Soft soft;
        const char* error;
    } refused[] = {
        {0, 8, {}, "refused"},
        {8, -1, {}, "refused"},
        {8193, 8, {}, "refused"},
        {8, 8, {-1, 0, 0, 0}, "negative"},
        {8, 8, {0, 0, 0, -4}, "negative"},
    };
    for (const auto& c : refused) {
        log.Clear();
        // A new component for each row, so that a texture from an earlier row cannot be taken for
        // a result.
        CustomMiwu* bad = Fog(c.w, c.h, c.soft);
        bad->AddRect(xRectInt(0, 0, 4, 4));
        bad->Refresh();
        EXPECT_FALSE(bad->miwuTexture);
        EXPECT_EQ(log.Errors(c.error), 1u);
    }
    // Without a mesh renderer nothing happens, and nothing is logged.
    log.Clear();
    CustomMiwu* bare = Fog(8, 8, {}, false);
    bare->AddRect(xRectInt(0, 0, 4, 4));
    bare->Refresh();
    EXPECT_FALSE(bare->miwuTexture);
    EXPECT_EQ(log.Errors(), 0u);
    // Destroying the component destroys its texture at once.
    engine::Handle<engine::Texture2D> tex = fog->miwuTexture;
    // Destroys the component and not its scene object, so the texture has to be released by the
    // component itself.
    engine::Object::DestroyImmediate(fog);
    EXPECT_FALSE(tex);
}

// [SECTION] the mask of visited cells

// The mask camera service over a real engine camera: a child camera with the
// main camera's settings, drawing one layer into a texture of its own.
class FakeMaskCamera final : public BF::IMaskCamera {
public:
    // Set by the fixture. Without it no view rectangle is given, and the caller's rect stays as it
    // was.
    engine::Camera* main = nullptr;
    int created = 0, released = 0;
    // One entry per live renderer and call, so a repeated binding shows up as an extra element.
    std::vector<engine::Texture*> bound;
    std::vector<std::array<float, 7>> rects;  // start x, y, z, then the corners

    engine::Camera* GetMainCameraAndShowRect(BF::xRect& rect, float scale) override {
        if (!main) return nullptr;
        // The orthographic size is half the view's height. With a half height of 4, a scale of 1.2
        // gives 9.6 units, which is -4.8 to 4.8 around the camera.
        const float h = 2 * main->orthographicSize() * scale, w = main->aspect() * h;
        const engine::Vector3 p = main->transform()->position();
        rect.Reset(p.x - w / 2, p.y - h / 2, w, h);
        return main;
    }
    bool CreateCamera(engine::Camera* from, const std::string& name, float scale,
                      engine::Handle<engine::Camera>& cam, engine::Handle<engine::RenderTexture>& tex,
                      int32_t layer) override {
        ++created;
        engine::SceneObject* go = engine::SceneObject::Create(name);
        // Passing false keeps the child's local transform, so the new camera sits exactly on the
        // main one and moves with it.
        go->transform()->SetParent(from->transform(), false);
        auto* c = go->AddComponent<engine::Camera>();
        // Copied first, because the clear settings, target and culling mask set below would
        // otherwise be overwritten by the main camera's.
        c->CopyFrom(from);
        c->clearFlags(engine::CameraClearFlags::SolidColor);
        // Alpha 0 makes every pixel no quad covers read as unvisited.
        c->backgroundColor({0, 0, 0, 0});
        auto* t =
            engine::RenderTexture::Create(int(from->pixelWidth() * scale), int(from->pixelHeight() * scale));
        c->targetTexture(t);
        // A mask with a single bit, so this camera sees the mask's own layer and nothing else of
        // the scene.
        c->cullingMask(1 << layer);
        cam = c, tex = t;
        return true;
    }
    void SetMaskTexture(std::span<const engine::Handle<engine::MeshRenderer>> renderers,
                        engine::RenderTexture* t) override {
        for (auto& r : renderers)
            if (r) bound.push_back(t);
    }
    void RefreshRenderer(std::span<const engine::Handle<engine::MeshRenderer>>, engine::Vector3 start,
                         float xMin, float yMin, float xMax, float yMax) override {
        rects.push_back({start.x, start.y, start.z, xMin, yMin, xMax, yMax});
    }
    void ReleaseCamera(engine::Handle<engine::Camera>& cam,
                       engine::Handle<engine::RenderTexture>& tex) override {
        // Counts calls, also those in which the camera or texture is already gone.
        ++released;
        if (cam) engine::Object::Destroy(cam->sceneObject());
        if (tex) engine::Object::Destroy(tex.get());
    }
};

// Puts the fake service into the global slot and provides a walker as the target. Mask() then
// yields an active renderer over a small map whose numbers can be worked out by hand.
class MaskTest : public texmeshtest::TextureMeshTest {
protected:
    MaskTest() {
        Add("Unlit/Vertex TransparentEx", "Program \"Transparent\" Tags { \"Queue\"=\"Transparent\" }");
        fake.main = MakeCamera({0, 0, 0, 1});  // 32 x 32 pixels, (-4, -4)-(4, 4)
        // The slot holds a function that captures this fixture, so the destructor has to clear it
        // before the fixture goes away.
        BF::MaskCameraSlot::current = [this] { return &fake; };
        targetObject = engine::SceneObject::Create("walker")->transform();
    }
    ~MaskTest() override { BF::MaskCameraSlot::current = nullptr; }
    // A 4 x 4 map at pitch 2: 3 x 3 cells, cell i's quad centred at -4 + 2i.
    BF::RectTextureRenderer* Mask(bool showAll = true) {
        engine::SceneObject* go = engine::SceneObject::Create("mask");
        auto* m = go->AddComponent<BF::RectTextureRenderer>();
        // A pitch of 2 over 4 units gives trunc(4 / 2) + 1 = 3 cells on each axis.
        m->intervalSize = {2, 2};
        m->texture = Picture(4, 4, engine::TextureFormat::RGBA32, {255, 255, 255, 255}, {255, 255, 255, 255});
        m->width = m->height = 100;  // 1 x 1 units
        m->isShowAll = showAll;
        auto* sampler = engine::SceneObject::Create("map")->AddComponent<engine::MeshRenderer>();
        m->meshRenderers.emplace_back(sampler);
        EXPECT_TRUE(m->Init(BF::xRect(0, 0, 4, 4), targetObject));
        EXPECT_FALSE(go->activeSelf());
        // Init leaves the object inactive, and an inactive object would not draw in the following
        // steps.
        go->SetActive(true);
        return m;
    }
    // -1 sets a missing mesh apart from one that exists with no vertices.
    static int Vertices(BF::RectTextureRenderer* m) { return m->mesh ? m->mesh->vertexCount() : -1; }
    int MaskAlpha(BF::RectTextureRenderer* m, int x, int y) const {
        engine::RenderTexture* t = m->mask_main_texture.get();
        // Four components per pixel, row after row, with alpha as the fourth.
        return t->surface().color[(size_t(y) * size_t(t->width()) + size_t(x)) * 4 + 3];
    }
    FakeMaskCamera fake;
    engine::Transform* targetObject = nullptr;
};

// The cell counts follow from the size of the rectangle and the pitch alone; its start at (-3, 1)
// plays no part. Refused values have to leave the previous counts as they were.
TEST_F(MaskTest, InitCountsCellsAndRefusesUnsoundPitchesAndSizes) {
    engine::SceneObject* go = engine::SceneObject::Create("mask");
    auto* m = go->AddComponent<BF::RectTextureRenderer>();
    EXPECT_EQ(go->layer(), 21);
    auto* size = engine::SceneObject::Create("size")->transform();
    m->sceneSize = size;
    m->intervalSize = {2, 1};
    ASSERT_TRUE(m->Init(BF::xRect(-3, 1, 10, 4.5f), targetObject));
    EXPECT_EQ(m->xCount, 6);  // trunc(10 / 2) + 1
    EXPECT_EQ(m->yCount, 5);  // trunc(4.5) + 1
    EXPECT_EQ(size->localScale(), (engine::Vector3{10, 4.5f, 1}));
    EXPECT_FALSE(go->activeSelf());

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The last two rows have finite, positive values but far too many cells: 4096 units at pitch 1
    // need 4097 × 4097, and a pitch of 1e-30 gives a count no integer can hold.
    const struct {
        engine::Vector2 pitch;
        BF::xRect rect;
        const char* error;
    } refused[] = {
        {{0, 1}, BF::xRect(0, 0, 4, 4), "pitch"},       {{1, -2}, BF::xRect(0, 0, 4, 4), "pitch"},
        {{nan, 1}, BF::xRect(0, 0, 4, 4), "pitch"},     {{1, inf}, BF::xRect(0, 0, 4, 4), "pitch"},
        {{1, 1}, BF::xRect(0, 0, inf, 4), "rectangle"}, {{1, 1}, BF::xRect(0, 0, 4, nan), "rectangle"},
        {{1, 1}, BF::xRect(0, 0, 4096, 4096), "cells"}, {{1e-30f, 1e-30f}, BF::xRect(0, 0, 4, 4), "cells"},
    };
    for (const auto& c : refused) {
        log.Clear();
        m->intervalSize = c.pitch;
        EXPECT_FALSE(m->Init(c.rect, targetObject));
        EXPECT_EQ(log.Errors(c.error), 1u) << c.error;
        // Still the 6 from the successful Init, so the checks come before any member is changed.
        EXPECT_EQ(m->xCount, 6);
    }
}

// Drawing the mask is the costly part, so it is repeated when the camera or target has moved by
// about 0.01 and not in each frame. renderCount() counts the draws.
TEST_F(MaskTest, DrawsAgainOnlyAfterTheCameraOrTheTargetMoved) {
    BF::RectTextureRenderer* m = Mask();
    Step();
    EXPECT_EQ(fake.created, 1);
    EXPECT_EQ(m->renderCount(), 1);
    ASSERT_TRUE(m->mask_mainCamera);
    // Kept disabled so that the engine does not draw it on its own; the component asks for each
    // picture.
    EXPECT_FALSE(m->mask_mainCamera->enabled());
    EXPECT_EQ(m->mask_mainCamera->sceneObject()->name(), "mask_mainCamera");
    EXPECT_EQ(m->mask_mainCamera->cullingMask(), 1 << 21);
    EXPECT_EQ(fake.bound, std::vector<engine::Texture*>{m->mask_main_texture.get()});
    // The renderers get the rectangle at scale 1; the cells are chosen in it scaled by 1.2.
    ASSERT_EQ(fake.rects.size(), 1u);
    EXPECT_EQ(fake.rects[0], (std::array<float, 7>{0, 0, 0, -4, -4, 4, 4}));
    // The view reaches 4 units from its centre, and 4 × 1.2 = 4.8. The margin takes in cells just
    // outside the visible edge.
    EXPECT_FLOAT_EQ(m->show_camera_rect.xMax, 4.8f);

    // The distance is measured from the last refresh and not from the last frame: 0.005 draws
    // nothing, but another 0.005 adds up to 0.01 and does. Camera movement along z does not change
    // the view rectangle and is ignored.
    const struct {
        const char* what;
        engine::Vector3 target, camera;
        int renders;
    } steps[] = {
        {"standing still", {0, 0, 0}, {0, 0, -10}, 1},
        {"still", {0, 0, 0}, {0, 0, -10}, 1},
        {"target by 0.005", {0.005f, 0, 0}, {0, 0, -10}, 1},
        {"target by 0.01 from the last refresh", {0.01f, 0, 0}, {0, 0, -10}, 2},
        {"camera z only", {0.01f, 0, 0}, {0, 0, -3}, 2},
        {"camera by 0.01", {0.01f, 0, 0}, {0, 0.01f, -3}, 3},
        {"still again", {0.01f, 0, 0}, {0, 0.01f, -3}, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        targetObject->position(s.target);
        fake.main->transform()->position(s.camera);
        Step();
        EXPECT_EQ(m->renderCount(), s.renders);
    }
    m->RefreshAll();
    // RefreshAll draws without looking at the distance moved, so the count goes from 3 to 4
    // although nothing has changed.
    EXPECT_EQ(m->renderCount(), 4);
    // Switched off, it draws nothing; the visited cells stay.
    m->sceneObject()->SetActive(false);
    targetObject->position({-3, -3, 0});
    Step();
    EXPECT_EQ(m->renderCount(), 4);
    // Cell (2, 2) was marked while the target stood near the origin, since (0 + 4) / 2 = 2 on both
    // axes.
    EXPECT_TRUE(m->grid->Get(2, 2));
    EXPECT_EQ(fake.created, 1);
    EXPECT_EQ(log.Errors(), 0u);
}

// Marking a cell and drawing quads are separate: a target outside the view still marks its clamped
// cell, but its own quad is left out. The vertex count tells which quads were drawn.
TEST_F(MaskTest, AnUnseenTargetMarksItsCellWithoutItsOwnQuad) {
    const struct {
        bool showAll;
        engine::Vector3 target;
        engine::Vector2Int cell;
        int vertices;  // 4 per quad
    } cases[] = {
        {true, {0, 0, 0}, {2, 2}, 8},     // its cell and its own quad
        {true, {30, -30, 0}, {2, 0}, 4},  // outside the view: clamped cell only
        {false, {0, 0, 0}, {2, 2}, 4},    // cell (2, 2) is not below the view's maximum cell
        {false, {-3.5f, -3.5f, 0}, {0, 0}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.x);
        // Placed before the mask is made, so the first step marks the intended cell and no other.
        targetObject->position(c.target);
        BF::RectTextureRenderer* m = Mask(c.showAll);
        Step();
        EXPECT_TRUE(m->grid->Get(c.cell.x, c.cell.y));
        EXPECT_EQ(Vertices(m), c.vertices);
        EXPECT_EQ(m->mesh->GetTopology(0), engine::MeshTopology::Quads);
        // Destroyed at once so that the next case starts alone; each of the four cases gives its
        // camera back, which the count after the loop checks.
        engine::Object::DestroyImmediate(m->sceneObject());
    }
    EXPECT_EQ(fake.released, 4);
}

TEST_F(MaskTest, QuadsAndCellsFollowTheirFormulas) {
    BF::RectTextureRenderer* m = Mask();
    std::vector<engine::Vector3> points;
    std::vector<engine::Vector2> uvs;
    std::vector<int32_t> indexs;
    // Three points are already present, so the new indices must start at 3 and not at 0.
    points.resize(3);
    m->width = 200, m->height = 100;
    // Size 200 × 100 is 2 × 1 units around (1, 2), so x runs from 0 to 2 and y from 1.5 to 2.5.
    // The points go left to right, top row first, while the indices 3, 4, 6, 5 walk round the
    // outline as a quad needs.
    m->AddQuad(1, 2, points, uvs, indexs);
    EXPECT_EQ(std::vector<engine::Vector3>(points.begin() + 3, points.end()),
              (std::vector<engine::Vector3>{{0, 2.5f, 0}, {2, 2.5f, 0}, {0, 1.5f, 0}, {2, 1.5f, 0}}));
    EXPECT_EQ(uvs, (std::vector<engine::Vector2>{{0, 1}, {1, 1}, {0, 0}, {1, 0}}));
    EXPECT_EQ(indexs, (std::vector<int32_t>{3, 4, 6, 5}));
    m->startPosition = {-4, -4};
    // The offset from the start is divided by the pitch and truncated towards zero: y = -9 gives
    // -5 / 2 = -2.5 and so -2. Huge values stop at the integer limits, and CheckIndex then brings
    // each index into 0 to 2.
    const struct {
        float x, y;
        engine::Vector2Int cell, clamped;
    } cells[] = {{-4, -4, {0, 0}, {0, 0}},
                 {-2.1f, 0.5f, {0, 2}, {0, 2}},
                 {-5, -9, {0, -2}, {0, 0}},
                 {100, 3, {52, 3}, {2, 2}},
                 {1e30f, -1e30f, {2147483647, -2147483647 - 1}, {2, 0}}};
    for (const auto& c : cells) {
        engine::Vector2Int cell = m->worldToIndex(c.x, c.y);
        EXPECT_EQ(cell, c.cell) << c.x << ", " << c.y;
        m->CheckIndex(cell);
        EXPECT_EQ(cell, c.clamped);
    }
}

// Checks the finished pixels after two visits. A step marks the cell where the target stands at
// that moment, so both positions need a step of their own.
TEST_F(MaskTest, PictureShowsTheVisitedCells) {
    BF::RectTextureRenderer* m = Mask();
    m->rendererScale = 1;  // the mask texture as large as the view: 4 pixels a unit
    targetObject->position({0, 0, 0});
    Step();
    targetObject->position({-2, -2, 0});
    Step();
    ASSERT_EQ(m->renderCount(), 2);
    ASSERT_EQ(m->mask_main_texture->width(), 32);
    // World (x, y) lies at pixel (16 + 4x, 16 + 4y).
    EXPECT_GT(MaskAlpha(m, 16, 16), 0);  // cell (2, 2), visited first
    // Pixel 8 is world -2, and (-2 + 4) / 2 = 1 gives the cell.
    EXPECT_GT(MaskAlpha(m, 8, 8), 0);    // cell (1, 1), where the target stands
    EXPECT_EQ(MaskAlpha(m, 1, 1), 0);    // cell (0, 0), never visited
    EXPECT_EQ(MaskAlpha(m, 8, 16), 0);   // cell (1, 2)
    EXPECT_EQ(MaskAlpha(m, 28, 28), 0);  // beyond the map
    // Pixel 12 is world -1. The quads are 1 unit wide at a pitch of 2, so they cover -2.5 to -1.5
    // and -0.5 to 0.5 and leave this point free, even though both cells have been visited.
    EXPECT_EQ(MaskAlpha(m, 12, 12), 0);  // between two quads
}

}  // namespace

namespace {

// The types have to be found under these exact strings, where a plus sign joins a nested type to
// its outer one. The registry must also have collected no errors of its own.
TEST(MapMasksAndDecor, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name : {"BF.SceneDecorLoader", "BF.ResourceContent", "BF.SceneDecorLoader+SectorInfo+ST",
                             "BF.CustomMiwu", "BF.CustomMiwu+Soft", "BF.RectTextureRenderer"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

}  // namespace
