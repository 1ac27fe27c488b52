// The render pass: camera order, culling, the drawing order of queues,
// sorting layers and orders, draw sources, the rendering messages, image
// effects, rendering on demand; and the scene side around it: materials,
// shaders, property blocks, sprites with borders, camera conversions.
// Pictures are checked against what the scene must show, worked out by hand.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/content/AssetResolver.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/BloomEffect.h"
#include "engine/render/Camera.h"
#include "engine/gui/GUI.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"

namespace {

using namespace engine;

// Builds tiny scenes, renders them through cameras and compares single pixels, the draw list and
// message logs with values worked out by hand. A test makes cameras and quads with the fixture's
// helpers, runs a whole Frame() or renders one camera directly, then reads the outcome through At,
// Drawn or the objects themselves. Raster, sorting layers, shader globals and the screen are
// process-wide, so the fixture resets them around tests, and loops over cases destroy their
// objects before the next case. Small behaviours and draw sources defined between the tests plug
// into the pass to log its messages, add items or change the scene while it runs.
class RenderScenes : public enginetest::EngineTest {
protected:
    // Resets on entry as well as on exit, so the first pixel and order checks do not depend on
    // what ran earlier in the process.
    RenderScenes() {
        Raster::Reset();
        SortingLayer::Reset();
        Shader::ResetGlobals();
    }
    ~RenderScenes() override {
        // The callback is static and may hold a lambda that captured a test's local variables by
        // reference. Those locals are gone once the test body ends, so it is cleared before
        // anything else is torn down.
        Camera::onPreCull = nullptr;
        RenderTexture::active(nullptr);
        // The player goes before the statics are reset, so objects destroyed with it still meet
        // the pass, raster and layers they were used with.
        player.reset();
        RenderPass::Reset();
        Raster::Reset();
        SortingLayer::Reset();
        Shader::ResetGlobals();
        Screen::Reset();
    }

