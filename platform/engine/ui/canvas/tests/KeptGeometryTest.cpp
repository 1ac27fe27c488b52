// A canvas hands the render pass the geometry it collected before while
// nothing below it changed; every change shows in the very next frame, also
// after many idle frames, and a change elsewhere costs it nothing.
#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace {

using namespace engine;
using uitest::UiTest;

constexpr Color32 kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

class KeptGeometry : public UiTest {
protected:
    Image* Box(Component* parent, const std::string& name, Vector2 size, Color color, Vector2 pos = {0, 0}) {
        Image* img = Child(parent, name, size, pos)->sceneObject()->AddComponent<Image>();
        img->color(color);
        return img;
    }
    // Idle frames: the picture stays and the canvas collects nothing afresh.
    void Idle(Canvas* canvas, int frames, int x, int y, Color32 expected, const char* what) {
        const uint64_t builds = canvas->geometryBuilds();
        for (int i = 0; i < frames; ++i) Frame();
        EXPECT_EQ(ScreenPixel(x, y), expected) << what;
        EXPECT_EQ(canvas->geometryBuilds(), builds) << what;
    }
};

// One overlay canvas: a black backdrop, a white square over pixels 27..37
// under a canvas group, a blue one over 9..15 under a plain holder; and a
// second canvas, drawn first, with a red square behind the white one.
struct Scene {
    Canvas* canvas;
    Canvas* other;
    CanvasGroup* group;
    Image* white;
    Image* red;
    Image* backdrop;  // the other canvas's
    RectTransform* holder;
    Material* tinted;  // the white square's own material, green
};

TEST_F(KeptGeometry, EveryChangeShowsInTheNextFrame) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        int x, y;
        Color32 before, after;
    } cases[] = {
        {"graphic colour", [](Scene& s) { s.white->color(Color(0, 0, 1, 1)); }, 32, 32, kGreen, kBlack},
        {"graphic moved", [](Scene& s) { s.white->rectTransform()->anchoredPosition = Vector2(20, 20); }, 32,
         32, kGreen, kRed},
        {"graphic moved, new place",
         [](Scene& s) { s.white->rectTransform()->anchoredPosition = Vector2(20, 20); }, 52, 52, kBlack,
         kGreen},
        {"parent moved", [](Scene& s) { s.holder->anchoredPosition = Vector2(10, 0); }, 22, 12, kBlack,
         kBlue},
        {"renderer colour", [](Scene& s) { s.white->canvasRenderer()->SetColor(Color(0, 0, 0, 1)); }, 32, 32,
         kGreen, kBlack},
        {"renderer alpha", [](Scene& s) { s.white->canvasRenderer()->SetAlpha(0); }, 32, 32, kGreen, kRed},
        {"renderer culled", [](Scene& s) { s.white->canvasRenderer()->cull(true); }, 32, 32, kGreen, kRed},
        {"object switched off", [](Scene& s) { s.white->sceneObject()->SetActive(false); }, 32, 32, kGreen,
         kRed},
        {"group alpha", [](Scene& s) { s.group->alpha(0); }, 32, 32, kGreen, kRed},
        {"material destroyed", [](Scene& s) { Object::DestroyImmediate(s.tinted); }, 32, 32, kGreen, kWhite},
        {"graphic's material", [](Scene& s) { s.white->material(nullptr); }, 32, 32, kGreen, kWhite},
        {"sorting order", [](Scene& s) { s.other->sortingOrder(5); }, 32, 32, kGreen, kRed},
        {"canvas moved by the screen", [](Scene&) { Screen::SetResolution(44, 44); }, 22, 22, kBlack, kGreen},
        {"canvas moved by the screen, old place", [](Scene&) { Screen::SetResolution(44, 44); }, 12, 12,
         kBlue, kBlack},
        {"graphic moved to the other canvas, below its red",
         [](Scene& s) { s.white->transform()->SetParent(s.backdrop->transform(), false); }, 32, 32, kGreen,
         kRed},
    };
    for (const Case& c : cases) {
        Scene s;
        s.other = MakeCanvas("other");
        s.other->sortingOrder(-1);
        s.backdrop = Box(s.other, "backdrop", {64, 64}, Color(0, 0, 0, 1));
        s.red = Box(s.other, "red", {10, 10}, Color(1, 0, 0, 1));
        s.canvas = MakeCanvas("kept");
        RectTransform* grouped = Child(s.canvas, "grouped", {64, 64});
        s.group = grouped->sceneObject()->AddComponent<CanvasGroup>();
        s.white = Box(grouped, "white", {10, 10}, Color(1, 1, 1, 1));
        s.tinted = Material::Create(Shader::Find("UI/Default"), "tinted");
        s.tinted->color(Color(0, 1, 0, 1));
        s.white->material(s.tinted);
        s.holder = Child(s.canvas, "holder", {64, 64});
        Box(s.holder, "blue", {6, 6}, Color(0, 0, 1, 1), {-20, -20});
        Frame();
        Idle(s.canvas, 30, c.x, c.y, c.before, c.name);
        c.change(s);
        Frame();
        EXPECT_EQ(ScreenPixel(c.x, c.y), c.after) << c.name;
        Frame();
        Idle(s.canvas, 30, c.x, c.y, c.after, c.name);
        Object::DestroyImmediate(s.canvas->sceneObject());
        Object::DestroyImmediate(s.other->sceneObject());
        Screen::SetResolution(64, 64);
        Frame();
    }
}

