// MirrorImage (native size, mirrored simple and sliced meshes, a picture)
// and LayoutPreferredLimit (caps, the priority rule, rebuild requests).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/objects/Message.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "engine/ui/layout/LayoutUtility.h"
#include "uiinput/LayoutPreferredLimit.h"
#include "uiinput/MirrorImage.h"

namespace {

using namespace engine;
using BF::LayoutPreferredLimit;
using BF::MirrorImage;
using uitest::UiTest;

// Reads MirrorImage results as vertices and as pixels, and checks how LayoutPreferredLimit caps
// what other layout elements ask for. The Mirror tests mostly paint a Ramp sprite, put it on an
// image with Make and build the mesh directly with Mesh; the picture test runs Frame and compares
// screen pixels instead. The LayoutLimit tests share a label inside a horizontal group, set up by
// the fixture's constructor, to which LayoutElements and limiters are added. Values are mostly
// queried straight from the limiter, while the rebuild test needs Frame so that the layout pass
// runs.
class Mirror : public UiTest {
protected:
    // w x h texels, each column its own red (8 x), each row its own green (8 y).
    static Sprite* Ramp(int w, int h, float ppu = 100) {
        auto* t = Texture2D::Create(w, h);
        // The products are cut to a byte, so columns differ only up to 32 texels: column 32 gives
        // 256, which is red 0 again. The picture test stays below that with 16 columns, its
        // highest red being 120.
        std::vector<Color32> px(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y * w + x)] = Color32(uint8_t(8 * x), uint8_t(8 * y), 255, 255);
        t->SetPixels32(px);
        t->Apply();
        // Point filtering keeps neighbouring texels from blending, which the exact colour
        // comparisons of the picture test depend on.
        t->filterMode(FilterMode::Point);
        return Sprite::Create(t, {0, 0, float(w), float(h)}, {0.5f, 0.5f}, ppu);
    }
    MirrorImage* Make(Vector2 size, Sprite* s) {
        // The canvas is made on first use, so a test may create it beforehand and still call Make.
        if (!canvas) canvas = MakeCanvas();
        auto* img = Child(canvas, "mirror", size)->sceneObject()->AddComponent<MirrorImage>();
        img->SetSprite(s);
        return img;
    }
    static VertexHelper Mesh(Graphic* g) {
        VertexHelper vh;
        g->BuildMesh(vh);
        return vh;
    }
    Canvas* canvas = nullptr;
};

TEST_F(Mirror, NativeSizeIsTwiceTheSpriteInUnits) {
    auto* img = SceneObject::CreateUI("m")->AddComponent<MirrorImage>();
    // The size must stay at the 100 x 100 the new object came with.
    img->SetNativeSize();  // no sprite: nothing
    EXPECT_EQ(img->rectTransform()->sizeDelta, Vector2(100, 100));
    // Pulls the anchors apart first, so that the last check shows SetNativeSize bringing anchorMax
    // back to anchorMin.
    img->rectTransform()->anchorMax = Vector2(1, 1);
    img->SetSprite(Ramp(50, 40));
    img->SetNativeSize();
    // 50 texels at 100 a unit are 0.5 units, doubled to 1.0; the height goes from 40 texels to 0.4
    // and then 0.8. Both axes are doubled.
    EXPECT_NEAR(Vector2(img->rectTransform()->sizeDelta).x, 1.0f, 1e-6);
    EXPECT_NEAR(Vector2(img->rectTransform()->sizeDelta).y, 0.8f, 1e-6);
    EXPECT_EQ(img->rectTransform()->anchorMax, img->rectTransform()->anchorMin());
}

