// The blurred panel background on the software rasteriser at 320 x 180: what
// the blurred picture holds, which cameras draw into the capture and when,
// the two capture modes, closing, the ping-pong blur and the blur-mask
// effect, and captures whose parts disappear midway.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CameraStub.h"
#include "PanelTestPanels.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/animation/Skeleton.h"
#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/BloomEffect.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RawImage.h"
#include "scene/SceneUpdates.h"
#include "ui/panels/BlurMaskTexture.h"
#include "ui/panels/ScalableBlur.h"
#include "ui/panels/UIBlurControl.h"

namespace {

using engine::Camera;
using engine::Color32;
using engine::RenderTexture;
using engine::SceneObject;
using Model = BF::UIBlurControl::RenderModel;

// The two layers keep the pictures apart: the scene camera's mask is 1 << 8 and the UI cameras'
// mask is 1 << 5, so neither kind draws the other's objects.
constexpr int32_t kSceneLayer = 8, kUILayer = 5;
const Color32 kRed(255, 0, 0, 255), kBlue(0, 0, 255, 255), kGreen(0, 255, 0, 255);

// Joins a component, which can sit on a scene object, with the camera stub, so that one object can
// be handed to the app as its current camera.
class SceneCamera final : public engine::Behaviour, public testsupport::CameraStub {};

// Records each shadow pass with its frame.
struct ShadowProbe final : BF::ShadowUpdate::ITarget {
    // One entry for each request for the matrix, so a frame with two passes would appear twice.
    std::vector<int32_t> frames;
    engine::Handle<engine::Transform> t;
    engine::Transform* GetLocalToWorldMatrix() override {
        frames.push_back(engine::Time::frameCount());
        return nullptr;
    }
};

// Four equal texels give the same colour wherever the texture is sampled, so mixed colours in a
// result come from blurring and not from the source.
engine::Texture2D* Solid(Color32 c) {
    auto* t = engine::Texture2D::Create(2, 2);
    std::vector<Color32> px(4, c);
    t->SetPixels32(px);
    t->Apply();
    return t;
}

// A quad over x0..x1, y0..y1 in world units.
engine::MeshRenderer* Quad(const char* name, float x0, float x1, float y0, float y1, Color32 c) {
    SceneObject* go = SceneObject::Create(name);
    go->layer(kSceneLayer);
    auto* m = engine::Mesh::Create(name);
    m->SetVertices(std::vector<engine::Vector3>{{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}});
    m->SetUVs(0, std::vector<engine::Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // The corners are numbered bottom left, bottom right, top left, top right. Both triangles,
    // 0-2-3 and 0-3-1, run clockwise as seen from negative z, where the test cameras stand, and
    // share the diagonal 0-3.
    m->SetIndices(std::vector<int32_t>{0, 2, 3, 0, 3, 1}, engine::MeshTopology::Triangles);
    go->AddComponent<engine::MeshFilter>()->sharedMesh(m);
    auto* r = go->AddComponent<engine::MeshRenderer>();
    auto* mat = engine::Material::Create(engine::Shader::Find("Unlit/Texture"), name);
    mat->mainTexture(Solid(c));
    r->sharedMaterial(mat);
    return r;
}

// Rows follow each other without padding, four bytes to a texel. In a surface 160 wide, (5, 45)
// starts at byte (45 * 160 + 5) * 4 = 28820. There is no range check, so x and y must lie inside
// the surface.
Color32 At(const engine::RasterSurface& s, int x, int y) {
    const uint8_t* p = &s.color[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}
// Pure red has no blue and pure blue has no red, so a texel passes when it received something from
// both halves. Green is ignored.
bool Mixed(Color32 c) {
    return c.r > 0 && c.b > 0;
}

engine::Material* BlurMaterial(const char* name = "blur") {
    return engine::Material::Create(engine::Shader::Find("Hidden/Blur"), name);
}

// Builds a scene camera, a normal UI camera and the blur controller around the panel system, then
// records what is drawn frame by frame. Tests open panels with Open, step with Frame and read the
// blurred surface, the screen or the recorded lists. Much of the state involved is static, so
// TearDown has to put it back.
class BlurScenes : public paneltest::PanelTest {
protected:
    void SetUp() override {
        engine::Screen::SetResolution(320, 180);
        BF::TimerMgrObj::CreateInstance();

        // The scene: red on the left half, blue on the right.
        SceneObject* sc = SceneObject::Create("SceneCamera");
        sc->transform()->position({0, 0, -10});
        sceneCamera = sc->AddComponent<Camera>();
        sceneCamera->orthographic(true);
        // Half the view height: 18 units high and, at 320 x 180, 32 wide. The two quads below
        // therefore fill the view exactly, and their common edge falls on the middle column.
        sceneCamera->orthographicSize(9);
        sceneCamera->cullingMask(1 << kSceneLayer);
        sceneCamera->clearFlags(engine::CameraClearFlags::SolidColor);
        sceneCamera->depth(-1);
        stub = sc->AddComponent<SceneCamera>();
        stub->camera = sceneCamera.get();
        ui.app->currentCamera(BF::ObjectRef<BF::ICamera>(stub.get()));
        bloom = sc->AddComponent<engine::BloomEffect>();
        Quad("Red", -16, 0, -9, 9, kRed);
        Quad("Blue", 0, 16, -9, 9, kBlue);

        // A normal UI camera that draws nothing of its own.
        normal = SceneObject::Create("UICamera")->AddComponent<Camera>();
        normal->cullingMask(1 << kUILayer);
        normal->clearFlags(engine::CameraClearFlags::Depth);
        normal->depth(1);

        Camera* panelCamera = ui.ui->panelCanvas->worldCamera();
        panelCamera->clearFlags(engine::CameraClearFlags::Depth);
        panelCamera->cullingMask(1 << kUILayer);
        // The camera below each pooled canvas looks at it from 100 units.
        panelCamera->orthographic(true);
        // A height of 180 units on 180 pixels makes one canvas unit one pixel, which lets the
        // tests turn panel positions directly into screen coordinates.
        panelCamera->orthographicSize(90);
        panelCamera->transform()->localPosition({0, 0, -100});

        // The controller: its camera, canvas and the full-screen image.
        SceneObject* cam = SceneObject::Create("BlurCamera");
        // The controller's camera and canvas hang below the UI root, so destroying that root in
        // TearDown removes them as well.
        cam->transform()->SetParent(ui.root->transform(), false);
        controllerCamera = cam->AddComponent<Camera>();
        controllerCamera->backgroundColor(engine::Color(0, 0, 0, 1));
        SceneObject* b = SceneObject::CreateUI("Blur");
        b->transform()->SetParent(ui.root->transform(), false);
        controllerCamera->cullingMask(1 << kUILayer);
        controllerCamera->clearFlags(engine::CameraClearFlags::SolidColor);
        auto* canvas = b->AddComponent<engine::Canvas>();
        canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(controllerCamera.get());
        SceneObject* bg = SceneObject::CreateUI("BG");
        bg->transform()->SetParent(b->transform(), false);
        auto* r = dynamic_cast<engine::RectTransform*>(bg->transform());
        // Anchors at opposite corners with zero offsets stretch the image over the whole canvas,
        // whatever its size.
        r->anchorMin({0, 0});
        r->anchorMax({1, 1});
        r->offsetMin({0, 0});
        r->offsetMax({0, 0});
        blur = b->AddComponent<BF::UIBlurControl>();
        blur->blurBG = bg->AddComponent<engine::RawImage>();
        blur->uiSystem = ui.ui.get();
        blur->mainCamera_ = controllerCamera.get();
        blur->normalCamera = rt::New<BF::UIBlurControl::NormalCamera>();
        blur->normalCamera->cameras = rt::ListOf<engine::Handle<Camera>>::New();
        // The blur takes its size from this list; with the list emptied it does not open, as a
        // later test shows.
        blur->normalCamera->cameras.Add(engine::Handle<Camera>(normal.get()));
        blur->blurMat = BlurMaterial();
        // The link is needed in both directions: the controller was given the UI system above, and
        // here the system gets the controller.
        ui.ui->control = blur.get();

        // The order inside the listener matters: the panels and timers take their late step first,
        // and the temporary texture's id is read afterwards, when a capture armed in that step
        // already holds its texture.
        listener = player->AddPhaseListener(engine::FramePhase::LateUpdate, 0, [this] {
            ui.LateFrame();
            BF::TimerMgrObj::Instance()->LateUpdate();
            // Handles of this frame's capture, read before the render pass.
            tempId = blur && blur->mTempRT ? blur->mTempRT->GetInstanceID() : 0;
        });
        // Runs after rendering, when the draw list is filled. The flag makes a frame count once,
        // even if the scene camera appears in the list several times.
        after = player->AddPhaseListener(engine::FramePhase::Gui, 0, [this] {
            bool scene = false;
            for (const auto& d : engine::RenderPass::drawList())
                if (d.cameraId == sceneCamera->GetInstanceID()) scene = true;
            if (scene) sceneFrames.push_back(engine::Time::frameCount());
        });
        ui.Start();
    }
    // The listeners go first because they capture this fixture. The root is destroyed before the
    // static state is reset, so that whatever its components do on their way out cannot reach the
    // next test.
    void TearDown() override {
        player->RemovePhaseListener(listener);
        player->RemovePhaseListener(after);
        if (ui.root.get()) engine::Object::DestroyImmediate(ui.root.get());
        BF::TimerMgrObj::ReleaseInstance();
        BF::ShadowUpdate::Release();
        BF::VirtualZUpdate::IsDisable.SetZero();
        BF::UIBlurControl::SetRenderDontRestore();
        engine::Camera::onPreCull = nullptr;
        engine::Skeletons::ResetSpacing();
        RenderTexture::ReleaseUnusedTemporaries();
        engine::RenderPass::Reset();
        engine::Raster::Reset();
        engine::Screen::Reset();
    }

    // A panel asset; `square` adds a sharp green 40 x 40 image at (-80, 0).
    paneltest::TestPanel* Open(const std::string& type, bool blurs, bool fullScreen = false,
                               bool square = false) {
        ui.AddPanel<paneltest::TestPanel>(type, [&](SceneObject& go, paneltest::TestPanel& p) {
            p.startBlurExcep = blurs;
            p.isFullScreen = fullScreen;
            if (!square) return;
            SceneObject* s = SceneObject::CreateUI(type + "Square");
            s->transform()->SetParent(go.transform(), false);
            auto* r = dynamic_cast<engine::RectTransform*>(s->transform());
            // Measured from the screen centre (160, 90), the square covers x 60 to 100 and y 70 to
            // 110. The sharpness checks sample just inside and just outside these bounds.
            r->sizeDelta({40, 40});
            r->anchoredPosition({-80, 0});
            s->AddComponent<engine::Image>()->color(engine::Color(0, 1, 0, 1));
        });
        ui.ui->ShowPanel(type, rt::Object(), false);
        return ui.Panel<paneltest::TestPanel>(type);
    }
    // Dereferences the blurred texture, so a test must first make sure that it exists.
    const engine::RasterSurface& Blurred() const { return blur->mRenderTexture->surface(); }
    static const engine::RasterSurface& ScreenFrame() { return engine::Raster::LastScreenFrame(); }

    // Handles rather than plain pointers, because some tests destroy these objects while the
    // fixture lives on; a handle can then be tested before use.
    engine::Handle<Camera> sceneCamera, normal, controllerCamera;
    engine::Handle<SceneCamera> stub;
    engine::Handle<engine::BloomEffect> bloom;
    engine::Handle<BF::UIBlurControl> blur;
    engine::PhaseListener listener, after;
    // Zero stands for a frame without a capture texture.
    int32_t tempId = 0;
    std::vector<int32_t> sceneFrames;
};

TEST_F(BlurScenes, TheBlurredPictureKeepsFarColoursMixesTheEdgeAndLeavesThePanelSharp) {
    for (Model model : {Model::AutoRender, Model::ManualRender}) {
        SCOPED_TRACE(model == Model::AutoRender ? "auto" : "manual");
        // Set while no panel is open, so each round tests opening in that mode and not a switch
        // between modes.
        blur->model(model);
        Open("UIBag", true, false, true);
        Frame();
        ASSERT_TRUE(blur->isBlur());
        ASSERT_TRUE(blur->mRenderTexture);
        const engine::RasterSurface& s = Blurred();
        EXPECT_EQ(s.width, 160);
        EXPECT_EQ(s.height, 90);
        // At half size the edge lies between columns 79 and 80. Columns 5 and 154 are equally far
        // from the two borders and beyond the reach of the blur, so they must match exactly.
        EXPECT_EQ(At(s, 5, 45), kRed);
        EXPECT_EQ(At(s, 154, 45), kBlue);
        EXPECT_TRUE(Mixed(At(s, 79, 45)));
        EXPECT_TRUE(Mixed(At(s, 80, 45)));
        // On screen: the blurred scene behind a sharp panel.
        const engine::RasterSurface& screen = ScreenFrame();
        ASSERT_EQ(screen.width, 320);
        // Row 30 lies above or below the square, which ends at rows 70 and 110, so these three
        // samples see just the blurred background.
        EXPECT_EQ(At(screen, 10, 30), kRed);
        EXPECT_EQ(At(screen, 310, 30), kBlue);
        EXPECT_TRUE(Mixed(At(screen, 160, 30)));
        // Exact green at 61 and 98 and exact red at 58 show hard borders at columns 60 and 100.
        // Had the panel been blurred too, the colours would run into each other here.
        EXPECT_EQ(At(screen, 61, 90), kGreen);
        EXPECT_EQ(At(screen, 98, 108), kGreen);
        EXPECT_EQ(At(screen, 58, 90), kRed);
        EXPECT_EQ(At(screen, 80, 112), kRed);
        // Closing and stepping one frame gives the next mode a closed controller to start from.
        ui.ui->DestroyPanel("UIBag");
        Frame();
        EXPECT_FALSE(blur->isBlur());
    }
}

TEST_F(BlurScenes, NoPassesCopyExactlyAndTheScaleIsClamped) {
    struct Case {
        float scale;
        // The sizes show the limits: 0.1 yields 80 x 45, which is a scale of 0.25, and 2.0 yields
        // the full 320 x 180, which is 1.
        int32_t passes;
        int32_t width, height;
    } cases[] = {{0.5f, 0, 160, 90}, {0.1f, 6, 80, 45}, {2.0f, 6, 320, 180}, {1.0f, 0, 320, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.passes));
        blur->scale = c.scale;
        blur->blurIteration = c.passes;
        Open("UIBag", true);
        Frame();
        ASSERT_TRUE(blur->mRenderTexture);
        const engine::RasterSurface& s = Blurred();
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(blur->mRenderTexture->format(), engine::RenderTextureFormat::RGB565);
        // Without passes the picture is just resized, so the edge stays hard: at width 160, column
        // 79 is still pure red and column 80 pure blue. Both colours survive the 16-bit format
        // because their channels are either empty or full.
        if (c.passes == 0) {
            EXPECT_EQ(At(s, c.width / 2 - 1, c.height / 2), kRed);
            EXPECT_EQ(At(s, c.width / 2, c.height / 2), kBlue);
        }
        ui.ui->DestroyPanel("UIBag");
        Frame();
    }
}

TEST_F(BlurScenes, AutoCaptureDrawsEveryCapturedCameraBeforeTheControllerIsCulled) {
    // Below: a plain panel, a full-screen one, a panel between it and the blur
    // panel. Only the full-screen panel and the one above it reach the capture.
    auto* low = Open("UILow", false, false, true);
    Frame();
    auto* full = Open("UIFull", false, true, true);
    Frame();
    auto* mid = Open("UIMid", false, false, true);
    Frame();
    auto* top = Open("UITop", true);
    Frame();
    ASSERT_TRUE(blur->isBlur());
    // The panel cameras stand above the controller camera, which sits just
    // below the blur panel.
    EXPECT_FLOAT_EQ(controllerCamera->depth(), float(top->depth()) * 0.01f - 0.01f);
    ASSERT_GT(full->depth(), controllerCamera->depth());

    // Asks for a capture in the coming frame, so the test need not count frames until the regular
    // one.
    blur->SetUpdateRTNow();
    Frame();
    ASSERT_NE(tempId, 0);
    const auto& list = engine::RenderPass::drawList();
    // The list's size serves as "not found". The first controller entry replaces it and later ones
    // are ignored, while lastCapture is overwritten each time and ends on the final capture draw.
    size_t firstController = list.size(), lastCapture = 0;
    std::vector<int32_t> captured;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].cameraId == controllerCamera->GetInstanceID() && firstController == list.size())
            firstController = i;
        if (list[i].targetId == tempId) {
            lastCapture = i;
            captured.push_back(list[i].cameraId);
        }
    }
    ASSERT_LT(firstController, list.size());
    // If the last capture draw precedes the controller's first, then so do the others, and the
    // controller shows a finished picture.
    EXPECT_LT(lastCapture, firstController);
    // Draw list entries carry camera ids, so a panel is recognised by the camera of its canvas.
    auto cameraOf = [](paneltest::TestPanel* p) { return p->parentCanvas->worldCamera()->GetInstanceID(); };
    auto has = [&](int32_t id) { return std::find(captured.begin(), captured.end(), id) != captured.end(); };
    EXPECT_TRUE(has(sceneCamera->GetInstanceID()));
    EXPECT_TRUE(has(cameraOf(full)));
    EXPECT_TRUE(has(cameraOf(mid)));
    // The panel under the full-screen one is covered and need not be drawn; the blur panel itself
    // must stay out, or it would show up in its own background.
    EXPECT_FALSE(has(cameraOf(low)));
    EXPECT_FALSE(has(cameraOf(top)));

    // Between captures every captured camera is off, the blur panel's is on.
    Frame();
    EXPECT_FALSE(sceneCamera->enabled());
    EXPECT_FALSE(normal->enabled());
    EXPECT_FALSE(full->parentCanvas->worldCamera()->enabled());
    EXPECT_FALSE(mid->parentCanvas->worldCamera()->enabled());
    EXPECT_FALSE(low->parentCanvas->worldCamera()->enabled());
    EXPECT_TRUE(top->parentCanvas->worldCamera()->enabled());
    // The camera must let go of the capture texture, since that one has already been given back.
    EXPECT_EQ(sceneCamera->targetTexture(), nullptr);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 1);  // the blurred texture alone
}

