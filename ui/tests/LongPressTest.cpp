// Press-and-hold through the real pointer dispatch on a manual clock: frames
// of 1/64 s (exact in float32), the frame-callback list stepped before the
// event system, so the frame that delivers the press is frame 0.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "ui/screen/NormalFM.h"
#include "ui/widgets/LongPressBtn.h"
#include "uiinput/tests/UiEventFixture.h"

namespace longpresstest {
namespace {

using namespace engine;
// At this step a 0.8 s hold is first reached on frame 52 (51/64 = 0.797, 52/64 = 0.8125) and 0.5 s
// more is 32 frames, which gives the 52, 84 and 116 in the expectations below.
constexpr float kDt = 1.0f / 64.0f;

// Listeners added by Record write name@frame lines into events, Tick advances the clock that
// stamps them, and Take hands them over, so a test compares order and timing in one vector.
class LongPressTest : public uievents::UiEventTest {
protected:
    LongPressTest() {
        BF::TimerMgrObj::CreateInstance();
        BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{kDt, kDt, 0.0f}; });
        // The lambda reads overlay at call time, so a test can assign it after the fixture is
        // built.
        BF::longpress::BusyOverlayRoot() = [this] { return overlay.get(); };
        Build(uievents::Flavour::Framework);
        MouseAt({32, 32});
        Start();
    }
    ~LongPressTest() override {
        // This hook captures this, so it is cleared before the fixture's members go away.
        BF::longpress::BusyOverlayRoot() = nullptr;
        BF::TimeReal::SetFrameSource({});
        BF::TimeReal::Update();
        BF::TimeReal::SetFrameSource(nullptr);
        if (const auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
    }
    void Tick() {
        // Raised before anything is stepped, so whatever fires during this tick is stamped with
        // its own number.
        ++frame;
        Frame(kDt);
        BF::TimeReal::Update();
        BF::TimerMgrObj::Instance()->Update();
        // Pointer input is dispatched after the timers have run. A press therefore gathers its
        // first hold time one frame later, and a frame that delivers a release still counts its
        // own time first.
        system->ManualUpdate();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }
    // Presses at the centre; the press frame is frame 0.
    void Down() {
        Press();
        // Tick raises the counter before dispatching, so -1 makes the press frame 0.
        frame = -1;
        Tick();
    }
    void Up() {
        Release();
        Tick();
    }
    template <class... A>
    void Record(Event<A...>& e, const std::string& name) {
        // Name is captured by value because the listener outlives this call. The fold below
        // appends ":" and the value for each argument, so an event without arguments stays plain
        // "click@51".
        e.AddListener([this, name](A... a) {
            std::string line = name + "@" + std::to_string(frame);
            ((line += ":" + std::to_string(a)), ...);
            events.push_back(line);
        });
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // Swapping leaves events empty, so the next Take returns just what was raised since this
        // one.
        out.swap(events);
        return out;
    }
    BF::LongPressBtn* Btn() {
        SceneObject* go = Item<void>("Btn", {0, 0}, {40, 40});
        auto* b = go->AddComponent<BF::LongPressBtn>();
        RectTransform* tips = Child(canvas, "Tips", {10, 4}, {0, 25});
        auto* img = tips->sceneObject()->AddComponent<Image>();
        // A filled image gives the progress as fillAmount, which the tests read back.
        img->type(Image::Type::Filled);
        img->fillMethod(Image::FillMethod::Horizontal);
        b->tipsRoot = tips->sceneObject();
        b->progressTips = img;
        Record(b->onPointDown, "down");
        Record(b->onPointUp, "up");
        Record(b->onClick, "click");
        Record(b->onLongPressDown, "lpdown");
        Record(b->onLongPressClick, "lpclick");
        return b;
    }
    BF::LongPressEvent* Ev() {
        auto* e = Item<void>("Ev", {0, 0}, {40, 40})->AddComponent<BF::LongPressEvent>();
        Record(e->onPointDown, "down");
        Record(e->onPointUp, "up");
        Record(e->onClick, "click");
        Record(e->onLongPressDown, "lpdown");
        Record(e->onLongPress, "lp");
        Record(e->onLongPressUp, "lpup");
        return e;
    }

    int frame = 0;
    std::vector<std::string> events;
    Handle<SceneObject> overlay;
    testsupport::LogCapture logs;
};

using V = std::vector<std::string>;

TEST_F(LongPressTest, ShortTapIsDownUpAndClickOnly) {
    for (int which = 0; which < 2; ++which) {
        Component* c = which == 0 ? static_cast<Component*>(Btn()) : static_cast<Component*>(Ev());
        Down();
        Ticks(50);  // 0.78 s held
        Up();
        // The release lands on frame 51, at 0.797 s, one frame short of the long press.
        EXPECT_EQ(Take(), (V{"down@0", "up@51", "click@51"})) << which;
        // Both widgets are made at the same place, so the first has to go before the second is
        // pressed.
        Object::DestroyImmediate(c->sceneObject());
    }
}

TEST_F(LongPressTest, HeldButtonFillsTheTipsAndCompletesOnce) {
    BF::LongPressBtn* b = Btn();
    auto* tips = b->progressTips.get();
    Down();
    Ticks(51);
    EXPECT_FALSE(b->isLongPress);
    Tick();  // frame 52: 0.8125 s
    EXPECT_EQ(Take(), (V{"down@0", "lpdown@52"}));
    EXPECT_TRUE(b->tipsRoot->activeSelf());
    EXPECT_EQ(tips->fillAmount(), 0.0f);
    for (int k = 1; k < 32; ++k) {
        Tick();
        // Each frame adds (1/64) / 0.5 = 1/32 of the fill. These fractions are exact in binary, so
        // plain equality works.
        EXPECT_EQ(tips->fillAmount(), float(k) / 32.0f) << k;
    }
    Tick();  // frame 84
    // Completion raises "up" by itself and ends isPress while the pointer is still held. The real
    // release then adds a second "up" on frame 95.
    EXPECT_EQ(Take(), (V{"lpclick@84", "up@84"}));
    EXPECT_FALSE(b->isPress);
    EXPECT_FALSE(b->tipsRoot->activeSelf());
    Ticks(10);
    Up();
    EXPECT_EQ(Take(), (V{"up@95"})) << "the release after a long press is not a click";
}

TEST_F(LongPressTest, ButtonReleasedDuringTheLongPressHidesTheTips) {
    BF::LongPressBtn* b = Btn();
    Down();
    Ticks(63);
    // Twelve frames into the 32 the long press needs, so no lpclick may appear.
    Up();  // frame 64
    EXPECT_EQ(Take(), (V{"down@0", "lpdown@52", "up@64"}));
    EXPECT_FALSE(b->tipsRoot->activeSelf());
    EXPECT_FALSE(b->isPress);
}

TEST_F(LongPressTest, EventHeldTwoSecondsBeatsEveryHalfSecond) {
    BF::LongPressEvent* e = Ev();
    std::vector<int> timeFrames;
    std::vector<float> times;
    e->onLongPressTime.AddListener([&](float t) {
        timeFrames.push_back(frame);
        times.push_back(t);
    });
    Down();
    Ticks(127);
    Up();  // frame 128: 2 s
    // Beats come 32 frames apart, counted from frame 52; the next would be frame 148, after the
    // release.
    EXPECT_EQ(Take(), (V{"down@0", "lpdown@52", "lp@84", "lp@116", "up@128", "lpup@128"}));
    // One call per frame from 53 to 128, 76 in all. The release frame is included because time is
    // stepped before the pointer, and the last value is 76/64 = 1.1875 s.
    ASSERT_EQ(timeFrames.size(), 128u - 52u);
    EXPECT_EQ(timeFrames.front(), 53);
    EXPECT_EQ(timeFrames.back(), 128);
    EXPECT_EQ(times.back(), 76.0f / 64.0f);
}

TEST_F(LongPressTest, EventHeldAtSixtyFramesPerSecondFollowsTheSummedFrameTimes) {
    constexpr float dt = 1.0f / 60.0f;
    // Replaces the fixture's source; Tick still passes kDt to Frame, so the 1/60 s reaches the
    // component through TimeReal.
    BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{dt, dt, 0.0f}; });
    // The expected frames, summed in float32 as the component does.
    int downAt = 0, firstBeat = 0;
    float press = 0, lp = 0, beat = 0;
    // 1/60 is not exact in float32, so rounding in the running sum can shift a threshold by a
    // frame. Repeating the additions avoids hard-coding 48 and 78. The beat sum starts on the
    // frame after downAt.
    for (int f = 1; f < 200 && !firstBeat; ++f) {
        if (!downAt) {
            press += dt;
            if (press >= 0.8f) downAt = f;
        } else {
            lp += dt;
            beat += dt;
            if (beat >= 0.5f) firstBeat = f;
        }
    }
    Ev();
    Down();
    Ticks(firstBeat);
    EXPECT_EQ(Take(), (V{"down@0", "lpdown@" + std::to_string(downAt), "lp@" + std::to_string(firstBeat)}));
}