    // An orthographic camera at z = -10 showing 8 x 8 world units into a 32 x 32 texture.
    Camera* MakeCamera(const std::string& name = "Camera", int size = 32) {
        auto* go = SceneObject::Create(name);
        // The camera looks along +z, so an item at z has distance z + 10: z = 2 is 12 away and z =
        // -2 only 8. A larger z is farther.
        go->transform()->position(Vector3(0, 0, -10));
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic(true);
        // This is half the height: 8 units over 32 pixels give 4 pixels per unit. World x lands at
        // pixel (x + 4) * 4, so the origin is at 16 and a quad of side 2 covers pixels 12..19.
        cam->orthographicSize(4);
        cam->clearFlags(CameraClearFlags::SolidColor);
        // An opaque black clear makes any pixel that nothing drew on compare equal to kBlack,
        // alpha included.
        cam->backgroundColor(Color(0, 0, 0, 1));
        // A square target keeps the aspect at 1, so the pixel arithmetic is the same along x and
        // y.
        cam->targetTexture(RenderTexture::Create(size, size, 24));
        return cam;
    }
    // A one-colour texture.
    static Texture2D* Solid(Color32 c) {
        auto* t = Texture2D::Create(2, 2);
        // All four texels are equal, so the sampled colour does not depend on texture coordinates
        // or filtering.
        std::vector<Color32> px(4, c);
        t->SetPixels32(px);
        t->Apply();
        return t;
    }
    // A square quad mesh of side `side` around the origin.
    static Mesh* Quad(float side = 2) {
        float h = side / 2;
        auto* m = Mesh::Create("quad");
        // Corners run bottom left, bottom right, top left, top right. The indices below walk both
        // triangles clockwise as seen from the camera's side at negative z; reversing them would
        // turn the quad's face away.
        std::vector<Vector3> v = {{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}};
        std::vector<Vector2> uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::vector<int32_t> tri = {0, 2, 3, 0, 3, 1};
        m->SetVertices(v);
        m->SetUVs(0, uv);
        m->SetIndices(tri, MeshTopology::Triangles);
        return m;
    }
    // A quad renderer named `name` at `pos` drawing `texture` with `shader`.
    MeshRenderer* MakeQuad(const std::string& name, Vector3 pos, Color32 colour, const char* shader = "Unlit/Texture",
                           float side = 2) {
        auto* go = SceneObject::Create(name);
        go->transform()->position(pos);
        // Each quad gets a mesh, material and texture of its own, so a test can change the queue
        // of one quad or destroy its assets without touching the others.
        go->AddComponent<MeshFilter>()->sharedMesh(Quad(side));
        auto* r = go->AddComponent<MeshRenderer>();
        auto* mat = Material::Create(Shader::Find(shader), name);
        mat->mainTexture(Solid(colour));
        r->sharedMaterial(mat);
        return r;
    }
    // Reads the camera's target directly, so the camera must have one and x and y must lie inside
    // it. Row 0 is the bottom of the view.
    static Color32 At(Camera* cam, int x, int y) {
        RenderTexture* rt = cam->targetTexture();
        // Four bytes per pixel, rows one after the other: (16, 16) in a texture 32 wide starts at
        // byte (16 * 32 + 16) * 4 = 2112.
        const uint8_t* p = &rt->surface().color[(size_t(y) * size_t(rt->width()) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The owners of this frame's draw list, in order.
    static std::vector<std::string> Drawn(int32_t cameraId = -1) {
        // Any negative id means no filter and returns the draws of all cameras. The names are
        // copied out, so the result stays valid when a later render changes the list.
        std::vector<std::string> out;
        for (const auto& r : RenderPass::drawList())
            if (cameraId < 0 || r.cameraId == cameraId) out.push_back(r.owner);
        return out;
    }
    using Names = std::vector<std::string>;
};

const Color32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kBlack(0, 0, 0, 255);

// ---- order ------------------------------------------------------------------

TEST_F(RenderScenes, QueuesDrawLowToHighWhateverTheRegistration) {
    MakeCamera();
    // Made from the highest queue to the lowest, so a pass that kept the order of creation would
    // give exactly the reverse of what is expected.
    const int queues[] = {3000, 2000, 1900, 1000};
    for (int q : queues) MakeQuad("q" + std::to_string(q), {0, 0, 0}, kRed)->sharedMaterial()->renderQueue(q);
    Frame();
    EXPECT_EQ(Drawn(), (Names{"q1000", "q1900", "q2000", "q3000"}));
}

TEST_F(RenderScenes, TransparentItemsSortByLayerAndOrderBeforeDistance) {
    // Above queue 2500 a higher order covers a nearer item; equal orders go far to near.
    struct Case {
        // With the camera at z = -10, the item at z = 2 is the farther one. The first two cases
        // give that item the higher order, so order and distance ask for opposite results.
        int orderA, orderB;
        float zA, zB;
        Color32 centre;
    } cases[] = {
        {5, 0, 2, -2, kRed},    // A farther but ordered above
        {0, 5, -2, 2, kGreen},  // B farther but ordered above
        {0, 0, 2, -2, kGreen},  // equal: B is nearer, drawn last
        {0, 0, -2, 2, kRed},
    };
    for (const auto& c : cases) {
        Camera* cam = MakeCamera();
        auto* a = MakeQuad("A", {0, 0, c.zA}, kRed, "Unlit/Transparent");
        auto* b = MakeQuad("B", {0, 0, c.zB}, kGreen, "Unlit/Transparent");
        a->sortingOrder(c.orderA);
        b->sortingOrder(c.orderB);
        cam->Render();
        // Both quads cover the centre with full alpha, so this pixel shows whichever was drawn
        // last. In the first case that is the farther quad, which therefore must not be rejected
        // by the depth of the nearer one.
        EXPECT_EQ(At(cam, 16, 16), c.centre) << c.orderA << " " << c.orderB << " " << c.zA << " " << c.zB;
        // Immediate destruction is needed because no frame runs between the cases to carry out a
        // deferred one; leftover quads would be drawn by the next case's camera.
        Object::DestroyImmediate(cam->sceneObject());
        Object::DestroyImmediate(a->sceneObject());
        Object::DestroyImmediate(b->sceneObject());
    }
}

TEST_F(RenderScenes, AnItemAtANaNDepthKeepsTheOthersFarToNear) {
    // A NaN distance has no order; it must not break the far-to-near order
    // of the items around it (nor the sort itself), whatever the registration.
    const float nan = std::nanf("");
    // Comparing a NaN with < is false both ways, which makes it look equal to every other
    // distance. A sort comparator built on that alone is no strict weak ordering, and std::sort
    // requires one.
    struct Case {
        // In the first case z0 is at distance 8 and z2 at 12, so the expected order is z2, z0,
        // although the NaN item stands between them in registration.
        std::vector<float> zs;  // registration order; names z0, z1, ...
        Names drawn;            // the named items of finite z, far to near
    } cases[] = {
        {{-2, nan, 2}, {"z2", "z0"}},
        {{-2, nan, 0, nan, 2}, {"z4", "z2", "z0"}},
        {{nan, -3, -2, -1, 0, 1, 2, 3, nan, -4, 4, nan, -5, 5, nan, 6, -6, nan, 7, -7},
         {"z18", "z15", "z13", "z10", "z7", "z6", "z5", "z4", "z3", "z2", "z1", "z9", "z12", "z16", "z19"}},
    };
    for (const auto& c : cases) {
        Camera* cam = MakeCamera();
        std::vector<SceneObject*> made;
        for (size_t i = 0; i < c.zs.size(); ++i)
            made.push_back(MakeQuad("z" + std::to_string(i), {0, 0, c.zs[i]}, kRed, "Unlit/Transparent")->sceneObject());
        cam->Render();
        // Only the items of finite depth are compared; where the NaN ones land among them is left
        // open.
        Names finite;
        // Filtering by this camera's id keeps draws recorded for cameras of earlier cases out of
        // the comparison. The digits after the "z" lead back to the item's index in zs.
        for (const std::string& n : Drawn(cam->GetInstanceID()))
            if (!std::isnan(c.zs[std::stoul(n.substr(1))])) finite.push_back(n);
        EXPECT_EQ(finite, c.drawn) << c.zs.size();
        Object::DestroyImmediate(cam->sceneObject());
        for (SceneObject* go : made) Object::DestroyImmediate(go);
    }
}

TEST_F(RenderScenes, SortingLayersComeBeforeOrders) {
    // Default stands in the middle of the list, and layer values count from it: Back comes one
    // place before it and so has the value -1, which the last check reads back.
    ASSERT_TRUE(SortingLayer::SetLayers({"Back", "Default", "Fore"}));
    MakeCamera();
    auto* fore = MakeQuad("fore", {0, 0, 0}, kRed, "Unlit/Transparent");
    auto* back = MakeQuad("back", {0, 0, 0}, kRed, "Unlit/Transparent");
    auto* plain = MakeQuad("plain", {0, 0, 0}, kRed, "Unlit/Transparent");
    fore->sortingLayerName("Fore");
    back->sortingLayerName("Back");
    // The orders contradict the layers on purpose. Sorting by order first would give fore (0),
    // plain (50), back (100), the reverse of the expected result.
    back->sortingOrder(100);
    plain->sortingOrder(50);
    Frame();
    EXPECT_EQ(Drawn(), (Names{"back", "plain", "fore"}));
    EXPECT_EQ(SortingLayer::GetLayerValueFromID(back->sortingLayerID()), -1);
}

// A canvas-like source: one item per order it is given, on the UI queue.
class OrderSource : public IDrawSource {
public:
    // The orders are taken over, but the material is only pointed to and has to outlive the
    // source's use.
    explicit OrderSource(std::vector<int> orders, const Material* m) : orders_(std::move(orders)), material_(m) {}
    // Ignores the camera and adds the same quads for whichever one asks. The point and index
    // arrays are locals, so they are valid only until this method returns.
    void CollectDraws(const Camera*, DrawCollector& out) override {
        const Vector3 p[] = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};  // the whole view
        const uint32_t idx[] = {0, 1, 2, 0, 2, 3};
        for (int o : orders_) {
            DrawItem item;
            item.material = material_;
            item.sortingOrder = o;
            // The draw list turns this id into the owner's name, which is how a test finds the
            // item as "canvas" among the quads.
            item.ownerId = ownerId;
            // The clip is in target pixels, not world units: columns 0..15 of a 32 pixel wide
            // target, although the geometry spans all of it.
            item.clipRect = Rect(0, 0, 16, 32);  // the left half only
            out.AddTriangles(item, p, {}, {}, idx);
        }
    }
    // Stays 0 unless a test sets it to the instance id of the object its items should be listed
    // under.
    int32_t ownerId = 0;

private:
    std::vector<int> orders_;
    const Material* material_;
};

TEST_F(RenderScenes, DrawSourcesInterleaveByOrderAndKeepTheirClip) {
    Camera* cam = MakeCamera();
    MakeQuad("low", {0, 0, 0}, kRed, "Unlit/Transparent")->sortingOrder(0);
    // The orders 0 and 10 leave room for the canvas item at 5, so the source's item has to be
    // sorted in among the renderers' and not put before or after all of them.
    MakeQuad("high", {0, 0, 0}, kRed, "Unlit/Transparent")->sortingOrder(10);
    auto* canvas = SceneObject::Create("canvas");
    auto* holder = canvas->AddComponent<MeshFilter>();  // any component keeps the source alive
    auto* ui = Material::Create(Shader::Find("UI/Default"), "ui");
    ui->mainTexture(Solid(kBlue));
    OrderSource source({5}, ui);
    source.ownerId = canvas->GetInstanceID();
    // The pass keeps the address of a source that lives on this test's stack. The handle is what
    // takes it out again.
    DrawSourceHandle h = RenderPass::AddDrawSource(holder, &source);
    Frame();
    EXPECT_EQ(Drawn(), (Names{"low", "canvas", "high"}));
    // The item draws only inside its clip; "high" covers it again.
    EXPECT_EQ(At(cam, 4, 16), kBlue);
    // Column 28 is right of the clip and also right of the quads at 12..19, so only the clear
    // colour may be there. Column 4 above is inside the clip and left of the quads, so it can only
    // come from the canvas.
    EXPECT_EQ(At(cam, 28, 16), kBlack);
    EXPECT_EQ(At(cam, 16, 16), kRed);
    EXPECT_TRUE(RenderPass::RemoveDrawSource(h));
    // A handle works once. The second call must report failure and not take out something else.
    EXPECT_FALSE(RenderPass::RemoveDrawSource(h));  // stale
    Frame();
    EXPECT_EQ(Drawn(), (Names{"low", "high"}));
}

// A mask that writes stencil 1 over the left half without showing, then a
// full-view item drawn only where the stencil is 1.
class MaskSource : public IDrawSource {
public:
    explicit MaskSource(const Material* m) : material_(m) {}
    // Adds two items that depend on each other through the stencil buffer: the first marks pixels,
    // the second is drawn only on marked ones.
    void CollectDraws(const Camera*, DrawCollector& out) override {
        const Vector3 left[] = {{-4, -4, 0}, {0, -4, 0}, {0, 4, 0}, {-4, 4, 0}};
        const Vector3 all[] = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
        const uint32_t idx[] = {0, 1, 2, 0, 2, 3};
        DrawItem mask;
        mask.material = material_;
        mask.stencil.enabled = true;
        mask.stencil.reference = 1;
        // Where the mask passes, the reference value 1 is written into the stencil.
        mask.stencil.pass = DrawStencil::Op::Replace;
        // With colour writes off the mask leaves the picture as it was. Otherwise it would paint
        // the left half itself and the test could not tell masking from drawing.
        mask.stencil.colorMaskOff = true;
        out.AddTriangles(mask, left, {}, {}, idx);
        DrawItem masked;
        masked.material = material_;
        // The masked item has to come after the mask, whose order is left at its default, or it
        // would test a stencil that nobody has written yet.
        masked.sortingOrder = 1;
        masked.stencil.enabled = true;
        masked.stencil.reference = 1;
        // Only pixels holding exactly 1 pass. The mask spans x from -4 to 0, that is columns
        // 0..15, so the full-view item shows there alone.
        masked.stencil.compare = DrawStencil::Compare::Equal;
        out.AddTriangles(masked, all, {}, {}, idx);
    }

private:
    const Material* material_;
};

TEST_F(RenderScenes, ANewWorldStartsWithoutTheOldDrawListAndSources) {
    MakeCamera();
    MakeQuad("quad", {0, 0, 0}, kRed);
    auto* ui = Material::Create(Shader::Find("UI/Default"), "ui");
    OrderSource source({1}, ui);
    DrawSourceHandle h = RenderPass::AddDrawSource(SceneObject::Create("canvas")->AddComponent<MeshFilter>(), &source);
    Frame();
    // One entry from the quad and one from the source, which adds a single item for its single
    // order.
    EXPECT_EQ(RenderPass::drawList().size(), 2u);
    // The old player is destroyed first. Assigning the new one directly would construct it while
    // the old world still existed, and the old one's teardown would then run after the new one's
    // start.
    player.reset();
    player = std::make_unique<Player>(clock);
    EXPECT_TRUE(RenderPass::drawList().empty());
    // The source object itself still exists on the stack, but its registration ended with the old
    // world, so the old handle finds nothing.
    EXPECT_FALSE(RenderPass::RemoveDrawSource(h));
    Camera* cam = MakeCamera();
    Frame();
    // Only a camera exists now. An entry here, or a colour at the centre, could only come from the
    // quad or the source of the former world.
    EXPECT_TRUE(RenderPass::drawList().empty());
    EXPECT_EQ(At(cam, 16, 16), kBlack);
}

TEST_F(RenderScenes, DrawSourceItemsTestTheStencil) {
    Camera* cam = MakeCamera();
    auto* ui = Material::Create(Shader::Find("UI/Default"), "ui");
    ui->mainTexture(Solid(kBlue));
    MaskSource source(ui);
    auto* holder = SceneObject::Create("canvas")->AddComponent<MeshFilter>();
    RenderPass::AddDrawSource(holder, &source);
    Frame();
    // Column 4 is under the mask and column 28 is not, though the blue item spans both.
    EXPECT_EQ(At(cam, 4, 16), kBlue);
    EXPECT_EQ(At(cam, 28, 16), kBlack);
    // A source whose owner is switched off draws nothing.
    holder->enabled(false);
    Frame();
    EXPECT_EQ(At(cam, 4, 16), kBlack);
}

TEST_F(RenderScenes, CullingMaskSelectsByLayer) {
    Camera* cam = MakeCamera();
    auto* quad = MakeQuad("layer21", {0, 0, 0}, kRed);
    // A layer is matched by its bit: layer 21 needs bit 21 in the camera's mask. The mask 1
    // selects layer 0 only, and -1 has all bits set.
    quad->sceneObject()->layer(21);
    const struct {
        int32_t mask;
        bool drawn;
    } cases[] = {{1 << 21, true}, {~(1 << 21), false}, {-1, true}, {0, false}, {1, false}};
    for (const auto& c : cases) {
        cam->cullingMask(c.mask);
        Frame();
        EXPECT_EQ(Drawn().size(), c.drawn ? 1u : 0u) << std::hex << c.mask;
        // The picture is checked beside the list, so an item that is drawn without being listed,
        // or listed without being drawn, is also noticed.
        EXPECT_EQ(At(cam, 16, 16) == kRed, c.drawn) << std::hex << c.mask;
    }
}

TEST_F(RenderScenes, CamerasDrawByDepthThenCreation) {
    Camera* a = MakeCamera("a");
    Camera* b = MakeCamera("b");
    Camera* c = MakeCamera("c");
    // Camera a is made first but has the greatest depth, so it must come last. The equal depths of
    // b and c leave only the order of creation to decide.
    a->depth(1);
    b->depth(0);
    c->depth(0);
    MakeQuad("quad", {0, 0, 0}, kRed);
    std::vector<std::string> order;
    Camera::onPreCull = [&](Camera* cam) { order.push_back(cam->name()); };
    Frame();
    EXPECT_EQ(order, (Names{"b", "c", "a"}));
    // The current camera is set only while one renders and must be empty again after the frame.
    EXPECT_EQ(Camera::current(), nullptr);
}

TEST_F(RenderScenes, ACameraAtANaNDepthDrawsAfterTheOrderedOnes) {
    const float nan = std::nanf("");
    // Ordered depths come first, lowest to highest, and the NaN ones follow in order of creation:
    // depths NaN, 2, NaN, 1, 0 give c4, c3, c1, then c0, c2.
    struct Case {
        std::vector<float> depths;  // creation order; names c0, c1, ...
        Names order;
    } cases[] = {
        {{1, nan, 0}, {"c2", "c0", "c1"}},
        {{nan, 2, nan, 1, 0}, {"c4", "c3", "c1", "c0", "c2"}},
    };
    for (const auto& c : cases) {
        std::vector<SceneObject*> made;
        for (size_t i = 0; i < c.depths.size(); ++i) {
            Camera* cam = MakeCamera("c" + std::to_string(i));
            cam->depth(c.depths[i]);
            made.push_back(cam->sceneObject());
        }
        Names order;
        // No frame is run: the list of cameras is expected to be in drawing order as soon as the
        // depths are set.
        for (Camera* cam : Camera::allCameras()) order.push_back(cam->name());
        EXPECT_EQ(order, c.order) << c.depths.size();
        for (SceneObject* go : made) Object::DestroyImmediate(go);
    }
}

TEST_F(RenderScenes, DisabledCameraRendersOnlyOnDemand) {
    Camera* cam = MakeCamera();
    MakeQuad("quad", {0, 0, 0}, kRed);
    cam->enabled(false);
    Frame();
    EXPECT_TRUE(Drawn().empty());
    // The frame has neither cleared nor drawn into this target, so the check asks only that it is
    // not red and assumes nothing else about its contents.
    EXPECT_NE(At(cam, 16, 16), kRed);
    RenderTexture* before = RenderTexture::active();
    // Rendering on demand works on a disabled camera and puts the previously active target back.
    // RenderDontRestore, below, leaves the camera's own target active instead.
    cam->Render();
    EXPECT_EQ(At(cam, 16, 16), kRed);
    EXPECT_EQ(RenderTexture::active(), before);
    cam->RenderDontRestore();
    EXPECT_EQ(RenderTexture::active(), cam->targetTexture());
}

// Renders its camera in LateUpdate, then narrows the camera's mask.
class LateRender : public Behaviour {
public:
    Camera* cam = nullptr;
    int32_t maskAfter = 0;
    // LateUpdate comes before the frame's own camera rendering, so the camera draws twice in one
    // frame, the second time with the mask set here. Switching itself off keeps this to a single
    // run.
    void LateUpdate() override {
        cam->Render();
        cam->cullingMask(maskAfter);
        enabled(false);
    }
};

TEST_F(RenderScenes, LateUpdateRenderThenTheFramesOwnAfterAMaskChange) {
    Camera* cam = MakeCamera();
    MakeQuad("on0", {0, 0, 0}, kRed)->sceneObject()->layer(0);
    MakeQuad("on5", {0, 0, 0}, kGreen)->sceneObject()->layer(5);
    auto* late = SceneObject::Create("late")->AddComponent<LateRender>();
    late->cam = cam;
    late->maskAfter = 1 << 5;
    Frame();
    // The first two entries come from the render in LateUpdate with the mask still unchanged, the
    // last from the frame's own render with layer 5 alone. The list collects both renders of a
    // frame, and the second must not reuse the first one's culling.
    EXPECT_EQ(Drawn(), (Names{"on0", "on5", "on5"}));
    EXPECT_EQ(At(cam, 16, 16), kGreen);
}

// Logs the rendering messages it gets; the image effect copies its source
// into `copy` as well as into the destination.
class Listener : public Behaviour {
public:
    std::vector<std::string>* log = nullptr;
    RenderTexture* copy = nullptr;
    bool effect = false;

    // The table is built once, on first use, and shared by all instances. It starts from
    // Behaviour's own table, so the base class's messages stay known; the strings are the names
    // the messages are sent under.
    const MessageTable* messageTable() const override {
        static const MessageTable table = MessageTable::Builder<Listener>(Behaviour::messageTable())
                                              .Add("OnPreCull", &Listener::PreCull)
                                              .Add("OnBecameVisible", &Listener::Visible)
                                              .Add("OnBecameInvisible", &Listener::Invisible)
                                              .Add("OnWillRenderObject", &Listener::WillRender)
                                              .Add("OnPreRender", &Listener::PreRender)
                                              .Add("OnRenderObject", &Listener::RenderObject)
                                              .Add("OnPostRender", &Listener::PostRender)
                                              .Add("OnRenderImage", &Listener::RenderImage)
                                              .Build();
        return &table;
    }

private:
    // The log must be set before the first message arrives, since it is used without a check. The
    // name in front tells the listeners apart in a shared log.
    void Log(const char* what) { log->push_back(name() + ":" + what); }
    void PreCull() { Log("OnPreCull"); }
    void Visible() { Log("OnBecameVisible"); }
    void Invisible() { Log("OnBecameInvisible"); }
    void WillRender() { Log("OnWillRenderObject"); }
    void PreRender() { Log("OnPreRender"); }
    void RenderObject() { Log("OnRenderObject"); }
    void PostRender() { Log("OnPostRender"); }
    void RenderImage(std::span<const rt::Object> args) {
        // Without the flag the method returns before it logs or draws, so a listener that only
        // watches messages leaves the images alone.
        if (!effect) return;
        Log("OnRenderImage");
        // The two textures arrive as boxed objects, the source first and the destination second,
        // and have to be unboxed and cast before use.
        auto* source = dynamic_cast<RenderTexture*>(UnboxObject(args[0]));
        auto* destination = dynamic_cast<RenderTexture*>(UnboxObject(args[1]));
        ASSERT_NE(source, nullptr);
        // An effect that read and wrote the same texture would overwrite its own input, so the
        // pass has to supply two different ones.
        EXPECT_NE(source, destination);
        Raster::Blit(source, copy);
        Raster::Blit(source, destination);
    }
};

TEST_F(RenderScenes, RenderingMessagesArriveInTheirOrder) {
    std::vector<std::string> log;
    Camera* cam = MakeCamera("cam");
    auto* camListener = cam->sceneObject()->AddComponent<Listener>();
    camListener->log = &log;
    camListener->effect = true;
    camListener->copy = RenderTexture::Create(32, 32);
    auto* quad = MakeQuad("quad", {0, 0, 0}, kRed);
    quad->sceneObject()->AddComponent<Listener>()->log = &log;
    Frame();
    // Visibility and OnWillRenderObject belong to culling and come before OnPreRender, while the
    // image effect runs after OnPostRender. OnRenderObject goes to the quad's object as well as to
    // the camera's.
    EXPECT_EQ(log, (Names{"cam:OnPreCull", "quad:OnBecameVisible", "quad:OnWillRenderObject", "cam:OnPreRender",
                          "cam:OnRenderObject", "quad:OnRenderObject", "cam:OnPostRender", "cam:OnRenderImage"}));
    // The effect saw the drawn picture; the destination is the camera's target.
    EXPECT_EQ(At(cam, 16, 16), kRed);
    const uint8_t* copied = &camListener->copy->surface().color[(16 * 32 + 16) * 4];
    EXPECT_EQ(Color32(copied[0], copied[1], copied[2], copied[3]), kRed);
    // Textures borrowed while running the effect must all have been given back by the end of the
    // frame.
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);

    log.clear();
    quad->transform()->position(Vector3(100, 0, 0));  // out of view
    Frame();
    // Out of view, the quad loses OnWillRenderObject but still gets OnRenderObject.
    // OnBecameInvisible arrives last, after the camera has finished all of its messages.
    EXPECT_EQ(log, (Names{"cam:OnPreCull", "cam:OnPreRender", "cam:OnRenderObject", "quad:OnRenderObject",
                          "cam:OnPostRender", "cam:OnRenderImage", "quad:OnBecameInvisible"}));
}

// Changes the scene from inside the culling walk.
class MidPass : public Behaviour {
public:
    enum class Do {
        RenderOther,
        DisableOther,
        DestroySelf,
        DestroyCamera,
        DestroyVictimsMaterial,
        DestroyVictimsMesh
    } what = Do::RenderOther;
    Camera* other = nullptr;
    Renderer* victim = nullptr;
    int calls = 0;
    const MessageTable* messageTable() const override {
        static const MessageTable table =
            MessageTable::Builder<MidPass>(Behaviour::messageTable()).Add("OnWillRenderObject", &MidPass::Act).Build();
        return &table;
    }

private:
    void Act() {
        // Acts on the first call only. In the RenderOther case the nested render culls this same
        // object and sends the message again, so without the count it would call itself without
        // end.
        if (calls++) return;
        switch (what) {
            case Do::RenderOther: other->Render(); break;
            case Do::DisableOther: victim->enabled(false); break;
            // This destroys the object whose method is running, so nothing after this point may
            // touch a member.
            case Do::DestroySelf: Object::DestroyImmediate(sceneObject()); break;
            case Do::DestroyCamera: Object::DestroyImmediate(other->sceneObject()); break;
            case Do::DestroyVictimsMaterial: Object::DestroyImmediate(victim->sharedMaterial()); break;
            case Do::DestroyVictimsMesh:
                Object::DestroyImmediate(victim->GetComponent<MeshFilter>()->sharedMesh());
                break;
        }
    }
};

TEST_F(RenderScenes, TheSceneMayChangeWhileACameraCulls) {
    const struct {
        MidPass::Do what;
        Names drawn;  // by the first camera
    } cases[] = {
        {MidPass::Do::RenderOther, {"a", "b"}},
        {MidPass::Do::DisableOther, {"a"}},
        {MidPass::Do::DestroySelf, {"b"}},
        {MidPass::Do::DestroyCamera, {}},
        // b's message comes after a's draw was collected: a's assets are gone by the drawing
        {MidPass::Do::DestroyVictimsMaterial, {"b"}},
        {MidPass::Do::DestroyVictimsMesh, {"b"}},
    };
    for (const auto& c : cases) {
        Camera* first = MakeCamera("first");
        Camera* second = MakeCamera("second");
        // The second camera is off, so any draws recorded for it can only come from the nested
        // Render call.
        second->enabled(false);
        // Both quads are in view side by side, at columns 4..11 and 20..27, and a is visited first
        // because it was made first.
        auto* a = MakeQuad("a", {-2, 0, 0}, kRed);
        auto* b = MakeQuad("b", {2, 0, 0}, kGreen);
        // The asset cases must act from b's message, when a has been collected but not yet drawn.
        // The other cases act from a's message, before b has been visited.
        const bool onB = c.what == MidPass::Do::DestroyVictimsMaterial || c.what == MidPass::Do::DestroyVictimsMesh;
        auto* mid = (onB ? b : a)->sceneObject()->AddComponent<MidPass>();
        mid->what = c.what;
        // For DestroyCamera the target is the very camera that is culling; its draw list must then
        // stay empty. In the other cases it is the idle second camera.
        mid->other = c.what == MidPass::Do::DestroyCamera ? first : second;
        mid->victim = onB ? a : b;
        // The ids are taken before the frame because the first camera may no longer exist after
        // it.
        int32_t firstId = first->GetInstanceID(), secondId = second->GetInstanceID();
        // Handles are used in place of plain pointers because some of these objects die during the
        // frame. A handle to a destroyed one gives null, and the cleanup below skips it.
        const Handle<Component> handles[] = {first, second, a, b};
        Frame();
        EXPECT_EQ(Drawn(firstId), c.drawn) << int(c.what);
        if (c.what == MidPass::Do::RenderOther) {
            EXPECT_EQ(Drawn(secondId), (Names{"a", "b"}));  // drawn in full, inside the first camera's walk
            EXPECT_EQ(Camera::current(), nullptr);
        }
        for (const Handle<Component>& h : handles)
            if (Component* o = h.get()) Object::DestroyImmediate(o->sceneObject());
    }
}

TEST_F(RenderScenes, ImageEffectsChainThroughTemporaries) {
    std::vector<std::string> log;
    Camera* cam = MakeCamera("cam");
    for (const char* n : {"first", "second"}) {
        auto* l = cam->sceneObject()->AddComponent<Listener>();
        l->name(n);
        l->log = &log;
        l->effect = true;
        // The listener copies its source into this texture without a check, so an active effect
        // needs one.
        l->copy = RenderTexture::Create(32, 32);
    }
    MakeQuad("quad", {0, 0, 0}, kGreen);
    Frame();
    // The first effect's output has to become the second one's input; the green quad reaches the
    // camera's target only if both links of the chain pass it on.
    EXPECT_EQ(At(cam, 16, 16), kGreen);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
}

// A blur-mask effect for the bloom's slot: fills the destination with blue.
class BlueMask : public Behaviour, public IBlurMaskEffect {
public:
    int calls = 0;
    // Ignores its source and paints the destination, so a masked result shows blue at the centre,
    // where a plain picture has the quad's white.
    void RenderImage(RenderTexture*, RenderTexture* destination) override {
        ++calls;
        Raster::Clear({destination}, false, true, Color(0, 0, 1, 1));
    }
};

TEST_F(RenderScenes, BloomFollowsItsSwitchesAndItsBlurMaskSlot) {
    enum Result { Plain, Bloomed, Masked };
    const struct {
        bool settingsOn, onlyMask, maskEnabled;
        Result result;
    } cases[] = {
        {false, false, true, Plain},   // the render settings' switch is off
        {true, false, true, Bloomed},
        {true, true, true, Masked},    // only the blur mask, and it is there
        {true, true, false, Plain},    // only the blur mask, but it is off
    };
    for (const auto& c : cases) {
        Camera* cam = MakeCamera();
        auto* bloom = cam->sceneObject()->AddComponent<BloomEffect>();
        auto* mask = cam->sceneObject()->AddComponent<BlueMask>();
        mask->enabled(c.maskEnabled);
        // The slot is filled in all the cases, so the flag and the enabled state decide whether
        // the mask runs, not a missing effect.
        bloom->blurMask = mask;
        bloom->onlyBlurMask = c.onlyMask;
        bloom->threshold = 0.5f;
        // The switch is process-wide and the fixture does not put it back, which is why the test
        // ends with a reset of the render settings.
        RenderSettings::bloomEnabled(c.settingsOn);
        MakeQuad("bright", {0, 0, 0}, Color32(255, 255, 255, 255));  // pixels 12..19
        cam->Render();
        // Column 10 is two pixels left of the quad's edge at 12. It is black unless blurred light
        // reaches it.
        Color32 beside = At(cam, 10, 16), inside = At(cam, 16, 16);
        switch (c.result) {
            case Plain:
                EXPECT_EQ(beside, kBlack);
                EXPECT_EQ(inside, Color32(255, 255, 255, 255));
                break;
            case Bloomed: EXPECT_GT(beside.r, 0); break;  // light spreads past the quad
            case Masked: EXPECT_EQ(inside, kBlue); break;
        }
        // In the first two cases the mask is enabled and still must not be called: there it is the
        // settings' switch or the unset flag that keeps it out.
        EXPECT_EQ(mask->calls, c.result == Masked ? 1 : 0);
        EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
        Object::DestroyImmediate(cam->sceneObject());
        // The quad's pointer was not kept, so it is looked up by name. It has to go before the
        // next case, or the lookup could find the wrong one.
        Object::DestroyImmediate(SceneObject::Find("bright"));
    }
    RenderSettings::Reset();
}

TEST_F(RenderScenes, BloomSettingsThatAreNoNumbersLeaveAPlainOrUnspreadPicture) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const struct {
        // A NaN or infinite intensity and a NaN threshold must leave the picture unbloomed. A
        // radius of infinity or 1e30 must be held to a finite blur, since a kernel of that size
        // could never be walked.
        float threshold, intensity, radius;
        bool spreads;
    } cases[] = {
        {0.5f, nan, 2, false}, {0.5f, inf, 2, false}, {nan, 1, 2, false},
        {0.5f, 1, nan, false},  // no blur radius: the light stays on the quad
        {0.5f, 1, inf, true},   // the widest blur
        {0.5f, 1, 1e30f, true},
    };
    RenderSettings::bloomEnabled(true);
    for (const auto& c : cases) {
        Camera* cam = MakeCamera();
        auto* bloom = cam->sceneObject()->AddComponent<BloomEffect>();
        bloom->threshold = c.threshold;
        bloom->intensity = c.intensity;
        bloom->radius = c.radius;
        MakeQuad("bright", {0, 0, 0}, Color32(255, 255, 255, 255));  // pixels 12..19
        cam->Render();
        const Color32 beside = At(cam, 10, 16);
        if (c.spreads)
            EXPECT_GT(beside.r, 0) << c.radius;
        else
            EXPECT_EQ(beside, kBlack) << c.threshold << " " << c.intensity << " " << c.radius;
        // The quad's centre stays pure white in all the cases, so no NaN may find its way into the
        // written colours.
        EXPECT_EQ(At(cam, 16, 16), Color32(255, 255, 255, 255));
        Object::DestroyImmediate(cam->sceneObject());
        Object::DestroyImmediate(SceneObject::Find("bright"));
    }
    RenderSettings::Reset();
}

TEST_F(RenderScenes, MainCameraIsTheEnabledTaggedOne) {
    Camera* a = MakeCamera("a");
    Camera* b = MakeCamera("b");
    // Both cameras are enabled, but neither has the tag, and there is no fallback to just any
    // camera.
    EXPECT_EQ(Camera::main(), nullptr);
    b->sceneObject()->tag("MainCamera");
    EXPECT_EQ(Camera::main(), b);
    EXPECT_EQ(SceneObject::FindWithTag("MainCamera"), b->sceneObject());
    b->enabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    a->sceneObject()->tag("MainCamera");
    // Camera b still has the tag but is disabled, so the search must pass over it and reach a.
    EXPECT_EQ(Camera::main(), a);
    // The tag is stored: a copy keeps it.
    auto* copy = Instantiate(a->sceneObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tag(), "MainCamera");
    EXPECT_EQ(SceneObject::Create("plain")->tag(), "");
}

TEST_F(RenderScenes, TemplatesStoreTagsAndCameraSettings) {
    // The second object's tag is a number on purpose. Field values such as the mask 8, which is
    // layer 3 alone, are read back from the instantiated camera below.
    const char* doc = R"({"objects": [
      {"id": 1, "name": "Main", "tag": "MainCamera", "components": [{"id": 2, "type": "OrrinEngine.Camera",
          "fields": {"m_Depth": 4, "m_CullingMask": 8, "m_Orthographic": true, "m_ClearFlags": 2}}]},
      {"id": 3, "name": "Bad", "tag": 7}]})";
    Template* t = Template::Load(doc, "cam.prefab");
    ASSERT_NE(t, nullptr);
    // The bad tag costs one error but not the load: the template is there, and its first object is
    // unaffected.
    EXPECT_EQ(Errors("tag"), 1u);  // a tag that is no text is reported and left empty
    SceneObject* go = Instantiate(t);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->tag(), "MainCamera");
    auto* cam = go->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->depth(), 4);
    EXPECT_EQ(cam->cullingMask(), 8);
    EXPECT_TRUE(cam->orthographic());
    EXPECT_EQ(cam->clearFlags(), CameraClearFlags::SolidColor);
    EXPECT_EQ(Camera::main(), cam);
    // Written back, the tag is kept.
    EXPECT_NE(t->ToJson().find("\"tag\":\"MainCamera\""), std::string::npos);
}

