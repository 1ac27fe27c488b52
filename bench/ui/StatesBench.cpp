// State switchers: one root with 1,000 mixed elements (half of them moving
// smoothly over 0.1 s) switched between two states every 10 frames of
// 1/60 s, against setting the same properties by hand in the same run.
// Counters: microseconds per switch and per frame (the frame-callback walk
// that runs the moves), heap allocations per 10-frame cycle.
//
// Argument 0 is the full mix; three of its kinds call engine setters that
// allocate themselves (activating an object, enabling a graphic, setting a
// text), the same in both forms. Argument 1 puts kinds whose setters do not
// allocate in their place, so any allocation left is the switcher's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/Text.h"
#include "ui/states/ElementAgent.h"
#include "ui/states/StateRoot.h"

namespace {

using namespace engine;
using BF::StateRoot;
using BF::SR::Element;
using BF::SR::ElementStateData;

constexpr int kElements = 1000;
// Ten frames of 1/60 s last about 0.167 s, longer than the 0.1 s smooth time, so a move in
// SwitchDirect ends after six or seven frames and the remaining frames have nothing left to
// interpolate.
constexpr int kFramesPerSwitch = 10;
constexpr float kFrame = 1.0f / 60;
constexpr float kSmoothTime = 0.1f;

// Kinds by element index % 10; 4 to 8 move smoothly (half of all). Slots
// 0, 2 and 3 have a second kind each (argument 1): 10, 12, 13.
const char* const kKinds[14] = {"Go",    "Graphic", "Behaviour",   "UText", "CanvasGroup", "UAlpha",   "UColor",
                                "Pos",   "Scale",   "AnchoredPos", "Rect",  "",            "UOutline", "AnchoredPosY"};
// The quiet shift touches only three slots: i = 23 gives k = 3, hence 13 when quiet and 3
// otherwise, while i = 24 gives 4 in both. A result of 11 cannot occur, so that entry of kKinds is
// a filler keeping 12 and 13 at their index.
int KindOf(int i, bool quiet) {
    const int k = i % 10;
    return quiet && (k == 0 || k == 2 || k == 3) ? k + 10 : k;
}

struct Targets {
    std::vector<Object*> of;  // per element
};

// The real type behind the returned Object* depends on kind alone, and SwitchDirect casts it back
// with an unchecked static_cast, so a kind changed here must change there too. The default branch
// serves 7 to 10 and 13, which work on the transform.
Object* MakeTarget(int kind, int i) {
    SceneObject* go = SceneObject::CreateUI("e" + std::to_string(i));
    switch (kind) {
        case 0: return go;
        case 1: case 2: case 5: case 6: return go->AddComponent<Image>();
        case 3: return go->AddComponent<Text>();
        case 4: return go->AddComponent<CanvasGroup>();
        case 12: return go->AddComponent<Outline>();
        default: return go->transform();
    }
}

// The value fields are filled whatever the kind, and SwitchDirect reads only those the kind needs.
// State 1 gives vector3 (10, 20, 1) and vector4 (1, 2, 3, 4), state 0 gives zeros, so the two
// states differ.
rt::Ref<ElementStateData> EntryFor(int kind, int state) {
    auto d = rt::New<ElementStateData>();
    const float v = state ? 1.0f : 0.0f;
    d->isEnable = state != 0;
    d->strValue = state ? "on" : "off";
    d->vector3 = {v * 10, v * 20, v};
    d->vector4 = {v, v * 2, v * 3, v * 4};
    d->color32 = state ? Color32{255, 128, 0, 255} : Color32{0, 0, 255, 128};
    // Alpha kinds take x as an opacity, so the 0 or 10 set above is replaced by 0.2 or 0.8, which
    // stays within 0 to 1.
    if (kind == 4 || kind == 5) d->vector3.x = 0.2f + 0.6f * v;
    d->isSmooth = kind >= 4 && kind <= 8;
    d->smoothTime = kSmoothTime;
    return d;
}

// Sets up what both forms share: the player, the timer manager, a constant frame time and one
// target per element. The player is never stepped here, so whole engine frames are not part of the
// measured times.
struct World {
    ManualClock clock;
    std::unique_ptr<Player> player = std::make_unique<Player>(clock);
    Targets targets;
    bool quiet;
    explicit World(bool quietKinds) : quiet(quietKinds) {
        BF::TimerMgrObj::CreateInstance();
        // With a fixed frame time, moves advance by 1/60 s per frame however long the real frame
        // took, so every cycle interpolates the same steps.
        BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{kFrame, kFrame, 0.0f}; });
        for (int i = 0; i < kElements; ++i) targets.of.push_back(MakeTarget(KindOf(i, quiet), i));
    }
    // Moves are stopped while the timer manager still exists, and the frame source is cleared
    // last. The player, being a member, goes after this body, followed by the clock it was built
    // on.
    ~World() {
        BF::SR::SmoothData::StopAll();
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::TimeReal::SetFrameSource({});
    }
    static void FrameCallbacks() {
        BF::TimeReal::Update();
        BF::TimerMgrObj::Instance()->Update();
    }
};

