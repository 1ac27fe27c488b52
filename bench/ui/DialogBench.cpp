// Dialog benchmarks (group "dialogs"): showing and freeing a pooled dialog
// with all seven controls filled, against copying the template, collecting
// its controls and filling them each time, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../support/AllocCounter.h"
#include "core/containers/ObjectPools.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/UIRootFixture.h"
#include "ui/dialogs/UIDialogPanel.h"

using benchsupport::g_allocs;

namespace {

// Everything one dialog benchmark needs. The clock is declared before the player because the
// player is built from it.
struct DialogWorld {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::unique_ptr<uitest::UIRoot> ui = std::make_unique<uitest::UIRoot>();
    BF::UIDialogPanel* panel = nullptr;
    rt::Ref<BF::Dialog::Data> data = rt::New<BF::Dialog::Data>(BF::Dialog::Data::DoubleBtn, true);

    // The panel is shown before instance is read, so a panel that failed to come up leaves the
    // pointer null. Both benchmarks test for that and skip.
    DialogWorld() {
        dialogtest::AddDialogPanel(*ui);
        ui->Start();
        ui->ui->ShowPanel("UIDialogPanel", rt::Object(), false);
        panel = BF::UIDialogPanel::instance.get();
        using namespace BF::Dialog;
        auto& p = data->param;
        p[BF::DialogBase::Title] = rt::Object(std::string("Title"));
        p[BF::DialogBase::Content] = rt::Object(std::string("A line of content"));
        p[BF::DialogBase::CloseBtn] = rt::Object(ShowHideData::Create(true, nullptr));
        p[BF::DialogBase::OkBtn] = rt::Object(BtnData::Create("OK", 0, false, nullptr));
        p[BF::DialogBase::CancelBtn] = rt::Object(BtnData::Create("Cancel", 0, false, nullptr));
        auto toggle = rt::New<DToggleData>();
        toggle->text = "Remember";
        p[BF::DialogBase::Toggle] = rt::Object(toggle);
        p[BF::DialogBase::InputField] = rt::Object(rt::New<InputFieldData>());
    }
    // The UI goes before the player that drives it. Doing this in the body, not by member order,
    // keeps the dialog data alive until both are gone.
    ~DialogWorld() {
        ui.reset();
        player.reset();
    }
};

void BM_ShowFreePooled(benchmark::State& state) {
    DialogWorld w;
    if (!w.panel) {
        state.SkipWithError("no dialog panel");
        return;
    }
    // Hide hands the dialog back, so the three rounds use one clone, and making it stays out of
    // the count started on the next line.
    for (int i = 0; i < 3; ++i) w.panel->Show(w.data)->Hide(false);  // warm: the clone exists
    const long before = g_allocs.load();
    for (auto _ : state) {
        BF::DialogBase* d = w.panel->Show(w.data);
        d->Hide(false);
    }
    // The average over all iterations: 5000 allocations in 1000 iterations would read 5.
    state.counters["allocs_per_show"] =
        benchmark::Counter(double(g_allocs.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_ShowFreePooled)->Name("dialogs/show_free_pooled_seven_controls");

void BM_InstantiateEachTime(benchmark::State& state) {
    DialogWorld w;
    // Besides the panel, this case needs its template, since it copies it directly.
    if (!w.panel || !w.panel->templator.get()) {
        state.SkipWithError("no dialog panel");
        return;
    }
    engine::Handle<engine::SceneObject> original(w.panel->templator->sceneObject());
    engine::Transform* parent = w.panel->rectTransform.get();
    // No warm-up rounds here: building the dialog is the cost being measured, so each iteration
    // repeats it in full.
    const long before = g_allocs.load();
    for (auto _ : state) {
        engine::SceneObject* go = BF::detail::NewPoolCopy(original, parent);
        go->SetActive(true);
        BF::DialogBase* d = go->GetComponent<BF::DialogBase>();
        d->Init();
        d->Show(w.data, false);
        d->state = BF::DialogBase::State::Hide;  // gone without passing the panel's pool
        // Destroyed at once and inside the timed loop, so copies don't pile up under the parent
        // and removal counts towards the cost.
        engine::Object::DestroyImmediate(go);
    }
    state.counters["allocs_per_show"] =
        benchmark::Counter(double(g_allocs.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_InstantiateEachTime)->Name("dialogs/instantiate_template_each_time");

}  // namespace