// Steps frame by frame and compares the frame numbers of scene draws and shadow passes with the
// expected rhythm, once for each render mode, then checks a forced shadow update and a capture on
// request.
TEST_F(BlurScenes, CapturesComeEveryUpdateCountFramesWithThePassesOfEachMode) {
    // Does nothing, because the test is interested in when the passes happen, which the probe
    // records, and not in their result.
    struct NoUpdate final : BF::ShadowUpdate::IUpdate {
        void Update(const engine::Vector4&) override {}
        void Free() override {}
    };
    ShadowProbe probe;
    BF::ShadowUpdate::Add(
        &probe, BF::ShadowUpdate::Creator([] { return BF::ShadowUpdate::UpdatePtr(new NoUpdate); }));
    for (Model model : {Model::AutoRender, Model::ManualRender}) {
        SCOPED_TRACE(model == Model::AutoRender ? "auto" : "manual");
        blur->model(model);
        Open("UIBag", true);
        // Cleared before the opening frame, so that frame's capture is included, whereas the probe
        // is cleared after it and starts counting with frame n + 1.
        sceneFrames.clear();
        Frame();
        const int32_t n = engine::Time::frameCount();
        probe.frames.clear();
        for (int i = 0; i < 7; ++i) Frame();
        // The opening frame captured at once.
        EXPECT_EQ(sceneFrames, (std::vector<int32_t>{n, n + 3, n + 6}));
        // Manual: on the capture frame; auto: the frame before it.
        const std::vector<int32_t> passes = model == Model::ManualRender ? std::vector<int32_t>{n + 3, n + 6}
                                                                         : std::vector<int32_t>{n + 2, n + 5};
        EXPECT_EQ(probe.frames, passes);
        // A forced shadow update leaves the shadow pass to the updater's own
        // pass, once a frame.
        BF::ShadowUpdate::IsForceUpdate.Set(0, true);
        probe.frames.clear();
        for (int i = 0; i < 3; ++i) Frame();
        const int32_t m = engine::Time::frameCount();
        EXPECT_EQ(probe.frames, (std::vector<int32_t>{m - 2, m - 1, m}));
        // The bit is static and would otherwise carry over into the second mode's round.
        BF::ShadowUpdate::IsForceUpdate.Set(0, false);

        sceneFrames.clear();
        // By now the frame count is n + 10, and the regular captures fall on n + 9 and n + 12. A
        // scene draw in the next frame, n + 11, can therefore come just from this request.
        blur->SetUpdateRTNow();
        Frame();
        EXPECT_EQ(sceneFrames, (std::vector<int32_t>{engine::Time::frameCount()}));
        ui.ui->DestroyPanel("UIBag");
        Frame();
    }
    // The updater was given the address of a local object, so it must be taken out before the
    // probe goes out of scope.
    BF::ShadowUpdate::Remove(&probe);
}

