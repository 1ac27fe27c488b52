// Panels: the panel manager's late-frame pass over 5, 20 and 50 visible
// panels (allocs_per_call must stay 0 in steady state), and a show and hide
// of a 5,000-object panel by Z beside deactivating and activating the same
// tree in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../support/AllocCounter.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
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
BENCHMARK(BM_LateFramePass)->Arg(5)->Arg(20)->Arg(50);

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
BENCHMARK(BM_ShowHideByZ)->Arg(5000);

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
BENCHMARK(BM_DeactivateActivate)->Arg(5000);

}  // namespace
