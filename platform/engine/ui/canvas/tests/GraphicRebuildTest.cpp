// Graphics and the canvas update: one rebuild per dirty graphic, layout
// before graphics, mesh effects, depth order, canvas lists and reparenting,
// and the meshes of images and raw images.
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace {

using namespace engine;
using uitest::UiTest;

// Drives canvases frame by frame and reads back what each frame left: meshes, depths, culling and
// draw order. Marks and settings made between frames show in the meshes after Frame(), while
// graphics lists, dirty callbacks and the loss of a depth are checked at once. The helper graphic
// and layout element append to this one log, so the order of the two rebuild phases can be
// compared as a single list. The log is global and outlives a test, which is why the fixture
// empties it. The image tests leave it alone and compare mesh corners and texture coordinates.
std::vector<std::string> g_log;

// A quad graphic that notes each mesh build; `empty` builds nothing.
class CountingGraphic : public MaskableGraphic {
public:
    int builds = 0;
    bool empty = false;
    std::function<void()> onBuild;

protected:
    // Counts and logs first, so a build that ends up empty still counts. The hook runs here,
    // inside the graphic rebuild, which lets a test question the registry in the middle of that
    // phase.
    void OnPopulateMesh(VertexHelper& vh) override {
        ++builds;
        g_log.push_back("graphic " + name());
        if (onBuild) onBuild();
        if (empty) vh.Clear();
        else Graphic::OnPopulateMesh(vh);
    }
};

class LayoutElement : public Behaviour, public ICanvasElement {
public:
    // Logs the layout phase only; a call for another phase leaves no entry in the compared order.
    void Rebuild(CanvasUpdate u) override {
        if (u == CanvasUpdate::Layout) g_log.push_back("layout " + name());
    }
    Transform* elementTransform() const override { return transform(); }
};

class GraphicRebuild : public UiTest {
protected:
    GraphicRebuild() { g_log.clear(); }
    // Inside the fixture this name hides the class of the same name, so the tests write
    // engine::Graphic when they mean the type.
    CountingGraphic* Graphic(Component* parent, const std::string& name, Vector2 size = {10, 10}) {
        return Child(parent, name, size)->sceneObject()->AddComponent<CountingGraphic>();
    }
};

TEST_F(GraphicRebuild, OneRebuildPerDirtyGraphicLayoutFirst) {
    Canvas* canvas = MakeCanvas();
    CountingGraphic* a = Graphic(canvas, "a");
    CountingGraphic* b = Graphic(canvas, "b");
    auto* layout = Child(canvas, "row")->sceneObject()->AddComponent<LayoutElement>();
    // The test has marked nothing yet: a new graphic starts out dirty and gets its first build
    // here.
    Frame();
    EXPECT_EQ(a->builds, 1);
    EXPECT_EQ(b->builds, 1);

    // The listener writes into the same log, so the expected list also shows that both rebuild
    // phases are over when it is called.
    auto will = Canvas::willRenderCanvases.AddListener([] { g_log.push_back("will render"); });
    bool rebuilding = false;
    a->onBuild = [&] { rebuilding = CanvasUpdateRegistry::IsRebuildingGraphics(); };
    g_log.clear();
    // Three rounds of three marks on one graphic must still end in one build. The alpha goes 1,
    // 0.9, 0.8, and the vertex colour checked after the frame is the last of them.
    for (int i = 0; i < 3; ++i) {
        a->SetVerticesDirty();
        a->SetMaterialDirty();
        a->color(Color(1, 0, 0, 1 - 0.1f * float(i)));
        // Only the first round has to report a fresh registration; later rounds accept either
        // answer. The call stands left of the ||, so it is made in every round.
        EXPECT_TRUE(CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(layout, layout) || i > 0);
    }
    Frame();
    EXPECT_EQ(a->builds, 2);
    EXPECT_EQ(b->builds, 1);  // not dirty: not rebuilt
    EXPECT_EQ(g_log, (std::vector<std::string>{"layout row", "graphic a", "will render"}));
    EXPECT_TRUE(rebuilding);
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());
    // The event is static and outlives the test, so the listener has to come off again.
    Canvas::willRenderCanvases.RemoveListener(will);
    EXPECT_EQ(a->canvasRenderer()->vertices()[0].color, Color32(Color(1, 0, 0, 0.8f)));

    // Marking a graphic from inside the graphic rebuild is refused, not looped on.
    a->onBuild = [&] { EXPECT_FALSE(CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(b, b)); };
    // Only a is marked, so its hook runs once in the frame: one refused registration and one
    // logged error.
    a->SetVerticesDirty();
    Frame();
    EXPECT_EQ(b->builds, 1);
    EXPECT_EQ(Errors("rebuild loop"), 1u);
}

