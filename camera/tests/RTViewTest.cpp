// Render-texture views in the UI: the camera view with its presses and
// drags, the raycaster into the texture, the model view, the scaled camera
// render and the camera picture, on small canvases with a fake host.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "camera/CameraInput.h"
#include "camera/CameraToRT.h"
#include "camera/RTCameraRaycaster.h"
#include "camera/RTInterface.h"
#include "camera/RayClick.h"
#include "camera/ScaleCameraRender.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UISeams.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/events/EventData.h"
#include "grids/QuadRenderer.h"
#include "resources/assets/IAsset.h"
#include "runtime/Registry.h"

namespace {

using namespace BF;
using engine::Color32;
using engine::RenderTexture;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// Runs the render-texture views without a real UI or input device: a 320 x 180 screen, small
// canvases, and a fake host whose fields the tests set before each input step. ViewTest builds the
// cameras, quads and views, and installs global state (host, timer manager, graphics tier) that
// its destructor puts back. FrameDriver passes engine frames on to the timer manager, which the
// views' timed renders depend on. ModelViewTest adds a fake model whose texture arrives only when
// the test calls the stored callback, so late, repeated and stale answers can be played out in a
// chosen order. The last tests compare whole frames and a saved picture pixel by pixel.
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kGreen{0, 255, 0, 255};

class FrameDriver : public engine::Behaviour {
protected:
    void Update() override {
        // The fixture destroys the manager in its destructor, so the instance is tested for null
        // in case the driver still gets a frame.
        if (auto& m = TimerMgrObj::Instance()) m->Update();
    }
    void LateUpdate() override {
        if (auto& m = TimerMgrObj::Instance()) m->LateUpdate();
    }
};

// A graphic-like gradient the fake host makes.
class FakeGradient : public engine::Behaviour {
public:
    // Both start fully transparent, so the opaque white that the reflection test finds must have
    // come through SetGradient.
    Color32 top{0, 0, 0, 0}, bottom{0, 0, 0, 0};
    // Counts the writes that reached this gradient; the alpha test uses it to see that each setter
    // writes once.
    int dirty = 0;
};

// Scripted input: the tests set the public fields and the overrides hand them back unchanged,
// whatever button or graphic is asked for. A held button also counts as one touch. The gradient
// calls work on FakeGradient alone, so another behaviour or null reads as no gradient and is not
// written.
class ViewHost final : public CameraHost {
public:
    Vector3 pos;
    bool down = false, held = false, up = false;
    engine::Handle<SceneObject> over;
    engine::Handle<engine::Behaviour> panelRaycaster;
    Vector3 mousePosition() override { return pos; }
    bool GetMouseButtonDown(int) override { return down; }
    bool GetMouseButton(int) override { return held; }
    bool GetMouseButtonUp(int) override { return up; }
    int touchCount() override { return held ? 1 : 0; }
    SceneObject* PointerOverGameObject() override { return over.get(); }
    engine::Behaviour* PanelGraphicRaycaster(engine::Graphic*) override { return panelRaycaster.get(); }
    engine::Behaviour* GetOrAddGradient(engine::Graphic* g) override {
        // An existing gradient is reused, so asking twice for the same graphic does not stack
        // components or lose the colours set before.
        auto* f = g->sceneObject()->GetComponent<FakeGradient>();
        return f ? f : g->sceneObject()->AddComponent<FakeGradient>();
    }
    bool GetGradient(engine::Behaviour* g, Color32& t, Color32& b) override {
        auto* f = dynamic_cast<FakeGradient*>(g);
        if (!f) return false;
        t = f->top, b = f->bottom;
        return true;
    }
    void SetGradient(engine::Behaviour* g, Color32 t, Color32 b) override {
        // The commas tie all three actions to the if, so the count rises only when the colours
        // were really stored.
        if (auto* f = dynamic_cast<FakeGradient*>(g)) f->top = t, f->bottom = b, ++f->dirty;
    }
};

// Shared fixture for all view tests. The constructor sets the screen size first, then the timer
// manager, its driver and the input host, so a view made in a test body finds them all in place.
// The destructor undoes the settings that outlive a test.
class ViewTest : public uitest::UiTest {
protected:
    ViewTest() {
        engine::Screen::SetResolution(320, 180);
        TimerMgrObj::CreateInstance();
        SceneObject::Create("driver")->AddComponent<FrameDriver>();
        CameraInput::host(&host);
        tier = engine::RenderSettings::activeTier();
    }
    ~ViewTest() override {
        engine::RenderSettings::activeTier(tier);
        // The host is a member of this fixture, so the global pointer to it must be cleared before
        // the member goes away.
        CameraInput::host(nullptr);
        // A test installs a callback here that captures its own locals by reference; left in
        // place, it would be called after they are gone.
        engine::Camera::onPreCull = nullptr;
        TimerMgrObj::Instance()->DestroySelf();
    }