using Clock = std::chrono::steady_clock;
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Report(benchmark::State& state, double switchUs, double frameUs, long allocs) {
    // One iteration is one cycle of one switch and ten frames. With 100 cycles and 20,000 us of
    // frame time, us_per_frame is 20,000 / 1,000 = 20.
    const auto cycles = static_cast<double>(state.iterations());
    state.counters["us_per_switch"] = switchUs / cycles;
    state.counters["us_per_frame"] = frameUs / (cycles * kFramesPerSwitch);
    state.counters["allocs_per_cycle"] = static_cast<double>(allocs) / cycles;
    state.SetItemsProcessed(state.iterations() * kElements);
}

// Times switches and the frames after them: `doSwitch(state)` switches to
// the given state (0 or 1, alternating), `frame()` steps one frame. Four
// warm-up cycles come first; allocations are counted over the timed cycles.
template <class Switch, class Frame>
void RunCycles(benchmark::State& state, Switch doSwitch, Frame frame) {
    // Flipped by XOR from 1, the four warm-up cycles go 1, 0, 1, 0, so the first timed switch goes
    // from state 0 to state 1.
    int next = 1;
    double switchUs = 0, frameUs = 0;
    auto cycle = [&] {
        const auto t0 = Clock::now();
        doSwitch(next);
        const auto t1 = Clock::now();
        next ^= 1;
        for (int f = 0; f < kFramesPerSwitch; ++f) frame();
        const auto t2 = Clock::now();
        switchUs += Us(t1 - t0);
        frameUs += Us(t2 - t1);
    };
    for (int warm = 0; warm < 4; ++warm) cycle();
    // The lambda adds to these sums during warm-up as well, so they are cleared before timing; the
    // allocation baseline is read only now for the same reason.
    switchUs = frameUs = 0;
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) cycle();
    Report(state, switchUs, frameUs, benchsupport::g_allocs.load() - before);
}

