// When a sorting canvas walks its hierarchy again: only for changes inside
// it, never for a colour change or for objects outside every canvas, and
// under rect masks only when a rect moved.
#include <string>

#include "UiFixture.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace {

using namespace engine;
using uitest::UiTest;

class CanvasOrder : public UiTest {
protected:
    Image* Box(Component* parent, const std::string& name, Vector2 pos = {0, 0}) {
        Image* img = Child(parent, name, {8, 8}, pos)->sceneObject()->AddComponent<Image>();
        img->color(Color(1, 1, 1, 1));
        return img;
    }
};

TEST_F(CanvasOrder, OnlyTheCanvasHoldingAChangeWalksAgain) {
    Canvas* a = MakeCanvas("A");
    Canvas* b = MakeCanvas("B");
    Image* a1 = Box(a, "a1", {-10, 0});
    Image* a2 = Box(a, "a2", {10, 0});
    Box(b, "b1");
    SceneObject* plain = SceneObject::Create("plain");
    SceneObject* other = SceneObject::Create("other");
    Frame();
    Frame();
    const uint64_t builtA = a->orderBuilds(), builtB = b->orderBuilds();
    EXPECT_GT(builtA, 0u);

    // Idle frames, colour changes and objects outside any canvas walk nothing.
    Frame();
    a1->color(Color(1, 0, 0, 1));
    Frame();
    EXPECT_EQ(ScreenPixel(22, 32), Color32(255, 0, 0, 255));  // the new colour is drawn
    plain->transform()->SetParent(other->transform());
    other->transform()->SetSiblingIndex(0);
    Frame();
    EXPECT_EQ(a->orderBuilds(), builtA);
    EXPECT_EQ(b->orderBuilds(), builtB);

    // Changes of order, place or group in A walk A only, and show.
    struct Step {
        const char* name;
        void (*change)(Image* a1, Image* a2);
    } steps[] = {
        {"sibling order", [](Image* x, Image*) { x->transform()->SetAsLastSibling(); }},
        {"reparent within", [](Image* x, Image* y) { x->transform()->SetParent(y->transform()); }},
        {"group alpha", [](Image* x, Image*) { x->sceneObject()->AddComponent<CanvasGroup>()->alpha(0.5f); }},
        {"disabled", [](Image*, Image* y) { y->enabled(false); }},
    };
    uint64_t before = a->orderBuilds();
    for (const Step& s : steps) {
        s.change(a1, a2);
        Frame();
        EXPECT_EQ(a->orderBuilds(), before + 1) << s.name;
        EXPECT_EQ(b->orderBuilds(), builtB) << s.name;
        before = a->orderBuilds();
    }
    ASSERT_EQ(a->drawOrder().size(), 1u);
    EXPECT_EQ(a->drawOrder()[0], a1);
}

TEST_F(CanvasOrder, SiblingOrderChangesTheDrawOrder) {
    Canvas* a = MakeCanvas("A");
    Image* first = Box(a, "first");
    Image* second = Box(a, "second");
    Frame();
    ASSERT_EQ(a->drawOrder().size(), 2u);
    EXPECT_EQ(a->drawOrder()[0], first);
    first->transform()->SetAsLastSibling();
    Frame();
    ASSERT_EQ(a->drawOrder().size(), 2u);
    EXPECT_EQ(a->drawOrder()[0], second);
    EXPECT_EQ(a->drawOrder()[1], first);
}

TEST_F(CanvasOrder, RectClipsAreWorkedOutAgainOnlyWhenARectMoves) {
    Canvas* a = MakeCanvas("A");
    RectTransform* port = Child(a, "port", {20, 20});
    auto* mask = port->sceneObject()->AddComponent<RectMask2D>();
    Image* inside = Box(port, "inside");
    Frame();
    Frame();
    const uint64_t built = a->orderBuilds();
    Frame();
    Frame();
    EXPECT_EQ(a->orderBuilds(), built) << "idle frames under a rect mask";
    EXPECT_FALSE(inside->canvasRenderer()->cull());

    // The graphic moves out of the mask: culled.
    inside->rectTransform()->anchoredPosition = Vector2(30, 0);
    Frame();
    EXPECT_EQ(a->orderBuilds(), built + 1);
    EXPECT_TRUE(inside->canvasRenderer()->cull());

    // The mask follows it: drawn again.
    port->anchoredPosition = Vector2(30, 0);
    inside->rectTransform()->anchoredPosition = Vector2(0, 0);
    Frame();
    EXPECT_FALSE(inside->canvasRenderer()->cull());

    // Padding that shuts the mask culls it.
    const uint64_t now = a->orderBuilds();
    mask->m_Padding = Vector4(0, 0, 20, 20);
    Frame();
    EXPECT_EQ(a->orderBuilds(), now + 1);
    EXPECT_TRUE(inside->canvasRenderer()->cull());
}

}  // namespace
