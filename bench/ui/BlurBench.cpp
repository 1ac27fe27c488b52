// Blurred-background benchmarks (group "blur"): 30 frames at 1280 x 720 of a
// scene of 5,000 sprites under a panel, with the blur on (the scene drawn at
// half size once every three frames) against the same frames with a plain
// panel (the scene drawn every frame), in one run (a third row without blur
// passes shows what the passes cost); and the render pass's
// camera order over 50 cameras, which must not allocate.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RawImage.h"
#include "tests/support/CameraStub.h"
#include "tests/support/UIRootFixture.h"
#include "ui/panels/UIBlurControl.h"
#include "ui/panels/UIPanelBase.h"

using benchsupport::g_allocs;

namespace {

// Cameras select by layer: the scene camera draws layer 8 and the others layer 5, so the 5,000
// sprites are drawn through one camera alone.
constexpr int32_t kSceneLayer = 8, kUILayer = 5;

// Joins the component base with the camera stub, so that one object can sit on a scene object and
// also be handed to the app as its current ICamera.
class SceneCamera final : public engine::Behaviour, public testsupport::CameraStub {};

class BenchPanel : public BF::UIPanelBase {
protected:
    void OnInit() override {}
    void OnShow(rt::Object) override {}
};

// The whole scene of the frame benchmark: the sprites and their camera, the UI root with its panel
// camera, and the blur control with a camera and canvas of its own. Frame drives all of it through
// the player, and the late listener carries each step on to the UI and the timers. When the
// constructor returns, the panel is open and the chosen mode has run for six frames. Much of what
// it sets is process-wide, so two should not be alive at once.
struct BlurWorld {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    std::unique_ptr<uitest::UIRoot> ui;
    engine::Handle<BF::UIBlurControl> blur;
    engine::PhaseListener late;

