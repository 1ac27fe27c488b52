// The timeline runtime: input weights, local times and durations per frame,
// mixers called once a frame in track order with their bound objects, graph
// start and destroy notices, the director's end modes and its advance in the
// Update phase, the JSON form of a timeline (also from a template), and bad
// input refused without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/content/AssetResolver.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/timeline/Playable.h"
#include "engine/timeline/PlayableDirector.h"
#include "engine/timeline/TimelineAsset.h"
#include "runtime/Registry.h"

namespace {

using engine::DirectorUpdateMode;
using engine::DirectorWrapMode;
using engine::FrameData;
using engine::Object;
using engine::Playable;
using engine::PlayableBehaviour;
using engine::PlayableDirector;
using engine::PlayableGraph;
using engine::PlayState;
using engine::SceneObject;
using engine::TimelineAsset;
using engine::TimelineClip;
using engine::TrackAsset;

// What the mixers and clip behaviours of a test saw, in order.
struct Seen {
    struct Call {
        std::string track;
        uint64_t frame = 0;
        double directorTime = 0;
        Object* bound = nullptr;
        std::vector<float> weights;
        std::vector<double> times, durations;
        bool looped = false, held = false;
    };
    std::vector<Call> calls;
    std::vector<std::string> notices;  // "start:X", "stop:X", "destroy:X"
    std::vector<int32_t> after;  // the mixer's input count read after its act (the playable still lives)
};
Seen* seen = nullptr;

// What a recording mixer does in its frame call besides recording.
enum class Act { None, Stop, DestroyDirector, DestroyAsset, Throw };

struct Recorder : PlayableBehaviour {
    std::string tag;
    Act act = Act::None;
    void OnGraphStart(Playable&) override { seen->notices.push_back("start:" + tag); }
    void OnGraphStop(Playable&) override { seen->notices.push_back("stop:" + tag); }
    void OnPlayableDestroy(Playable&) override { seen->notices.push_back("destroy:" + tag); }
    void ProcessFrame(Playable& p, const FrameData& info, Object* bound) override {
        Seen::Call c;
        c.track = tag;
        c.frame = info.frameId;
        c.bound = bound;
        c.looped = info.timeLooped;
        c.held = info.timeHeld;
        PlayableDirector* d = p.graph().director();
        c.directorTime = d ? d->time() : -1;
        for (int32_t i = 0; i < p.GetInputCount(); ++i) {
            c.weights.push_back(p.GetInputWeight(i));
            Playable* in = p.GetInput(i);
            c.times.push_back(in ? in->GetTime() : -99);
            c.durations.push_back(in ? in->GetDuration() : -99);
        }
        seen->calls.push_back(c);
        switch (act) {
            case Act::Stop:
                d->Stop();
                break;
            case Act::DestroyDirector:
                Object::DestroyImmediate(d);
                break;
            case Act::DestroyAsset:
                Object::DestroyImmediate(d->playableAsset());
                break;
            case Act::Throw:
                throw std::runtime_error("mixer failed");
            case Act::None:
                break;
        }
        seen->after.push_back(p.GetInputCount());
    }
};

class NoteClip : public engine::PlayableAsset {
public:
    float value = 0;
    engine::Playable* CreatePlayable(PlayableGraph& graph, SceneObject* owner) override {
        Playable* p = graph.CreatePlayable<Recorder>(0);
        p->GetBehaviour<Recorder>()->tag = "clip" + std::to_string(static_cast<int>(value));
        owners.push_back(owner);
        return p;
    }
    double duration() const override { return 2.0; }
    static inline std::vector<SceneObject*> owners;
};

class RecTrack : public TrackAsset {
public:
    std::string tag;
    bool nameClips = false;
    Act act = Act::None;
    Object* createdWith = nullptr;
    int32_t createdInputs = -1;
    Playable* CreateTrackMixer(PlayableGraph& graph, Object* binding, int32_t inputCount) override {
        createdWith = binding;
        createdInputs = inputCount;
        Playable* p = graph.CreatePlayable<Recorder>(inputCount);
        auto* r = p->GetBehaviour<Recorder>();
        r->tag = tag.empty() ? name() : tag;
        r->act = act;
        return p;
    }

protected:
    void OnCreateClip(TimelineClip& clip) override {
        if (nameClips) clip.displayName = "Active";
    }
};

// A track class made in code only (not registered) whose mixer-creation call makes nothing.
class NoMixerTrack : public TrackAsset {
public:
    Playable* CreateTrackMixer(PlayableGraph&, Object*, int32_t) override { return nullptr; }
};

DURU_REGISTER_TYPES(RegisterTimelineTests) {
    engine::DataAssetClass<RecTrack>(m, "TimelineTests.RecTrack")
        .Base<TrackAsset>()
        .Field("tag", &RecTrack::tag);
    engine::DataAssetClass<NoteClip>(m, "TimelineTests.NoteClip")
        .Base<engine::PlayableAsset>()
        .Field("value", &NoteClip::value);
}

class Timeline : public enginetest::EngineTest {
protected:
    Timeline() {
        seen = &log;
        // Frames longer than the usual cap, for end modes met in one step.
        engine::Time::maximumDeltaTime(10.0f);
    }
    ~Timeline() override {
        engine::Time::maximumDeltaTime(1.0f / 3.0f);
        player.reset();  // the world's end destroys the directors left: their notices come now
        seen = nullptr;
    }