TEST_F(RenderScenes, HotCodeReachesCamerasAndRenderersByName) {
    Camera* cam = MakeCamera("cam");
    cam->sceneObject()->tag("MainCamera");
    auto* quad = MakeQuad("quad", {0, 0, 0}, kRed);
    const rt::Type* camType = cam->RuntimeType();
    ASSERT_NE(camType, nullptr);
    EXPECT_EQ(camType->FullName(), "OrrinEngine.Camera");
    rt::Object boxedCam = Box(cam);
    // Properties are reached through their accessor methods by name, with the receiver and the
    // arguments boxed. The float literal makes the argument a boxed float and not a double.
    camType->GetMethod("set_depth")->Invoke(boxedCam, std::vector<rt::Object>{rt::Object(2.5f)});
    EXPECT_EQ(cam->depth(), 2.5f);
    // The getter belongs to the type and not to an instance, so it is invoked with an empty
    // receiver and no arguments.
    rt::Object main = camType->GetMethod("get_main")->Invoke(rt::Object(), {});
    EXPECT_EQ(UnboxObject(main), cam);
    const rt::Type* rType = quad->RuntimeType();
    ASSERT_NE(rType, nullptr);
    // The cast states the type that gets boxed, a 32-bit integer, to fit the setter's parameter.
    rType->GetMethod("set_sortingOrder")->Invoke(Box(quad), std::vector<rt::Object>{rt::Object(int32_t(9))});
    EXPECT_EQ(quad->sortingOrder(), 9);
}