    static engine::Texture2D* Colour(Color32 c) { return Solid(1, 1, c); }
    // A size x size quad of one colour centred at `at` on `layer`.
    static SceneObject* Quad(const char* name, Vector3 at, float size, Color32 c, int32_t layer) {
        SceneObject* go = SceneObject::Create(name);
        go->layer(layer);
        // The mesh starts at its lower left corner, so the object is shifted by half the size to
        // centre it: size 10 at x 100 puts the corner at 95 and covers 95 to 105.
        go->transform()->position({at.x - size / 2, at.y - size / 2, at.z});
        go->AddComponent<engine::MeshFilter>()->sharedMesh(QuadRenderer::CreateMesh(size, size));
        auto* mat = engine::Material::Create(engine::Shader::Find("Unlit/Texture"), name);
        mat->mainTexture(Colour(c));
        go->AddComponent<engine::MeshRenderer>()->sharedMaterial(mat);
        return go;
    }
    static engine::Camera* Cam(const char* name, Vector3 at, float size, int32_t mask) {
        SceneObject* go = SceneObject::Create(name);
        go->transform()->position(at);
        auto* c = go->AddComponent<engine::Camera>();
        c->orthographic(true);
        // The orthographic size is half the visible height, so a camera of size 1 shows 2 units
        // from bottom to top.
        c->orthographicSize(size);
        c->cullingMask(mask);
        c->clearFlags(engine::CameraClearFlags::SolidColor);
        // Opaque black. The hide test relies on it to notice a stray render, and the picture test
        // to show that the saved image does not use this background.
        c->backgroundColor(engine::Color(0, 0, 0, 1));
        return c;
    }
    // A view camera on layer 3 looking at (100, 0), a raw image of w x h
    // canvas units at `at` on an overlay canvas of scale factor `scale`.
    CameraToRT* View(int32_t w, int32_t h, float scale = 1, Vector2 at = {0, 0}) {
        canvas = MakeCanvas();
        canvas->scaleFactor(scale);
        engine::RectTransform* rt = Child(canvas, "view", {float(w), float(h)}, at);
        image = rt->sceneObject()->AddComponent<engine::RawImage>();
        // It looks at x 100 and draws layer 3 only, which keeps its scene apart from objects near
        // the origin.
        sceneCam = Cam("viewcam", {100, 0, -10}, 1, 1 << 3);
        engine::Camera* role = Cam("role", {0, 0, -10}, 1, 0);
        // The role camera is needed just as a reference: it is disabled and its culling mask is
        // empty, so it adds nothing to a frame.
        role->enabled(false);
        SceneObject* go = SceneObject::Create("rtview");
        // All fields are filled in while the object is inactive, so the component finds its
        // cameras, graphic and size when it wakes.
        go->SetActive(false);
        auto* v = go->AddComponent<CameraToRT>();
        v->mainCamera = sceneCam;
        v->roleCamera = role;
        v->graphic = image;
        v->width = w;
        v->height = h;
        go->SetActive(true);
        // Lays out the canvas now, because the tests use the image's screen rectangle and scale
        // before any frame has run.
        engine::Canvas::ForceUpdateCanvases();
        return v;
    }
    RayClick* Clickable(Vector3 at) {
        SceneObject* go = SceneObject::Create("click");
        go->layer(3);
        go->transform()->position(at);
        // A 100 x 50 view shows 4 x 2 units, or 25 pixels per unit, so this box covers about 12.5
        // pixels round the centre: screen x 153.75 to 166.25. A press at 160 hits it and one at
        // 115 misses.
        go->AddComponent<engine::BoxCollider>()->size({0.5f, 0.5f, 0.5f});
        auto* c = go->AddComponent<RayClick>();
        c->onClick = [this](HitRaycast&) { calls.push_back("click"); };
        // Begin and drag both store their position in one list, so drags[0] is the begin point and
        // the drag steps follow it.
        c->onBeginDrag = [this](Vector2 p) { calls.push_back("begin"), drags.push_back(p); };
        c->onDrag = [this](Vector2 p) { calls.push_back("drag"), drags.push_back(p); };
        c->onEndDrag = [this] { calls.push_back("end"); };
        return c;
    }
    // One input step with the pointer at `p`.
    void Press(CameraToRT* v, Vector3 p) {
        // The down flag lasts for this single step, while held stays set until Release, as with a
        // real button over several frames.
        host.pos = p, host.down = true, host.held = true, host.up = false;
        v->Step();
        host.down = false;
    }
    void Move(CameraToRT* v, Vector3 p) {
        host.pos = p;
        v->Step();
    }
    void Release(CameraToRT* v, Vector3 p) {
        // Held is dropped before the step and the up flag is taken back after it, so exactly one
        // step sees the release.
        host.pos = p, host.held = false, host.up = true;
        v->Step();
        host.up = false;
    }

    testsupport::LogCapture log;
    ViewHost host;
    int32_t tier = 0;
    engine::Canvas* canvas = nullptr;
    engine::RawImage* image = nullptr;
    engine::Camera* sceneCam = nullptr;
    std::vector<std::string> calls;
    std::vector<Vector2> drags;
};

// [SECTION] CameraToRT: the texture and its renders --------------------------------------------

TEST_F(ViewTest, TextureSizeAndFormat) {
    // Sides are canvas units times the scale factor, cut to whole pixels: 301 x 1.5 = 451.5 gives
    // 451, and 201 x 1.5 = 301.5 gives 301. The half-float format needs both HDR on the camera and
    // a tier above 0 here.
    struct Case {
        int32_t w, h;
        float scale;
        int32_t tier;
        bool hdr;
        int32_t tw, th;
        engine::RenderTextureFormat format;
    } cases[] = {
        {301, 201, 1.5f, 1, false, 451, 301, engine::RenderTextureFormat::ARGB32},
        {100, 50, 1, 0, true, 100, 50, engine::RenderTextureFormat::ARGB32},  // tier 0: 32-bit even with HDR
        {100, 50, 1, 1, true, 100, 50, engine::RenderTextureFormat::ARGBHalf},
    };
    for (const Case& c : cases) {
        engine::RenderSettings::activeTier(c.tier);
        CameraToRT* v = View(c.w, c.h, c.scale);
        // HDR is set after the view has woken and still decides the format, so Show must read it
        // at that point and not at wake-up.
        sceneCam->allowHDR = c.hdr;
        EXPECT_FALSE(sceneCam->enabled());  // it renders only when asked
        v->Show();
        RenderTexture* t = v->targetTexture.get();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), c.tw);
        EXPECT_EQ(t->height(), c.th);
        EXPECT_EQ(t->format(), c.format);
        EXPECT_EQ(t->depth(), 24);
        EXPECT_EQ(t->antiAliasing(), 4);
        EXPECT_EQ(sceneCam->targetTexture(), t);
        EXPECT_EQ(image->GetTexture(), t);
        v->Hide();
        EXPECT_EQ(sceneCam->targetTexture(), nullptr);
        EXPECT_EQ(image->GetTexture(), nullptr);
    }
    // Sides below one pixel, or no number: refused, logged, nothing shown.
    for (auto [w, scale] : {std::pair{0, 1.f}, {10, 0.05f}, {-5, 1.f}, {20000, 1.f}}) {
        // 10 units at scale 0.05 make half a pixel. At the other end, a side of 20000 is refused
        // in the same way as one that is too small.
        CameraToRT* v = View(w, 10, 1);
        canvas->scaleFactor(scale);
        // The log gathers errors over all rounds, so each round compares with the count it started
        // from.
        const size_t before = log.Errors("cannot be made");
        v->Show();
        EXPECT_EQ(v->targetTexture.get(), nullptr) << w << " " << scale << " f " << canvas->scaleFactor();
        EXPECT_EQ(log.Errors("cannot be made"), before + 1);
        // A frame after the refused Show checks that a view without a texture gets through its
        // update.
        Frame();
    }
}