    // A director on a new object, advanced by hand unless told otherwise.
    PlayableDirector* Director(TimelineAsset* asset, DirectorUpdateMode mode = DirectorUpdateMode::Manual) {
        SceneObject* go = SceneObject::Create("Director");
        auto* d = go->AddComponent<PlayableDirector>();
        d->timeUpdateMode = mode;
        d->playableAsset(asset);
        return d;
    }
    RecTrack* Track(TimelineAsset* a, const std::string& tag) {
        RecTrack* t = a->CreateTrack<RecTrack>(tag);
        t->tag = tag;
        return t;
    }
    TimelineClip* Clip(TrackAsset* t, double start, double duration, float value = 0) {
        auto* asset = TrackAsset::NewAsset<NoteClip>();
        asset->value = value;
        return t->CreateClip(asset, start, duration);
    }
    const Seen::Call& Last() const { return log.calls.back(); }
    size_t Count(const std::string& notice) const {
        return static_cast<size_t>(std::count(log.notices.begin(), log.notices.end(), notice));
    }

    Seen log;
};

TEST_F(Timeline, WeightsLocalTimesAndDurationsAcrossEdgesAndAnOverlap) {
    TimelineAsset* a = TimelineAsset::Create("T");
    RecTrack* t = Track(a, "m");
    Clip(t, 1, 2);  // 1..3
    Clip(t, 2, 3);  // 2..5, overlapping the first over 2..3
    Clip(t, 6, 1);  // 6..7
    PlayableDirector* d = Director(a);
    struct Row {
        double time;
        float w0, w1, w2;
    };
    const Row rows[] = {
        {0.5, 0, 0, 0}, {0.999, 0, 0, 0}, {1.0, 1, 0, 0},  // edge: the start is inside
        {1.5, 1, 0, 0}, {2.0, 1, 0, 0},   {2.25, 0.75f, 0.25f, 0}, {2.5, 0.5f, 0.5f, 0}, {3.0, 0, 1, 0},
        {4.0, 0, 1, 0}, {5.0, 0, 1, 0},   {5.001, 0, 0, 0},        {6.5, 0, 0, 1},  // edge: the end is inside
        {7.0, 0, 0, 1}, {7.5, 0, 0, 0},
    };
    for (const Row& r : rows) {
        d->time(r.time);
        d->Evaluate();
        SCOPED_TRACE(r.time);
        const Seen::Call& c = Last();
        ASSERT_EQ(c.weights.size(), 3u);
        EXPECT_NEAR(c.weights[0], r.w0, 1e-6);
        EXPECT_NEAR(c.weights[1], r.w1, 1e-6);
        EXPECT_NEAR(c.weights[2], r.w2, 1e-6);
        // Local time: director time minus the clip's start, also outside the clip.
        EXPECT_DOUBLE_EQ(c.times[0], r.time - 1);
        EXPECT_DOUBLE_EQ(c.times[1], r.time - 2);
        EXPECT_DOUBLE_EQ(c.times[2], r.time - 6);
        EXPECT_EQ(c.durations, (std::vector<double>{2, 3, 1}));
        EXPECT_DOUBLE_EQ(c.directorTime, r.time);
    }
    EXPECT_EQ(d->state(), PlayState::Paused);  // evaluated by hand only
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(Timeline, OverlapFadesFollowStartOrderNotListOrder) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t = Track(a, "m");
    Clip(t, 4, 4);  // 4..8, added first
    Clip(t, 0, 6);  // 0..6: overlaps it over 4..6
    PlayableDirector* d = Director(a);
    d->time(5);
    d->Evaluate();
    EXPECT_NEAR(Last().weights[0], 0.5f, 1e-6);  // fading in
    EXPECT_NEAR(Last().weights[1], 0.5f, 1e-6);  // fading out
    d->time(4.5);
    d->Evaluate();
    EXPECT_NEAR(Last().weights[0], 0.25f, 1e-6);
    EXPECT_NEAR(Last().weights[1], 0.75f, 1e-6);

    // Equal starts: the later in list order fades in over the whole overlap.
    TimelineAsset* same = TimelineAsset::Create();
    RecTrack* u = Track(same, "same");
    Clip(u, 1, 2);
    Clip(u, 1, 2);
    d->playableAsset(same);
    for (double at : {1.0, 1.5, 3.0}) {
        d->Evaluate(at);
        EXPECT_NEAR(Last().weights[0], (3.0 - at) / 2.0, 1e-6) << at;
        EXPECT_NEAR(Last().weights[1], (at - 1.0) / 2.0, 1e-6) << at;
    }
}

// The director keeps the clips' spans between frames: changes made between
// frames (a clip moved, an asset destroyed or taken off) show at the next one.
TEST_F(Timeline, ClipChangesBetweenFramesShowAtTheNextFrame) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t = Track(a, "m");
    TimelineClip* first = Clip(t, 0, 4);   // 0..4
    TimelineClip* middle = Clip(t, 1, 2);  // 1..3
    Clip(t, 2, 4);                         // 2..6
    PlayableDirector* d = Director(a);
    d->Evaluate(2.5);
    // The middle clip's neighbours are the first and the last.
    EXPECT_NEAR(Last().weights[1], 0.5f, 1e-6);
    // Its asset destroyed: the first and the last fade across their own overlap (2..4).
    Object::DestroyImmediate(middle->asset());
    d->Evaluate(2.5);
    EXPECT_NEAR(Last().weights[0], 0.75f, 1e-6);
    EXPECT_NEAR(Last().weights[1], 0.0f, 1e-6);
    EXPECT_NEAR(Last().weights[2], 0.25f, 1e-6);
    // The first moved away: the last alone holds the time; local times follow the new start.
    ASSERT_TRUE(first->start(10));
    d->Evaluate(2.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 0, 1}));
    EXPECT_DOUBLE_EQ(Last().times[0], 2.5 - 10);
    // The first's asset taken off its clip: its weight stays 0 inside it.
    first->asset(nullptr);
    d->Evaluate(11);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(Last().times[0], 1.0);
}