// Follows the settings that an open blur changes elsewhere: bloom, skeleton spacing, the two
// disable masks, cameras and textures. They must survive a mode switch in their changed form and
// return to their earlier values on closing.
TEST_F(BlurScenes, SwitchingTheModeRefillsAtOnceAndClosingRestoresEverything) {
    BF::ShadowUpdate::IsDisable.Set(3, true);  // someone else's bit stays
    Open("UIBag", true);
    Frame();
    ASSERT_TRUE(blur->isBlur());
    EXPECT_FALSE(bloom->enabled());
    EXPECT_EQ(engine::Skeletons::updateSpacing(), 4);
    // The blur holds bit 1 in both masks. Bit 3, set above, must be untouched at the end, which
    // shows that closing clears its own bit and not the whole mask.
    EXPECT_TRUE(BF::VirtualZUpdate::IsDisable.Get(1));
    EXPECT_TRUE(BF::ShadowUpdate::IsDisable.Get(1));

    // Switched to drawing by hand: the picture is captured within the call.
    std::vector<std::string> drawn;
    // Stands in for the drawing step: it notes the camera's name and still renders, so the picture
    // can be checked too. It refers to a local vector and must not be called after the test body
    // ends.
    BF::UIBlurControl::RendererCamera = [&](Camera* c) {
        drawn.push_back(c->name());
        c->RenderDontRestore();
    };
    blur->model(Model::ManualRender);
    // No Frame lies between the switch and this check. The order follows camera depth, with the
    // scene at -1 before the UI camera at 1.
    EXPECT_EQ(drawn, (std::vector<std::string>{"SceneCamera", "UICamera"}));
    ASSERT_TRUE(blur->mRenderTexture);
    EXPECT_EQ(At(Blurred(), 2, 45), kRed);
    EXPECT_FALSE(bloom->enabled());  // still remembered after the reopen
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 1);

    // Changed while the blur is open; the check after closing expects this newer value and not one
    // remembered from the opening.
    stub->currentState_ = 1;
    ui.ui->DestroyPanel("UIBag");
    Frame();
    EXPECT_FALSE(blur->isBlur());
    EXPECT_FALSE(blur->enabled());
    EXPECT_TRUE(sceneCamera->enabled());
    EXPECT_TRUE(normal->enabled());
    EXPECT_EQ(normal->targetTexture(), nullptr);
    EXPECT_TRUE(bloom->enabled());
    EXPECT_EQ(engine::Skeletons::updateSpacing(), 0);
    EXPECT_FALSE(BF::VirtualZUpdate::IsDisable.Get(1));
    EXPECT_FALSE(BF::ShadowUpdate::IsDisable.Get(1));
    EXPECT_TRUE(BF::ShadowUpdate::IsDisable.Get(3));
    EXPECT_EQ(stub->currentState_, 1);
    EXPECT_EQ(blur->blurBG->GetTexture(), nullptr);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
    // The hook is static, so one left behind would keep running for cameras that have nothing to
    // do with the blur.
    EXPECT_EQ(engine::Camera::onPreCull, nullptr);
    // The scene is drawn straight to the screen again.
    Frame();
    EXPECT_EQ(At(ScreenFrame(), 10, 30), kRed);
}