TEST_F(ViewTest, RendersAtShowThenEverySecondFrameAndNoneAfterHide) {
    CameraToRT* v = View(32, 18);
    std::vector<int> at;
    // The callback fires for every camera that renders, so it keeps only the view's own camera and
    // notes the frame number.
    engine::Camera::onPreCull = [&](engine::Camera* c) {
        if (c == sceneCam) at.push_back(TimerMgrObj::frameCount);
    };
    Frame();
    const int n = TimerMgrObj::frameCount;
    v->Show();
    for (int i = 0; i < 5; ++i) Frame();
    // Show renders at once, while the counter still reads n. Five frames follow, and only the
    // second and fourth of them render.
    EXPECT_EQ(at, (std::vector<int>{n, n + 2, n + 4}));
    v->Show();  // every Show renders, also with the texture held
    EXPECT_EQ(at.back(), n + 5);
    RenderTexture* t = v->targetTexture.get();
    v->Hide();
    at.clear();
    // The pool's next user of the texture keeps its pixels.
    RenderTexture* next = RenderTexture::GetTemporary(t->width(), t->height(), 24, t->format(), 4);
    ASSERT_EQ(next, t);
    // Green marks the texture as taken by someone else. A render left over from the hidden view
    // would clear it to black, and the bytes read below would no longer be 0 and 255.
    engine::Raster::Clear(engine::RasterTarget{next, {}}, true, true, engine::Color(kGreen));
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_TRUE(at.empty());
    EXPECT_EQ(next->surface().color[0], 0);
    EXPECT_EQ(next->surface().color[1], 255);
    RenderTexture::ReleaseTemporary(next);
}

TEST_F(ViewTest, TheImageShowsTheScenesColourOnScreen) {
    CameraToRT* v = View(320, 180);
    // The quad is 10 units wide while the view shows about 3.6 x 2, so it fills the image right
    // into the corners.
    Quad("seen", {100, 0, 0}, 10, kRed, 3);
    v->Show();
    Frame();
    EXPECT_EQ(ScreenPixel(160, 90), kRed);
    EXPECT_EQ(ScreenPixel(5, 5), kRed);
}

// [SECTION] CameraToRT: conversion and the input step -------------------------------------------

TEST_F(ViewTest, ConversionKeepsTheEdgesInside) {
    // A 100 x 50 image centred on the 320 x 180 screen: x 110..210, y 65..115.
    CameraToRT* v = View(100, 50);
    v->Show();
    // Expected values are built from the camera's pixel size, since the conversion gives positions
    // in the texture and not on the screen.
    const float pw = float(sceneCam->pixelWidth()), ph = float(sceneCam->pixelHeight());
    struct Case {
        Vector3 in;
        bool force, inside;
        Vector3 out;
    } cases[] = {
        {{110, 65, 3}, false, true, {0, 0, 3}},
        {{210, 115, 0}, false, true, {pw, ph, 0}},
        {{160, 90, 0}, false, true, {pw / 2, ph / 2, 0}},
        {{109.9f, 90, 0}, false, false, {109.9f, 90, 0}},     // just outside: unchanged
        {{230, 90, 0}, true, false, {pw * 1.2f, ph / 2, 0}},  // forced: beyond the pixel size
        {{std::nanf(""), 90, 0}, false, false, {std::nanf(""), 90, 0}},
    };
    for (const Case& c : cases) {
        Vector3 p = c.in;
        // Convert rewrites its argument and returns whether the point lay inside. When forced it
        // still returns false outside, but maps the point: (230 - 110) / 100 = 1.2 of the width.
        EXPECT_EQ(v->Convert(p, c.force), c.inside)
            << c.in.x << " rect " << v->xMin << " " << v->yMin << " " << v->xMax << " " << v->yMax;
        // NaN is not equal to itself, so this case is checked apart from the number comparisons.
        if (std::isnan(c.out.x)) {
            EXPECT_TRUE(std::isnan(p.x));
            continue;
        }
        EXPECT_NEAR(p.x, c.out.x, 1e-3f) << c.in.x;
        EXPECT_NEAR(p.y, c.out.y, 1e-3f) << c.in.x;
        EXPECT_EQ(p.z, c.out.z);
    }
    // An image of zero width holds nothing, forced or not.
    image->rectTransform()->sizeDelta = Vector2(0, 50);
    // With no width there is nothing to divide by, so even the forced form leaves the point as it
    // was.
    Vector3 p{160, 90, 0};
    EXPECT_FALSE(v->Convert(p, true));
    EXPECT_EQ(p, Vector3(160, 90, 0));
}

TEST_F(ViewTest, PressesBecomeClicksAndDrags) {
    CameraToRT* v = View(100, 50);
    v->Show();
    Clickable({100, 0, 0});
    SceneObject* panelGo = SceneObject::Create("panel");
    auto* panelRaycaster = panelGo->AddComponent<FakeGradient>();  // any switchable behaviour
    host.panelRaycaster = panelRaycaster;
    // The host's raycaster was set after the first Show, so the view is shown again to pick it up.
    v->Show();
    ASSERT_EQ(v->panelGraphicRaycaster.get(), panelRaycaster);

    // A press and a release that moved less than a pixel: a click.
    Press(v, {160, 90, 0});
    EXPECT_TRUE(v->isDowned);
    // While the press is held, the view turns down a new ray even at the pressed point.
    EXPECT_FALSE(v->isCanRaycast({160, 90, 0}));
    Move(v, {160.1f, 90, 0});
    Release(v, {160.1f, 90, 0});
    // The 0.1 pixel move stays under the drag threshold, so neither a begin nor a drag is sent
    // before the click.
    EXPECT_EQ(calls, (std::vector<std::string>{"click"}));
    EXPECT_TRUE(panelRaycaster->enabled());

    // A drag: begin at the press, then each position, converted beyond the
    // image once it leaves; the panel's raycaster is off while it lasts.
    calls.clear();
    Press(v, {160, 90, 0});
    // This one step sends two calls: the begin with the press position and then the first drag
    // with the new one.
    Move(v, {170, 90, 0});
    EXPECT_FALSE(panelRaycaster->enabled());
    // The image ends at x 210, so this point lies outside. It maps to (260 - 110) / 100 = 1.5
    // widths, which lets a drag go on past the edge.
    Move(v, {260, 90, 0});
    Release(v, {260, 90, 0});
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "drag", "drag", "end"}));
    const float pw = float(sceneCam->pixelWidth());
    ASSERT_EQ(drags.size(), 3u);
    EXPECT_NEAR(drags[0].x, pw / 2, 1e-3f);
    // (170 - 110) / 100 = 0.6 of the texture's width.
    EXPECT_NEAR(drags[1].x, pw * 0.6f, 1e-3f);
    EXPECT_GT(drags[2].x, pw);
    EXPECT_TRUE(panelRaycaster->enabled());
    EXPECT_FALSE(v->isDowned || v->isDraging);

    // A press just outside, or on nothing, does nothing; on nothing the
    // panel's raycaster is switched on.
    calls.clear();
    // One pixel left of the image, whose left edge is at 110.
    Press(v, {109, 90, 0});
    EXPECT_FALSE(v->isDowned);
    // Switched off by hand so that the next press, inside the image but beside the box, can be
    // seen to switch it on again.
    panelRaycaster->enabled(false);
    Press(v, {115, 90, 0});
    EXPECT_FALSE(v->isDowned);
    EXPECT_TRUE(panelRaycaster->enabled());
    Release(v, {115, 90, 0});
    EXPECT_TRUE(calls.empty());

    // A UI object outside checkRoot ends the step; one under it does not.
    SceneObject* other = SceneObject::CreateUI("other");
    // No checkRoot is set at this point, so any UI object under the pointer other than the image
    // blocks the press.
    host.over = other;
    Press(v, {160, 90, 0});
    EXPECT_FALSE(v->isDowned);
    SceneObject* rootGo = SceneObject::CreateUI("root");
    other->transform()->SetParent(rootGo->transform(), false);
    v->checkRoot = rootGo->transform();
    Press(v, {160, 90, 0});
    EXPECT_TRUE(v->isDowned);
    Release(v, {160, 90, 0});
    // The image is not under checkRoot, so it is let through by being the view's own graphic.
    host.over = image->sceneObject();  // the image itself never ends it
    Press(v, {160, 90, 0});
    EXPECT_TRUE(v->isDowned);
    Release(v, {160, 90, 0});
    host.over = nullptr;
    // Only the two accepted presses ended in a click; the blocked one left no trace.
    EXPECT_EQ(calls, (std::vector<std::string>{"click", "click"}));
}

