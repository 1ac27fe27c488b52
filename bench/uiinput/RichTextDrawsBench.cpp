// Rich-text animated draws: 100 labels, each with a blinking, a jittering,
// a dynamically underlined, an emoticon and a self-drawing sprite run,
// stepped frame by frame (label steps, then the canvas's pre-render stage),
// beside the same labels without animation (plain, static underline, loaded
// sprites) stepped the same way. Reported per frame; allocs_per_frame is
// counted after warm-up and must stay 0. Two measures: the labels' steps
// and the canvas's pre-render stage alone, and whole player frames with the
// labels on an overlay canvas drawn by the software rasteriser.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "anim/Cartoon.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/SymbolText.h"

using benchsupport::g_allocs;

namespace {

// Reports 16 x 16 whether or not a sprite is held, so layout can place it before it arrives. Get()
// returns null while the handle is empty. The reference calls do nothing, as shared_ptr keeps
// these objects alive.
class DrawsSprite final : public ZEL::ISprite {
public:
    int32_t width() const override { return 16; }
    int32_t height() const override { return 16; }
    void AddRef() override {}
    void SubRef() override {}
    engine::Sprite* Get() const override { return sprite.get(); }
    engine::Handle<engine::Sprite> sprite;
};

// Makes a new texture on each call, so sprites from separate calls share none. The rectangle
// covers all 8 x 8 pixels.
engine::Sprite* MakeSprite() {
    return engine::Sprite::Create(engine::Texture2D::Create(8, 8), {0, 0, 8, 8});
}

struct DrawsWorld {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    engine::Font* font = nullptr;
    std::shared_ptr<DrawsSprite> late = std::make_shared<DrawsSprite>();    // arrives after placement
    std::shared_ptr<DrawsSprite> loaded = std::make_shared<DrawsSprite>();  // there from the start
    std::shared_ptr<BF::Cartoon> face = std::make_shared<BF::Cartoon>();