// Breaks a capture at several points between arming in the late step and drawing. The measure is
// the number of live temporaries: one, the blurred texture, while the blur is open, and none after
// closing.
TEST_F(BlurScenes, PartsThatDisappearMidCaptureAreLoggedAndTheTextureIsGivenBack) {
    Open("UIFull", false, true);
    Frame();
    Open("UIBag", true);
    Frame();
    ASSERT_TRUE(blur->isBlur());
    // The controller camera switched off after the capture was armed: the
    // capture still ends at the next late step.
    blur->SetUpdateRTNow();
    player->AddPhaseListener(engine::FramePhase::BeforeRender, 0, [this] {
        if (controllerCamera) controllerCamera->enabled(false);
    });
    Frame();
    // The second texture is the capture's own. With the controller camera off, nothing ended the
    // capture in this frame, so it is still held until the next late step.
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 2);
    controllerCamera->enabled(true);
    Frame();
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 1);

    // A captured panel destroyed between arming and drawing.
    blur->SetUpdateRTNow();
    player->AddPhaseListener(engine::FramePhase::BeforeRender, 1, [this] {
        // Looked up by type on each run, because the panel is gone after the first one; the lookup
        // then gives null and nothing happens.
        if (auto* p = ui.ui->GetByType("UIFull")) engine::Object::DestroyImmediate(p->sceneObject());
    });
    Frame();
    Frame();
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 1);

    // The controller's camera destroyed with a capture armed.
    blur->SetUpdateRTNow();
    player->AddPhaseListener(engine::FramePhase::BeforeRender, 2, [this] {
        // DestroyImmediate takes effect inside the call, so the capture armed earlier in this
        // frame finds its camera already missing when rendering begins.
        if (controllerCamera) engine::Object::DestroyImmediate(controllerCamera->sceneObject());
    });
    Frame();
    Frame();
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 1);
    EXPECT_EQ(engine::Camera::onPreCull, nullptr);

    // The blurred texture destroyed by someone else.
    engine::Object::DestroyImmediate(blur->mRenderTexture.get());
    blur->SetUpdateRTNow();
    Frame();
    EXPECT_GE(log.Errors("the blurred texture is gone"), 1u);
    ui.ui->DestroyPanel("UIBag");
    Frame();
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
}