TEST_F(ViewTest, BadInputDuringAView) {
    CameraToRT* v = View(100, 50);
    v->Show();
    RayClick* c = Clickable({100, 0, 0});
    // No panel raycaster: nothing to switch, no fault.
    Press(v, {160, 90, 0});
    Move(v, {170, 90, 0});
    // The pressed object destroyed mid-drag: the press ends quietly.
    engine::Object::DestroyImmediate(c->sceneObject());
    // The next step notices that the pressed object is gone and drops the press, so the release
    // after it has nothing to call.
    Move(v, {180, 90, 0});
    EXPECT_FALSE(v->isDowned);
    Release(v, {180, 90, 0});
    // The graphic and then the camera destroyed while shown.
    engine::Object::DestroyImmediate(image->sceneObject());
    Press(v, {160, 90, 0});
    Frame();
    engine::Object::DestroyImmediate(sceneCam->sceneObject());
    Frame();
    // The graphic and the camera are both gone by now, so showing and hiding must cope with dead
    // handles.
    v->Show();
    v->Hide();
    Frame();
    // Without a host the step does nothing.
    CameraInput::host(nullptr);
    v->Step();
    CameraInput::host(&host);
    // The view is destroyed without a prior Hide, and the frame after it must not run into a
    // leftover timer.
    engine::Object::DestroyImmediate(v->sceneObject());
    Frame();
}

// [SECTION] RTCameraRaycaster -------------------------------------------------------------

// Appends one hit and notes the position it was asked at.
class InnerRaycaster : public engine::BaseRaycaster {
public:
    std::vector<Vector2> seen;
    bool fail = false;
    void Raycast(engine::PointerEventData& e, std::vector<engine::RaycastResult>& out) override {
        // The position is noted before the throw, so a failing call is recorded too.
        seen.push_back(e.position);
        if (fail) throw std::runtime_error("inner raycaster");
        engine::RaycastResult r;
        r.gameObject = sceneObject();
        r.module = this;
        // The order 77 is there to be overwritten: the outer raycaster must put its canvas's order
        // in its place, while the distance of 3 has to come through unchanged.
        r.sortingOrder = 77;
        r.distance = 3;
        out.push_back(r);
    }
    engine::Camera* eventCamera() const override { return nullptr; }
};

}  // namespace

DURU_REGISTER_TYPES(RegisterRTViewTestTypes) {
    engine::ComponentClass<InnerRaycaster>(m, "Test.InnerRaycaster").Base<engine::BaseRaycaster>();
}