TEST_F(Timeline, EachMixerOncePerFrameInTrackOrderWithItsBoundObject) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t1 = Track(a, "first");
    RecTrack* t2 = Track(a, "second");
    RecTrack* t3 = Track(a, "third");
    Clip(t1, 0, 1);
    Clip(t3, 0, 1);
    SceneObject* target = SceneObject::Create("Target");
    SceneObject* gone = SceneObject::Create("Gone");
    PlayableDirector* d = Director(a);
    d->SetGenericBinding(t1, target);
    d->SetGenericBinding(t3, gone);  // t2 stays unbound
    d->Evaluate();
    EXPECT_EQ(t1->createdWith, target);  // the mixer-creation call gets the binding
    EXPECT_EQ(t2->createdWith, nullptr);
    EXPECT_EQ(t1->createdInputs, 1);
    EXPECT_EQ(t2->createdInputs, 0);
    Object::DestroyImmediate(gone);
    d->time(0.5);
    d->Evaluate();
    ASSERT_EQ(log.calls.size(), 6u);
    const char* order[] = {"first", "second", "third"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(log.calls[i].track, order[i % 3]);
        EXPECT_EQ(log.calls[i].frame, i / 3 + 1);
    }
    EXPECT_EQ(log.calls[3].bound, target);
    EXPECT_EQ(log.calls[4].bound, nullptr);  // unbound
    EXPECT_EQ(log.calls[5].bound, nullptr);  // bound object destroyed
    EXPECT_EQ(log.calls[2].bound, gone);     // alive then
    // A binding changed while the graph lives reaches the next frame.
    d->SetGenericBinding(t2, target);
    d->ClearGenericBinding(t1);
    d->Evaluate();
    ASSERT_EQ(log.calls.size(), 9u);
    EXPECT_EQ(log.calls[6].bound, nullptr);
    EXPECT_EQ(log.calls[7].bound, target);
    // The clip playables were made with the director's object as owner.
    ASSERT_FALSE(NoteClip::owners.empty());
    EXPECT_EQ(NoteClip::owners.back(), d->sceneObject());
    NoteClip::owners.clear();
}