TEST_F(RenderScenes, RenderersNameSharedAssetsByPath) {
    Sprite* sprite = Sprite::Create(Solid(kRed), Rect(0, 0, 2, 2));
    Material* mat = Material::Create(Shader::Find("Sprites/Default"), "shared");
    // The resolver's lambda captures this test's locals by reference. Setting it returns the
    // previous resolver, which is kept so that it can be put back.
    auto previous = SetAssetResolver([&](std::string_view path, const rt::Type*) -> Object* {
        if (path == "Assets/a.png") return sprite;
        if (path == "Assets/m.mat") return mat;
        return nullptr;
    });
    const char* doc = R"({"objects": [{"id": 1, "name": "S", "components": [{"id": 2, "type": "OrrinEngine.SpriteRenderer",
        "fields": {"m_Sprite": {"asset": "Assets/a.png"}, "m_Materials": [{"asset": "Assets/m.mat"}],
                   "m_SortingOrder": 3, "m_Color": {"r": 0, "g": 1, "b": 0, "a": 1}}}]}]})";
    Template* t = Template::Load(doc, "s.prefab");
    // Restored straight after loading and before the first assertion, which could leave the test
    // early with the lambda still installed. It also means that the assets must have been resolved
    // by the load, as Instantiate runs without this resolver.
    SetAssetResolver(previous);
    ASSERT_NE(t, nullptr);
    auto* r = Instantiate(t)->GetComponent<SpriteRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sprite(), sprite);
    EXPECT_EQ(r->sharedMaterial(), mat);
    EXPECT_EQ(r->sortingOrder(), 3);
    EXPECT_EQ(r->color, Color(0, 1, 0, 1));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(RenderScenes, BlitsThroughAMaterialUseItsProgramAndValues) {
    auto* white = Solid(Color32(255, 255, 255, 255));
    auto* dest = RenderTexture::Create(4, 4);
    auto* tint = Material::Create(Shader::Find("Unlit/Texture"), "tint");
    // The texture is white, so the result is the tint itself: 0.5 * 255 = 127.5 becomes 128 and
    // 0.25 * 255 = 63.75 becomes 64.
    tint->color(Color(0.5f, 0.25f, 1, 1));
    RenderPass::Blit(white, dest, tint);
    // The pointer is taken once and read after each of the three blits, which relies on the target
    // keeping its pixel storage in place.
    const uint8_t* p = dest->surface().color.data();
    EXPECT_EQ(Color32(p[0], p[1], p[2], p[3]), Color32(128, 64, 255, 255));
    auto* grey = Material::Create(Shader::Find("Unlit/Texture"), "grey");
    grey->EnableKeyword("_GREY");
    RenderPass::Blit(Solid(kRed), dest, grey);
    // Red ends up as the same value in all three channels: 76 is about 0.3 of 255, the weight of
    // red in the grey. Alpha is not touched.
    EXPECT_EQ(Color32(p[0], p[1], p[2], p[3]), Color32(76, 76, 76, 255));
    RenderPass::Blit(Solid(kGreen), dest, nullptr);  // a plain copy
    EXPECT_EQ(Color32(p[0], p[1], p[2], p[3]), kGreen);
}