namespace {

TEST_F(ViewTest, RaycasterMapsIntoTheTextureAndRewritesOnlyItsOwnHits) {
    // Size 90 shows 180 units over 180 pixels, so one canvas unit is one pixel and the image
    // covers x 110..210 and y 65..115.
    engine::Camera* ui = Cam("uicam", {0, 0, -10}, 90, 0);
    canvas = MakeCanvas("uicanvas", engine::RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(ui);
    canvas->sortingOrder(12);
    engine::RectTransform* rt = Child(canvas, "view", {100, 50}, {0, 0});
    rt->sceneObject()->AddComponent<engine::RawImage>();
    auto* rc = rt->sceneObject()->AddComponent<RTCameraRaycaster>();
    engine::Camera* texCam = Cam("texcam", {100, 0, -10}, 1, 1 << 3);
    // The texture is twice the image's size, so mapped positions double: (160 - 110) x 2 = 100 and
    // (90 - 65) x 2 = 50.
    texCam->targetTexture(RenderTexture::Create(200, 100, 24));
    rc->rtCamera = texCam;
    auto* inner = SceneObject::Create("inner")->AddComponent<InnerRaycaster>();
    // The event camera is the canvas's camera and not the one that renders the texture.
    EXPECT_EQ(rc->eventCamera(), ui);

    auto data = rt::MakeRef<engine::PointerEventData>();
    std::vector<engine::RaycastResult> results;
    // The list has not been created yet, which must count as empty.
    rc->Raycast(*data, results);  // no inner raycasters: nothing
    EXPECT_TRUE(inner->seen.empty());
    rc->baseRaycasters = rt::ListOf<engine::Handle<engine::BaseRaycaster>>::New();
    rc->baseRaycasters.Add(engine::Handle<engine::BaseRaycaster>(inner));

    struct Case {
        Vector2 at;
        bool hit;
        Vector2 mapped;
    } cases[] = {
        {{110, 65}, true, {0, 0}},  // the edges are inside
        {{210, 115}, true, {200, 100}}, {{160, 90}, true, {100, 50}},
        {{109, 90}, false, {}},  // outside the image
        {{-1, 90}, false, {}},   // beyond the screen
        {{321, 90}, false, {}},         {{std::nanf(""), 90}, false, {}},
    };
    for (const Case& c : cases) {
        inner->seen.clear();
        // One hit is already in the list, as if from another raycaster. It must keep its order and
        // its empty module, so only entries added during this call may be rewritten.
        results.assign(1, engine::RaycastResult{});  // a hit from before this call
        results[0].sortingOrder = 5;
        data->position = c.at;
        rc->Raycast(*data, results);
        // The inner raycasters see the mapped position in the same event object, so it has to be
        // put back for whoever reads the event next.
        EXPECT_EQ(data->position.x == c.at.x || std::isnan(c.at.x), true);  // restored
        ASSERT_EQ(inner->seen.size(), c.hit ? 1u : 0u) << c.at.x;
        ASSERT_EQ(results.size(), c.hit ? 2u : 1u);
        EXPECT_EQ(results[0].sortingOrder, 5);
        EXPECT_FALSE(results[0].module);
        if (!c.hit) continue;
        EXPECT_NEAR(inner->seen[0].x, c.mapped.x, 1e-3f) << c.at.x;
        EXPECT_NEAR(inner->seen[0].y, c.mapped.y, 1e-3f) << c.at.x;
        EXPECT_EQ(results[1].module.get(), rc);
        EXPECT_EQ(results[1].sortingOrder, 12);
        EXPECT_EQ(results[1].distance, 3);  // the rest stays
    }
    // The position comes back also when an inner raycaster throws.
    inner->fail = true;
    data->position = {160, 90};
    // The event holds the mapped position when the exception passes through, so the restore has to
    // run on that path as well.
    EXPECT_THROW(rc->Raycast(*data, results), std::runtime_error);
    EXPECT_EQ(data->position, Vector2(160, 90));
    inner->fail = false;
    // The public form: no mapping, no rewriting.
    inner->seen.clear();
    results.clear();
    // The overload that takes a position hands it on unmapped, and the hit keeps the inner
    // raycaster as its module.
    rc->Raycast(Vector2(5, 6), results);
    ASSERT_EQ(inner->seen.size(), 1u);
    EXPECT_EQ(inner->seen[0], Vector2(5, 6));
    EXPECT_EQ(results[0].module.get(), inner);
    // Without a world camera nothing is done.
    canvas->worldCamera(nullptr);
    inner->seen.clear();
    // The position is still the image's centre, which hit before, so the missing camera alone
    // stops the walk.
    rc->Raycast(*data, results);
    EXPECT_TRUE(inner->seen.empty());
}

TEST_F(ViewTest, RaycastersThatListEachOtherEndTheirWalk) {
    engine::Camera* ui = Cam("uicam", {0, 0, -10}, 90, 0);
    canvas = MakeCanvas("uicanvas", engine::RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(ui);
    RTCameraRaycaster* rc[2];
    for (int i = 0; i < 2; ++i) {
        engine::RectTransform* rt = Child(canvas, i ? "b" : "a", {100, 50}, {0, 0});
        rt->sceneObject()->AddComponent<engine::RawImage>();
        rc[i] = rt->sceneObject()->AddComponent<RTCameraRaycaster>();
        // With this off, the raycaster is used here without a texture camera, so none is made.
        rc[i]->useTargetTexture = false;
        rc[i]->baseRaycasters = rt::ListOf<engine::Handle<engine::BaseRaycaster>>::New();
    }
    auto* inner = SceneObject::Create("inner")->AddComponent<InnerRaycaster>();
    rc[0]->baseRaycasters.Add(engine::Handle<engine::BaseRaycaster>(rc[1]));
    // The way back to the first raycaster comes before the inner one, so the walk has to skip it
    // and still go on to the next entry.
    rc[1]->baseRaycasters.Add(engine::Handle<engine::BaseRaycaster>(rc[0]));
    rc[1]->baseRaycasters.Add(engine::Handle<engine::BaseRaycaster>(inner));
    auto data = rt::MakeRef<engine::PointerEventData>();
    data->position = {160, 90};
    std::vector<engine::RaycastResult> results;
    rc[0]->Raycast(*data, results);  // a walk back into the first adds nothing
    EXPECT_EQ(inner->seen.size(), 1u);
    ASSERT_EQ(results.size(), 1u);
    // The hit passes through both raycasters on its way out, and the first one, being the
    // outermost, writes its module last.
    EXPECT_EQ(results[0].module.get(), rc[0]);
    // The mark that stops the loop must be cleared when a walk ends, or this second call would
    // find nothing.
    rc[0]->Raycast(*data, results);  // and the next walk runs again
    EXPECT_EQ(inner->seen.size(), 2u);
}

// [SECTION] RTInterface -------------------------------------------------------------------

class FakeModel final : public IRT {
public:
    float angle_ = 0, speed_ = 0;
    int loads = 0, releases = 0, plays = 0;
    // Load stores the callback here without calling it. A test calls it when it wants the texture
    // to arrive, possibly twice or after the model was let go.
    TextureCallback pending;
    void SetEffectPosition(float, float) override {}
    void refreshSizeY(float) override {}
    void refreshPositionY(float) override {}
    float angle() const override { return angle_; }
    void angle(float v) override { angle_ = v; }
    float uiScale() const override { return 1; }
    void uiScale(float) override {}
    float refreshTopAlpha() const override { return 1; }
    void refreshTopAlpha(float) override {}
    float refreshBottomAlpha() const override { return 0; }
    void refreshBottomAlpha(float) override {}
    void uvScale(float) override {}
    void Play() override { ++plays; }
    void Play(const std::string&, Callback) override {}
    void CrossFade(const std::string&, Callback) override {}
    void Load(TextureCallback onTexture) override {
        ++loads;
        pending = std::move(onTexture);
    }
    void Release() override { ++releases; }
    Callback onDirty() const override { return nullptr; }
    void onDirty(Callback) override {}
    engine::Transform* root() const override { return nullptr; }
    rt::Object info() const override { return {}; }
    float animSpeed() const override { return speed_; }
    void animSpeed(float v) override { speed_ = v; }
};

// An effect template handed out as a loaded asset.
class FakeAsset final : public IAsset {
public:
    engine::Handle<SceneObject> prefab;
    std::string path = "UI_bowen_01";
    // The asset counts as loaded from the start, so the effect can be made within BeginRT, with no
    // frame of waiting. Reference counts are ignored because the fixture owns the asset.
    bool isDone() const override { return true; }
    const std::string& assetPath() const override { return path; }
    engine::Object* asset() const override { return prefab.get(); }
    void AddRef() override {}
    void SubRef() override {}
    void SubRef(int) override {}
    SceneObject* Instantiate() override {
        return dynamic_cast<SceneObject*>(engine::InstantiateObject(prefab.get()));
    }
    void AddEnd(AssetEnd) override {}
    engine::AssetBundle* assetBundle() const override { return nullptr; }
};

// Adds a 200 x 100 model view whose image is also its input graphic, an inactive effect template,
// and a hook that records the sorting requests. The hook and the static effect asset both point
// into this fixture, so its destructor takes them back before the base fixture is torn down.
class ModelViewTest : public ViewTest {
protected:
    ModelViewTest() {
        canvas = MakeCanvas();
        canvas->sortingOrder(10);
        engine::RectTransform* rt = Child(canvas, "view", {200, 100}, {0, 0});
        SceneObject* go = rt->sceneObject();
        // Inactive until both graphics are assigned, because the view sets their enabled and
        // raycast states when it wakes.
        go->SetActive(false);
        view = go->AddComponent<engine::RawImage>();
        ui = go->AddComponent<RTInterface>();
        ui->rawImage = view;
        ui->inputGraphic = view;
        go->SetActive(true);
        SceneObject* fx = SceneObject::Create("UI_bowen_01");
        fx->SetActive(false);
        fxAsset.prefab = fx;
        // The installed slots are shared by the whole program, so the present set is kept for the
        // destructor to restore.
        saved = UIToolSlots::current();
        UIToolSlots s;
        s.SetEffectSorting = [this](SceneObject* e, engine::Canvas* c, int order) {
            sorted.push_back({e, c, order});
        };
        UIToolSlots::Install(s);
    }
    ~ModelViewTest() override {
        RTInterface::reflectionEffectAsset = nullptr;
        UIToolSlots::Install(saved);
    }
    struct Sorted {
        SceneObject* effect;
        engine::Canvas* canvas;
        int order;
    };
    engine::PointerEventData& At(float x) {
        // One event object is reused for all calls, so a test must finish with one position before
        // it asks for the next.
        data->position = {x, 0};
        return *data;
    }

    engine::RawImage* view = nullptr;
    RTInterface* ui = nullptr;
    FakeAsset fxAsset;
    UIToolSlots saved;
    std::vector<Sorted> sorted;
    rt::Ref<engine::PointerEventData> data = rt::MakeRef<engine::PointerEventData>();
};

TEST_F(ModelViewTest, ModelShownAfterItsTextureTheImageAFrameLater) {
    EXPECT_FALSE(view->enabled());
    EXPECT_TRUE(view->raycastTarget());  // also the input graphic, with drag and click on
    // Without a reflection no effect template is needed, which keeps that error out of this test.
    ui->isOpenReflection = false;
    auto model = std::make_shared<FakeModel>();
    // The speed is set on the view before any model exists and has to reach the model by the time
    // its texture is in.
    ui->animSpeed = 2;
    ui->BeginRT(model, 30);
    ui->BeginRT(model, 30);  // the same model again: nothing
    EXPECT_EQ(model->loads, 1);
    ASSERT_TRUE(model->pending);
    engine::Texture2D* tex = Colour(kBlue);
    model->pending(tex);
    EXPECT_EQ(view->GetTexture(), tex);
    // The texture is set at once but the image waits for the next frame; the assertions on both
    // sides of Frame pin down that order.
    EXPECT_FALSE(view->enabled());
    EXPECT_EQ(model->angle_, 30);
    EXPECT_EQ(model->speed_, 2);
    Frame();
    EXPECT_TRUE(view->enabled());
    model->pending(Colour(kRed));  // a second answer is ignored
    EXPECT_EQ(view->GetTexture(), tex);

    // A newer model: the old one is released; its late answer changes nothing.
    auto other = std::make_shared<FakeModel>();
    ui->BeginRT(other);
    // Taking a new model releases the old one exactly once, though its callback is still in the
    // test's hands.
    EXPECT_EQ(model->releases, 1);
    model->pending(Colour(kGreen));
    EXPECT_EQ(view->GetTexture(), nullptr);
    EXPECT_FALSE(view->enabled());
    // EndRT, then the held model's answer: stale too.
    ui->EndRT();
    EXPECT_EQ(other->releases, 1);
    EXPECT_EQ(ui->rtc(), nullptr);
    other->pending(tex);
    Frame();
    EXPECT_EQ(view->GetTexture(), nullptr);
    EXPECT_FALSE(view->enabled());
    // A view whose image appears one frame after its texture, then ended
    // before that frame: stays hidden.
    auto third = std::make_shared<FakeModel>();
    ui->BeginRT(third);
    // The texture arrives and EndRT follows before any frame runs, so the delayed enabling is
    // still due and has to be cancelled.
    third->pending(tex);
    ui->EndRT();
    Frame();
    EXPECT_FALSE(view->enabled());

    // On a disabled view no model is held.
    ui->enabled(false);
    auto fourth = std::make_shared<FakeModel>();
    ui->BeginRT(fourth);
    EXPECT_EQ(ui->rtc(), nullptr);
    // The model is turned down before Load, so no texture is asked for that nobody would take.
    EXPECT_EQ(fourth->loads, 0);
    // The model gone before it answers: the completion does nothing.
    ui->enabled(true);
    auto fifth = std::make_shared<FakeModel>();
    ui->BeginRT(fifth);
    // The callback is copied out because the model is about to be destroyed. The copy must then
    // run without touching the dead model.
    auto cb = fifth->pending;
    fifth->pending = nullptr;
    ui->EndRT();
    fifth.reset();
    cb(tex);
    EXPECT_EQ(view->GetTexture(), nullptr);
}

TEST_F(ModelViewTest, DragsTurnTheModelAndClicksPlayIt) {
    ui->isOpenReflection = false;
    auto model = std::make_shared<FakeModel>();
    ui->BeginRT(model);
    // The drag is 10 pixels at 0.5, so 5 degrees are taken off the angle: 20 - 5 = 15.
    model->angle_ = 20;
    ui->OnBeginDrag(At(100));
    ui->OnDrag(At(110));  // 10 px at smooth 0.5
    EXPECT_FLOAT_EQ(model->angle_, 15);
    // The handler returns false, meaning that the click was not taken, so without the drag the
    // model would play.
    ui->OnClick = [] { return false; };
    ui->OnPointerClick(At(110));  // no click while dragging
    EXPECT_EQ(model->plays, 0);
    ui->OnDrag(At(std::nanf("")));
    ui->OnDrag(At(114));  // NaN turned nothing; the next step starts from it
    // If the last good position of 110 had been kept, the move to 114 would have turned the model
    // to 13.
    EXPECT_FLOAT_EQ(model->angle_, 15);
    ui->OnEndDrag(At(114));

    std::vector<float> dxs;
    // This switch stops the turning only: onDrag still gets its step of -8 x 0.5 = -4 while the
    // angle stays at 15.
    ui->useDrag = false;
    ui->onDrag = [&](float dx) { dxs.push_back(dx); };
    ui->OnBeginDrag(At(0));
    ui->OnDrag(At(-8));
    ui->OnEndDrag(At(-8));
    EXPECT_EQ(dxs, (std::vector<float>{-4}));
    EXPECT_FLOAT_EQ(model->angle_, 15);

    int asked = 0;
    // True means that the handler took the click, which keeps the model from playing. The second
    // click returns false and so plays; with no handler at all the model plays too.
    ui->OnClick = [&] { return ++asked == 1; };  // takes the first click only
    ui->OnPointerClick(At(0));
    EXPECT_EQ(model->plays, 0);
    ui->OnPointerClick(At(0));
    EXPECT_EQ(model->plays, 1);
    ui->OnClick = nullptr;
    ui->OnPointerClick(At(0));
    EXPECT_EQ(model->plays, 2);
    ui->usePointerClick = false;
    ui->OnPointerClick(At(0));
    EXPECT_EQ(model->plays, 2);
}

TEST_F(ModelViewTest, ReflectionLayoutAlphasAndEffect) {
    auto model = std::make_shared<FakeModel>();
    ui->BeginRT(model);  // no effect template yet
    // A missing effect costs the reflection but not the view: the error is logged once and the
    // model is still held.
    EXPECT_EQ(log.Errors("reflectionEffectAsset == null"), 1u);
    EXPECT_EQ(ui->Reflection(), nullptr);
    model->pending(Colour(kBlue));
    EXPECT_NE(view->GetTexture(), nullptr);  // still shown, without a reflection
    ui->EndRT();

    RTInterface::reflectionEffectAsset = &fxAsset;
    ui->BeginRT(model);
    engine::RawImage* r = ui->Reflection();
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->enabled());
    const float H = 100, W = 200;
    // The default share is 0.2 of the view's height, so 20 of 100 units.
    EXPECT_NEAR(r->rectTransform()->rect().height, 0.2f * H, 1e-4f);
    EXPECT_NEAR(r->rectTransform()->rect().width, W, 1e-4f);
    EXPECT_EQ(r->uvRect(), engine::Rect(0, -1, 1, 0.2f));
    // Sorting: the view's own canvas at the parent's + 3, the reflection's 2 below it.
    ASSERT_TRUE(ui->rawImageCanvas);
    // The parent canvas has order 10, so the view gets 10 + 3 = 13 and the reflection 13 - 2 = 11.
    // The order between them is free.
    EXPECT_EQ(ui->rawImageCanvas->sortingOrder(), 13);
    EXPECT_EQ(ui->reflectionCanvas->sortingOrder(), 11);
    ASSERT_EQ(sorted.size(), 1u);
    EXPECT_EQ(sorted[0].canvas, ui->reflectionCanvas.get());
    ASSERT_TRUE(ui->reflectionEffect);
    EXPECT_EQ(ui->reflectionEffect->transform()->parent(), view->transform());
    EXPECT_FALSE(ui->reflectionEffect->activeSelf());
    auto* g = dynamic_cast<FakeGradient*>(ui->gradient.get());
    ASSERT_NE(g, nullptr);
    // White at both ends, with alpha falling from full to none, so the reflection fades out
    // without being tinted.
    EXPECT_EQ(g->top, (Color32{255, 255, 255, 255}));
    EXPECT_EQ(g->bottom, (Color32{255, 255, 255, 0}));

    model->pending(Colour(kBlue));
    EXPECT_TRUE(r->enabled());
    EXPECT_TRUE(ui->reflectionEffect->activeSelf());

    ui->SetRefreshSizeY(0.3f);
    // The set value is added to the default share: (0.2 + 0.3) x 100 = 50 units. The getter
    // returns only the added part.
    EXPECT_NEAR(r->rectTransform()->rect().height, 0.5f * H, 1e-4f);
    EXPECT_NEAR(ui->refreshSizeY(), 0.3f, 1e-5f);
    const engine::Rect uv = r->uvRect();
    EXPECT_FLOAT_EQ(uv.x, 0);
    EXPECT_FLOAT_EQ(uv.y, 0.3f);
    EXPECT_FLOAT_EQ(uv.width, 1);
    // The negative height turns the picture upside down, as a reflection needs: sampling starts at
    // 0.3 and runs down to 0.
    EXPECT_FLOAT_EQ(uv.height, -0.3f);
    ui->reflectionPositionY(0.1f);
    EXPECT_NEAR(ui->reflectionPositionY(), 0.1f, 1e-5f);
    ui->SetEffectPosition(0.25f, -0.5f);
    EXPECT_NEAR(ui->effectPosition().x, 0.25f, 1e-5f);
    // Effect positions are shares of the view's size, so 0.25 of a width of 200 is 50.
    EXPECT_NEAR(ui->reflectionEffect->transform()->localPosition().x, 50, 1e-4f);

    struct Case {
        float value;
        uint8_t byte;
    } alphas[] = {{0.5f, 127}, {0.999f, 254}, {1, 255}, {2, 255}, {-1, 0}, {std::nanf(""), 0}};
    for (const Case& c : alphas) {
        const int before = g->dirty;
        ui->refreshTopAlpha(c.value);
        EXPECT_EQ(g->top.a, c.byte) << c.value;
        EXPECT_EQ(g->dirty, before + 1);
        ui->refreshBottomAlpha(c.value);
        EXPECT_EQ(g->bottom.a, c.byte) << c.value;
    }
    g->top = {10, 20, 30, 255};
    ui->refreshBottomAlpha(0.2f);
    // The bottom takes its colour from the top and only its alpha from the argument: 0.2 x 255 =
    // 51.
    EXPECT_EQ(g->bottom, (Color32{10, 20, 30, 51}));
    EXPECT_FLOAT_EQ(ui->refreshTopAlpha(), 1);

    // Ending hides the reflection and its effect; it is kept for the next model.
    ui->EndRT();
    EXPECT_FALSE(r->enabled());
    EXPECT_EQ(r->GetTexture(), nullptr);
    EXPECT_FALSE(ui->reflectionEffect->activeSelf());
    ui->BeginRT(std::make_shared<FakeModel>());
    // The same image object is found again, so a second model does not build a second reflection.
    EXPECT_EQ(ui->Reflection(), r);
    // Scale: relative to the scale at first use.
    ui->transform()->localScale({2, 2, 2});
    ui->scale(0.5f);
    // The scale of 2 in force at the first call becomes the base, so 0.5 gives 2 x 0.5 = 1.
    EXPECT_EQ(ui->transform()->localScale(), Vector3(1, 1, 1));
    // Disabling ends the view.
    ui->enabled(false);
    EXPECT_EQ(ui->rtc(), nullptr);
}

TEST_F(ModelViewTest, InputGraphicTakesRaysOnlyWithDragAndClick) {
    for (auto [drag, click] : {std::pair{true, true}, {false, true}, {true, false}}) {
        engine::RectTransform* rt = Child(canvas, "input", {10, 10}, {0, 0});
        SceneObject* go = rt->sceneObject();
        // The options are read when the component wakes, so they are set while the object is
        // inactive.
        go->SetActive(false);
        auto* input = go->AddComponent<engine::RawImage>();
        auto* v = go->AddComponent<RTInterface>();
        v->inputGraphic = input;
        v->useDrag = drag;
        v->usePointerClick = click;
        go->SetActive(true);
        EXPECT_EQ(input->raycastTarget(), drag && click) << drag << click;
    }
}

// [SECTION] ScaleCameraRender -------------------------------------------------------------

TEST_F(ViewTest, ScaledRenderMatchesTheFullRender) {
    engine::Camera* cam = Cam("main", {0, 0, -10}, 5, -1);
    Quad("left", {-4, 0, 0}, 3, kRed, 0);
    Quad("right", {4, 1, 0}, 2.5f, kBlue, 1);
    Frame();
    // Copied by value, because later frames draw over the raster's own buffer and this one is the
    // reference to the end of the test.
    const std::vector<uint8_t> full = engine::Raster::LastScreenFrame().color;

    ScaleCameraRender* s = ScaleCameraRender::Begin(cam, 0.5f);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->copyTexture(), nullptr);
    // Half of the 320 x 180 screen in each direction.
    EXPECT_EQ(s->copyTexture()->width(), 160);
    EXPECT_EQ(s->copyTexture()->height(), 90);
    EXPECT_EQ(s->copyTexture()->format(), engine::RenderTextureFormat::ARGBHalf);  // the camera allows HDR
    Frame();
    // The automatic render drew the quad alone; the hand render left it out.
    int quadOnScreen = 0, quadInTexture = 0, sceneOnScreen = 0;
    // The draw list tells the two renders apart by target: id 0 is the screen, anything else is
    // the small texture.
    for (const engine::DrawRecord& d : engine::RenderPass::drawList()) {
        const bool quad = d.owner == "ScaleCameraRender";
        if (d.targetId == 0)
            quad ? ++quadOnScreen : ++sceneOnScreen;
        else if (quad)
            ++quadInTexture;
    }
    EXPECT_EQ(quadOnScreen, 1);
    EXPECT_EQ(sceneOnScreen, 0);
    EXPECT_EQ(quadInTexture, 0);
    // The camera's own mask is narrowed to layer 28, the layer of the quad that carries the
    // picture. That is why the scene is missing from the screen's draws.
    EXPECT_EQ(cam->cullingMask(), 1 << 28);
    // Flat colours as in the full render, edges within 2 pixels.
    const std::vector<uint8_t> scaled = engine::Raster::LastScreenFrame().color;
    int off = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            auto at = [&](const std::vector<uint8_t>& px, int xx, int yy) {
                // Four bytes per pixel and 320 pixels per row.
                const uint8_t* p = &px[(size_t(yy) * 320 + size_t(xx)) * 4];
                return Color32(p[0], p[1], p[2], p[3]);
            };
            const Color32 c = at(scaled, x, y), f = at(full, x, y);
            if (c == f) continue;
            // A difference counts only away from every edge of the full render.
            bool nearEdge = false;
            for (int dy = -2; dy <= 2 && !nearEdge; ++dy)
                for (int dx = -2; dx <= 2 && !nearEdge; ++dx) {
                    // Clamping keeps the 5 x 5 window inside the picture at the borders, where it
                    // looks at the edge pixels again.
                    const int xx = std::clamp(x + dx, 0, 319), yy = std::clamp(y + dy, 0, 179);
                    nearEdge = !(at(full, xx, yy) == f);
                }
            // Halving the resolution moves edges by a pixel or so, so a difference counts only
            // where the whole window of the full render has one colour.
            off += !nearEdge;
        }
    EXPECT_EQ(off, 0);