    DrawsWorld() {
        player = std::make_unique<engine::Player>(clock);
        font = engine::Font::CreateFixed("Fixed");
        // The late sprite gets nothing here; its handle stays empty until a run fills it.
        loaded->sprite = MakeSprite();
        face->name = "01";
        face->width = face->height = 16;
        for (float d : {0.1f, 0.2f, 0.3f}) {
            auto s = std::make_shared<DrawsSprite>();
            s->sprite = MakeSprite();
            face->frames.push_back({s, d});
        }
        // The return type is spelled out because the branches return different types, a shared_ptr
        // to DrawsSprite and nullptr, from which none could be deduced. An unknown name gives
        // null.
        ZEL::Tools::s_get_sprite = [this](const std::string& n) -> std::shared_ptr<ZEL::ISprite> {
            if (n == "late") return late;
            if (n == "loaded") return loaded;
            return nullptr;
        };
        ZEL::Tools::s_get_cartoon = [this](const std::string& n) {
            return n == "01" ? face : std::shared_ptr<BF::Cartoon>();
        };
        ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* { return nullptr; };
        engine::EngineLog::SetConsole(false);
    }
};

// Never deleted, because the providers set in the constructor capture its address and stay
// installed until the program ends.
DrawsWorld& TheDrawsWorld() {
    static auto* w = new DrawsWorld;
    return *w;
}

// 600 frames of 1/60 s make one iteration ten seconds of simulated time.
constexpr int kLabels = 100;
constexpr int kFrames = 600;
constexpr double kFrame = 1.0 / 60.0;

// The name "late" leads to the sprite that is still empty when the labels are built, and 01 is the
// name the cartoon provider answers to.
const char* const kAnimated =
    "#bblink#b #tgrowing underline#t #01 <sprite n=late w=16 h=16> <offset x=10 y=10>jitter";
// Keeps the words of the animated text and puts two loaded sprites where it has the emoticon and
// the late sprite, so both labels lay out similar content.
const char* const kStill =
    "blink #ugrowing underline#u <sprite n=loaded w=16 h=16> <sprite n=loaded w=16 h=16> jitter";

// The labels belong to no scene object or canvas, so this function gives them a size, rebuilds
// them and steps them by hand. With arrive set, the late sprite turns up halfway through the
// warm-up.
void Frames(benchmark::State& state, const char* markup, bool arrive) {
    DrawsWorld& w = TheDrawsWorld();
    // The world is shared, and an earlier run or repetition may have left a sprite here. Emptying
    // it makes the labels start without one again.
    w.late->sprite = engine::Handle<engine::Sprite>();
    std::vector<std::unique_ptr<ZEL::SymbolText>> labels;
    for (int i = 0; i < kLabels; ++i) {
        auto l = std::make_unique<ZEL::SymbolText>();
        l->font = w.font;
        l->fontSize = 20;
        l->wordSpacing = 0;
        l->size = {600, 40};
        l->text(markup);
        l->Rebuild();
        labels.push_back(std::move(l));
    }
    // The order matters: the labels step first, and PerformUpdate then handles in the same frame
    // whatever they have queued.
    const auto frame = [&] {
        w.clock.Advance(kFrame);
        for (auto& l : labels) l->UpdateSelf(float(kFrame));
        engine::CanvasUpdateRegistry::PerformUpdate();
    };
    // Warm-up: the late sprite arrives, every draw has built its mesh once.
    for (int i = 0; i < 30; ++i) frame();
    // Set after 30 frames, half a second of simulated time, so the labels have been placed and
    // stepped without it. The 30 frames that follow take in the change before counting starts.
    if (arrive) w.late->sprite = MakeSprite();
    for (int i = 0; i < 30; ++i) frame();
    long allocs = 0, measured = 0;
    for (auto _ : state) {
        // Read around the whole batch of 600 frames, so the counter is touched twice per iteration
        // and not once per frame.
        const long before = g_allocs.load();
        for (int i = 0; i < kFrames; ++i) frame();
        allocs += g_allocs.load() - before;
        measured += kFrames;
    }
    // Seconds per frame (printed with its SI prefix: 14.5u is 14.5 us).
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The test avoids dividing by zero when the loop did not run. A single allocation in 600
    // frames would show as about 0.0017, so even a rare one is visible.
    state.counters["allocs_per_frame"] = measured ? double(allocs) / double(measured) : 0.0;
    // Summed over the labels after timing, so the two markups can be compared by how many draws
    // they keep.
    size_t draws = 0;
    for (auto& l : labels) draws += l->m_UsedDraws.size();
    state.counters["draws"] = double(draws);
}

// The labels on an overlay canvas, whole player frames.
void SceneFrames(benchmark::State& state, const char* markup, bool arrive) {
    DrawsWorld& w = TheDrawsWorld();
    w.late->sprite = engine::Handle<engine::Sprite>();
    // The height of 240 holds the ten rows of 24 pixels laid out below.
    engine::Screen::SetResolution(320, 240);
    auto* canvasGo = engine::SceneObject::CreateUI("Canvas");
    canvasGo->AddComponent<engine::Canvas>()->renderMode(engine::RenderMode::ScreenSpaceOverlay);
    for (int i = 0; i < kLabels; ++i) {
        auto* go = engine::SceneObject::CreateUI("label");
        go->transform()->SetParent(canvasGo->transform(), false);
        auto* rt = static_cast<engine::RectTransform*>(go->transform());
        rt->sizeDelta = {300, 24};
        // Ten rows from -108 to 108 in steps of 24: i = 0 gives -108 and i = 9 gives 216 - 108 =
        // 108. With 100 labels, ten lie on top of one another in each row.
        rt->anchoredPosition = {0, float((i % 10) * 24 - 108)};
        auto* l = go->AddComponent<ZEL::SymbolText>();
        l->font = w.font;
        l->fontSize = 20;
        l->wordSpacing = 0;
        l->text(markup);
    }
    // Unlike in Frames, the labels are not stepped by hand: they are components in the scene, and
    // the player's frame runs them along with canvas and drawing.
    const auto frame = [&] {
        w.clock.Advance(kFrame);
        w.player->Step();
    };
    for (int i = 0; i < 30; ++i) frame();
    if (arrive) w.late->sprite = MakeSprite();
    for (int i = 0; i < 30; ++i) frame();
    long allocs = 0, measured = 0;
    for (auto _ : state) {
        const long before = g_allocs.load();
        for (int i = 0; i < kFrames; ++i) frame();
        allocs += g_allocs.load() - before;
        measured += kFrames;
    }
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = measured ? double(allocs) / double(measured) : 0.0;
    // Takes the labels down with their canvas, so they do not add to the next run's frames. The
    // step then runs one frame without them; canvasGo must not be used after this.
    engine::Object::DestroyImmediate(canvasGo);
    w.player->Step();
}

void AnimatedScene(benchmark::State& state) {
    SceneFrames(state, kAnimated, true);
}
// Passes false because the still markup never names the late sprite, so its arrival would change
// nothing.
void StillScene(benchmark::State& state) {
    SceneFrames(state, kStill, false);
}

void Animated(benchmark::State& state) {
    Frames(state, kAnimated, true);
}
void Still(benchmark::State& state) {
    Frames(state, kStill, false);
}

// Picks the fastest repetition, the one least disturbed by other work on the machine; an empty
// list gives 0.
double Min(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

// The time shown is for a whole batch of 600 frames; the per_frame counter gives the cost of one.
BENCHMARK(Animated)
    ->Name("richtext/draws_100_labels_600_frames")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
BENCHMARK(Still)
    ->Name("richtext/still_100_labels_600_frames")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
BENCHMARK(AnimatedScene)
    ->Name("richtext/draws_100_labels_600_player_frames")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
BENCHMARK(StillScene)
    ->Name("richtext/still_100_labels_600_player_frames")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