// ---- materials, shaders, blocks ---------------------------------------------

TEST_F(RenderScenes, APropertyBlockTextureBeatsTheMaterials) {
    Camera* cam = MakeCamera();
    auto* quad = MakeQuad("quad", {0, 0, 0}, kRed);
    cam->Render();
    EXPECT_EQ(At(cam, 16, 16), kRed);
    MaterialPropertyBlock block;
    block.SetTexture("_MainTex", Solid(kGreen));
    // The block overrides the texture for this renderer only; the material still holds the red
    // one.
    quad->SetPropertyBlock(block);
    cam->Render();
    EXPECT_EQ(At(cam, 16, 16), kGreen);
    // A global is used only where neither the block nor the material sets the value.
    Shader::SetGlobalColor("_Color", Color(0, 0, 0, 1));
    cam->Render();
    // The quad's material was given a texture but no colour, so the global black takes effect and
    // multiplies the green texture to black.
    EXPECT_EQ(At(cam, 16, 16), kBlack);
    // Once the material has a colour of its own, the global no longer counts, even though it is
    // still set.
    quad->sharedMaterial()->color(Color::white());
    cam->Render();
    EXPECT_EQ(At(cam, 16, 16), kGreen);
}

TEST_F(RenderScenes, QueueGoesBackToTheShadersAfterAShaderChange) {
    auto* m = Material::Create(Shader::Find("Unlit/Texture"));
    EXPECT_EQ(m->renderQueue(), 2000);
    m->renderQueue(2450);
    EXPECT_EQ(m->renderQueue(), 2450);
    m->shader(Shader::Find("Unlit/Texture"));  // the same shader keeps it
    // The raw queue is the material's own override, and assigning the shader it already has must
    // not clear it.
    EXPECT_EQ(m->rawRenderQueue(), 2450);
    m->shader(Shader::Find("UI/Default"));
    // A raw value of -1 means no override, so the effective queue below comes from the new shader:
    // 3000 for the UI one.
    EXPECT_EQ(m->rawRenderQueue(), -1);
    EXPECT_EQ(m->renderQueue(), 3000);
    // 5000 is the highest queue. The value is refused as a whole and not clamped, so the raw queue
    // stays at -1 and one error is reported.
    m->renderQueue(5001);  // refused
    EXPECT_EQ(m->rawRenderQueue(), -1);
    EXPECT_EQ(Errors("render queue"), 1u);
}