TEST_F(LongPressTest, LeavingEndsThePressUnlessOverTheBusyOverlay) {
    SceneObject* other = Item<void>("Other", {-20, -20}, {20, 20});
    SceneObject* busy = Item<void>("Waiting", {20, 20}, {20, 20});
    struct Row {
        SceneObject* to;
        bool stillPressed;
    } rows[] = {{other, false}, {busy, true}};
    BF::LongPressEvent* e = Ev();
    // Shrunk from 40 so that the neighbours, centred 20 units away, can be reached without still
    // being over the pressed object.
    static_cast<RectTransform*>(e->transform())->sizeDelta = {20, 20};
    SceneObject* overlayTwin = SceneObject::Create("Waiting");  // matched by name
    overlay = overlayTwin;
    for (const Row& r : rows) {
        MouseAt({32, 32});
        // Lets the event system see the pointer back over the object before the next press.
        Tick();
        Down();
        Ticks(60);  // long press running
        // Drops the press and long-press start, leaving just what the move on frame 61 causes.
        Take();
        Vector2 to = static_cast<RectTransform*>(r.to->transform())->anchoredPosition + Vector2{32, 32};
        MouseAt(to);
        Tick();
        EXPECT_EQ(e->isPress, r.stillPressed) << r.to->name();
        EXPECT_EQ(Take(), r.stillPressed ? V{} : V{"lpup@61"}) << r.to->name();
        Up();
        Take();
    }
    Object::DestroyImmediate(overlayTwin);
}