TEST_F(GraphicRebuild, DirtyCallbacksRunPerMarkAndStopWhenRemoved) {
    Canvas* canvas = MakeCanvas();
    CountingGraphic* g = Graphic(canvas, "g");
    int vertices = 0, materials = 0, layouts = 0;
    uint32_t id = g->RegisterDirtyVerticesCallback([&] { ++vertices; });
    g->RegisterDirtyMaterialCallback([&] { ++materials; });
    g->RegisterDirtyLayoutCallback([&] { ++layouts; });
    // No frame is run in this test, because the callbacks fire at the mark itself. SetAllDirty
    // reaches all three kinds and SetVerticesDirty adds one more vertex call, which gives 2, 1 and
    // 1.
    g->SetAllDirty();
    g->SetVerticesDirty();
    EXPECT_EQ(vertices, 2);
    EXPECT_EQ(materials, 1);
    EXPECT_EQ(layouts, 1);
    g->UnregisterDirtyCallback(id);
    g->SetVerticesDirty();
    EXPECT_EQ(vertices, 2);
}

TEST_F(GraphicRebuild, ShadowDoublesAndOutlineQuintuplesTheStream) {
    // A quad is two triangles, so six indices. The shadow adds one copy, 2 x 6 = 12; the outline
    // adds four, 5 x 6 = 30.
    struct Case {
        const char* name;
        bool outline;
        size_t indices;
    } cases[] = {{"shadow", false, 12}, {"outline", true, 30}};
    Canvas* canvas = MakeCanvas();
    for (const Case& c : cases) {
        CountingGraphic* g = Graphic(canvas, c.name);
        Shadow* s = c.outline ? g->sceneObject()->AddComponent<Outline>() : g->sceneObject()->AddComponent<Shadow>();
        s->effectColor(Color(0, 0, 1, 1));
        s->effectDistance(Vector2(2, -3));
        Frame();
        const auto& v = g->canvasRenderer()->vertices();
        ASSERT_EQ(g->canvasRenderer()->indices().size(), c.indices) << c.name;
        // An effect leaves a plain triangle stream with no shared corners, so there are as many
        // vertices as indices.
        ASSERT_EQ(v.size(), c.indices) << c.name;
        // The first copy sits behind, offset and in the effect colour; the last one is the graphic.
        EXPECT_EQ(v[0].position, Vector3(-5 + 2, -5 - 3, 0)) << c.name;
        EXPECT_EQ(v[0].color, Color32(0, 0, 255, 255)) << c.name;
        // The graphic's own six vertices close the stream: they start at 6 for the shadow and at
        // 24 for the outline.
        EXPECT_EQ(v[c.indices - 6].position, Vector3(-5, -5, 0)) << c.name;
        EXPECT_EQ(v[c.indices - 6].color, Color32(255, 255, 255, 255)) << c.name;
        // Switching the effect off has to dirty the graphic by itself, since nothing else here
        // asks for a new mesh.
        s->enabled(false);
        Frame();
        EXPECT_EQ(g->canvasRenderer()->indices().size(), 6u) << c.name;
    }
}

TEST_F(GraphicRebuild, DepthIsPreOrderOfDrawnGraphics) {
    Canvas* canvas = MakeCanvas();
    CountingGraphic* a = Graphic(canvas, "a");
    RectTransform* group = Child(canvas, "group");
    CountingGraphic* c = Graphic(group, "c");
    c->empty = true;  // an empty mesh still takes its place
    CountingGraphic* d = Graphic(canvas, "d");
    CountingGraphic* hidden = Graphic(canvas, "hidden");
    hidden->sceneObject()->SetActive(false);
    // A clip mask that leaves "outside" wholly out.
    RectTransform* clip = Child(canvas, "clip", {20, 20});
    clip->sceneObject()->AddComponent<RectMask2D>();
    CountingGraphic* inside = Graphic(clip, "inside");
    // At x = 100 it spans 95 to 105 while the clip spans -10 to 10, so no part of it overlaps.
    CountingGraphic* outside = Child(clip, "outside", {10, 10}, {100, 0})->sceneObject()->AddComponent<CountingGraphic>();
    Frame();
    EXPECT_EQ(a->depth(), 0);
    EXPECT_EQ(c->depth(), 1);
    EXPECT_EQ(d->depth(), 2);
    EXPECT_EQ(inside->depth(), 3);
    EXPECT_EQ(outside->depth(), -1);
    EXPECT_TRUE(outside->canvasRenderer()->cull());
    EXPECT_EQ(hidden->depth(), -1);
    EXPECT_EQ(canvas->drawOrder(), (std::vector<engine::Graphic*>{a, c, d, inside}));

    // Moved into the clip: drawn again. A new graphic has no depth until the next update.
    outside->rectTransform()->anchoredPosition = Vector2(0, 0);
    // Joins the group behind c and so comes before d: a 0, c 1, late 2, d 3, inside 4, outside 5.
    CountingGraphic* late = Graphic(group, "late");
    EXPECT_EQ(late->depth(), -1);
    Frame();
    EXPECT_EQ(late->depth(), 2);
    EXPECT_EQ(outside->depth(), 5);
    EXPECT_FALSE(outside->canvasRenderer()->cull());
    // A sibling moved to the front is drawn first from the next update on.
    d->transform()->SetSiblingIndex(0);
    Frame();
    EXPECT_EQ(d->depth(), 0);
    EXPECT_EQ(a->depth(), 1);
    // Disabling takes the depth away at once, but the others close the gap only in the next
    // update, where c goes from 2 to 1.
    a->enabled(false);
    EXPECT_EQ(a->depth(), -1);
    Frame();
    EXPECT_EQ(d->depth(), 0);
    EXPECT_EQ(c->depth(), 1);
}