void SwitchStateRoot(benchmark::State& state) {
    World w(state.range(0) != 0);
    auto* sr = SceneObject::Create("Root")->AddComponent<StateRoot>();
    // States and each element's stateData have two slots in the same order, because RunCycles
    // passes 0 or 1 as the state to switch to.
    sr->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(2);
    for (int s = 0; s < 2; ++s) sr->States.Set(size_t(s), rt::New<BF::SR::StateConfig>());
    sr->elements = rt::ListOf<rt::Ref<Element>>::New(kElements);
    for (int i = 0; i < kElements; ++i) {
        auto e = rt::New<Element>();
        e->type_key = kKinds[KindOf(i, w.quiet)];
        e->target = w.targets.of[size_t(i)];
        e->stateData = rt::ArrayOf<rt::Ref<ElementStateData>>::New(2);
        for (int s = 0; s < 2; ++s) e->stateData.Set(size_t(s), EntryFor(KindOf(i, w.quiet), s));
        sr->elements.Add(e);
    }
    RunCycles(state, [&](int next) { sr->SetCurrentState(next, false); }, [] { World::FrameCallbacks(); });
}
BENCHMARK(SwitchStateRoot)->Name("states/Switch1000Every10Frames/StateRoot")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same properties set by hand: the immediate half at the switch, the
// smooth half interpolated each frame from the values at the switch.
void SwitchDirect(benchmark::State& state) {
    World w(state.range(0) != 0);
    // One running interpolation. Colour moves use fromColor and toColor, the others from and to,
    // of which the alpha kinds use only x; time holds the seconds since the switch.
    struct Move {
        int kind;
        Object* target;
        Vector3 from, to;
        Color32 fromColor, toColor;
        float time;
    };
    // Reserved once and only cleared between switches, the list keeps its storage, so adding the
    // 500 moves of a switch does not make the vector allocate.
    std::vector<Move> moves;
    moves.reserve(kElements);
    std::vector<rt::Ref<ElementStateData>> entries[2];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < kElements; ++i) entries[s].push_back(EntryFor(KindOf(i, w.quiet), s));
    auto start = [&](int s) {
        moves.clear();
        for (int i = 0; i < kElements; ++i) {
            const ElementStateData& d = *entries[s][size_t(i)];
            Object* t = w.targets.of[size_t(i)];
            const int kind = KindOf(i, w.quiet);
            switch (kind) {
                case 0: static_cast<SceneObject*>(t)->SetActive(d.isEnable); break;
                case 1: static_cast<Image*>(t)->raycastTarget(d.isEnable); break;
                case 2: static_cast<Image*>(t)->enabled(d.isEnable); break;
                case 3: if (static_cast<Text*>(t)->GetText() != d.strValue) static_cast<Text*>(t)->SetText(d.strValue); break;
                case 4: moves.push_back({kind, t, {static_cast<CanvasGroup*>(t)->alpha(), 0, 0}, d.vector3, {}, {}, 0}); break;
                case 5: moves.push_back({kind, t, {static_cast<Image*>(t)->color().a, 0, 0}, d.vector3, {}, {}, 0}); break;
                case 6: moves.push_back({kind, t, {}, {}, Color32(static_cast<Image*>(t)->color()), d.color32, 0}); break;
                case 7: moves.push_back({kind, t, static_cast<Transform*>(t)->localPosition(), d.vector3, {}, {}, 0}); break;
                case 8: moves.push_back({kind, t, static_cast<Transform*>(t)->localScale(), d.vector3, {}, {}, 0}); break;
                case 9: static_cast<RectTransform*>(t)->anchoredPosition = Vector2{d.vector3.x, d.vector3.y}; break;
                // vector4 is spread over both corners, with the upper one negated: state 1, (1, 2,
                // 3, 4), gives offsetMin (1, 4) and offsetMax (-2, -3).
                case 10: {
                    auto* r = static_cast<RectTransform*>(t);
                    r->offsetMin(Vector2{d.vector4.x, d.vector4.w});
                    r->offsetMax(Vector2{-d.vector4.y, -d.vector4.z});
                    break;
                }
                case 12: static_cast<Outline*>(t)->effectColor(Color(d.color32)); break;
                // Only y changes, and its value comes from vector3.x, so state 1 sets y to 10 and
                // leaves x as it was.
                case 13: {
                    auto* r = static_cast<RectTransform*>(t);
                    Vector2 a = r->anchoredPosition();
                    a.y = d.vector3.x;
                    r->anchoredPosition = a;
                    break;
                }
            }
        }
    };
    auto step = [&] {
        BF::TimeReal::Update();
        const float dt = BF::TimeReal::deltaTime();
        for (Move& m : moves) {
            // Finished moves stay in the list until the next switch clears it.
            if (m.time >= kSmoothTime) continue;
            m.time += dt;
            // LerpUnclamped does not limit p, so the last step sets it to 1 instead of
            // overshooting. An alpha going from 0.2 to 0.8 has time 0.05 after three frames, hence
            // p = 0.5 and a value of 0.5.
            const float p = m.time >= kSmoothTime ? 1.0f : m.time / kSmoothTime;
            const Vector3 v = Vector3::LerpUnclamped(m.from, m.to, p);
            switch (m.kind) {
                case 4: static_cast<CanvasGroup*>(m.target)->alpha(v.x); break;
                case 5: {
                    auto* g = static_cast<Image*>(m.target);
                    Color c = g->color();
                    c.a = v.x;
                    g->color(c);
                    break;
                }
                case 6: {
                    // The difference is signed, so a falling channel goes negative rather than
                    // wrapping. Blue going from 255 to 0 at p = 0.5 gives 127.5, cut to 127.
                    auto ch = [p](uint8_t a, uint8_t b) { return uint8_t(float(a) + float(int(b) - int(a)) * p); };
                    Color32 c{ch(m.fromColor.r, m.toColor.r), ch(m.fromColor.g, m.toColor.g),
                              ch(m.fromColor.b, m.toColor.b), ch(m.fromColor.a, m.toColor.a)};
                    static_cast<Image*>(m.target)->color(Color(c));
                    break;
                }
                case 7: static_cast<Transform*>(m.target)->localPosition(v); break;
                case 8: static_cast<Transform*>(m.target)->localScale(v); break;
            }
        }
    };
    RunCycles(state, start, step);
}
BENCHMARK(SwitchDirect)->Name("states/Switch1000Every10Frames/Direct")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