TEST_F(LongPressTest, ButtonCompletingOverTheBusyOverlayFiresOnce) {
    BF::LongPressBtn* b = Btn();
    static_cast<RectTransform*>(b->transform())->sizeDelta = {20, 20};
    SceneObject* busy = Item<void>("Waiting", {20, 20}, {20, 20});
    overlay = busy;
    Down();
    Ticks(60);
    MouseAt({52, 52});  // onto the overlay: the press goes on
    // Runs to frame 100, 16 frames past completion, so a second firing would show.
    Ticks(40);
    EXPECT_EQ(Take(), (V{"down@0", "lpdown@52", "lpclick@84", "up@84"}));
    EXPECT_FALSE(b->isPress);
    Up();
    EXPECT_EQ(Take(), (V{"up@101"})) << "the pressed object gets the release, and no click";
}

// A rate curve from hot code: due every 8th call, counting its dues.
class EveryEighth final : public BF::IFrequencyModulator {
public:
    void Reset() override {
        calls = 0;
        ++resets;
    }
    // Adds to the caller's running total, which is why the trigger reports 1, 2, 3. A throw comes
    // before the call is counted.
    bool Execute(float, int32_t& times) override {
        if (throws) throw std::runtime_error("curve broke");
        if (++calls % 8 != 0) return false;
        ++times;
        return true;
    }
    int calls = 0, resets = 0;
    bool throws = false;
};

TEST_F(LongPressTest, RateCurvesRaiseTheFMTrigger) {
    BF::LongPressEvent* e = Ev();
    std::vector<std::string> fm;
    e->onLongPressFMTrigger.AddListener(
        [&](int32_t n) { fm.push_back(std::to_string(frame) + ":" + std::to_string(n)); });

    e->SetFM(rt::MakeRef<BF::NormalFM>());
    Down();
    // Ends on frame 180, exactly two seconds after the long press starts on frame 52.
    Ticks(52 + 128);
    Up();
    EXPECT_EQ(fm, (V{"116:1", "180:1"})) << "one per second of long press";

    auto hot = rt::MakeRef<EveryEighth>();
    e->SetFM(hot);
    EXPECT_EQ(hot->resets, 1);
    fm.clear();
    // Restarts the running total so the expected counts begin at 1.
    e->FMTimes = 0;
    Down();
    Ticks(52 + 24);
    Up();
    EXPECT_EQ(hot->resets, 2) << "reset when the long press starts";
    // The curve is first called on frame 53, so its 8th, 16th and 24th calls fall on 60, 68 and
    // 76.
    EXPECT_EQ(fm, (V{"60:1", "68:2", "76:3"}));

    hot->throws = true;
    fm.clear();
    Down();
    // The curve throws from frame 53 on; the error must end up in the log and not escape from
    // Tick.
    Ticks(60);
    Up();
    EXPECT_TRUE(fm.empty());
    EXPECT_GE(logs.count(), 1u);
}

}  // namespace
}  // namespace longpresstest

namespace longpresstest {
namespace {

TEST_F(LongPressTest, TipsOrTheButtonDestroyedMidPressAreNoCrash) {
    BF::LongPressBtn* b = Btn();
    Down();
    Ticks(60);
    Object::DestroyImmediate(b->tipsRoot.get());
    Ticks(30);  // completes without its tips
    EXPECT_FALSE(b->isPress);
    // Added after the recording listener, so lpclick is logged before the button goes. No "up@84"
    // follows, unlike a normal completion.
    b->onLongPressClick.AddListener([b] { Object::DestroyImmediate(b->sceneObject()); });
    Release();
    Tick();
    Take();
    Down();
    Ticks(90);  // destroyed by its own long-press listener
    Up();
    EXPECT_EQ(Take(), (V{"down@0", "lpdown@52", "lpclick@84"}));
}

}  // namespace
}  // namespace longpresstest