// The failed opening must leave no trace: the scene camera stays on, the skeleton spacing is
// unchanged and no texture is held. Two frames with one logged error show that the message is not
// repeated.
TEST_F(BlurScenes, WithoutANormalCameraToSizeFromTheBlurStaysOff) {
    blur->normalCamera->cameras.Clear();
    Open("UIBag", true);
    Frame();
    Frame();
    EXPECT_FALSE(blur->isBlur());
    EXPECT_FALSE(controllerCamera->enabled());
    EXPECT_TRUE(sceneCamera->enabled());
    EXPECT_EQ(engine::Skeletons::updateSpacing(), 0);
    EXPECT_EQ(log.Errors("no normal camera to size the blur"), 1u);
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
}

// ---- the ping-pong blur and the blur-mask effect

class Blurs : public enginetest::EngineTest {
protected:
    // The texture pool and the rasteriser are static, so they are cleared here for the tests that
    // follow.
    ~Blurs() override {
        RenderTexture::ReleaseUnusedTemporaries();
        engine::Raster::Reset();
    }
    // 16 x 4: red left half, blue right half.
    static RenderTexture* Edge() {
        RenderTexture* t = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
        auto* red = Solid(kRed);
        auto* blue = Solid(kBlue);
        RenderTexture* half = RenderTexture::Create(8, 4, 0, engine::RenderTextureFormat::ARGB32);
        engine::Raster::Blit(red, half);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) {
                // Written byte by byte to give exact colours: texel (8, 1) starts at (1 * 16 + 8)
                // * 4 = 96 and is the first blue one in its row.
                uint8_t* p = &t->surface().color[size_t(y * 16 + x) * 4];
                const Color32 c = x < 8 ? kRed : kBlue;
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        engine::Object::DestroyImmediate(half);
        engine::Object::DestroyImmediate(red);
        engine::Object::DestroyImmediate(blue);
        return t;
    }
    // Returns a copy, so pixels taken before a blur stay comparable after it.
    static std::vector<uint8_t> Pixels(RenderTexture* t) { return t->surface().color; }
    testsupport::LogCapture log;
};