TEST_F(Timeline, StopEndAndDestructionDestroyTheGraphWithNotices) {
    enum class How { Stop, StopModeEnd, DestroyDirector, DestroyLater, NewAsset };
    for (How how : {How::Stop, How::StopModeEnd, How::DestroyDirector, How::DestroyLater, How::NewAsset}) {
        SCOPED_TRACE(static_cast<int>(how));
        log = {};
        TimelineAsset* a = TimelineAsset::Create();
        RecTrack* t = Track(a, "mix");
        Clip(t, 0, 0.25, 1);
        Clip(t, 0.25, 0.25, 2);
        PlayableDirector* d = Director(a, DirectorUpdateMode::GameTime);
        d->Play();
        EXPECT_EQ(log.notices, (std::vector<std::string>{"start:mix", "start:clip1", "start:clip2"}));
        EXPECT_EQ(log.calls.size(), 1u);  // the first frame is shown at once
        log.notices.clear();
        switch (how) {
            case How::Stop:
                d->Stop();
                break;
            case How::StopModeEnd:
                d->extrapolationMode = DirectorWrapMode::None;
                Frame(0.1);
                EXPECT_TRUE(log.notices.empty());
                Frame(0.5);                                            // past the end at 0.5
                EXPECT_DOUBLE_EQ(log.calls.back().directorTime, 0.5);  // the end frame is shown first
                break;
            case How::DestroyDirector:
                Object::DestroyImmediate(d->sceneObject());
                break;
            case How::DestroyLater:
                Object::Destroy(d);
                Frame(0.1);
                break;
            case How::NewAsset:
                d->playableAsset(TimelineAsset::Create());
                break;
        }
        EXPECT_EQ(log.notices, (std::vector<std::string>{"stop:mix", "stop:clip1", "stop:clip2",
                                                         "destroy:mix", "destroy:clip1", "destroy:clip2"}));
        if (how != How::DestroyDirector && how != How::DestroyLater) {
            EXPECT_EQ(d->playableGraph(), nullptr);
            EXPECT_EQ(d->state(), PlayState::Paused);
            EXPECT_DOUBLE_EQ(d->time(), 0.0);
            const size_t calls = log.calls.size();
            Frame(0.1);
            EXPECT_EQ(log.calls.size(), calls);  // stopped: no more frames
        }
        Frame(0.1);
        EXPECT_EQ(log.notices.size(), 6u);  // once only
    }
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(Timeline, HoldAndLoopEndModes) {
    TimelineAsset* a = TimelineAsset::Create();
    Clip(Track(a, "m"), 0, 1);
    PlayableDirector* d = Director(a, DirectorUpdateMode::GameTime);
    d->extrapolationMode = DirectorWrapMode::Hold;
    d->Play();
    Frame(0.75);
    Frame(0.5);  // 1.25: held at 1
    EXPECT_DOUBLE_EQ(d->time(), 1.0);
    EXPECT_TRUE(Last().held);
    EXPECT_FLOAT_EQ(Last().weights[0], 1.0f);
    Frame(0.5);
    EXPECT_DOUBLE_EQ(Last().directorTime, 1.0);
    EXPECT_EQ(d->state(), PlayState::Playing);
    EXPECT_NE(d->playableGraph(), nullptr);
    EXPECT_EQ(Count("destroy:m"), 0u);

    d->Stop();
    log = {};
    d->extrapolationMode = DirectorWrapMode::Loop;
    d->Play();
    Frame(0.75);
    EXPECT_FALSE(Last().looped);
    Frame(0.5);  // 1.25 → 0.25
    EXPECT_NEAR(d->time(), 0.25, 1e-9);
    EXPECT_TRUE(Last().looped);
    EXPECT_NEAR(Last().times[0], 0.25, 1e-9);
    Frame(2.0);  // 2.25 → 0.25 again: several lengths in one step
    EXPECT_NEAR(d->time(), 0.25, 1e-6);
    EXPECT_EQ(d->state(), PlayState::Playing);
    EXPECT_EQ(Count("destroy:m"), 0u);
}

TEST_F(Timeline, DirectorAdvancesOnTheManualClockInTheUpdatePhase) {
    TimelineAsset* a = TimelineAsset::Create();
    Clip(Track(a, "m"), 0, 100);
    struct Row {
        DirectorUpdateMode mode;
        float timeScale;
        double expected;  // after three frames of 0.25 s
    };
    const Row rows[] = {
        {DirectorUpdateMode::GameTime, 1.0f, 0.75},
        {DirectorUpdateMode::GameTime, 0.5f, 0.375},
        {DirectorUpdateMode::UnscaledGameTime, 0.5f, 0.75},
        {DirectorUpdateMode::Manual, 1.0f, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.mode));
        engine::Time::timeScale(r.timeScale);
        PlayableDirector* d = Director(a, r.mode);
        d->Play();
        for (int i = 0; i < 3; ++i) Frame(0.25);
        EXPECT_NEAR(d->time(), r.expected, 1e-6);
        // Paused: no advance; a disabled director neither.
        d->Pause();
        Frame(0.25);
        EXPECT_NEAR(d->time(), r.expected, 1e-6);
        d->Resume();
        d->enabled(false);
        Frame(0.25);
        EXPECT_NEAR(d->time(), r.expected, 1e-6);
        Object::DestroyImmediate(d->sceneObject());
    }
    engine::Time::timeScale(1.0f);
}

TEST_F(Timeline, ClipCreationHookRunsBeforeTheRuntimeFillsTheClip) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t = Track(a, "m");
    t->nameClips = true;
    TimelineClip* c1 = t->CreateClip<NoteClip>();
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->displayName, "Active");  // the hook's name is kept
    EXPECT_DOUBLE_EQ(c1->start(), 0.0);
    EXPECT_DOUBLE_EQ(c1->duration(), 2.0);  // the asset's duration
    t->nameClips = false;
    TimelineClip* c2 = t->CreateClip<NoteClip>();
    EXPECT_EQ(c2->displayName, "NoteClip");  // the class's short name
    EXPECT_DOUBLE_EQ(c2->start(), 2.0);      // after the last clip
    EXPECT_EQ(c2->parentTrack(), t);
    EXPECT_EQ(t->GetClips().size(), 2u);
    EXPECT_TRUE(t->DeleteClip(c1));
    EXPECT_FALSE(t->DeleteClip(c1));
    EXPECT_DOUBLE_EQ(a->duration(), 4.0);
    EXPECT_EQ(t->timelineAsset(), a);
}