TEST_F(GraphicRebuild, GraphicsListWithTheirCanvasAndMoveWhenReparented) {
    Canvas* one = MakeCanvas("one");
    Canvas* two = MakeCanvas("two");
    CountingGraphic* a = Graphic(one, "a");
    CountingGraphic* b = Graphic(one, "b");
    CountingGraphic* c = Graphic(two, "c");
    EXPECT_EQ(one->graphics(), (std::vector<engine::Graphic*>{a, b}));
    // Both lists follow the move without a frame, and the newcomer goes to the end of its new
    // list.
    a->transform()->SetParent(two->transform(), false);
    EXPECT_EQ(one->graphics(), (std::vector<engine::Graphic*>{b}));
    EXPECT_EQ(two->graphics(), (std::vector<engine::Graphic*>{c, a}));
    EXPECT_EQ(a->canvas(), two);
    Frame();
    EXPECT_EQ(a->depth(), 1);

    // A canvas added above a graphic takes it; removed, it hands it back.
    RectTransform* holder = Child(two, "holder");
    c->transform()->SetParent(holder, false);
    Canvas* nested = holder->sceneObject()->AddComponent<Canvas>();
    EXPECT_EQ(c->canvas(), nested);
    EXPECT_EQ(nested->graphics(), (std::vector<engine::Graphic*>{c}));
    nested->enabled(false);
    EXPECT_EQ(c->canvas(), two);
    Frame();
    // Draw order follows the hierarchy: c now hangs under holder, which comes after a.
    EXPECT_EQ(two->drawOrder(), (std::vector<engine::Graphic*>{a, c}));
}

class ImageMesh : public UiTest {
protected:
    Sprite* BorderedSprite() {
        // At 100 pixels per unit, the same as the canvas reference, 8 border pixels are 8 canvas
        // units. 8 of 32 pixels put the texture cuts at 0.25 and 0.75.
        Sprite* s = Sprite::Create(Solid(32, 32, {255, 255, 255, 255}), {0, 0, 32, 32}, {0.5f, 0.5f}, 100);
        s->SetBorder(Vector4(8, 8, 8, 8));
        return s;
    }
    Image* MakeImage(Vector2 size) {
        Canvas* canvas = MakeCanvas();
        Image* img = Child(canvas, "image", size)->sceneObject()->AddComponent<Image>();
        return img;
    }
};

TEST_F(ImageMesh, SlicedKeepsCornersAndLeavesTheCentreOut) {
    Image* img = MakeImage({100, 60});
    img->SetSprite(BorderedSprite());
    img->type(Image::Type::Sliced);
    img->fillCenter(false);
    Frame();
    const auto& v = img->canvasRenderer()->vertices();
    // A 3 x 3 grid without its centre leaves 8 quads.
    ASSERT_EQ(v.size(), 8u * 4);
    EXPECT_EQ(img->canvasRenderer()->indices().size(), 8u * 6);
    // Column by column, row by row; corners keep 8 units and a quarter of the texture.
    const float xs[] = {-50, -42, 42, 50}, ys[] = {-30, -22, 22, 30}, uv[] = {0, 0.25f, 0.75f, 1};
    int quad = 0;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            // The missing centre takes no slot in the mesh, so quad must not advance here or all
            // later cells would be compared with the wrong vertices.
            if (x == 1 && y == 1) continue;
            const UIVertex& bl = v[size_t(quad) * 4];
            const UIVertex& tr = v[size_t(quad) * 4 + 2];
            EXPECT_EQ(bl.position, Vector3(xs[x], ys[y], 0)) << x << "," << y;
            EXPECT_EQ(tr.position, Vector3(xs[x + 1], ys[y + 1], 0)) << x << "," << y;
            EXPECT_EQ(bl.uv0, Vector2(uv[x], uv[y])) << x << "," << y;
            EXPECT_EQ(tr.uv0, Vector2(uv[x + 1], uv[y + 1])) << x << "," << y;
            ++quad;
        }
    // Borders wider than the rect shrink to fit it.
    img->rectTransform()->sizeDelta = Vector2(8, 60);
    Frame();
    // Vertex 12 opens the fourth quad, the bottom of the middle column. The side borders want 8 +
    // 8 = 16 units but have 8, so each is halved to 4 and the left one ends at -4 + 4 = 0.
    EXPECT_EQ(img->canvasRenderer()->vertices()[12].position.x, 0.0f);  // the middle column starts at the centre
}

