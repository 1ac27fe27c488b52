// Panels: the panel manager's late-frame pass over 5, 20 and 50 visible
// panels (allocs_per_call must stay 0 in steady state), whole engine frames
// with 1, 5 and 20 panels of 10 images each shown (allocs_per_frame must stay
// 0 in steady state, with pixel work on and off, the draw list kept as the
// application keeps it), and a show and hide
// of a 5,000-object panel by Z beside deactivating and activating the same
// tree in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../support/AllocCounter.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Raster.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Image.h"
#include "runtime/Builder.h"
#include "tests/support/UIRootFixture.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"

using benchsupport::g_allocs;

namespace {

class BenchPanel : public BF::UIPanelBase {
protected:
    void OnInit() override {}
    void OnShow(rt::Object) override {}
};

}  // namespace

DURU_REGISTER_TYPES(RegisterPanelBench) {
    engine::ComponentClass<BenchPanel>(m, "Bench.BenchPanel").Base<BF::UIPanelBase>();
}

namespace {

struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::unique_ptr<uitest::UIRoot> ui = std::make_unique<uitest::UIRoot>();
    World() {
        ui->Start();
        ui->ui->livePanelMax = 1000;
    }
    ~World() {
        ui.reset();
        player.reset();
    }
};

void BM_LateFramePass(benchmark::State& state) {
    World w;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        const std::string type = "Panel" + std::to_string(i);
        w.ui->AddPanel<BenchPanel>(type, [i](engine::SceneObject&, BenchPanel& p) {
            p.startBlurExcep = i == 0;
            p.isFullScreen = i == 2;
            p.isExclusive = i == 4;
        });
        w.ui->ui->ShowPanel(type);
    }
    for (int i = 0; i < 3; ++i) w.ui->LateFrame();  // warm: lists at their size
    const long before = g_allocs.load();
    for (auto _ : state) w.ui->LateFrame();
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(g_allocs.load() - before) / double(state.iterations()));
    state.counters["visible"] = double(w.ui->ui->currentShowPanels.size());
}
BENCHMARK(BM_LateFramePass)->Name("panels/late_frame_pass_visible")->Arg(5)->Arg(20)->Arg(50);

// Steps the panel manager from the frame, as the application does.
class PanelDriver : public engine::Behaviour {
public:
    BF::UISystem* ui = nullptr;

protected:
    void Update() override { ui->ManualUpdate(); }
    void LateUpdate() override { ui->ManualLateUpdate(); }
};

void BM_EngineFrame(benchmark::State& state) {
    World w;
    const int n = int(state.range(0));
    const bool pixels = state.range(1) != 0;
    engine::Screen::SetResolution(960, 540);
    engine::Raster::pixelWork(pixels);
    for (int i = 0; i < n; ++i) {
        const std::string type = "Panel" + std::to_string(i);
        w.ui->AddPanel<BenchPanel>(type, [](engine::SceneObject& go, BenchPanel&) {
            for (int k = 0; k < 10; ++k) {
                engine::SceneObject* img = engine::SceneObject::CreateUI("Image");
                img->transform()->SetParent(go.transform(), false);
                auto* rt = static_cast<engine::RectTransform*>(img->transform());
                rt->sizeDelta = engine::Vector2(40, 30);
                rt->anchoredPosition = engine::Vector2(float(k * 45 - 200), 0);
                img->AddComponent<engine::Image>();
            }
        });
        w.ui->ui->ShowPanel(type);
    }
    auto* driverGo = engine::SceneObject::Create("driver");
    driverGo->AddComponent<PanelDriver>()->ui = w.ui->ui.get();
    for (int i = 0; i < 5; ++i) {  // warm: lists and scratch at their size
        w.clock.AdvanceTicks(166'666);
        w.player->Step();
    }
    const long before = g_allocs.load();
    for (auto _ : state) {
        w.clock.AdvanceTicks(166'666);
        w.player->Step();
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(g_allocs.load() - before) / double(state.iterations()));
    state.counters["visible"] = double(w.ui->ui->currentShowPanels.size());
    engine::Raster::pixelWork(true);
    engine::Screen::Reset();
}
BENCHMARK(BM_EngineFrame)
    ->Name("panels/engine_frame_shown/pixels")
    ->ArgsProduct({{1, 5, 20}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One panel with `objects` objects below it.
BF::UIPanelBase* BigPanel(World& w, int objects) {
    w.ui->AddPanel<BenchPanel>("Big", [objects](engine::SceneObject& go, BenchPanel&) {
        engine::Transform* parent = go.transform();
        for (int i = 1; i < objects; ++i) {
            engine::SceneObject* child = engine::SceneObject::CreateUI("C");
            child->transform()->SetParent(parent, false);
            if (i % 50 == 0) parent = child->transform();  // some depth, not a single flat list
        }
    });
    w.ui->ui->ShowPanel("Big");
    return w.ui->Panel("Big");
}

void BM_ShowHideByZ(benchmark::State& state) {
    World w;
    BF::UIPanelBase* p = BigPanel(w, int(state.range(0)));
    for (auto _ : state) {
        p->Hide(false);
        p->Show(rt::Object(), false);
    }
}
BENCHMARK(BM_ShowHideByZ)->Name("panels/show_hide_by_z_objects")->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_DeactivateActivate(benchmark::State& state) {
    World w;
    BF::UIPanelBase* p = BigPanel(w, int(state.range(0)));
    engine::SceneObject* go = p->sceneObject();
    // Kept in Hide so that deactivation itself does not hide the panel first.
    p->Hide(false);
    for (auto _ : state) {
        go->SetActive(false);
        go->SetActive(true);
    }
}
BENCHMARK(BM_DeactivateActivate)
    ->Name("panels/deactivate_activate_objects")
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