TEST_F(RenderScenes, ShaderSourcesNameTheirQueueAndProgram) {
    const struct {
        // The queue is a named base plus an offset: Transparent is 3000, so +1 gives 3001;
        // Geometry is 2000, so -10 gives 1990. Tags and Program may come in either order, and a
        // shader that names no queue gets 2000.
        const char* source;
        int32_t queue;
        const char* program;
    } cases[] = {
        {R"(Shader "A" { Program "Transparent" Tags { "Queue"="Transparent+1" } })", 3001, "Transparent"},
        {R"(Shader "B" { Tags { "Queue" = "Geometry-10" } })", 1990, ""},
        {R"(Shader "C" { Tags { "Queue"="2450" } Program "Opaque" })", 2450, "Opaque"},
        {R"(Shader "D" { })", 2000, ""},
    };
    for (const auto& c : cases) {
        Shader* s = Shader::FromSource(c.source, "test.shader");
        ASSERT_NE(s, nullptr) << c.source;
        EXPECT_EQ(s->renderQueue(), c.queue) << c.source;
        EXPECT_EQ(s->programName(), c.program) << c.source;
    }
    EXPECT_EQ(Errors(), 0u);
    Shader* bad = Shader::FromSource(R"(Shader "E" { Tags { "Queue"="Sideways" } })", "bad.shader");
    // An unknown queue name still yields a usable shader, which falls back to 2000 and reports one
    // error.
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->renderQueue(), 2000);
    EXPECT_EQ(Errors("Queue"), 1u);
    EXPECT_EQ(Shader::Find("Unlit/Texture")->renderQueue(), 2000);
    EXPECT_EQ(Shader::Find("UI/Default")->renderQueue(), 3000);
    // Queue texts: a name with an offset, or a number; nothing outside 0..5000.
    const struct {
        // The accepted cases touch both ends: Overlay is 4000, so +1000 gives exactly 5000, and
        // Background is 1000, so -1000 gives 0. A second sign, a sign without digits and an empty
        // text are refused.
        const char* text;
        bool ok;
        int32_t queue;
    } queues[] = {{"Overlay+1000", true, 5000}, {"Background-1000", true, 0}, {"AlphaTest", true, 2450},
                  {"3100", true, 3100},         {"5001", false, 0},          {"Background+-2147483648", false, 0},
                  {"Geometry--5", false, 0},    {"-1", false, 0},            {"Transparent+", false, 0},
                  {"", false, 0}};
    for (const auto& q : queues) {
        // Starts from a value that no accepted text can produce, so a parse that reports success
        // without writing a result fails the check below.
        int32_t v = -7;
        EXPECT_EQ(Shader::ParseQueue(q.text, v), q.ok) << q.text;
        if (q.ok) {
            EXPECT_EQ(v, q.queue) << q.text;
        }
    }
}