// Compares each pass count with something known: the untouched source when there is nothing to
// blur, a single pass made by hand for one, and the spread of the edge for more.
TEST_F(Blurs, PassCountsAndRadiusDecideWhereTheResultIsAndWhatItHolds) {
    engine::Material* mat = BlurMaterial();
    // One pass by hand, for reference.
    RenderTexture* one = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
    // The same radius as in the cases below, so that the hand-made pass and Blur with one pass
    // must agree byte for byte.
    mat->SetFloat("_Radius", 0.5f);
    engine::RenderPass::Blit(Edge(), one, mat);
    struct Case {
        int32_t passes;
        float radius;
        // True where no blurring may happen, either for zero passes or for radius zero; the source
        // must then be unchanged too.
        bool copy;
    } cases[] = {{0, 0.5f, true}, {1, 0.5f, false}, {5, 0.5f, false}, {6, 0.5f, false}, {6, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.passes) + " " + std::to_string(c.radius));
        RenderTexture* src = Edge();
        RenderTexture* dst = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
        const std::vector<uint8_t> original = Pixels(src);
        BF::ScalableBlur::Blur(src, dst, c.passes, c.radius, mat, nullptr);
        if (c.copy) {
            EXPECT_EQ(Pixels(dst), original);
            EXPECT_EQ(Pixels(src), original);
            continue;
        }
        if (c.passes == 1) {
            EXPECT_EQ(Pixels(dst), Pixels(one));
        }
        // More passes spread the edge further; far texels keep their colour.
        EXPECT_EQ(At(dst->surface(), 0, 1), kRed);
        EXPECT_EQ(At(dst->surface(), 15, 1), kBlue);
        // Columns 7 and 8 touch the edge, so one pass already mixes column 7. Column 6 is one step
        // further away and is checked for more than one pass.
        EXPECT_TRUE(Mixed(At(dst->surface(), 7, 1)));
        if (c.passes > 1) {
            EXPECT_TRUE(Mixed(At(dst->surface(), 6, 1)));
        }
        EXPECT_FLOAT_EQ(mat->GetFloat(BF::ScalableBlur::RADIUS()), c.radius);
    }
    // Six passes end in the source: destination gets that result.
    RenderTexture* a = Edge();
    RenderTexture* b = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
    BF::ScalableBlur::Blur(a, b, 6, 0.5f, mat, nullptr);
    EXPECT_EQ(Pixels(a), Pixels(b));
}

