// List benchmarks (group "lists"): a vertical list of 10^4 items scrolled
// end to end over 600 frames on a 300 x 500 overlay canvas, each row an
// image. The virtualising list view and the recycling adapter list each run
// against the same 10^4 rows instantiated under a plain vertical layout
// group and scrolled the same way. One iteration is one frame (the scroll
// step and the player's frame); the counters are bindings and heap
// allocations per frame after a warm-up pass over the whole list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/controls/RecyclingListView.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/widgets/SListView.h"

using benchsupport::g_allocs;

namespace {

// Together with kRow this gives a content height of 10000 * 50 = 500000 units.
constexpr int kItems = 10000;
// Used both as the length of one sweep and as the fixed iteration count, so a measured run is
// exactly one sweep. Changing it also changes the distance scrolled per frame.
constexpr int kFrames = 600;
constexpr float kRow = 50.0f;

// The row bound by the list view. Its update is a mere counter, so the measured time belongs to
// the list and not to row content.
class Row : public BF::SListViewItem<rt::Object> {
public:
    int64_t seen = 0;
    void UpdateData() override { seen += config().IsNull() ? 0 : 1; }
};
// Names the template instance, so that it can be added as a component.
class Rows : public BF::SListView<Row, rt::Object> {};

struct Holder : engine::ItemViewsHolder {};
class Adapter : public engine::RecyclingAdapter<engine::RecyclingParams, Holder> {
protected:
    // A failed Init yields null, and the half-made holder is freed by its unique_ptr.
    std::unique_ptr<Holder> CreateViewsHolder(int32_t index) override {
        auto h = std::make_unique<Holder>();
        if (!h->Init(Parameters()->itemPrefab.get(), Parameters()->content.get(), index)) return nullptr;
        return h;
    }
    // Only stores the index, for the same reason Row only counts: binding should cost next to
    // nothing.
    void UpdateViewsHolder(Holder* h) override { last = h->ItemIndex; }
    int32_t last = 0;
};

// A World is built for every run, but the module may be added only once per process. The
// function-local static runs the lambda on the first call and skips it afterwards.
void Register() {
    static const bool done = [] {
        rt::ModuleBuilder m("ListsBench");
        engine::ComponentClass<Row>(m, "ListsBench.Row").Base<engine::VirtualListItem>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        return bool(r);
    }();
    (void)done;
}

engine::RectTransform* UI(const std::string& name, engine::Transform* parent, engine::Vector2 size) {
    auto* go = engine::SceneObject::CreateUI(name);
    // A null parent leaves the new object without one.
    if (parent) go->transform()->SetParent(parent, false);
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->sizeDelta = size;
    return rt;
}

enum class Kind { List, Adapter, Plain };

// Builds the same canvas, viewport and template row for each kind and then adds only what that
// kind needs. The constructor also does the warm-up sweep, so a finished World is ready to be
// measured.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::RectTransform* content = nullptr;
    Rows* list = nullptr;
    Adapter* adapter = nullptr;
    float travel = 0;
    int frame = 0;