TEST_F(Timeline, BadTimesAndMissingAssetsAreRefusedOrSkipped) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t = Track(a, "m");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double start, duration;
    };
    const double big = std::numeric_limits<double>::max();
    for (const Row& r :
         {Row{-1, 1}, Row{nan, 1}, Row{inf, 1}, Row{0, -0.5}, Row{0, nan}, Row{0, inf}, Row{big, big}}) {
        const size_t before = Errors("refused");
        EXPECT_EQ(Clip(t, r.start, r.duration), nullptr);
        EXPECT_EQ(Errors("refused"), before + 1);
    }
    EXPECT_TRUE(t->GetClips().empty());
    TimelineClip* ok = Clip(t, 1, 1);
    EXPECT_FALSE(ok->start(-2));
    EXPECT_FALSE(ok->duration(nan));
    EXPECT_TRUE(ok->start(big * 0.75));
    EXPECT_FALSE(ok->duration(big * 0.5));  // it would end past the largest time
    EXPECT_TRUE(ok->start(1));
    EXPECT_DOUBLE_EQ(ok->start(), 1.0);
    EXPECT_DOUBLE_EQ(ok->duration(), 1.0);
    // A clip without an asset, and one whose asset is destroyed: inputs left empty, weights 0.
    TimelineClip* none = t->CreateClip(nullptr, 0, 5);
    ASSERT_NE(none, nullptr);
    TimelineClip* lost = Clip(t, 0, 5);
    Object::DestroyImmediate(lost->asset());
    PlayableDirector* d = Director(a);
    d->time(1.5);
    d->Evaluate();
    EXPECT_EQ(Last().weights, (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(Last().times[1], -99);  // no playable in that input
    // The director refuses a NaN time and Play without an asset.
    d->time(nan);
    EXPECT_DOUBLE_EQ(d->time(), 1.5);
    const size_t frames = log.calls.size();
    d->Evaluate(inf);
    EXPECT_EQ(log.calls.size(), frames);
    d->Evaluate(0.5);
    EXPECT_DOUBLE_EQ(Last().directorTime, 0.5);
    PlayableDirector* empty = Director(nullptr);
    empty->Play();
    EXPECT_EQ(Errors("without a timeline asset"), 1u);
    empty->Evaluate();
    EXPECT_EQ(empty->playableGraph(), nullptr);
    // Graph misuse is reported, not fatal.
    PlayableGraph g;
    EXPECT_EQ(g.CreatePlayable(nullptr, -1), nullptr);
    EXPECT_EQ(g.CreatePlayable(nullptr, PlayableGraph::kMaxInputCount + 1), nullptr);
    Playable* m = g.CreatePlayable(nullptr, 1);
    Playable* in = g.CreatePlayable(nullptr, 0);
    EXPECT_FALSE(g.Connect(in, m, 1));
    EXPECT_FALSE(g.Connect(m, m, 0));
    EXPECT_TRUE(g.Connect(in, m, 0));
    EXPECT_FALSE(g.Connect(in, m, 0));
    EXPECT_FALSE(g.Connect(m, in, 0));
    EXPECT_EQ(m->GetInput(5), nullptr);
    m->SetInputWeight(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m->GetInputWeight(0), 0.0f);
}

TEST_F(Timeline, TracksWithoutAMixerOrDestroyedArePassedOver) {
    TimelineAsset* a = TimelineAsset::Create();
    Clip(Track(a, "a"), 0, 1);
    NoMixerTrack* none = a->CreateTrack<NoMixerTrack>("none");
    Clip(none, 0, 1);
    RecTrack* b = Track(a, "b");
    Clip(b, 0, 1);
    RecTrack* c = Track(a, "c");
    PlayableDirector* d = Director(a);
    d->Evaluate();
    EXPECT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(Count("start:a"), 0u);  // evaluated by hand: the graph is not started
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const Line& l) {
                                return l.level == engine::LogType::Warning &&
                                       l.text.find("'none' made no mixer") != std::string::npos;
                            }),
              1);
    Object::DestroyImmediate(b);
    d->Evaluate();
    ASSERT_EQ(log.calls.size(), 5u);
    EXPECT_EQ(log.calls[3].track, "a");
    EXPECT_EQ(log.calls[4].track, "c");
    EXPECT_EQ(a->outputTrackCount(), 4);
    EXPECT_EQ(a->GetOutputTracks().size(), 3u);  // live ones only
    EXPECT_TRUE(a->DeleteTrack(c));
    EXPECT_FALSE(a->DeleteTrack(c));
    d->RebuildGraph();
    d->Evaluate();
    ASSERT_EQ(log.calls.size(), 6u);
    EXPECT_EQ(log.calls[5].track, "a");
    EXPECT_EQ(Count("destroy:b"), 1u);  // the old graph's behaviours, the destroyed track's too
    EXPECT_EQ(Count("destroy:c"), 1u);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(Timeline, AMixerMayStopOrDestroyMidFrame) {
    for (Act act : {Act::Stop, Act::DestroyDirector, Act::DestroyAsset, Act::Throw}) {
        SCOPED_TRACE(static_cast<int>(act));
        log = {};
        TimelineAsset* a = TimelineAsset::Create();
        RecTrack* first = Track(a, "a");
        Track(a, "b");
        Clip(first, 0, 1);
        first->act = act;
        PlayableDirector* d = Director(a, DirectorUpdateMode::GameTime);
        d->Play();
        if (act == Act::Throw) {
            // Reported; the next track still runs, and so does the next frame.
            EXPECT_EQ(log.calls.size(), 2u);
            Frame(0.1);
            EXPECT_EQ(log.calls.size(), 4u);
            EXPECT_GE(Errors("mixer failed"), 2u);
            d->Stop();
            continue;
        }
        // The frame ended with the first mixer; the graph went once it returned.
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(Count("destroy:a"), 1u);
        EXPECT_EQ(Count("destroy:b"), 1u);
        EXPECT_EQ(Count("destroy:clip0"), 1u);
        Frame(0.1);
        Frame(0.1);
        EXPECT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(Count("destroy:a"), 1u);
    }
}