TEST_F(Mirror, SimpleHalvesSwapTheirTextureSides) {
    MirrorImage* img = Make({40, 20}, Ramp(8, 4));
    VertexHelper vh = Mesh(img);
    ASSERT_EQ(vh.currentVertCount(), 8);
    std::vector<Vector2> pos, uv;
    for (const UIVertex& v : vh.vertices()) pos.emplace_back(v.position.x, v.position.y), uv.push_back(v.uv0);
    // The left quad spans x -20 to 0 and the right one 0 to 20. The corners at x = 0 occur twice
    // because the quads share no vertices.
    EXPECT_EQ(pos, (std::vector<Vector2>{
                       {-20, -10}, {-20, 10}, {0, 10}, {0, -10}, {0, -10}, {0, 10}, {20, 10}, {20, -10}}));
    // u runs from 0 to 1 on the left and from 1 back to 0 on the right, so both quads meet at u =
    // 1 and the seam shows the same texture column from either side.
    EXPECT_EQ(uv, (std::vector<Vector2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
    EXPECT_EQ(vh.indices(), (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    // Without a sprite, and for other types, the engine image's own mesh.
    img->type(Image::Type::Filled);
    img->fillMethod(Image::FillMethod::Horizontal);
    // Four vertices are a single quad, so no mirrored half was added.
    EXPECT_EQ(Mesh(img).currentVertCount(), 4);
    // Back to Simple before the sprite goes, so that the missing sprite alone accounts for the
    // four vertices.
    img->type(Image::Type::Simple);
    img->SetSprite(nullptr);
    EXPECT_EQ(Mesh(img).currentVertCount(), 4);
}

TEST_F(Mirror, SlicedRightHalfIsTheLeftHalfMirrored) {
    Sprite* s = Ramp(40, 40);
    // The left border (10) and the right one (5) differ on purpose: equal borders would hide a
    // half that uses the wrong one.
    ASSERT_TRUE(s->SetBorder({10, 10, 5, 10}));
    MirrorImage* img = Make({100, 50}, s);
    img->type(Image::Type::Sliced);
    for (bool centre : {true, false}) {
        img->fillCenter(centre);
        VertexHelper vh = Mesh(img);
        // A sliced half is a grid of 3 x 3 quads, and leaving out the centre drops one. With four
        // vertices a quad, the two halves give 72 or 64 vertices.
        const int quads = centre ? 9 : 8;
        ASSERT_EQ(vh.currentVertCount(), 2 * 4 * quads) << centre;
        const auto& v = vh.vertices();
        const size_t half = v.size() / 2;
        // The left half comes first in the stream. Each of its vertices is looked up anywhere in
        // the right half, so the order in which the mirrored corners are emitted is left open, but
        // position and uv must match exactly.
        for (size_t i = 0; i < half; ++i) {
            EXPECT_LE(v[i].position.x, 0.0f);
            // Its mirror: x negated, the same texture point.
            const bool found = std::any_of(v.begin() + long(half), v.end(), [&](const UIVertex& m) {
                return m.position.x == -v[i].position.x && m.position.y == v[i].position.y &&
                       m.uv0 == v[i].uv0;
            });
            EXPECT_TRUE(found) << i;
        }
        // The left half's left border is the sprite's left border (10 units), not its right one (5).
        float innerLeft = 1e9f;
        // Skips the outer edge at x = -50 and takes the next position inwards: -50 + 10 = -40.
        // With the right border it would be -45.
        for (size_t i = 0; i < half; ++i)
            if (v[i].position.x > -50) innerLeft = std::min(innerLeft, v[i].position.x);
        EXPECT_EQ(innerLeft, -40);
    }
}

TEST_F(Mirror, TheRightHalfShowsTheLeftHalfMirroredPixelForPixel) {
    canvas = MakeCanvas();
    MirrorImage* img = Make({32, 8}, Ramp(16, 8));
    Frame();
    // Screen x 16..47, y 28..35; one texel a pixel.
    for (int y = 28; y < 36; ++y)
        for (int x = 16; x < 32; ++x) {
            // Pixel (17, 30), for example, shows texel (1, 2), so red 8 and green 16. ASSERT stops
            // at the first wrong pixel instead of reporting hundreds.
            ASSERT_EQ(ScreenPixel(x, y), Color32(uint8_t(8 * (x - 16)), uint8_t(8 * (y - 28)), 255, 255))
                << x;
            // 63 - x reflects about the middle of the 64 pixel screen: 16 pairs with 47, and 31
            // with 32 at the seam.
            ASSERT_EQ(ScreenPixel(63 - x, y), ScreenPixel(x, y)) << x << "," << y;
        }
    (void)img;
}

class LayoutLimit : public UiTest {
protected:
    LayoutLimit() {
        canvas = MakeCanvas();
        group = Child(canvas, "group", {600, 100});
        // Forced expansion would hand the label the group's spare width and hide the effect of the
        // cap.
        group->sceneObject()->AddComponent<HorizontalLayoutGroup>()->childForceExpandWidth(false);
        label = Child(group, "label", {10, 10});
    }
    LayoutElement* Element(int32_t priority, float preferred, bool enabled = true) {
        auto* e = label->sceneObject()->AddComponent<LayoutElement>();
        e->layoutPriority(priority);
        e->preferredWidth(preferred);
        e->preferredHeight(preferred);
        e->enabled(enabled);
        return e;
    }
    Canvas* canvas = nullptr;
    RectTransform* group = nullptr;
    RectTransform* label = nullptr;
};

TEST_F(LayoutLimit, CapsTheOtherElementsPreferredSize) {
    Element(0, 500);  // the label's text: 500 wide, at a text's priority
    auto* limit = label->sceneObject()->AddComponent<LayoutPreferredLimit>();
    EXPECT_EQ(limit->preferredWidth(), -1);  // no limit set: nothing
    EXPECT_EQ(limit->minWidth(), -1);
    limit->preferredWidth(300.0f);
    EXPECT_EQ(limit->preferredWidth(), 300);
    // While m_syncMin is on, the minimum follows the capped preferred width; switching it off
    // below brings back -1.
    EXPECT_EQ(limit->minWidth(), 300);
    EXPECT_EQ(limit->preferredHeight(), -1);
    EXPECT_EQ(LayoutUtility::GetPreferredWidth(label), 300);  // priority 2 wins
    EXPECT_EQ(LayoutUtility::GetMinWidth(label), 300);
    limit->m_syncMin = false;
    EXPECT_EQ(limit->minWidth(), -1);
    // A cap above the other element's 500 leaves 500: the limiter lowers a size and does not raise
    // it.
    limit->preferredWidth(800.0f);
    EXPECT_EQ(limit->preferredWidth(), 500);
    limit->preferredHeight(50.0f);
    EXPECT_EQ(limit->preferredHeight(), 50);
    // A negative value takes the limit away again, and the limiter goes back to reporting -1.
    limit->preferredWidth(-1.0f);
    EXPECT_EQ(limit->preferredWidth(), -1);
    EXPECT_EQ(limit->flexibleWidth(), -1);
    EXPECT_EQ(limit->layoutPriority(), 2);
    // Two limiters on one object ask each other without end: each counts as none for the other.
    auto* second = label->sceneObject()->AddComponent<LayoutPreferredLimit>();
    second->preferredWidth(200.0f);
    limit->preferredWidth(300.0f);
    EXPECT_EQ(second->preferredWidth(), 200);
}

TEST_F(LayoutLimit, OtherElementsCountByPriority) {
    struct El {
        int32_t priority;
        float value;
        bool enabled;
    };
    // The highest priority decides first, and size counts only among equals: {2, 100} beats {1,
    // 200}, but two elements of priority 1 give the larger 200. A negative value has to be skipped
    // before its priority is noted, or {3, -1} would shut out {1, 50}.
    struct Case {
        const char* name;
        std::vector<El> elements;
        float expected;
    } cases[] = {
        {"none", {}, 0},
        {"one", {{1, 100, true}}, 100},
        {"equal keeps the larger", {{1, 100, true}, {1, 200, true}}, 200},
        {"higher wins", {{2, 100, true}, {1, 200, true}}, 100},
        {"higher later wins", {{1, 200, true}, {2, 100, true}}, 100},
        {"negative ignored", {{1, -1, true}}, 0},
        {"negative raises no priority", {{3, -1, true}, {1, 50, true}}, 50},
        {"disabled ignored", {{1, 50, false}}, 0},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps the elements of earlier rows out of the result.
        SceneObject* go = Child(canvas, c.name, {10, 10})->sceneObject();
        for (const El& e : c.elements) {
            auto* le = go->AddComponent<LayoutElement>();
            le->layoutPriority(e.priority);
            le->preferredWidth(e.value);
            le->enabled(e.enabled);
        }
        auto* limit = go->AddComponent<LayoutPreferredLimit>();
        EXPECT_EQ(limit->OtherValue(0), c.expected) << c.name;
        // The cap lies above each value in the table, so the limiter must pass the other value
        // through unchanged. With a cap set and nothing to cap, that is 0 and not -1.
        limit->preferredWidth(1000.0f);
        EXPECT_EQ(limit->preferredWidth(), c.expected) << c.name;
    }
}

TEST_F(LayoutLimit, RequestsARebuildWhenItsValuesMayHaveChanged) {
    Element(0, 500);
    auto* limit = label->sceneObject()->AddComponent<LayoutPreferredLimit>();
    // Uses up the rebuilds caused by the setup; otherwise the first step, which does nothing,
    // would see one.
    Frame();
    // The steps run in order on one limiter and build on each other: "the same limit" needs the
    // 300 set just before it, and the height is changed while the limiter is still disabled.
    struct Step {
        const char* name;
        void (*act)(LayoutPreferredLimit*);
        bool rebuild;
    } steps[] = {
        {"nothing", [](LayoutPreferredLimit*) {}, false},
        {"limit changed", [](LayoutPreferredLimit* l) { l->preferredWidth(300.0f); }, true},
        {"the same limit", [](LayoutPreferredLimit* l) { l->preferredWidth(300.0f); }, false},
        {"animation applied",
         [](LayoutPreferredLimit* l) {
             l->sceneObject()->SendMessage(messages::OnDidApplyAnimationProperties, {},
                                           SendMessageOptions::DontRequireReceiver);
         },
         true},
        {"disabled", [](LayoutPreferredLimit* l) { l->enabled(false); }, true},
        {"limit changed while disabled", [](LayoutPreferredLimit* l) { l->preferredHeight(20.0f); }, false},
        {"enabled", [](LayoutPreferredLimit* l) { l->enabled(true); }, true},
    };
    for (const Step& s : steps) {
        // The counter covers rebuilds from any source, so a step is judged by whether it grew and
        // not by its value.
        const uint64_t before = LayoutRebuilder::rebuildCount();
        s.act(limit);
        Frame();
        EXPECT_EQ(LayoutRebuilder::rebuildCount() > before, s.rebuild) << s.name;
    }
    EXPECT_EQ(label->rect().width, 300);  // the group laid it out at the cap
}

}  // namespace