TEST_F(ImageMesh, FilledCutsRectAndTextureFromEitherOrigin) {
    // A quarter of 100 x 60 is 25 wide or 15 high. Origin 0 keeps the left or bottom part, origin
    // 1 the right or top. The texture is cut by the same share, so the picture is cropped, not
    // squeezed.
    struct Case {
        Image::FillMethod method;
        int origin;
        Vector2 posMin, posMax, uvMin, uvMax;
    } cases[] = {
        {Image::FillMethod::Horizontal, 0, {-50, -30}, {-25, 30}, {0, 0}, {0.25f, 1}},
        {Image::FillMethod::Horizontal, 1, {25, -30}, {50, 30}, {0.75f, 0}, {1, 1}},
        {Image::FillMethod::Vertical, 0, {-50, -30}, {50, -15}, {0, 0}, {1, 0.25f}},
        {Image::FillMethod::Vertical, 1, {-50, 15}, {50, 30}, {0, 0.75f}, {1, 1}},
    };
    Image* img = MakeImage({100, 60});
    img->SetSprite(BorderedSprite());
    img->type(Image::Type::Filled);
    img->fillAmount(0.25f);
    for (const Case& c : cases) {
        img->fillMethod(c.method);
        img->fillOrigin(c.origin);
        Frame();
        const auto& v = img->canvasRenderer()->vertices();
        // The sprite has a border, yet a filled image is a single quad.
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].position, Vector3(c.posMin.x, c.posMin.y, 0)) << int(c.method) << "/" << c.origin;
        EXPECT_EQ(v[2].position, Vector3(c.posMax.x, c.posMax.y, 0)) << int(c.method) << "/" << c.origin;
        EXPECT_EQ(v[0].uv0, c.uvMin) << int(c.method) << "/" << c.origin;
        EXPECT_EQ(v[2].uv0, c.uvMax) << int(c.method) << "/" << c.origin;
    }
    // An amount this close to zero builds no mesh at all instead of a quad with hardly any area.
    img->fillAmount(0.0005f);
    Frame();
    EXPECT_TRUE(img->canvasRenderer()->vertices().empty());
}

TEST_F(ImageMesh, NativeSizePreserveAspectAndRawImageMirror) {
    Image* img = MakeImage({100, 60});
    Sprite* s = Sprite::Create(Solid(50, 40, {255, 255, 255, 255}), {0, 0, 50, 40}, {0.5f, 0.5f}, 50);
    img->SetSprite(s);
    img->SetNativeSize();  // 50 x 40 pixels at 50 per unit, reference 100: 100 x 80
    EXPECT_EQ(img->rectTransform()->rect().size(), Vector2(100, 80));
    // The sprite is 5:4, so in a square of 100 it keeps the full width and gets 100 / 1.25 = 80 of
    // height, centred from -40 to 40.
    img->rectTransform()->sizeDelta = Vector2(100, 100);
    img->preserveAspect(true);
    Frame();
    const auto& v = img->canvasRenderer()->vertices();
    EXPECT_EQ(v[0].position, Vector3(-50, -40, 0));
    EXPECT_EQ(v[2].position, Vector3(50, 40, 0));

    auto* raw = Child(img->canvas(), "raw", {10, 10})->sceneObject()->AddComponent<RawImage>();
    raw->SetTexture(Solid(4, 4, {255, 0, 0, 255}));
    // Starting at v = 1 with a height of -1, v runs from 1 at the bottom edge to 0 at the top.
    raw->uvRect(Rect(0, 1, 1, -1));
    Frame();
    const auto& r = raw->canvasRenderer()->vertices();
    EXPECT_EQ(r[0].uv0, Vector2(0, 1));  // bottom-left shows the top: mirrored
    EXPECT_EQ(r[1].uv0, Vector2(0, 0));
    EXPECT_EQ(raw->mainTexture(), raw->GetTexture());
}

}  // namespace