TEST_F(Blurs, AnOddPassCountGoesThroughTheColourMaterialOutOfPlace) {
    engine::Material* mat = BlurMaterial();
    // A colour step that reads neighbours.
    engine::Material* hsv = BlurMaterial("hsv");
    // Since this step reads neighbouring texels, running it from a texture onto itself would mix
    // finished and unfinished texels and change the result. A plain per-texel colour step would
    // not reveal that.
    hsv->SetFloat("_Radius", 1.0f);
    // Starts the count from an empty pool. The order of the cases matters as well: six passes need
    // no temporary and must come first, the one from the single pass stays pooled, and five passes
    // reuse it, leaving the count at 1.
    RenderTexture::ReleaseUnusedTemporaries();
    struct Case {
        int32_t passes;
        int32_t pooledAfter;  // an odd count ends in destination: it is copied aside first
    } cases[] = {{6, 0}, {1, 1}, {5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        RenderTexture* plain = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
        // The expected picture is made in two separate steps, a blur without a colour material and
        // then the colour step into a fresh texture, so it cannot depend on how Blur orders its
        // own copies.
        BF::ScalableBlur::Blur(Edge(), plain, c.passes, 0.5f, mat, nullptr);
        RenderTexture* expected = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
        engine::RenderPass::Blit(plain, expected, hsv);
        RenderTexture* dst = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
        BF::ScalableBlur::Blur(Edge(), dst, c.passes, 0.5f, mat, hsv);
        EXPECT_EQ(Pixels(dst), Pixels(expected));
        EXPECT_EQ(RenderTexture::temporaryPooledCount(), c.pooledAfter);
    }
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
}

TEST_F(Blurs, AMaterialThatDoesNotBlurIsReportedOnce) {
    // A plain copy shader has no _Radius, so passes made with it leave the picture as it is.
    engine::Material* copy = engine::Material::Create(engine::Shader::Find("Hidden/BlitCopy"), "notablur");
    RenderTexture* dst = RenderTexture::Create(16, 4, 0, engine::RenderTextureFormat::ARGB32);
    BF::ScalableBlur::Blur(Edge(), dst, 3, 0.5f, copy, nullptr);
    BF::ScalableBlur::Blur(Edge(), dst, 3, 0.5f, copy, nullptr);
    EXPECT_EQ(log.Errors("does not read _Radius"), 1u);
    // Column 7 next to the edge is still pure red, which shows that nothing was blurred.
    EXPECT_EQ(At(dst->surface(), 7, 1), kRed);
    // A missing source is reported under its own message instead of being dereferenced.
    BF::ScalableBlur::Blur(nullptr, dst, 3, 0.5f, copy, nullptr);
    EXPECT_EQ(log.Errors("source or destination missing"), 1u);
}

TEST_F(Blurs, ScaleWithResolutionUsesTheSmallerSide) {
    struct Case {
        // The values fit 3 * side / 1180 with the factor held between 0.5 and 2: side 400 gives
        // 0.34, raised to 0.5 and so 1.5, while 4720 gives 4, lowered to 2 and so 6.
        float side, expected;
    } cases[] = {{400, 1.5f}, {1180, 3.0f}, {2360, 6.0f}, {4720, 6.0f}};
    for (const Case& c : cases) {
        // 9000 is larger than any side in the table, so the case's value is the smaller one in
        // both argument orders.
        EXPECT_FLOAT_EQ(BF::ScalableBlur::ScaleWithResolution(3.0f, c.side, 9000), c.expected) << c.side;
        EXPECT_FLOAT_EQ(BF::ScalableBlur::ScaleWithResolution(3.0f, 9000, c.side), c.expected) << c.side;
    }
}

TEST_F(Blurs, TheMaskEffectBlursACameraPictureThroughItsBloomSlot) {
    SceneObject* go = SceneObject::Create("Cam");
    go->transform()->position({0, 0, -10});
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic(true);
    // A view 4 units high on a 16 x 8 target is 8 wide, so the quads from -4 to 4 fill it and the
    // edge lies between columns 7 and 8.
    cam->orthographicSize(2);
    cam->clearFlags(engine::CameraClearFlags::SolidColor);
    cam->targetTexture(RenderTexture::Create(16, 8, 24));
    auto* bloomEffect = go->AddComponent<engine::BloomEffect>();
    bloomEffect->onlyBlurMask = true;
    std::vector<bool> switched;
    auto* mask = go->AddComponent<BF::BlurMaskTexture>();
    EXPECT_EQ(bloomEffect->blurMask.get(), mask);  // the empty slot is filled
    // Set after the component was added, so its first enabling is not recorded and the list holds
    // just the switches made at the end.
    mask->onEnable = [&](bool on) { switched.push_back(on); };
    mask->iteration = 2;
    mask->radius = 0.5f;
    Quad("Red", -4, 0, -2, 2, kRed)->sceneObject()->layer(0);
    Quad("Blue", 0, 4, -2, 2, kBlue)->sceneObject()->layer(0);

    // Without materials the effect draws nothing: the picture, which goes
    // through the effect alone, does not reach the target.
    Frame();
    EXPECT_EQ(At(cam->targetTexture()->surface(), 7, 4), Color32(0, 0, 0, 0));

    mask->blurMaterial = BlurMaterial();
    // A copy shader as the mask step hands the blurred picture on unchanged, so the blur can be
    // read directly from the target.
    mask->maskMaterial = engine::Material::Create(engine::Shader::Find("Hidden/BlitCopy"), "mask");
    Frame();
    const engine::RasterSurface& s = cam->targetTexture()->surface();
    EXPECT_EQ(At(s, 0, 4), kRed);
    EXPECT_EQ(At(s, 15, 4), kBlue);
    EXPECT_TRUE(Mixed(At(s, 7, 4)));
    EXPECT_EQ(mask->maskMaterial->GetTexture("_BaseTexture") != nullptr, true);
    // The two 8 x 4 temporaries went back to the pool.
    EXPECT_EQ(RenderTexture::temporaryLiveCount(), 0);
    const int32_t pooled = RenderTexture::temporaryPooledCount();
    // The pooled count drops by one if a texture of this size and format is taken from the pool; a
    // newly created one would leave it unchanged. Half of the 16 x 8 target gives the 8 x 4.
    RenderTexture* t = RenderTexture::GetTemporary(8, 4, 0, engine::RenderTextureFormat::ARGB32);
    EXPECT_EQ(RenderTexture::temporaryPooledCount(), pooled - 1);
    RenderTexture::ReleaseTemporary(t);

    mask->enabled(false);
    mask->enabled(true);
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
    mask->onEnable = nullptr;  // `switched` ends before the scene
}

}  // namespace