    // A second Begin keeps the scale; End gives the mask back.
    EXPECT_EQ(ScaleCameraRender::Begin(cam, 0.25f), s);
    EXPECT_EQ(s->scale, 0.5f);
    EXPECT_EQ(s->copyTexture()->width(), 160);
    ScaleCameraRender::End(cam);
    EXPECT_EQ(cam->cullingMask(), -1);
    EXPECT_EQ(s->copyTexture(), nullptr);
    EXPECT_FALSE(s->child()->activeSelf());
    Frame();
    // After End the frame must match byte for byte, with no tolerance at the edges.
    EXPECT_EQ(engine::Raster::LastScreenFrame().color, full);
}

TEST_F(ViewTest, ScaledRenderBadInput) {
    // A mask other than all layers makes it visible that the camera's own value is kept and not a
    // default.
    engine::Camera* cam = Cam("main", {0, 0, -10}, 5, 0x0F);
    cam->allowHDR = false;
    for (float bad : {0.f, -1.f, std::nanf("")})
        EXPECT_EQ(ScaleCameraRender::Begin(cam, bad), nullptr) << bad;
    EXPECT_EQ(ScaleCameraRender::Begin(nullptr, 0.5f), nullptr);
    // A scale so small the texture has no pixel: nothing taken, the mask kept.
    ScaleCameraRender* s = ScaleCameraRender::Begin(cam, 0.001f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->copyTexture(), nullptr);
    Frame();
    // Narrowing the mask without a texture would leave the screen empty, so the camera has to go
    // on drawing its layers itself.
    EXPECT_EQ(cam->cullingMask(), 0x0F);
    ScaleCameraRender::End(cam);
    s->scale = 0.5f;
    ScaleCameraRender::Begin(cam, 1);
    ASSERT_NE(s->copyTexture(), nullptr);
    // The camera does not allow HDR here, so the default format is used in place of the half-float
    // one.
    EXPECT_EQ(s->copyTexture()->format(), engine::RenderTextureFormat::Default);
    Frame();
    // The camera destroyed while scaled.
    engine::Object::DestroyImmediate(cam->sceneObject());
    Frame();
}