TEST_F(RenderScenes, ReadingARenderersMaterialCopiesTheSharedOneOnce) {
    auto* quad = MakeQuad("quad", {0, 0, 0}, kRed);
    Material* shared = quad->sharedMaterial();
    // The first read makes a copy and installs it as the renderer's material, so later reads,
    // shared or not, return that same copy.
    Material* own = quad->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(quad->material(), own);
    EXPECT_EQ(quad->sharedMaterial(), own);
    // The copy is shallow: it points to the same texture as the original.
    EXPECT_EQ(own->mainTexture(), shared->mainTexture());
    auto* filter = quad->GetComponent<MeshFilter>();
    Mesh* sharedMesh = filter->sharedMesh();
    Mesh* ownMesh = filter->mesh();
    EXPECT_NE(ownMesh, sharedMesh);
    EXPECT_EQ(filter->mesh(), ownMesh);
    // Handles are needed for the checks after destruction, when the plain pointers may no longer
    // be used.
    Handle<Material> ownHandle(own);
    Handle<Mesh> meshHandle(ownMesh);
    Object::Destroy(quad->sceneObject());
    // Destroy is deferred, so a frame has to pass before the object is gone. The copies belong to
    // the renderer and filter and die with them; the shared material must survive, as others may
    // use it.
    Frame();
    EXPECT_FALSE(ownHandle);
    EXPECT_FALSE(meshHandle);
    EXPECT_TRUE(IsAlive(shared));
}

// ---- sprites ------------------------------------------------------------------

TEST_F(RenderScenes, SlicedSpritesKeepTheirBorders) {
    auto* tex = Texture2D::Create(30, 30);
    // 30 texels at 10 per unit make a sprite 3 units wide, and a border of 10 texels is 1 unit.
    Sprite* s = Sprite::Create(tex, Rect(0, 0, 30, 30), {0.5f, 0.5f}, 10);
    ASSERT_TRUE(s->SetBorder(Vector4(10, 10, 10, 10)));
    auto* r = SceneObject::Create("sliced")->AddComponent<SpriteRenderer>();
    r->sprite(s);
    r->drawMode(SpriteDrawMode::Sliced);
    const struct {
        Vector2 size;
        // The x positions of the four vertex columns. At width 6 they are -3, then 1 unit in at
        // -2, and mirrored. At width 1 the borders would need 2 units, so both shrink to 0.5 and
        // the inner columns meet at 0.
        float xs[4];
    } cases[] = {
        {{6, 6}, {-3, -2, 2, 3}},     // borders stay 1 unit
        {{10, 4}, {-5, -4, 4, 5}},
        {{1, 1}, {-0.5f, 0, 0, 0.5f}},  // smaller than both borders: they shrink evenly
    };
    for (const auto& c : cases) {
        r->size(c.size);
        SpriteRenderer::Geometry g;
        r->BuildGeometry(g);
        // Four columns by four rows of vertices. They enclose 9 cells of two triangles each, which
        // gives the 54 indices checked below.
        ASSERT_EQ(g.positions.size(), 16u);
        // The first four vertices form one row from left to right, so the column number serves
        // directly as the index.
        for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(g.positions[size_t(col)].x, c.xs[col]) << c.size.x;
        // The inner columns take the inner texture coordinates.
        EXPECT_FLOAT_EQ(g.uvs[1].x, 1.0f / 3);
        EXPECT_FLOAT_EQ(g.uvs[2].x, 2.0f / 3);
        EXPECT_EQ(g.indices.size(), 54u);
    }
    // The two opposite borders add up to 40 of only 30 texels, so the call is refused and the
    // earlier border stays in force.
    EXPECT_FALSE(s->SetBorder(Vector4(20, 0, 20, 0)));
    EXPECT_EQ(s->border(), Vector4(10, 10, 10, 10));
}

TEST_F(RenderScenes, SlicedSpriteCornersShowTheirBorderPixels) {
    // A 3 x 3 texel texture: red corners, green edges, blue middle.
    auto* tex = Texture2D::Create(3, 3);
    // Without point filtering the stretched texels would blend into their neighbours, and exact
    // colours could not be expected.
    tex->filterMode(FilterMode::Point);
    std::vector<Color32> px(9, kGreen);
    // In rows of three texels, 0, 2, 6 and 8 are the corners and 4 is the middle.
    px[0] = px[2] = px[6] = px[8] = kRed;
    px[4] = kBlue;
    tex->SetPixels32(px);
    tex->Apply();
    Sprite* s = Sprite::Create(tex, Rect(0, 0, 3, 3), {0.5f, 0.5f}, 1);
    s->SetBorder(Vector4(1, 1, 1, 1));
    Camera* cam = MakeCamera();
    auto* r = SceneObject::Create("sliced")->AddComponent<SpriteRenderer>();
    r->sprite(s);
    r->drawMode(SpriteDrawMode::Sliced);
    r->size(Vector2(8, 8));  // the whole view: 4 pixels per unit
    cam->Render();
    // One texel per unit makes each border 4 pixels: the corners take pixels 0..3 and 28..31, the
    // middle 4..27. The points tested lie on both sides of these limits.
    EXPECT_EQ(At(cam, 1, 1), kRed);      // one-unit corners stay 4 pixels wide
    EXPECT_EQ(At(cam, 3, 3), kRed);
    EXPECT_EQ(At(cam, 5, 5), kBlue);     // the middle stretches
    EXPECT_EQ(At(cam, 26, 26), kBlue);
    EXPECT_EQ(At(cam, 16, 1), kGreen);   // the bottom edge stretches along x only
    EXPECT_EQ(At(cam, 30, 30), kRed);
}

TEST_F(RenderScenes, SpriteRendererColourTintsTheSprite) {
    Camera* cam = MakeCamera();
    auto* tex = Solid(Color32(255, 255, 255, 255));
    auto* r = SceneObject::Create("sprite")->AddComponent<SpriteRenderer>();
    // 2 texels at 0.25 texels per unit make 8 units, exactly the camera's view.
    r->sprite(Sprite::Create(tex, Rect(0, 0, 2, 2), {0.5f, 0.5f}, 0.25f));  // 8 x 8 units
    r->color = Color(0, 1, 0, 1);
    cam->Render();
    EXPECT_EQ(At(cam, 16, 16), kGreen);
    // The sprite is flat, so its bounds have no depth.
    EXPECT_EQ(r->bounds().size(), Vector3(8, 8, 0));
}

// ---- conversions ----------------------------------------------------------------

TEST_F(RenderScenes, ConversionsRoundTrip) {
    struct Case {
        const char* name;
        bool ortho;
        Rect viewport;
        bool target;
    } cases[] = {
        {"ortho", true, {0, 0, 1, 1}, false},
        {"perspective", false, {0, 0, 1, 1}, false},
        {"half viewport", true, {0.5f, 0, 0.5f, 1}, false},
        {"perspective half", false, {0.5f, 0, 0.5f, 1}, false},
        {"target", false, {0, 0, 1, 1}, true},
    };
    // All the points lie in front of the camera. Behind it, a perspective projection would not
    // give a usable screen position.
    const Vector3 points[] = {{0, 0, 0}, {1.5f, -2, 3}, {-4, 2.5f, 10}};
    for (const auto& c : cases) {
        auto* go = SceneObject::Create(c.name);
        go->transform()->position(Vector3(1, 2, -10));
        go->transform()->rotation(Quaternion::Euler(10, 20, 0));
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic(c.ortho);
        cam->rect(c.viewport);
        // A 200 x 100 target has another size and aspect than the screen, so the conversions must
        // take both from the target.
        if (c.target) cam->targetTexture(RenderTexture::Create(200, 100));
        for (Vector3 p : points) {
            Vector3 s = cam->WorldToScreenPoint(p);
            // Going back works because z of the screen point carries the distance from the camera;
            // x and y alone fix only a ray.
            Vector3 back = cam->ScreenToWorldPoint(s);
            EXPECT_NEAR(Vector3::Distance(back, p), 0, 1e-3) << c.name;
            Vector3 v = cam->WorldToViewportPoint(p);
            EXPECT_NEAR(Vector3::Distance(cam->ViewportToWorldPoint(v), p), 0, 1e-3) << c.name;
            Vector3 sv = cam->ViewportToScreenPoint(v);
            // The tolerance is wider than for world points because these are pixels, with values
            // in the hundreds.
            EXPECT_NEAR(sv.x, s.x, 1e-2) << c.name;
            EXPECT_NEAR(sv.y, s.y, 1e-2) << c.name;
            // The ray through the point's screen position passes through the point.
            Ray ray = cam->ScreenPointToRay(s);
            // The direction has unit length, so the dot product is the distance along the ray to
            // the spot nearest to p. If the ray passes through p, that spot is p itself.
            Vector3 along = ray.GetPoint(Vector3::Dot(p - ray.origin, ray.direction));
            EXPECT_NEAR(Vector3::Distance(along, p), 0, 1e-3) << c.name;
        }
        // The view's centre is the camera's position ahead of it.
        Vector3 centre = cam->ViewportToScreenPoint(Vector3(0.5f, 0.5f, 5));
        Rect pr = cam->pixelRect();
        EXPECT_FLOAT_EQ(centre.x, pr.x + pr.width / 2) << c.name;
        // The viewport's centre at depth 5 must be the point 5 units straight ahead, with or
        // without perspective and wherever the viewport sits on the screen.
        Vector3 ahead = go->transform()->position() + go->transform()->forward() * 5;
        EXPECT_NEAR(Vector3::Distance(cam->ScreenToWorldPoint(centre), ahead), 0, 1e-3) << c.name;
    }
}

