// The demo's chat list (demo/modules/Logic/ChatPanel.cpp), measured outside
// the game on a 960 x 540 screen with the chat page's list of 658 x 272 and
// entries of 34:
//   chatdemo/Fill/N            the seeded history read into the chat's log,
//                              given to the virtualising list and one frame
//                              drawn (pixels off), beside one entry object a
//                              message bound once each (the baseline,
//                              everything else the same)
//   chatdemo/ScrollFrame/...   one frame while the list scrolls by 17 units
//                              a frame through 10,000 messages, pixels off
//                              and on; counters: rebinds (entries bound
//                              again, a frame) and graphics (the entries'
//                              graphics those bindings rebuild: the name and
//                              the body's rich-text label each)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "demo/modules/Logic/ChatMarkup.h"
#include "demo/modules/Logic/ChatPanel.h"
#include "engine/content/Template.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Raster.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectMask2D.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "uiinput/richtext/SymbolText.h"

namespace {

// Summarises the repetitions of a benchmark by the fastest one. The empty case is handled apart
// because min_element would return the end iterator, which must not be read.
double Least(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void Register() {
    // Every ChatScene calls Register, but the initialiser of a local static runs once, so the
    // module is added to the registry a single time.
    static const bool done = [] {
        rt::ModuleBuilder m("ChatDemoBench");
        TQ::RegisterChat(m);
        return bool(rt::Registry::Instance().Add(std::move(m)));
    }();
    (void)done;
}

// With topLeft the anchors and the pivot sit in the parent's upper left corner, so a position is
// an offset from there: x grows to the right and lower items have a negative y. Otherwise the rect
// keeps its default anchors.
engine::RectTransform* UI(const std::string& name, engine::Transform* parent, engine::Vector2 size,
                          bool topLeft = false) {
    auto* go = engine::SceneObject::CreateUI(name);
    if (parent) go->transform()->SetParent(parent, false);
    auto* r = static_cast<engine::RectTransform*>(go->transform());
    if (topLeft) {
        r->anchorMin = engine::Vector2{0, 1};
        r->anchorMax = engine::Vector2{0, 1};
        r->pivot = engine::Vector2{0, 1};
    }
    r->sizeDelta = size;
    return r;
}

constexpr float kRowH = 34;

// The chat page's list as the template lays it out, made in code.
struct ChatScene {
    // Declared before player, whose initialiser takes the clock, and so also destroyed after it.
    engine::ManualClock clock;
    engine::Player player{clock};
    engine::RectTransform* view = nullptr;
    engine::RectTransform* content = nullptr;
    engine::RectTransform* row = nullptr;
    TQ::ChatList* list = nullptr;

    ChatScene() {
        Register();
        engine::Screen::SetResolution(960, 540);
        auto* canvasGo = engine::SceneObject::CreateUI("Canvas");
        canvasGo->AddComponent<engine::Canvas>();
        view = UI("ChatList", canvasGo->transform(), {658, 272});
        // The view stays inactive while its parts are added and is switched on only once the list
        // has its defaultItem and scrollRect, so activation finds everything wired.
        view->sceneObject()->SetActive(false);
        view->sceneObject()->AddComponent<engine::Image>()->color(engine::Color(0.09f, 0.1f, 0.13f, 1));
        view->sceneObject()->AddComponent<engine::RectMask2D>();
        content = UI("Content", view, {658, 0}, true);
        row = UI("ChatEntry", content, {658, kRowH}, true);
        auto* bg = row->sceneObject()->AddComponent<engine::Image>();
        bg->color(engine::Color(1, 1, 1, 0.03f));
        row->sceneObject()->AddComponent<engine::Button>();
        auto* entry = row->sceneObject()->AddComponent<TQ::ChatEntry>();
        // The last parameter is a typed null pointer that is never read; it only lets the call
        // deduce T, so one lambda builds both the plain and the rich-text label.
        auto text = [&]<class T>(const char* name, float x, float w, T*) {
            auto* r = UI(name, row, {w, kRowH}, true);
            r->anchoredPosition = engine::Vector2{x, 0};
            auto* t = r->sceneObject()->AddComponent<T>();
            t->SetFontSize(17);
            t->SetAlignment(engine::TextAnchor::MiddleLeft);
            return engine::Handle<T>(t);
        };
        // The name spans 8 to 92 and the body 96 to 652, which leaves a gap of 4 between them and
        // fits the row's width of 658.
        entry->nameText = text("Name", 8, 84, static_cast<engine::Text*>(nullptr));
        entry->bodyText = text("Body", 96, 556, static_cast<ZEL::SymbolText*>(nullptr));
        entry->bodyText->sceneObject()->AddComponent<engine::RectMask2D>();
        auto* mark = UI("ChatLink", entry->bodyText->rectTransform(), {0, 0}, true);
        mark->sceneObject()->SetActive(false);
        entry->linkMark = engine::Handle<engine::RectTransform>(mark);
        auto* scroll = view->sceneObject()->AddComponent<engine::ScrollRect>();
        scroll->content(content);
        scroll->horizontal(false);
        scroll->movementType(engine::ScrollRect::MovementType::Clamped);
        scroll->inertia(false);
        list = view->sceneObject()->AddComponent<TQ::ChatList>();
        list->defaultItem = engine::Handle<engine::VirtualListItem>(entry);
        list->scrollRect = engine::Handle<engine::ScrollRect>(scroll);
        view->sceneObject()->SetActive(true);
        // Takes the first frame here, so that start-up work is done before a benchmark begins to
        // measure.
        player.Step();
    }
    // The list is given indices into the log, not messages, so the log has to be filled first.
    // Three messages in an empty log give the rows 0, 1, 2; the count comes from the log itself,
    // so messages already in it are listed too.
    void Fill(std::vector<TQ::ChatMessage> messages) {
        TQ::ChatLog& l = *list->log;
        l.messages.reserve(messages.size());
        l.views.reserve(messages.size());
        for (TQ::ChatMessage& m : messages) l.Add(std::move(m));
        std::vector<int32_t> rows(l.messages.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = int32_t(i);
        list->SetDataSource(std::move(rows));
    }
};

void BM_Fill(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const std::vector<TQ::ChatMessage> history = TQ::SeedChat(TQ::kChatSeed, n);
    engine::Raster::pixelWork(false);
    size_t objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh scene, since messages would otherwise pile up in the log,
        // and a fresh copy of the history, since Fill moves the messages out. Both are prepared
        // with the timer paused.
        auto scene = std::make_unique<ChatScene>();
        std::vector<TQ::ChatMessage> copy = history;
        state.ResumeTiming();
        scene->Fill(std::move(copy));
        scene->player.Step();
        objects = scene->list->InstantiatedCount();
        state.PauseTiming();
        scene.reset();
        // The timer must run again before the loop's own check, because the library stops it
        // itself when the last iteration ends.
        state.ResumeTiming();
    }
    state.counters["entries"] = double(objects);
}

// The baseline: every message its own entry object, bound once.
void BM_FillEachObject(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const std::vector<TQ::ChatMessage> history = TQ::SeedChat(TQ::kChatSeed, n);
    engine::Raster::pixelWork(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<ChatScene>();
        // The list is switched off so that it does not manage entries of its own beside the
        // objects made below; its log is still the one they share.
        scene->list->enabled(false);
        std::vector<TQ::ChatMessage> copy = history;
        state.ResumeTiming();
        TQ::ChatLog& l = *scene->list->log;
        for (TQ::ChatMessage& m : copy) l.Add(std::move(m));
        auto* proto = scene->row->sceneObject()->GetComponent<TQ::ChatEntry>();
        for (size_t i = 0; i < n; ++i) {
            TQ::ChatEntry* e = engine::Instantiate(proto, scene->content);
            // SetData receives only an index, so the entry gets the log that index refers to
            // first. Entry 2 is placed at y = -68.
            e->log = scene->list->log;
            e->rectTransform()->anchoredPosition = engine::Vector2{0, -kRowH * float(i)};
            e->SetData(int32_t(i));
        }
        scene->player.Step();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

void BM_ScrollFrame(benchmark::State& state) {
    const bool pixels = state.range(0) != 0;
    ChatScene scene;
    scene.Fill(TQ::SeedChat(TQ::kChatSeed, TQ::kSeededMessages));
    engine::Raster::pixelWork(pixels);
    // Draws the filled list once before binds0 is read, which keeps the bindings of the first
    // screenful out of the rebinds counter.
    scene.player.Step();
    // The furthest scroll position is the content's length less the view's height of 272. If
    // 10,000 rows lie 34 apart, that is 340,000 - 272 = 339,728.
    const float end = scene.list->ContentLength() - 272;
    float y = 0;
    uint64_t binds0 = scene.list->BindCount();
    int64_t frames = 0;
    for (auto _ : state) {
        // A step is half of kRowH, so with rows 34 apart a new one comes into view every second
        // frame, or about 0.5 rebinds a frame. Past the end the list jumps back to the top, which
        // binds a whole screenful at once.
        y += 17;
        if (y > end) y = 0;
        scene.content->anchoredPosition = engine::Vector2{0, y};
        scene.player.Step();
        ++frames;
    }
    // The difference from binds0 leaves out the bindings made during setup, and the test on frames
    // avoids a division by zero.
    const double rebinds = frames ? double(scene.list->BindCount() - binds0) / double(frames) : 0;
    state.counters["rebinds"] = rebinds;
    // Derived from rebinds, not measured: 0.5 rebinds a frame give 1 graphic.
    state.counters["graphics"] = rebinds * 2;
    state.counters["entries"] = double(scene.list->InstantiatedCount());
    // The switch is shared by all scenes, so it is set back to off after the run with pixels.
    engine::Raster::pixelWork(false);
}

}  // namespace

BENCHMARK(BM_Fill)
    ->Name("chatdemo/Fill/virtual")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(BM_FillEachObject)
    ->Name("chatdemo/Fill/objectEach")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(BM_ScrollFrame)
    ->Name("chatdemo/ScrollFrame960x540")
    ->ArgName("pixels")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