const char* kTimeline = R"({"type": "OrrinEngine.Timeline.TimelineAsset",
  "tracks": [
    {"type": "TimelineTests.RecTrack", "name": "Fade", "fields": {"tag": "fade"},
     "clips": [{"start": 0.5, "duration": 1, "displayName": "In",
                "asset": {"type": "TimelineTests.NoteClip", "fields": {"value": 7}}},
               {"start": 2, "asset": {"type": "TimelineTests.NoteClip"}},
               {"start": -1, "duration": 1, "asset": {"type": "TimelineTests.NoteClip"}},
               {"start": 3, "duration": "long"},
               {"start": 4, "duration": 1, "asset": {"type": "TimelineTests.Missing"}},
               {"start": 5, "duration": 1},
               {"start": 1e308, "duration": 1e308}]},
    {"type": "TimelineTests.NoSuchTrack", "name": "Lost"},
    {"type": "TimelineTests.NoteClip", "name": "NotATrack"},
    {"type": "TimelineTests.RecTrack", "name": "Second"}]})";

TEST_F(Timeline, JsonFormLoadsWhatItCanAndReportsTheRest) {
    TimelineAsset* a = TimelineAsset::FromJson(kTimeline, "Intro.playable", "Intro");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "Intro");
    std::vector<TrackAsset*> tracks = a->GetOutputTracks();
    ASSERT_EQ(tracks.size(), 2u);
    auto* fade = dynamic_cast<RecTrack*>(tracks[0]);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->name(), "Fade");
    EXPECT_EQ(fade->tag, "fade");
    EXPECT_EQ(tracks[1]->name(), "Second");
    const auto& clips = fade->GetClips();
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0]->displayName, "In");
    EXPECT_DOUBLE_EQ(clips[0]->start(), 0.5);
    ASSERT_NE(clips[0]->GetAsset<NoteClip>(), nullptr);
    EXPECT_EQ(clips[0]->GetAsset<NoteClip>()->value, 7.0f);
    EXPECT_DOUBLE_EQ(clips[1]->duration(), 2.0);  // the asset's duration when none is stored
    EXPECT_EQ(clips[2]->asset(), nullptr);        // no asset: kept, skipped when evaluated
    EXPECT_EQ(Errors("NoSuchTrack"), 1u);
    EXPECT_EQ(Errors("is not a track class"), 2u);
    EXPECT_EQ(Errors("\"start\""), 1u);
    EXPECT_EQ(Errors("\"duration\""), 1u);
    EXPECT_EQ(Errors("TimelineTests.Missing"), 1u);
    EXPECT_EQ(Errors("past the largest time"), 1u);
    for (auto& r : reports) EXPECT_NE(r.text.find("Intro.playable"), std::string::npos) << r.text;

    PlayableDirector* d = Director(a);
    d->time(1);
    d->Evaluate();
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].weights, (std::vector<float>{1, 0, 0}));

    struct Bad {
        const char* text;
        const char* error;
    };
    for (const Bad& b : {Bad{"[1, 2]", "is a JSON object"}, Bad{"{\"tracks\": ", "is a JSON object"},
                         Bad{R"({"type": "TimelineTests.RecTrack"})", "is not a timeline class"},
                         Bad{R"({"tracks": 5})", "no JSON array"}}) {
        reports.clear();
        TimelineAsset* t = TimelineAsset::FromJson(b.text, "bad.playable");
        EXPECT_EQ(Errors(b.error), 1u) << b.text;
        if (t) {
            EXPECT_EQ(t->outputTrackCount(), 0);
        }
    }
    std::string deep(200, '[');
    deep = "{\"tracks\": " + deep + std::string(200, ']') + "}";
    reports.clear();
    EXPECT_EQ(TimelineAsset::FromJson(deep, "deep.playable"), nullptr);
    EXPECT_EQ(Errors("nests"), 1u);
}