    BlurWorld(bool blurs, int32_t passes) {
        engine::Screen::SetResolution(1280, 720);
        player = std::make_unique<engine::Player>(clock);
        ui = std::make_unique<uitest::UIRoot>();
        BF::TimerMgrObj::CreateInstance();

        engine::SceneObject* sc = engine::SceneObject::Create("SceneCamera");
        sc->transform()->position({0, 0, -10});
        auto* cam = sc->AddComponent<engine::Camera>();
        cam->orthographic(true);
        // This is half the height: the view is 72 units high and, at 1280 x 720, 128 wide.
        cam->orthographicSize(36);
        cam->cullingMask(1 << kSceneLayer);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->depth(-1);
        auto* stub = sc->AddComponent<SceneCamera>();
        stub->camera = cam;
        ui->app->currentCamera(BF::ObjectRef<BF::ICamera>(stub));

        // 5,000 sprites of 2 x 2 units over the 128 x 72 view.
        auto* tex = engine::Texture2D::Create(16, 16);
        std::vector<engine::Color32> px(256, engine::Color32(200, 80, 40, 255));
        tex->SetPixels32(px);
        tex->Apply();
        engine::Sprite* sprite = engine::Sprite::Create(tex, engine::Rect(0, 0, 16, 16), {0.5f, 0.5f}, 8);
        for (int i = 0; i < 5000; ++i) {
            engine::SceneObject* go = engine::SceneObject::Create("s");
            go->layer(kSceneLayer);
            // 100 columns by 50 rows: x runs from -64 to 62.72 and y from -36 to 34.56. The steps
            // of 1.28 and 1.44 are smaller than the 2-unit sprites, so neighbours overlap.
            go->transform()->position({float(i % 100) * 1.28f - 64.0f, float(i / 100) * 1.44f - 36.0f, 0});
            go->AddComponent<engine::SpriteRenderer>()->sprite(sprite);
        }

        auto* normal = engine::SceneObject::Create("UICamera")->AddComponent<engine::Camera>();
        normal->cullingMask(1 << kUILayer);
        // Clears depth but keeps colour, so this camera, with depth 1 against the scene's -1,
        // draws over the sprites instead of wiping them.
        normal->clearFlags(engine::CameraClearFlags::Depth);
        normal->depth(1);
        engine::Camera* panelCamera = ui->ui->panelCanvas->worldCamera();
        panelCamera->clearFlags(engine::CameraClearFlags::Depth);
        panelCamera->cullingMask(1 << kUILayer);
        panelCamera->orthographic(true);
        // Makes the view 720 units high on a 720-pixel screen, so one unit is one pixel.
        panelCamera->orthographicSize(360);
        panelCamera->transform()->localPosition({0, 0, -100});

        engine::SceneObject* camObject = engine::SceneObject::Create("BlurCamera");
        camObject->transform()->SetParent(ui->root->transform(), false);
        auto* controllerCamera = camObject->AddComponent<engine::Camera>();
        controllerCamera->cullingMask(1 << kUILayer);
        controllerCamera->clearFlags(engine::CameraClearFlags::SolidColor);
        engine::SceneObject* b = engine::SceneObject::CreateUI("Blur");
        b->transform()->SetParent(ui->root->transform(), false);
        auto* canvas = b->AddComponent<engine::Canvas>();
        canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(controllerCamera);
        engine::SceneObject* bg = engine::SceneObject::CreateUI("BG");
        bg->transform()->SetParent(b->transform(), false);
        auto* r = dynamic_cast<engine::RectTransform*>(bg->transform());
        r->anchorMin({0, 0});
        r->anchorMax({1, 1});
        r->offsetMin({0, 0});
        r->offsetMax({0, 0});
        blur = b->AddComponent<BF::UIBlurControl>();
        blur->blurBG = bg->AddComponent<engine::RawImage>();
        blur->uiSystem = ui->ui.get();
        blur->mainCamera_ = controllerCamera;
        blur->normalCamera = rt::New<BF::UIBlurControl::NormalCamera>();
        blur->normalCamera->cameras = rt::ListOf<engine::Handle<engine::Camera>>::New();
        blur->normalCamera->cameras.Add(engine::Handle<engine::Camera>(normal));
        blur->blurMat = engine::Material::Create(engine::Shader::Find("Hidden/Blur"), "blur");
        blur->updateCount = 3;
        blur->blurIteration = passes;
        ui->ui->control = blur.get();

        // The lambda holds this and uses ui, so the destructor has to remove the listener before
        // ui goes. The UI's late frame runs ahead of the timers.
        late = player->AddPhaseListener(engine::FramePhase::LateUpdate, 0, [this] {
            ui->LateFrame();
            BF::TimerMgrObj::Instance()->LateUpdate();
        });
        ui->AddPanel<BenchPanel>("UIBag");
        ui->Start();
        ui->ui->ShowPanel("UIBag", rt::Object(), false);
        // The switch between the two modes, set once the panel is open and before the first frame
        // runs; whether it took hold is checked in BM_Frames.
        if (BF::UIPanelBase* p = ui->ui->GetByType("UIBag")) p->startBlurExcep = blurs;
        // Two full rounds of the three-frame cycle, untimed, so first-time work is done before
        // measuring.
        for (int i = 0; i < 6; ++i) Frame();
    }
    ~BlurWorld() {
        player->RemovePhaseListener(late);
        if (ui->root.get()) engine::Object::DestroyImmediate(ui->root.get());
        ui.reset();
        BF::TimerMgrObj::ReleaseInstance();
        // From here on static state is put back, so that the next benchmark in the process does
        // not inherit the pre-cull hook, render state or screen size.
        engine::Camera::onPreCull = nullptr;
        player.reset();
        engine::RenderTexture::ReleaseUnusedTemporaries();
        engine::RenderPass::Reset();
        engine::Raster::Reset();
        engine::Screen::Reset();
    }
    void Frame() {
        clock.Advance(1.0 / 30);
        player->Step();
    }
};

void BM_Frames(benchmark::State& state) {
    // 0: the baseline; 1: the blur as set up by default (six passes); 2: the
    // same without passes, which shows what the passes cost.
    const bool blurs = state.range(0) != 0;
    BlurWorld w(blurs, state.range(0) == 2 ? 0 : 6);
    // Without this check a blur that failed to switch would be timed under the wrong label; the
    // return leaves before the loop starts.
    if (blurs != w.blur->isBlur()) {
        state.SkipWithError("the blur did not switch as asked");
        return;
    }
    // 30 is a multiple of the three-frame cycle, so with the blur on an iteration holds ten scene
    // redraws wherever in the cycle it begins.
    for (auto _ : state)
        for (int i = 0; i < 30; ++i) w.Frame();
    state.SetLabel(!blurs                ? "plain panel (baseline)"
                   : state.range(0) == 2 ? "blur panel, 0 passes"
                                         : "blur panel");
}
BENCHMARK(BM_Frames)
    ->Name("blur/30frames_5ksprites_1280x720")
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

void BM_CameraOrder(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const int n = int(state.range(0));
    std::vector<engine::RenderTexture*> targets;
    for (int i = 0; i < n; ++i) {
        auto* cam = engine::SceneObject::Create("c")->AddComponent<engine::Camera>();
        // Scrambled depths with ties: i = 1 gives 14 * 0.5 = 7 and i = 2 gives 5 * 0.5 = 2.5. The
        // pattern repeats after 23 cameras, so with 50 the order must also settle equal depths.
        cam->depth(float((i * 37) % 23) * 0.5f);
        // Every third camera draws to a texture of its own, 17 of 50, so the list mixes both
        // kinds.
        if (i % 3 == 0) {
            targets.push_back(engine::RenderTexture::Create(4, 4, 0));
            cam->targetTexture(targets.back());
        }
    }
    std::vector<engine::Camera*> out;
    engine::Camera::CollectCameras(out);  // room for every camera
    // Read after the warm-up call, which has let out grow to its full size; growth in the loop
    // would otherwise count.
    const long before = g_allocs.load();
    for (auto _ : state) {
        engine::Camera::CollectCameras(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs_per_sort"] =
        benchmark::Counter(double(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
    player.reset();
}
BENCHMARK(BM_CameraOrder)->Name("blur/camera_order")->Arg(10)->Arg(50);

}  // namespace