    explicit World(Kind kind) {
        Register();
        // Swallows log output, so printing doesn't enter the timings. The sink is global and is
        // replaced again in the destructor.
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        engine::Screen::SetResolution(300, 500);
        auto* canvasGo = engine::SceneObject::CreateUI("Canvas");
        canvasGo->AddComponent<engine::Canvas>()->renderMode(engine::RenderMode::ScreenSpaceOverlay);
        engine::RectTransform* view = UI("View", canvasGo->transform(), {300, 500});
        // Kept inactive until everything below is connected; the components get their fields and
        // data before the view is switched on.
        view->sceneObject()->SetActive(false);
        content = UI("Content", view, {300, 0});
        engine::RectTransform* row = UI("Row", content, {300, kRow});
        row->sceneObject()->AddComponent<engine::Image>()->color(engine::Color(0.2f, 0.4f, 0.8f, 1.0f));
        auto* scroll = view->sceneObject()->AddComponent<engine::ScrollRect>();
        scroll->content(content);
        scroll->horizontal(false);
        // Unrestricted movement and no inertia leave the content position to Step, which writes it
        // directly.
        scroll->movementType(engine::ScrollRect::MovementType::Unrestricted);
        scroll->inertia(false);
        if (kind == Kind::List) {
            Row* item = row->sceneObject()->AddComponent<Row>();
            list = view->sceneObject()->AddComponent<Rows>();
            list->defaultItem = engine::Handle<engine::VirtualListItem>(item);
            list->scrollRect = engine::Handle<engine::ScrollRect>(scroll);
            std::vector<rt::Object> data;
            for (int i = 0; i < kItems; ++i) data.emplace_back(int32_t(i));
            list->SetDataSource(std::move(data));
        } else if (kind == Kind::Adapter) {
            adapter = view->sceneObject()->AddComponent<Adapter>();
            adapter->_Params = rt::New<engine::RecyclingParams>();
            adapter->_Params->itemPrefab = engine::Handle<engine::RectTransform>(row);
            adapter->_Params->content = engine::Handle<engine::RectTransform>(content);
            // The template lies under the content itself, so it is hidden to keep it from showing
            // as an extra row.
            row->sceneObject()->SetActive(false);
            adapter->ResetItems(kItems);
        } else {
            // Every row made, laid out by a vertical group sized by a fitter.
            content->anchorMin = engine::Vector2{0, 1};
            // Anchors and pivot all sit at (0, 1), so the content hangs from one fixed point while
            // the fitter changes its height.
            content->anchorMax = engine::Vector2{0, 1};
            content->pivot = engine::Vector2{0, 1};
            auto* lg = content->sceneObject()->AddComponent<engine::VerticalLayoutGroup>();
            // Rows keep their preferred height of 50 and aren't stretched to fill the content.
            lg->childForceExpandHeight(false);
            auto* fit = content->sceneObject()->AddComponent<engine::ContentSizeFitter>();
            fit->verticalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
            auto* el = row->sceneObject()->AddComponent<engine::LayoutElement>();
            el->preferredHeight(kRow);
            // Counts from 1 because the template serves as the first row: 9999 copies and the
            // template make 10000.
            for (int i = 1; i < kItems; ++i) engine::Instantiate(row->sceneObject(), content, false);
        }
        view->sceneObject()->SetActive(true);
        // Two frames at the top let the freshly activated view settle before the sweep begins.
        Step(0);
        Step(0);
        // 500000 - 500 = 499500, the offset at which the last row meets the end of the viewport.
        travel = kItems * kRow - 500.0f;
        // 600 steps bring frame back to 0, so measuring starts where the warm-up did.
        for (int i = 0; i < kFrames; ++i) Next();  // warm: the whole list once
    }
    ~World() {
        // The player goes first, while the silent sink is still set, so reports made during its
        // teardown stay quiet too.
        player.reset();
        engine::Screen::Reset();
        engine::SetReportSink({});
    }
    // The offset is written before the player steps, so this frame already works with it. The
    // clock moves by a fixed 1/60 s, independent of real time.
    void Step(float offset) {
        content->anchoredPosition = engine::Vector2{0, offset};
        clock.Advance(1.0 / 60);
        player->Step();
    }
    // One frame moves 499500 / 599, about 834 units or nearly 17 rows. That is more than the 500
    // unit viewport, so each step brings entirely new rows into view. Frame 599 reaches the full
    // travel, and the next call wraps to the top.
    void Next() {
        frame = (frame + 1) % kFrames;
        Step(travel * float(frame) / float(kFrames - 1));
    }
    // The plain kind has neither list nor adapter and reports 0, as its rows are never rebound.
    uint64_t Binds() const { return list ? list->BindCount() : adapter ? adapter->BindCount() : 0; }
};

void Run(benchmark::State& state, Kind kind) {
    World w(kind);
    // Both start values are taken after the constructor, which keeps building and the warm-up
    // sweep out of the counters.
    const uint64_t binds = w.Binds();
    const long allocs = g_allocs.load();
    for (auto _ : state) w.Next();
    // Read before the counters are written: their map takes memory.
    const long taken = g_allocs.load() - allocs;
    const double frames = double(state.iterations());
    state.counters["binds/frame"] = double(w.Binds() - binds) / frames;
    // Left out entirely when allocations aren't counted, so that no misleading 0 appears.
    if (benchsupport::kCountsAllocs) state.counters["allocs/frame"] = double(taken) / frames;
}

void BM_ListView(benchmark::State& s) {
    Run(s, Kind::List);
}
// The list's own update alone (no player frame): what scrolling costs the list.
void BM_ListViewUpdateOnly(benchmark::State& state) {
    World w(Kind::List);
    const long allocs = g_allocs.load();
    for (auto _ : state) {
        // Repeats the arithmetic of Next without its Step: the clock stands still and the player
        // doesn't run, so only UpdateView is timed.
        w.frame = (w.frame + 1) % kFrames;
        w.content->anchoredPosition = engine::Vector2{0, w.travel * float(w.frame) / float(kFrames - 1)};
        w.list->UpdateView(false);
    }
    if (benchsupport::kCountsAllocs)
        state.counters["allocs/frame"] = double(g_allocs.load() - allocs) / double(state.iterations());
}
void BM_RecyclingAdapter(benchmark::State& s) {
    Run(s, Kind::Adapter);
}
void BM_PlainLayoutGroup(benchmark::State& s) {
    Run(s, Kind::Plain);
}

}  // namespace

namespace {
// Returns 0 for an empty list, where dereferencing the minimum would be undefined.
double Min(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
}  // namespace

// Run interleaved: --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
BENCHMARK(BM_ListView)->Unit(benchmark::kMicrosecond)->Iterations(kFrames)->ComputeStatistics("min", Min);
// The fixed count overrides the library's own choice of iterations; every repetition then covers
// the same 600 offsets, including the jump back to the top.
BENCHMARK(BM_ListViewUpdateOnly)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kFrames)
    ->ComputeStatistics("min", Min);
BENCHMARK(BM_RecyclingAdapter)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kFrames)
    ->ComputeStatistics("min", Min);
// With 10000 live rows this is the slow baseline, and the fixed count also keeps its run time
// bounded.
BENCHMARK(BM_PlainLayoutGroup)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kFrames)
    ->ComputeStatistics("min", Min);