// A timeline file read by the data-asset loader (here from a bundle) takes the
// timeline's own form: its tracks and clips load and play; a damaged file is
// reported and gives nothing, the rest of the bundle still loads.
TEST_F(Timeline, TimelineFilesLoadThroughTheDataAssetLoader) {
    engine::bundle::Builder builder;
    builder.AddText("Assets/Timeline/Intro.asset", kTimeline);
    builder.AddText("Assets/Timeline/Broken.asset", std::string(kTimeline).substr(0, 120));
    builder.AddText("Assets/Timeline/Deep.asset",
                    R"({"type": "OrrinEngine.Timeline.TimelineAsset", "tracks": )" +
                        std::string(100000, '[') + std::string(100000, ']') + "}");
    engine::AssetBundle* b = engine::AssetBundle::LoadFromMemory(builder.Build("timelines"));
    ASSERT_NE(b, nullptr);
    auto* a = b->LoadAsset<TimelineAsset>("Assets/Timeline/Intro.asset");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "Intro");
    ASSERT_EQ(a->outputTrackCount(), 2);
    EXPECT_EQ(a->GetOutputTrack(0)->GetClips().size(), 3u);
    PlayableDirector* d = Director(a);
    d->Evaluate(1.0);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].track, "fade");
    EXPECT_EQ(log.calls[0].weights, (std::vector<float>{1, 0, 0}));
    EXPECT_DOUBLE_EQ(log.calls[0].times[0], 0.5);

    // The generic reader hands the same text to the timeline's reader.
    auto* direct =
        dynamic_cast<TimelineAsset*>(engine::ScriptableObject::FromJson(kTimeline, "Intro.asset", "Again"));
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->outputTrackCount(), 2);

    const size_t before = Errors();
    EXPECT_EQ(b->LoadAsset("Assets/Timeline/Broken.asset"), nullptr);
    EXPECT_EQ(Errors("a data asset is a JSON object"), 1u);
    EXPECT_EQ(b->LoadAsset("Assets/Timeline/Deep.asset"), nullptr);
    EXPECT_EQ(Errors("nests more than"), 1u);
    EXPECT_GE(Errors(), before + 2);
    EXPECT_EQ(b->LoadAsset<TimelineAsset>("Assets/Timeline/Intro.asset"), a);  // still there
}

TEST_F(Timeline, DirectorFromATemplatePlaysOnAwakeWithStoredBindings) {
    TimelineAsset* a = TimelineAsset::FromJson(kTimeline, "Intro.playable");
    reports.clear();
    ASSERT_NE(a, nullptr);
    engine::AssetResolver previous =
        engine::SetAssetResolver([&](std::string_view path, const rt::Type*) -> Object* {
            return path == "Intro.playable" ? a : nullptr;
        });
    const char* doc = R"({"objects": [{"id": 1, "name": "Cutscene",
      "components": [{"id": 3, "type": "OrrinEngine.Playables.PlayableDirector",
                      "fields": {"m_PlayableAsset": {"asset": "Intro.playable"}, "m_WrapMode": 1,
                                 "m_DirectorUpdateMode": 3, "m_InitialTime": 0.5,
                                 "m_SceneBindings": [{"track": "Fade", "value": {"ref": 1}}]}}]}]})";
    engine::Template* tpl = engine::Template::Load(doc, "Cutscene.prefab");
    engine::SetAssetResolver(std::move(previous));
    ASSERT_NE(tpl, nullptr);
    SceneObject* go = engine::Instantiate(tpl);
    ASSERT_NE(go, nullptr);
    auto* d = go->GetComponent<PlayableDirector>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->playableAsset(), a);
    EXPECT_EQ(d->extrapolationMode, DirectorWrapMode::Loop);
    EXPECT_EQ(d->timeUpdateMode, DirectorUpdateMode::Manual);
    EXPECT_EQ(d->state(), PlayState::Playing);  // played on awake
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(d->sceneBindings.Count(), 1u);
    EXPECT_EQ(log.calls[0].bound, go);  // "Fade" bound by name
    EXPECT_EQ(log.calls[1].bound, nullptr);
    d->Stop();
    EXPECT_DOUBLE_EQ(d->time(), 0.5);  // the initial time
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace

namespace {

// Makes another playable of its graph when the graph starts.
struct Spawner : PlayableBehaviour {
    int starts = 0;
    void OnGraphStart(Playable& p) override {
        ++starts;
        p.graph().CreatePlayable<Spawner>(0);
    }
};

}  // namespace