// [SECTION] CameraRenderer ----------------------------------------------------------------

TEST_F(ViewTest, CameraPictureIsTransparentWhereNothingDraws) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("camrender_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto cwd = std::filesystem::current_path();
    // The picture is written as test.png into the current directory, so the test moves there first
    // and goes back before it reads the file by its full path.
    std::filesystem::current_path(dir);
    engine::Camera* cam = Cam("shot", {0, 0, -10}, 5, -1);
    Quad("q", {0, 0, 0}, 2, kRed, 0);
    auto* r = cam->sceneObject()->AddComponent<CameraRenderer>();
    EXPECT_TRUE(r->SaveToRenderer());
    EXPECT_EQ(r->width, 320);
    EXPECT_EQ(r->height, 180);
    // The camera must get its screen target back, or later frames would go on drawing into the
    // picture's texture.
    EXPECT_EQ(cam->targetTexture(), nullptr);
    std::filesystem::current_path(cwd);
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(dir / "test.png", std::ios::binary);
        // The inner block closes the file before the directory is removed.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    engine::Texture2D* png = engine::Texture2D::Create(2, 2);
    ASSERT_TRUE(png->LoadImage(bytes));
    std::filesystem::remove_all(dir);
    ASSERT_EQ(png->width(), 320);
    // Cam sets an opaque background, so an alpha of 0 means that the picture was cleared in a way
    // of its own. At 18 pixels per unit the quad covers only x 142..178 and y 72..108, far from
    // this pixel.
    EXPECT_EQ(png->GetPixel32(5, 5).a, 0);
    EXPECT_EQ(png->GetPixel32(160, 90), kRed);
    // Without a camera: logged, nothing written.
    auto* lone = SceneObject::Create("lone")->AddComponent<CameraRenderer>();
    EXPECT_FALSE(lone->SaveToRenderer());
}

}  // namespace