TEST_F(RenderScenes, KnownScreenPointsOfAnOrthographicCamera) {
    auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
    cam->orthographic(true);
    cam->orthographicSize(5);
    cam->transform()->position(Vector3(0, 0, -10));
    // 1280 x 720: 72 pixels per unit vertically.
    EXPECT_EQ(cam->WorldToScreenPoint({0, 0, 0}), Vector3(640, 360, 10));
    // Half the height is 5 units, so y = 5 is the top edge: 360 + 5 * 72 = 720. The z of 10 is the
    // distance from the camera at -10.
    EXPECT_EQ(cam->WorldToScreenPoint({0, 5, 0}), Vector3(640, 720, 10));
    cam->rect(Rect(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(cam->pixelRect(), Rect(640, 0, 640, 720));
    // The right half begins at 640 and is 640 wide, so its centre moves to 640 + 320 = 960, while
    // y stays the same.
    EXPECT_EQ(cam->WorldToScreenPoint({0, 0, 0}), Vector3(960, 360, 10));
    Ray r = cam->ScreenPointToRay(Vector3(960, 360, 0));
    EXPECT_EQ(r.direction, Vector3(0, 0, 1));
    // A set aspect wins over the rectangle's until reset.
    cam->aspect(2);
    // With an aspect of 2 the half width is 5 * 2 = 10 units, so x = 10 is exactly the right edge
    // of the viewport.
    EXPECT_EQ(cam->WorldToViewportPoint({10, 0, 0}), Vector3(1, 0.5f, 10));
    // A negative aspect is refused with one error. The reset that follows goes back to the
    // rectangle's own 640 / 720.
    cam->aspect(-1);
    EXPECT_EQ(Errors("aspect"), 1u);
    cam->ResetAspect();
    EXPECT_FLOAT_EQ(cam->aspect(), 640.0f / 720.0f);
}

TEST_F(RenderScenes, CopyFromTakesEverySetting) {
    auto* a = MakeCamera("a");
    a->depth(3);
    a->cullingMask(1 << 21);
    a->rect(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    a->fieldOfView(40);
    a->nearClipPlane(1);
    a->farClipPlane(50);
    a->allowHDR = false;
    auto* b = SceneObject::Create("b")->AddComponent<Camera>();
    b->CopyFrom(a);
    EXPECT_EQ(b->orthographic(), a->orthographic());
    EXPECT_EQ(b->orthographicSize(), a->orthographicSize());
    EXPECT_EQ(b->depth(), 3);
    EXPECT_EQ(b->cullingMask(), 1 << 21);
    EXPECT_EQ(b->rect(), a->rect());
    EXPECT_EQ(b->fieldOfView(), 40);
    EXPECT_EQ(b->nearClipPlane(), 1);
    EXPECT_EQ(b->farClipPlane(), 50);
    EXPECT_EQ(b->clearFlags(), a->clearFlags());
    EXPECT_EQ(b->backgroundColor(), a->backgroundColor());
    // The target is taken over as a reference, so both cameras now draw into the same texture.
    EXPECT_EQ(b->targetTexture(), a->targetTexture());
    EXPECT_FALSE(b->allowHDR);
    b->CopyFrom(nullptr);
    // A null source is reported as one error and must not bring the camera down.
    EXPECT_EQ(Errors("CopyFrom"), 1u);
}

TEST_F(RenderScenes, CamerasAndRenderersSurviveACopyOfTheirObject) {
    auto* cam = MakeCamera("cam");
    cam->depth(2);
    cam->cullingMask(1 << 3);
    auto* quad = MakeQuad("quad", {0, 0, 0}, kRed);
    quad->sortingOrder(7);
    auto* camCopy = Instantiate(cam->sceneObject())->GetComponent<Camera>();
    EXPECT_EQ(camCopy->depth(), 2);
    EXPECT_EQ(camCopy->cullingMask(), 1 << 3);
    // Numbers such as depth and mask are copied, while the target, the material and the mesh are
    // shared: the copy points to the same assets as the original.
    EXPECT_EQ(camCopy->targetTexture(), cam->targetTexture());
    auto* quadCopy = Instantiate(quad->sceneObject())->GetComponent<MeshRenderer>();
    EXPECT_EQ(quadCopy->sortingOrder(), 7);
    EXPECT_EQ(quadCopy->sharedMaterial(), quad->sharedMaterial());
    EXPECT_EQ(quadCopy->GetComponent<MeshFilter>()->sharedMesh(), quad->GetComponent<MeshFilter>()->sharedMesh());
}

// ---- pixel work and the GUI pass ---------------------------------------------

// With pixel work off (frames between screenshots) a camera that renders into
// a texture still draws, so its owner reads back what it shows.
TEST_F(RenderScenes, PixelWorkOffSparesOnlyTheScreen) {
    Screen::SetResolution(8, 8);
    Raster::pixelWork(false);
    auto* cam = MakeCamera("cam");
    MakeQuad("quad", {0, 0, 0}, kRed);
    Frame();
    EXPECT_EQ(At(cam, 16, 16), kRed);
    EXPECT_EQ(At(cam, 0, 0), kBlack);
    // ReadPixels takes its pixels from the active target, so the camera's texture has to be made
    // active first and is released again afterwards.
    RenderTexture::active(cam->targetTexture());
    Texture2D* read = Texture2D::Create(32, 32);
    ASSERT_TRUE(read->ReadPixels(Rect(0, 0, 32, 32), 0, 0));
    RenderTexture::active(nullptr);
    EXPECT_EQ(read->GetPixel32(16, 16), kRed);
    // The screen stays untouched.
    auto* screenCam = MakeCamera("screen");
    screenCam->targetTexture(nullptr);
    Frame();
    // Even the camera's clear must be skipped here: its opaque black would leave 255 in the alpha
    // bytes, while all bytes are expected to be 0.
    for (uint8_t b : Raster::LastScreenFrame().color) ASSERT_EQ(b, 0);
}

class GuiBoxes : public Behaviour {
public:
    Texture* texture = nullptr;
    // GUI rectangles count y from the top of the screen, whereas the frame's rows count from the
    // bottom, so the test has to flip the rows.
    void OnGUI() override { GUI::DrawTexture(Rect(1, 2, 2, 3), texture); }  // from the top left
};

// What OnGUI draws lies over the cameras' frame and is part of the presented frame.
TEST_F(RenderScenes, GuiDrawsLandOnThePresentedScreen) {
    // A screen of 8 x 8 is small enough to check all 64 pixels.
    Screen::SetResolution(8, 8);
    auto* cam = MakeCamera("screen");
    // Without a target texture the camera draws to the screen, which is where the GUI's draws have
    // to land on top of it.
    cam->targetTexture(nullptr);
    cam->backgroundColor(Color(0, 0, 1, 1));
    auto* gui = SceneObject::Create("gui")->AddComponent<GuiBoxes>();
    gui->texture = Solid(kRed);
    Frame();
    ASSERT_EQ(GUI::draws().size(), 1u);
    auto pixel = [](int x, int y) {
        const auto& s = Raster::LastScreenFrame();
        const uint8_t* p = &s.color[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
        return Color32(p[0], p[1], p[2], p[3]);
    };
    const Color32 blue(0, 0, 255, 255);
    int red = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // GUI rows 2..4 are screen rows 3..5 (8 - 2 - 3 .. 8 - 2).
            const bool inside = x >= 1 && x < 3 && y >= 3 && y < 6;
            EXPECT_EQ(pixel(x, y), inside ? kRed : blue) << x << ", " << y;
            red += inside ? 1 : 0;
        }
    // Two columns by three rows make 6, which confirms that the rectangle tested in the loop was
    // neither empty nor cut off.
    EXPECT_EQ(red, 6);
}

}  // namespace