// A playable or graph kept after the director destroyed its graph reads as
// invalid (not freed memory) until the director goes; the next play makes a
// new graph.
TEST_F(Timeline, KeptPlayablesAndGraphsReadInvalidAfterAStop) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t = Track(a, "m");
    Clip(t, 0, 1);
    PlayableDirector* d = Director(a);
    d->Play();
    PlayableGraph* g = d->playableGraph();
    ASSERT_NE(g, nullptr);
    Playable& mixer = *g->GetPlayable(0);
    Playable* clip = mixer.GetInput(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(mixer.IsValid());
    d->Stop();
    EXPECT_EQ(d->playableGraph(), nullptr);
    EXPECT_FALSE(g->IsValid());
    EXPECT_FALSE(g->IsPlaying());
    EXPECT_FALSE(mixer.IsValid());
    EXPECT_FALSE(clip->IsValid());
    EXPECT_EQ(mixer.behaviour(), nullptr);  // freed with its destroy notice sent
    EXPECT_EQ(mixer.GetInputCount(), 0);
    EXPECT_EQ(clip->GetOutput(), nullptr);
    EXPECT_EQ(Count("destroy:m"), 1u);
    EXPECT_EQ(g->CreatePlayable(nullptr), nullptr);
    EXPECT_FALSE(g->Connect(clip, &mixer, 0));
    EXPECT_EQ(Errors("the graph was destroyed"), 2u);
    d->Play();
    ASSERT_NE(d->playableGraph(), nullptr);
    EXPECT_NE(d->playableGraph(), g);
    EXPECT_TRUE(d->playableGraph()->IsValid());
    EXPECT_FALSE(mixer.IsValid());
    // A stop-mode end and a new asset keep the old graph readable too.
    PlayableGraph* second = d->playableGraph();
    d->playableAsset(TimelineAsset::Create());
    EXPECT_FALSE(second->IsValid());
    EXPECT_FALSE(second->GetPlayable(0)->IsValid());
}

// Input i plays the clip its playable was made from, whatever the track's
// list became: a deleted clip's input is passed over, a clip added or given
// a new asset plays from the next build.
TEST_F(Timeline, InputsFollowTheirOwnClipsAfterTheListChanges) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t = Track(a, "m");
    TimelineClip* first = Clip(t, 0, 1);  // A 0..1
    Clip(t, 2, 1);                        // B 2..3
    TimelineClip* last = Clip(t, 4, 1);   // C 4..5
    PlayableDirector* d = Director(a);
    d->Evaluate(0.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{1, 0, 0}));
    ASSERT_TRUE(t->DeleteClip(first));
    d->Evaluate(2.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 1, 0}));
    EXPECT_DOUBLE_EQ(Last().times[1], 0.5);
    EXPECT_DOUBLE_EQ(Last().times[2], -1.5);
    d->Evaluate(4.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 0, 1}));
    // A new clip over 6..7 has no input yet; C given a new asset plays nothing.
    Clip(t, 6, 1);
    last->asset(TrackAsset::NewAsset<NoteClip>());
    d->Evaluate(4.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 0, 0}));
    d->Evaluate(6.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 0, 0}));
    // Rebuilt: the track's clips as they are now.
    d->RebuildGraph();
    d->Evaluate(6.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 0, 1}));
    d->Evaluate(4.5);
    EXPECT_EQ(Last().weights, (std::vector<float>{0, 1, 0}));
}

TEST_F(Timeline, GraphStartNoticesReachThePlayablesThereAtTheStart) {
    PlayableGraph g;
    g.CreatePlayable<Spawner>(0);
    EXPECT_TRUE(g.Play());
    EXPECT_EQ(g.GetPlayableCount(), 2);
    EXPECT_EQ(g.GetPlayable(0)->GetBehaviour<Spawner>()->starts, 1);
    EXPECT_EQ(g.GetPlayable(1)->GetBehaviour<Spawner>()->starts, 0);
}

// Frame ids count per graph from 1; the first play starts at initialTime.
TEST_F(Timeline, FrameIdsCountPerGraphAndTheFirstPlayStartsAtInitialTime) {
    TimelineAsset* a = TimelineAsset::Create();
    RecTrack* t = Track(a, "m");
    Clip(t, 0, 4);
    PlayableDirector* d = Director(a);
    d->initialTime = 2.5;
    d->Play();
    EXPECT_DOUBLE_EQ(Last().directorTime, 2.5);
    EXPECT_EQ(Last().frame, 1u);
    d->Evaluate();
    EXPECT_EQ(Last().frame, 2u);
    d->Stop();
    d->Play();
    EXPECT_EQ(Last().frame, 1u);
    EXPECT_EQ(d->evaluatedFrames(), 3u);
    EXPECT_DOUBLE_EQ(Last().directorTime, 2.5);
    // A time set before the first play wins over initialTime.
    PlayableDirector* e = Director(a);
    e->initialTime = 2.5;
    e->time(1);
    e->Play();
    EXPECT_DOUBLE_EQ(Last().directorTime, 1.0);
}