// A change in one canvas, or a move outside every canvas, collects nothing
// afresh in another; a move collects the changed canvas again, a colour
// change alone reworks its graphic's item in place (and shows).
TEST_F(KeptGeometry, ChangesElsewhereCostNothing) {
    Canvas* kept = MakeCanvas("kept");
    for (int i = 0; i < 20; ++i)
        Box(kept, "img" + std::to_string(i), {2, 2}, Color(1, 1, 1, 1), {float(i), 0});
    Canvas* busy = MakeCanvas("busy");
    Image* changing = Box(busy, "changing", {4, 4}, Color(1, 0, 0, 1));
    SceneObject* plain = SceneObject::Create("plain");
    Frame();
    Frame();
    const uint64_t keptBuilds = kept->geometryBuilds(), busyBuilds = busy->geometryBuilds();
    for (int i = 0; i < 10; ++i) {
        changing->color(Color(float(i & 1), 0, 0, 1));
        changing->rectTransform()->anchoredPosition = Vector2(float(i + 1), 0);
        plain->transform()->position(Vector3(float(i), 0, 0));
        Frame();
    }
    EXPECT_EQ(kept->geometryBuilds(), keptBuilds);
    EXPECT_EQ(busy->geometryBuilds(), busyBuilds + 10);
    for (int i = 0; i < 10; ++i) {
        changing->color(Color(0, float(i & 1), 1, 1));
        Frame();
        EXPECT_EQ(ScreenPixel(42, 32), (i & 1) ? Color32(0, 255, 255, 255) : Color32(0, 0, 255, 255)) << i;
    }
    EXPECT_EQ(busy->geometryBuilds(), busyBuilds + 10);
    EXPECT_EQ(kept->geometryBuilds(), keptBuilds);
}

// A world-space canvas clipped by a rect mask: moving the camera alone moves
// the clip's pixels, so the kept geometry is worked out again for it.
TEST_F(KeptGeometry, ClippedGeometryFollowsTheCamera) {
    auto* camGo = SceneObject::Create("Camera");
    camGo->transform()->position(Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographic(true);
    cam->orthographicSize(32);  // one world unit a pixel
    cam->clearFlags(CameraClearFlags::SolidColor);
    cam->backgroundColor(Color(0, 0, 0, 1));
    Canvas* canvas = MakeCanvas("world", RenderMode::WorldSpace);
    auto* root = static_cast<RectTransform*>(canvas->transform());
    root->sizeDelta = Vector2(64, 64);
    root->position(Vector3(0, 0, 0));
    Image* mask = Box(canvas, "mask", {20, 20}, Color(0, 0, 1, 1));
    mask->sceneObject()->AddComponent<RectMask2D>();
    Box(mask, "wide", {40, 40}, Color(0, 1, 0, 1));  // clipped to the mask's 20 x 20
    Frame();
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(ScreenPixel(32, 32), kGreen);
    EXPECT_EQ(ScreenPixel(41, 32), kGreen);
    EXPECT_EQ(ScreenPixel(45, 32), kBlack);             // clipped
    camGo->transform()->position(Vector3(-8, 0, -10));  // the canvas lands 8 pixels to the right
    Frame();
    EXPECT_EQ(ScreenPixel(49, 32), kGreen);
    EXPECT_EQ(ScreenPixel(53, 32), kBlack);
    EXPECT_EQ(ScreenPixel(23, 32), kBlack);
}

}  // namespace