namespace {

// The demo's UI root template holds both bars, wired to the manager, and the
// blur controller set up to its cameras and image and set as the manager's
// controller (the demo's panels that must stay sharp opt out of the blur).
// It loads without a complaint.
TEST(DemoUIRoot, HoldsBothBarsAndTheBlurController) {
    std::vector<std::string> errors;
    // Collects errors and exceptions while the template loads; lower levels are dropped. The sink
    // refers to the local vector, so the previous one has to be put back before the test ends.
    auto previous = engine::SetReportSink([&](engine::LogType level, std::string_view text) {
        if (level == engine::LogType::Error || level == engine::LogType::Exception) errors.emplace_back(text);
    });
    const std::string path = std::string(DURU_SOURCE_DIR) + "/demo/content/bundles/ui/UIRoot.prefab";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string text;
    char buf[4096];
    // Appends exactly the n bytes read, since the buffer is not terminated, and stops when a read
    // returns nothing.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    engine::Template* t = engine::Template::Load(text, path);
    ASSERT_NE(t, nullptr);
    // Under an inactive parent: nothing wakes.
    SceneObject* holder = SceneObject::Create("Holder");
    // Has to come before Instantiate, because components created under an active parent would wake
    // at once.
    holder->SetActive(false);
    SceneObject* root = engine::Instantiate(t, holder->transform());
    ASSERT_NE(root, nullptr);
    auto* ui = root->GetComponent<BF::UISystem>();
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(ui->PanelHeader(), nullptr);
    EXPECT_NE(ui->PanelBottom(), nullptr);
    // The argument asks for inactive children too; below the inactive holder the controller could
    // not be found otherwise.
    auto* blur = root->GetComponentInChildren<BF::UIBlurControl>(true);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(ui->blurControl(), blur);
    EXPECT_EQ(blur->uiSystem.get(), ui);
    ASSERT_TRUE(blur->normalCamera);
    ASSERT_EQ(blur->normalCamera->cameras.Count(), 1u);
    // The captured camera is the manager's top camera, and the controller's own camera must be a
    // different one, because it draws the finished picture.
    EXPECT_EQ(blur->normalCamera->cameras[0].get(), ui->topCamera.get());
    ASSERT_NE(blur->mainCamera(), nullptr);
    EXPECT_NE(blur->mainCamera(), ui->topCamera.get());
    EXPECT_NE(blur->blurBG.get(), nullptr);
    // The message is evaluated just when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The holder takes the instantiated root with it, and the template goes after its instance.
    engine::Object::DestroyImmediate(holder);
    engine::Object::DestroyImmediate(t);
    engine::SetReportSink(std::move(previous));
}

}  // namespace
