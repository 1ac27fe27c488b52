// Timeline clips, tracks and mixers: the clip's progress, the generic
// mixer's blend and hold rules on hand-set frames, each track's write rule
// through a director, the activation track, and a timeline from JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AnimFixture.h"
#include "anim/TimelineTracks.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/timeline/PlayableDirector.h"
#include "engine/timeline/TimelineAsset.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/Image.h"
#include "runtime/Builder.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// Records every value a custom float track sends.
class FloatProbe final : public CustomSetFloat {
public:
    // Filled by SetFloat in call order, so an equality check on it covers the number and the order
    // of the writes as well as their values.
    std::vector<float> values;
    void SetFloat(float value) override { values.push_back(value); }
};

// The static local runs the lambda once per process, so the fixture constructor can call this for
// each test without adding the module a second time.
void RegisterProbe() {
    static const bool done = [] {
        rt::ModuleBuilder m("TimelineTests");
        engine::ComponentClass<FloatProbe>(m, "TimelineTests.FloatProbe").Base<CustomSetFloat>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return true;
    }();
    (void)done;
}

// With the linear easing a clip's value at half its length is the plain midpoint, which keeps the
// expected numbers below easy to work out.
constexpr int32_t kLinear = 1;
// This easing passes its end value before it settles there, so it shows whether a track clamps the
// eased progress or lets the overshoot through.
constexpr int32_t kBackEaseOut = 38;

// Returns the asset, not the TimelineClip that holds its place on the track. Tests that move or
// delete the clip in time reach it through GetClips() instead. The easing is set here in place of
// the asset's own default, which has id 2.
template <class C>
C* Clip(engine::TrackAsset& track, double start, double duration, BaseClip::Type type = BaseClip::Type::All,
        int32_t easing = kLinear) {
    C* asset = engine::TrackAsset::NewAsset<C>();
    asset->type = type;
    asset->easing->type = easing;
    EXPECT_NE(track.CreateClip(asset, start, duration), nullptr);
    return asset;
}
// The asset's start and end are the values at the two ends of the clip, not times; the times are
// the start and duration arguments. V is deduced from both from and to, so the two must have the
// same type, as in 10.0f and 20.0f.
template <class C, class V>
C* ValueClip(engine::TrackAsset& track, double start, double duration, V from, V to,
             BaseClip::Type type = BaseClip::Type::All, int32_t easing = kLinear) {
    C* c = Clip<C>(track, start, duration, type, easing);
    c->start = from;
    c->end = to;
    return c;
}

class TimelineTest : public animtest::AnimTest {
protected:
    // The probe class is registered first, since the last line here adds a component of that
    // class. The update mode is Manual so that frames come from the explicit Evaluate calls in At.
    TimelineTest() {
        RegisterProbe();
        timeline = engine::TimelineAsset::Create("Timeline");
        auto* go = engine::SceneObject::Create("Director");
        director = go->AddComponent<engine::PlayableDirector>();
        director->timeUpdateMode = engine::DirectorUpdateMode::Manual;
        director->playableAsset(timeline);
        probe = engine::SceneObject::Create("Probe")->AddComponent<FloatProbe>();
    }
    // Evaluates the director's frame at `time`.
    void At(double time) {
        // The time is set before Evaluate so that the frame is computed for it. A track created
        // after a graph was already built needs RebuildGraph before this, as the tests that add
        // tracks midway do.
        director->time(time);
        director->Evaluate();
    }
    // Hands over the recorded values and leaves the list empty, so the next check sees only what
    // was sent after this call.
    std::vector<float> Take() { return std::exchange(probe->values, {}); }
    // A new track of class Tr with one linear clip of class C over 0..1 s.
    template <class Tr, class C, class V>
    Tr* ValueClipTrack(V from, V to) {
        // The clip gets the default type All and the linear easing, so at 0.5 s the track writes
        // the midpoint of from and to, and at 1 s it writes to.
        Tr* track = timeline->CreateTrack<Tr>();
        ValueClip<C>(*track, 0, 1, from, to);
        return track;
    }

    engine::TimelineAsset* timeline = nullptr;
    engine::PlayableDirector* director = nullptr;
    FloatProbe* probe = nullptr;
};

// A mixer and its clips' playables in a graph played by the director, with
// the weights, local times and durations set by hand.
struct HandFrame {
    engine::PlayableGraph graph;
    engine::Playable* mixer = nullptr;
    engine::PlayableDirector* director;

    // Mixer input i stands for clip i in the track's own order, and the input count is fixed here.
    // Clips must therefore be on the track before a HandFrame is made.
    HandFrame(engine::PlayableDirector* d, engine::TrackAsset& track, engine::Object* bound)
        : graph(d), director(d) {
        const auto& clips = track.GetClips();
        mixer = track.CreateTrackMixer(graph, bound, static_cast<int32_t>(clips.size()));
        for (size_t i = 0; i < clips.size(); ++i) {
            // A clip without an asset gives no playable. Its input stays unconnected instead of
            // being closed up, so the later inputs keep the index of their clip.
            engine::PlayableAsset* a = clips[i]->asset();
            if (engine::Playable* p = a ? a->CreatePlayable(graph, nullptr) : nullptr)
                graph.Connect(p, mixer, static_cast<int32_t>(i));
        }
    }
    // What a running timeline would work out for one input. localTime counts from the clip's start
    // and is negative before it: a clip starting at 2 has -0.5 at time 1.5.
    struct In {
        float weight;
        double localTime;
        double duration;
    };
    // Inputs are matched to clips by position. The director's time is set along with the local
    // times, so a caller has to pass values that agree with each other.
    void Eval(double time, const std::vector<In>& inputs, engine::Object* bound) {
        director->time(time);
        int32_t i = 0;
        for (const In& in : inputs) {
            mixer->SetInputWeight(i, in.weight);
            // An unconnected input still gets its weight but has no playable to take a time or a
            // duration.
            if (engine::Playable* p = mixer->GetInput(i)) {
                p->SetTime(in.localTime);
                p->SetDuration(in.duration);
            }
            ++i;
        }
        // The behaviour is called directly and the director is not evaluated, so nothing
        // recomputes the weights and times set above before the mixer reads them.
        mixer->behaviour()->ProcessFrame(*mixer, engine::FrameData{}, bound);
    }
};

TEST_F(TimelineTest, ClipProgressAndPlayable) {
    auto* track = timeline->CreateTrack<CustomFloatTrack>("Custom");
    auto* clip = Clip<CustomFloatClip>(*track, 0, 2);
    // The default easing, id 2, after the loop.
    auto* eased = engine::TrackAsset::NewAsset<CustomFloatClip>();
    // Made with NewAsset and not with Clip, which would have replaced the default easing by the
    // linear one.
    EXPECT_EQ(eased->easing->type, 2);
    // 1 s of 2 s is progress 0.5, which the default easing turns into 0.75.
    EXPECT_EQ(eased->GetProgress(1.0f, 2.0f), 0.75f);
    eased->loopType = zel::Animator::LoopType::Yoyo;
    eased->loopCount = 2;
    // Two Yoyo repetitions over 2 s last 1 s each, so 1.5 s is halfway back, progress 0.5. The
    // easing is applied to that looped progress and gives 0.75 again.
    EXPECT_EQ(eased->GetProgress(1.5f, 2.0f), 0.75f);
    eased->easing = nullptr;  // reads as the default
    // The Yoyo loop is still set: 0.5 s is halfway through the first 1 s repetition, so the result
    // is the same 0.75 although the easing object is gone.
    EXPECT_EQ(eased->GetProgress(0.5f, 2.0f), 0.75f);
    // A length of 0 counts as finished, and the easing keeps 1 at 1.
    EXPECT_EQ(eased->GetProgress(0.5f, 0.0f), 1.0f);

    EXPECT_EQ(clip->clipCaps(), engine::ClipCaps::Looping | engine::ClipCaps::Extrapolation |
                                    engine::ClipCaps::ClipIn | engine::ClipCaps::Blending);
    engine::PlayableGraph graph(director);
    engine::Playable* p = clip->CreatePlayable(graph, nullptr);
    ASSERT_NE(p, nullptr);
    // A clip's playable is a leaf: it only carries the behaviour that points back to the clip, and
    // the mixer does the evaluating.
    EXPECT_EQ(p->GetInputCount(), 0);
    ASSERT_NE(p->GetBehaviour<BasePlayableBehaviour>(), nullptr);
    EXPECT_EQ(p->GetBehaviour<BasePlayableBehaviour>()->clip.get(), clip);
    // The input count comes from the argument, not from the track: 3 inputs here, although the
    // track has one clip.
    engine::Playable* m = track->CreateTrackMixer(graph, probe, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetInputCount(), 3);
    ASSERT_NE(m->GetBehaviour<CustomFloatMixBehaviour>(), nullptr);
    EXPECT_EQ(m->GetBehaviour<CustomFloatMixBehaviour>()->track.get(), track);

    auto* curve = engine::TrackAsset::NewAsset<CurveMoveClip>();
    // A curve clip is valid once its path has a point. An empty path and a null path both make it
    // invalid, and neither may crash the check.
    EXPECT_FALSE(curve->isVaild());
    curve->path->points.Add(Vector3(1, 2, 3));
    EXPECT_TRUE(curve->isVaild());
    curve->path = nullptr;
    EXPECT_FALSE(curve->isVaild());
}

// Each row builds a track, runs one hand-set frame and compares everything the probe received.
// Outside its clips the mixer follows the clip type: All holds the start value before and the end
// value after, Range holds neither, and RangAndEnd holds only the end. In a gap the clip that
// ended decides, never the one to come.
TEST_F(TimelineTest, MixerTable) {
    struct Row {
        const char* name;
        // Clips: start, duration, type, from, to (0 duration: a null asset).
        std::vector<std::tuple<double, double, BaseClip::Type, float, float>> clips;
        // In these rows each input's local time is this time minus the clip's start: at 1.5, clips
        // starting at 0 and 2 have 1.5 and -0.5.
        double time;
        std::vector<HandFrame::In> inputs;
        std::vector<float> want;  // empty: nothing written
    };
    using T = BaseClip::Type;
    // The weight is ignored when the mixer has a single input: 10 to 20 at half gives 15 even at
    // weight 0.1. With two or more inputs the blend starts from 0 and each weighted clip is lerped
    // in, so a lone clip at weight 0.5 gives Lerp(0, 15, 0.5) = 7.5.
    const Row rows[] = {
        {"All before", {{1, 1, T::All, 10, 20}}, 0.5, {{0, -0.5, 1}}, {10}},
        {"All inside", {{1, 1, T::All, 10, 20}}, 1.5, {{1, 0.5, 1}}, {15}},
        {"All after", {{1, 1, T::All, 10, 20}}, 3, {{0, 2, 1}}, {20}},
        {"Range before", {{1, 1, T::Range, 10, 20}}, 0.5, {{0, -0.5, 1}}, {}},
        {"Range after", {{1, 1, T::Range, 10, 20}}, 3, {{0, 2, 1}}, {}},
        {"StartAndRange after", {{1, 1, T::StartAndRange, 10, 20}}, 3, {{0, 2, 1}}, {}},
        {"RangAndEnd before", {{1, 1, T::RangAndEnd, 10, 20}}, 0.5, {{0, -0.5, 1}}, {}},
        {"one clip at weight 0.1", {{1, 1, T::All, 10, 20}}, 1.5, {{0.1f, 0.5, 1}}, {15}},
        {"gap RangAndEnd",
         {{0, 1, T::RangAndEnd, 10, 20}, {2, 1, T::All, 30, 40}},
         1.5,
         {{0, 1.5, 1}, {0, -0.5, 1}},
         {20}},
        {"gap All", {{0, 1, T::All, 10, 20}, {2, 1, T::All, 30, 40}}, 1.5, {{0, 1.5, 1}, {0, -0.5, 1}}, {20}},
        {"gap: never the next start",
         {{0, 1, T::StartAndRange, 10, 20}, {2, 1, T::All, 30, 40}},
         1.5,
         {{0, 1.5, 1}, {0, -0.5, 1}},
         {}},
        {"before the first: its start",
         {{1, 1, T::All, 10, 20}, {3, 1, T::All, 30, 40}},
         0.5,
         {{0, -0.5, 1}, {0, -2.5, 1}},
         {10}},
        {"after the last: its end",
         {{1, 1, T::All, 10, 20}, {3, 1, T::All, 30, 40}},
         5,
         {{0, 4, 1}, {0, 2, 1}},
         {40}},
        {"after the last, Range",
         {{1, 1, T::All, 10, 20}, {3, 1, T::Range, 30, 40}},
         5,
         {{0, 4, 1}, {0, 2, 1}},
         {}},
        {"clips out of order sort by start",
         {{3, 1, T::All, 30, 40}, {1, 1, T::All, 10, 20}},
         2.5,
         {{0, -0.5, 1}, {0, 1.5, 1}},
         {20}},
        {"equal starts keep the track's order",
         {{1, 1, T::All, 10, 20}, {1, 1, T::All, 30, 40}},
         3,
         {{0, 2, 1}, {0, 2, 1}},
         {40}},
        {"lone clip at 0.5 of two",
         {{0, 1, T::All, 10, 20}, {2, 1, T::All, 30, 40}},
         0.5,
         {{0.5f, 0.5, 1}, {0, -1.5, 1}},
         {7.5f}},
        {"overlap blends",
         {{0, 2, T::All, 10, 20}, {1, 2, T::All, 30, 40}},
         1.5,
         // acc = Lerp(0, 17.5, 0.25) = 4.375, then Lerp(4.375, 32.5, 0.75)
         {{0.25f, 1.5, 2}, {0.75f, 0.5, 2}},
         {4.375f + (32.5f - 4.375f) * 0.75f}},
        {"missing clip skipped",
         {{0, 1, T::All, 0, 0}, {0, 1, T::All, 10, 20}},
         0.5,
         {{1, 0.5, 1}, {1, 0.5, 1}},
         {15}},
    };
    // Each row gets a track of its own. The director is never evaluated here, so the tracks of
    // earlier rows cannot send anything to the probe.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* track = timeline->CreateTrack<CustomFloatTrack>(row.name);
        for (auto [start, duration, type, from, to] : row.clips) {
            // From and to both 0 mark a clip without an asset. A real clip from 0 to 0 can
            // therefore not be written in this table.
            if (from == 0 && to == 0)
                track->CreateClip(nullptr, start, duration);
            else
                ValueClip<CustomFloatClip>(*track, start, duration, from, to, type);
        }
        HandFrame f(director, *track, probe);
        f.Eval(row.time, row.inputs, probe);
        // Take also empties the probe for the next row. An empty want demands that SetFloat was
        // not called at all, which is stricter than a write of 0.
        EXPECT_EQ(Take(), row.want);
    }
}

// Two kinds of input must leave the target alone: a clip of the track's own class whose path has
// no points, and a clip of a class this track does not play.
TEST_F(TimelineTest, MixerSkipsClipsOfAnotherClassAndInvalidOnes) {
    auto* track = timeline->CreateTrack<CurveMoveTrack>("Curve");
    auto* go = engine::SceneObject::Create("Mover");
    // A position no clip here would produce, so any write shows.
    go->transform()->position(Vector3(7, 7, 7));
    auto* empty = Clip<CurveMoveClip>(*track, 0, 1);
    auto* other = engine::TrackAsset::NewAsset<PositionMoveClip>();
    track->CreateClip(other, 1, 1);
    HandFrame f(director, *track, go->transform());
    // Both inputs have weight 1, so it is their class or validity that keeps them out, not their
    // weight.
    f.Eval(0.5, {{1, 0.5, 1}, {1, -0.5, 1}}, go->transform());
    EXPECT_EQ(go->transform()->position(), Vector3(7, 7, 7));
    // In the hold rule too.
    f.Eval(3, {{0, 3, 1}, {0, 2, 1}}, go->transform());
    EXPECT_EQ(go->transform()->position(), Vector3(7, 7, 7));
    // The points are added after two frames have run. The next frame picks them up, so validity is
    // checked per frame and not remembered by the mixer.
    empty->path->points.Add(Vector3(1, 0, 0));
    empty->path->points.Add(Vector3(3, 0, 0));
    f.Eval(0.5, {{1, 0.5, 1}, {0, -0.5, 1}}, go->transform());
    // A lone input of two at weight 1 writes the clip's point.
    EXPECT_EQ(go->transform()->position(), Vector3(2, 0, 0));
    // A bound object of another class: nothing.
    f.Eval(0.25, {{1, 0.25, 1}, {0, -0.5, 1}}, probe);
    // At 0.25 the point on the path would be (1.5, 0, 0), so a write that slipped through would
    // move the target off (2, 0, 0).
    EXPECT_EQ(go->transform()->position(), Vector3(2, 0, 0));
    f.Eval(0.25, {{1, 0.25, 1}, {0, -0.5, 1}}, nullptr);
    EXPECT_EQ(go->transform()->position(), Vector3(2, 0, 0));
}

TEST_F(TimelineTest, PathThatCannotGiveAPointIsLoggedOnce) {
    auto* track = timeline->CreateTrack<CurveMoveTrack>("Curve");
    auto* clip = Clip<CurveMoveClip>(*track, 0, 1);
    // One waypoint on an open linear path: valid, but no point inside 0..1.
    clip->path->points.Add(Vector3(1, 1, 1));
    auto* go = engine::SceneObject::Create("Mover");
    go->transform()->position(Vector3(5, 5, 5));
    director->SetGenericBinding(track, go->transform());
    // Two frames fail in the same way but leave one log entry, so a broken clip does not fill the
    // log at frame rate.
    At(0.5);
    At(0.6);
    // The failed evaluation must not write a default point such as the origin either; the target
    // keeps its place.
    EXPECT_EQ(go->transform()->position(), Vector3(5, 5, 5));
    EXPECT_EQ(log.Errors("could not be evaluated"), 1u);
}

TEST_F(TimelineTest, HoldRuleFollowsClipEdits) {
    auto* track = timeline->CreateTrack<CustomFloatTrack>("Edits");
    ValueClip<CustomFloatClip>(*track, 0, 1, 10.0f, 20.0f);
    ValueClip<CustomFloatClip>(*track, 2, 1, 30.0f, 40.0f);
    HandFrame f(director, *track, probe);
    // At 1.5 the first clip has ended and its end 20 holds; at 3.5 both have ended and the later
    // one's 40 holds.
    f.Eval(1.5, {{0, 1.5, 1}, {0, -0.5, 1}}, probe);
    f.Eval(3.5, {{0, 3.5, 1}, {0, 1.5, 1}}, probe);
    EXPECT_EQ(Take(), (std::vector<float>{20, 40}));
    // The second clip moves before the first: the sorted list is made again.
    track->GetClips()[1]->start(0.5);
    track->GetClips()[0]->start(3);
    // The second clip now covers 0.5 to 1.5 and the first 3 to 4. Time 2 falls in the gap between
    // them, so the second clip's end, 40, holds.
    f.Eval(2, {{0, -1, 1}, {0, 1.5, 1}}, probe);
    EXPECT_EQ(Take(), (std::vector<float>{40}));
}

// The mixer keeps each input's clip between frames: a clip destroyed or a
// behaviour pointed at another clip shows at the next frame.
TEST_F(TimelineTest, MixerFollowsClipsDestroyedOrReplacedBetweenFrames) {
    auto* track = timeline->CreateTrack<CustomFloatTrack>("Kept");
    auto* first = ValueClip<CustomFloatClip>(*track, 0, 1, 10.0f, 20.0f);
    ValueClip<CustomFloatClip>(*track, 0, 1, 30.0f, 40.0f);
    HandFrame f(director, *track, probe);
    f.Eval(0.5, {{0.5f, 0.5, 1}, {1, 0.5, 1}}, probe);
    EXPECT_EQ(Take(), (std::vector<float>{35}));  // Lerp(Lerp(0, 15, 0.5), 35, 1)
    // The second input's behaviour now plays the first clip.
    auto* b = f.mixer->GetInput(1)->GetBehaviour<BasePlayableBehaviour>();
    ASSERT_NE(b, nullptr);
    // The swap happens behind the mixer's back, with no graph rebuild. Both inputs now give 15:
    // Lerp(0, 15, 0.5) = 7.5, then Lerp(7.5, 15, 1) = 15.
    b->clip = engine::Handle<BaseClip>(first);
    f.Eval(0.5, {{0.5f, 0.5, 1}, {1, 0.5, 1}}, probe);
    EXPECT_EQ(Take(), (std::vector<float>{15}));
    // The first clip destroyed: both inputs are skipped, and the hold rule
    // writes the end of the track's last clip started (the second, 40).
    engine::Object::DestroyImmediate(first);
    // The second clip is still on the track although no input plays it any more. The hold rule
    // goes through the track's clips, which is how it still finds the 40.
    f.Eval(0.5, {{0.5f, 0.5, 1}, {1, 0.5, 1}}, probe);
    EXPECT_EQ(Take(), (std::vector<float>{40}));
}

TEST_F(TimelineTest, ThrowingEasingIsLoggedOnceAndWritesNothing) {
    auto* track = timeline->CreateTrack<CustomFloatTrack>("Bad");
    auto* c = ValueClip<CustomFloatClip>(*track, 0, 1, 10.0f, 20.0f);
    // The clip's evaluation throws on this easing id. The exception has to stop inside the mixer
    // and not reach the caller of Evaluate.
    c->easing->type = 99;
    director->SetGenericBinding(track, probe);
    At(0.5);
    At(0.6);
    // Type All would hold a value outside the clip, but a failure inside it is not replaced by a
    // held value.
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(log.Errors("could not be evaluated"), 1u);
}

// A clip whose evaluation throws is skipped alone: the others still blend.
TEST_F(TimelineTest, ThrowingClipIsSkippedAndTheOthersBlend) {
    auto* track = timeline->CreateTrack<CustomFloatTrack>("Mixed");
    auto* bad = ValueClip<CustomFloatClip>(*track, 0, 2, 10.0f, 20.0f);  // 0..2
    bad->easing->type = 99;
    ValueClip<CustomFloatClip>(*track, 1, 2, 30.0f, 40.0f);  // 1..3, overlapping over 1..2
    director->SetGenericBinding(track, probe);
    At(1.5);  // both at weight 0.5; the good clip at 0.5 of 2 s: 32.5
    At(1.5);
    // The good clip is 0.5 s into 2 s: 30 + 10 * 0.25 = 32.5. The skipped clip's weight is not
    // handed to it, so the blend is Lerp(0, 32.5, 0.5) = 16.25, once for each frame.
    EXPECT_EQ(Take(), (std::vector<float>{16.25f, 16.25f}));
    EXPECT_EQ(log.Errors("could not be evaluated"), 1u);
}

// Deleting a clip while the graph lives: every other input keeps its own
// clip's timing.
TEST_F(TimelineTest, DeletedClipLeavesTheOthersOnTheirOwnTimes) {
    auto* track = timeline->CreateTrack<CustomFloatTrack>("Custom");
    ValueClip<CustomFloatClip>(*track, 0, 1, 10.0f, 20.0f);
    ValueClip<CustomFloatClip>(*track, 2, 1, 30.0f, 40.0f);
    ValueClip<CustomFloatClip>(*track, 4, 1, 50.0f, 60.0f);
    director->SetGenericBinding(track, probe);
    // This frame builds the graph with three inputs. It must come before the deletion, or the
    // graph would be made for two clips and there would be nothing to keep apart.
    At(0.5);
    // The remaining clips move down one place in the track's list while the mixer's inputs stay
    // where they are. Timing looked up by list position would give each input its neighbour's
    // times.
    ASSERT_TRUE(track->DeleteClip(track->GetClips()[0]));
    At(2.5);
    At(4.5);
    // Each frame falls in the middle of one clip, so each value is that clip's midpoint.
    EXPECT_EQ(Take(), (std::vector<float>{15, 35, 55}));
}

// Checks what each track class writes to its target. The first two cases compare clamping between
// world and local position; the table then runs one track at a time through the director.
TEST_F(TimelineTest, TracksTable) {
    auto* go = engine::SceneObject::Create("Target");
    engine::Transform* t = go->transform();
    auto* cam = engine::SceneObject::Create("Camera")->AddComponent<engine::Camera>();
    auto* ui = engine::SceneObject::CreateUI("UI");
    // A UI object's transform is a RectTransform, which the rect tracks need as their bound
    // object.
    auto* rect = dynamic_cast<engine::RectTransform*>(ui->transform());
    ASSERT_NE(rect, nullptr);
    auto* group = ui->AddComponent<engine::CanvasGroup>();
    auto* image = ui->AddComponent<engine::Image>();

    auto bind = [&](engine::TrackAsset* track, engine::Object* o) { director->SetGenericBinding(track, o); };
    // BackEaseOut passes the end on world positions, not on local ones.
    auto* pos = timeline->CreateTrack<PositionMoveTrack>("Pos");
    ValueClip<PositionMoveClip>(*pos, 0, 1, Vector3(0, 0, 0), Vector3(10, 0, 0), BaseClip::Type::All,
                                kBackEaseOut);
    bind(pos, t);
    At(0.5);
    EXPECT_GT(t->position().x, 10.0f);
    // Without this the world position track would keep moving the same transform while the local
    // one is checked.
    director->ClearGenericBinding(pos);
    auto* local = timeline->CreateTrack<LocalPositionMoveTrack>("Local");
    ValueClip<LocalPositionMoveClip>(*local, 0, 1, Vector3(0, 0, 0), Vector3(10, 0, 0), BaseClip::Type::All,
                                     kBackEaseOut);
    bind(local, t);
    // The graph was built by the frame above, before the local track existed, so it has to be made
    // again to include it.
    director->RebuildGraph();
    At(0.5);
    // The eased progress is above 1 at this time, and the local track stops at the end value
    // exactly.
    EXPECT_EQ(t->localPosition(), Vector3(10, 0, 0));
    director->ClearGenericBinding(local);

    // build creates and binds the track, then the frame at time is evaluated, then check reads the
    // target.
    struct Row {
        const char* name;
        std::function<void()> build;
        double time;
        std::function<void()> check;
    };
    // Different values per axis let the single-axis rows show that the other axes are kept. The
    // rotation stays as set here until the EulerAnglesZTrack row.
    t->localScale(Vector3(5, 6, 7));
    t->eulerAngles(Vector3(10, 20, 30));
    const Row rows[] = {
        {"LocalScaleTrack", [&] { bind(ValueClipTrack<LocalScaleTrack, LocalScaleClip>(1.0f, 2.0f), t); }, 1,
         [&] { EXPECT_EQ(t->localScale(), Vector3(2, 2, 2)); }},
        {"LocalScaleYTrack",
         [&] {
             // The row before left the scale at (2, 2, 2), so the distinct values are set again.
             t->localScale(Vector3(5, 6, 7));
             bind(ValueClipTrack<LocalScaleYTrack, LocalScaleYClip>(1.0f, 3.0f), t);
         },
         1, [&] { EXPECT_EQ(t->localScale(), Vector3(5, 3, 7)); }},
        {"EulerAnglesZTrack",
         [&] { bind(ValueClipTrack<EulerAnglesZTrack, EulerAnglesZClip>(0.0f, 45.0f), t); }, 1,
         [&] {
             // Only z is driven: x and y must still be the 10 and 20 set before the table. The
             // angles are compared within a tolerance, not exactly.
             const Vector3 e = t->eulerAngles();
             EXPECT_NEAR(e.x, 10, 1e-3);
             EXPECT_NEAR(e.y, 20, 1e-3);
             EXPECT_NEAR(e.z, 45, 1e-3);
         }},
        {"RTAnchoredPositionTrack",
         [&] {
             // z starts at 9 to show that the two-component track also puts it to 0 instead of
             // keeping it.
             rect->position(Vector3(0, 0, 9));
             bind(ValueClipTrack<RTAnchoredPositionTrack, RTAnchoredPositionClip>(Vector2(0, 0),
                                                                                  Vector2(4, 6)),
                  rect);
         },
         0.5, [&] { EXPECT_EQ(rect->position(), Vector3(2, 3, 0)); }},
        {"RTSizeTrack",
         [&] { bind(ValueClipTrack<RTSizeTrack, RTSizeClip>(Vector2(10, 10), Vector2(30, 50)), rect); }, 0.5,
         [&] { EXPECT_EQ(rect->sizeDelta(), Vector2(20, 30)); }},
        {"CameraOrthographicSizeTrack",
         [&] {
             bind(ValueClipTrack<CameraOrthographicSizeTrack, CameraOrthographicSizeClip>(2.0f, 4.0f), cam);
         },
         0.5, [&] { EXPECT_EQ(cam->orthographicSize(), 3.0f); }},
        {"CameraFieldOfViewTrack",
         [&] { bind(ValueClipTrack<CameraFieldOfViewTrack, CameraFieldOfViewClip>(30.0f, 90.0f), cam); }, 0.5,
         [&] { EXPECT_EQ(cam->fieldOfView(), 60.0f); }},
        {"CanvasGroupTrack",
         [&] { bind(ValueClipTrack<CanvasGroupTrack, CanvasGroupAlphaClip>(0.0f, 1.0f), group); }, 0.25,
         [&] { EXPECT_EQ(group->alpha(), 0.25f); }},
        {"GraphColorTrack",
         [&] {
             // All four components blend, alpha included: halfway from 0 to 1 it is 0.5.
             bind(ValueClipTrack<GraphColorTrack, GraphColorClip>(engine::Color(0, 0, 0, 0),
                                                                  engine::Color(1, 0.5f, 0, 1)),
                  image);
         },
         0.5, [&] { EXPECT_EQ(image->color(), engine::Color(0.5f, 0.25f, 0, 0.5f)); }},
        {"LocalScaleXYZTrack",
         [&] {
             bind(ValueClipTrack<LocalScaleXYZTrack, LocalScaleXYZClip>(Vector3(1, 1, 1), Vector3(3, 5, 7)),
                  t);
         },
         0.5, [&] { EXPECT_EQ(t->localScale(), Vector3(2, 3, 4)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Earlier rows bind the same transform, so their tracks must be gone before this row's
        // frame.
        for (engine::TrackAsset* old : timeline->GetOutputTracks()) timeline->DeleteTrack(old);
        row.build();
        // Comes after build, so that the graph contains the new track, and before At, which
        // evaluates it.
        director->RebuildGraph();
        At(row.time);
        row.check();
    }
}

TEST_F(TimelineTest, CustomFloatOncePerFrameUnclamped) {
    auto* track = timeline->CreateTrack<CustomFloatTrack>("Custom");
    ValueClip<CustomFloatClip>(*track, 0, 1, 0.0f, 10.0f, BaseClip::Type::Range, kBackEaseOut);
    director->SetGenericBinding(track, probe);
    At(0.5);
    At(0.75);
    At(2);  // after a Range clip: nothing
    const std::vector<float> got = Take();
    // Three frames give two values: one write per frame inside the clip, and none at 2 s, since a
    // Range clip holds nothing after its end.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_GT(got[1], 10.0f);  // the overshoot reaches the receiver
    // From 0 to 10 the value is ten times the eased progress, with no clamp between the easing and
    // the receiver.
    EXPECT_EQ(got[0], 10.0f * zel::Animator::Easing::Get(kBackEaseOut, 0.5f));
}

TEST_F(TimelineTest, CurveMoveFollowsPathPoint) {
    auto* track = timeline->CreateTrack<CurveMoveTrack>("Curve");
    auto* clip = Clip<CurveMoveClip>(*track, 0, 2);
    clip->path->pathType = zel::Animator::PathType::CatmullRom;
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(4, 0, 0)}) clip->path->points.Add(p);
    auto* go = engine::SceneObject::Create("Mover");
    auto* parent = engine::SceneObject::Create("Parent");
    // The parent's offset makes world and local position differ by 100 in x, so a track writing
    // the wrong one of the two cannot pass.
    parent->transform()->position(Vector3(100, 0, 0));
    go->transform()->SetParent(parent->transform());
    director->SetGenericBinding(track, go->transform());
    At(0.5);
    // A separate path with the same type and points gives the expected position without going
    // through the clip or the mixer.
    auto probePath = rt::New<zel::Animator::Path>();
    probePath->pathType = zel::Animator::PathType::CatmullRom;
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(4, 0, 0)}) probePath->points.Add(p);
    probePath->Check();
    // 0.5 s into a 2 s clip is progress 0.25, unchanged by the linear easing.
    const Vector3 want = probePath->GetPoint(0.25f);
    EXPECT_EQ(go->transform()->position(), want);
    // The local form writes the same point as local position.
    auto* localTrack = timeline->CreateTrack<LocalCurveMoveTrack>("LocalCurve");
    // The same clip asset goes on a second track, so both forms evaluate one path and differ only
    // in what they write.
    localTrack->CreateClip(clip, 0, 2);
    // The world track is unbound so that it does not write to the same transform in the frame
    // below.
    director->ClearGenericBinding(track);
    director->SetGenericBinding(localTrack, go->transform());
    director->RebuildGraph();
    At(0.5);
    EXPECT_EQ(go->transform()->localPosition(), want);
}

TEST_F(TimelineTest, ActivationTrack) {
    using State = BehaviourActivationTrack::PostPlaybackState;
    // initial is whether the component is enabled before the first frame; wantAfter is what Stop
    // must leave behind.
    struct Row {
        State state;
        bool initial;
        bool wantAfter;
    };
    // Played through the clip, then stopped while inside it (the component on).
    const Row rows[] = {{State::LeaveAsIs, false, true},
                        {State::Revert, false, false},
                        {State::Revert, true, true},
                        {State::Active, false, true},
                        {State::Inactive, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.state));
        for (engine::TrackAsset* old : timeline->GetOutputTracks()) timeline->DeleteTrack(old);
        auto* track = timeline->CreateTrack<BehaviourActivationTrack>("Switch");
        EXPECT_EQ(track->postPlaybackState(), State::LeaveAsIs);
        track->postPlaybackState(row.state);
        engine::TimelineClip* clip =
            track->CreateClip(engine::TrackAsset::NewAsset<BehaviourActivationPlayableAsset>(), 1, 1);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->displayName, "Active");
        // Set before the first frame, because Revert goes back to the state the component had
        // then.
        probe->enabled(row.initial);
        director->SetGenericBinding(track, probe);
        EXPECT_EQ(track->GetBehaviourBinding(director), probe);
        // The clip covers 1 to 2. Before it the component is switched off, whatever its initial
        // state was.
        At(0.5);
        EXPECT_FALSE(probe->enabled());
        // The track points to its mixer while the graph lives and must drop the pointer on Stop,
        // checked below, since the mixer does not outlive the graph.
        ASSERT_NE(track->m_ActivationMixer(), nullptr);
        At(1.5);
        EXPECT_TRUE(probe->enabled());
        // Stopped inside the clip, with the component on. LeaveAsIs keeps it on, Revert restores
        // initial, and Active and Inactive force their own state.
        director->Stop();
        EXPECT_EQ(probe->enabled(), row.wantAfter);
        EXPECT_EQ(track->m_ActivationMixer(), nullptr);
    }
}

TEST_F(TimelineTest, ActivationStateFollowsTrackWhileMixerLives) {
    auto* track = timeline->CreateTrack<BehaviourActivationTrack>("Switch");
    track->CreateClip(engine::TrackAsset::NewAsset<BehaviourActivationPlayableAsset>(), 0, 1);
    director->SetGenericBinding(track, probe);
    At(0.5);
    BehaviourActivationMixerPlayable* mixer = track->m_ActivationMixer();
    ASSERT_NE(mixer, nullptr);
    // The setter passes the new state on to the live mixer at once, without a rebuild.
    track->postPlaybackState(BehaviourActivationTrack::PostPlaybackState::Inactive);
    EXPECT_EQ(mixer->m_PostPlaybackState, BehaviourActivationTrack::PostPlaybackState::Inactive);
    // Writing the field goes round the setter, as loading a field by name would, so
    // UpdateTrackMode is called to bring the mixer into line.
    track->m_PostPlaybackState = BehaviourActivationTrack::PostPlaybackState::Revert;
    track->UpdateTrackMode();
    EXPECT_EQ(mixer->m_PostPlaybackState, BehaviourActivationTrack::PostPlaybackState::Revert);
    // A binding that is no behaviour: none, and nothing switched.
    director->SetGenericBinding(track, probe->sceneObject());
    EXPECT_EQ(track->GetBehaviourBinding(director), nullptr);
    // A null director gives no binding and must not be dereferenced.
    EXPECT_EQ(track->GetBehaviourBinding(nullptr), nullptr);
}

TEST_F(TimelineTest, UnboundAndDestroyedTargetsWriteNothing) {
    auto* track = timeline->CreateTrack<LocalScaleTrack>("Scale");
    ValueClip<LocalScaleClip>(*track, 0, 1, 1.0f, 3.0f);
    // With nothing bound the frame has to pass without a write or an error. It also builds the
    // graph, so the binding below is made on a graph that already runs.
    At(0.5);  // unbound
    auto* go = engine::SceneObject::Create("Target");
    director->SetGenericBinding(track, go->transform());
    // The new binding is seen without RebuildGraph: scale 1 to 3 at half is 2 on each axis.
    At(0.5);
    EXPECT_EQ(go->transform()->localScale(), Vector3(2, 2, 2));
    engine::Object::DestroyImmediate(go);
    // The binding still refers to the destroyed object. The track treats it like an unbound one,
    // and the count below confirms that no error is logged.
    At(0.75);
    EXPECT_EQ(log.Errors("could not be evaluated"), 0u);
}

TEST_F(TimelineTest, EveryTrackAndClipIsRegisteredWithItsFields) {
    // Each prefix is joined with "Track" below. Classes that do not go through the factory check
    // are listed by full name further down.
    const char* prefixes[] = {"CameraFieldOfView", "CameraOrthographicSize", "EulerAnglesX", "EulerAnglesY",
                              "EulerAnglesZ", "LocalEulerAnglesX", "LocalEulerAnglesY", "LocalEulerAnglesZ",
                              "LocalScale", "LocalScaleX", "LocalScaleY", "LocalScaleZ", "LocalScaleXYZ",
                              "GraphColor", "RTAnchoredPosition", "RTSize", "PositionMove", "LocalPositionMove",
                              "EulerAngles", "LocalEulerAngles", "CustomFloat"};
    auto& registry = rt::Registry::Instance();
    for (const char* p : prefixes) {
        const rt::Type* track = registry.FindType(std::string(p) + "Track");
        ASSERT_NE(track, nullptr) << p;
        // Being registered is not enough: a track class without a factory is reported as abstract
        // and cannot be created, as TimelineFromJson shows.
        EXPECT_NE(engine::FindDataAssetFactory(track), nullptr) << p;
    }
    const char* clips[] = {"CameraFieldOfViewClip", "CameraOrthographicSizeClip", "CanvasGroupAlphaClip",
                           "CustomFloatClip", "GraphColorClip", "RTAnchoredPositionClip", "RTSizeClip",
                           "PositionMoveClip", "LocalPositionMoveClip", "EulerAnglesClip", "LocalEulerAnglesClip",
                           "LocalScaleXYZClip", "LocalScaleClip", "LocalScaleYClip", "EulerAnglesZClip"};
    for (const char* c : clips) {
        const rt::Type* t = registry.FindType(c);
        ASSERT_NE(t, nullptr) << c;
        // JSON assets set these fields by name, so renaming one in the registration would break
        // stored timelines.
        for (const char* f : {"start", "end", "loopType", "easing", "loopCount", "type"})
            EXPECT_NE(t->GetField(f), nullptr) << c << "." << f;
    }
    // Nested types are registered as the outer name, a plus sign and the inner name.
    for (const char* name : {"CanvasGroupTrack", "CurveMoveTrack", "LocalCurveMoveTrack", "BehaviourActivationTrack",
                             "BehaviourActivationPlayableAsset", "CurveMoveClip", "CustomSetFloat", "BaseClip+Type",
                             "BehaviourActivationTrack+PostPlaybackState"})
        EXPECT_NE(registry.FindType(name), nullptr) << name;
    EXPECT_NE(registry.FindType("CurveMoveClip")->GetField("path"), nullptr);
    EXPECT_NE(registry.FindType("BehaviourActivationTrack")->GetField("m_PostPlaybackState"), nullptr);
    // Mistakes made while registering are collected in the registry, so this covers classes not
    // named above too.
    EXPECT_TRUE(registry.FrameworkErrors().empty());
}

TEST_F(TimelineTest, TimelineFromJson) {
    // The clip's own start and duration are times in seconds; the start and end under fields are
    // the values it blends. Enum fields are given as numbers: here type 1 is Range, loopType 2 is
    // Yoyo and m_PostPlaybackState 2 is Revert, as the checks below confirm.
    const char* json = R"({"type": "OrrinEngine.Timeline.TimelineAsset", "tracks": [
        {"type": "CustomFloatTrack", "name": "Custom", "clips": [
            {"start": 1, "duration": 2, "asset": {"type": "CustomFloatClip", "fields": {
                "start": 4, "end": 8, "type": 1, "loopType": 2, "loopCount": 2, "easing": {"type": 1}}}}]},
        {"type": "NoSuchTrack", "name": "Lost", "clips": []},
        {"type": "BaseTrack", "name": "Abstract", "clips": []},
        {"type": "BehaviourActivationTrack", "name": "Switch", "fields": {"m_PostPlaybackState": 2}, "clips": [
            {"start": 1, "duration": 2, "asset": {"type": "BehaviourActivationPlayableAsset"}}]}]})";
    engine::TimelineAsset* loaded = engine::TimelineAsset::FromJson(json, "test.playable", "Loaded");
    // The unknown track class is logged and left out; the rest loads.
    EXPECT_EQ(Errors("'NoSuchTrack' is not a track class"), 1u);
    // A registered track class without a factory is named abstract, not foreign.
    EXPECT_EQ(Errors("'BaseTrack' is abstract (it has no factory)"), 1u);
    EXPECT_EQ(Errors("'BaseTrack' is not"), 0u);
    // Creating the track from code is refused for the same reason as loading it, with a null
    // result and its own log entry.
    EXPECT_EQ(timeline->CreateTrack(rt::Registry::Instance().FindType("BaseTrack")), nullptr);
    EXPECT_EQ(Errors("CreateTrack: 'BaseTrack' is abstract (it has no factory)"), 1u);
    ASSERT_NE(loaded, nullptr);
    // Four tracks in the text, two loaded. The rejected ones leave no empty places, so the
    // activation track is at index 1.
    ASSERT_EQ(loaded->outputTrackCount(), 2);
    auto* custom = dynamic_cast<CustomFloatTrack*>(loaded->GetOutputTrack(0));
    auto* toggle = dynamic_cast<BehaviourActivationTrack*>(loaded->GetOutputTrack(1));
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->m_PostPlaybackState, BehaviourActivationTrack::PostPlaybackState::Revert);
    auto* clip = custom->GetClips()[0]->GetAsset<CustomFloatClip>();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->type, BaseClip::Type::Range);
    EXPECT_EQ(clip->loopType, zel::Animator::LoopType::Yoyo);

    // The activation track gets a second probe, so that switching it off does not disable the one
    // that records the floats.
    auto* other = engine::SceneObject::Create("Other")->AddComponent<FloatProbe>();
    director->playableAsset(loaded);
    director->SetGenericBinding(custom, probe);
    director->SetGenericBinding(toggle, other);
    // Yoyo twice over 2 s from 1 s: at 2.5 s the second repetition is half back.
    for (double time : {0.5, 1.5, 2.0, 2.5, 3.5}) At(time);
    // The clip runs from 1 to 3, and 0.5 and 3.5 send nothing because its type is Range. At 1.5
    // progress is 0.5, so 4 + 4 * 0.5 = 6; at 2.0 it peaks at 8; at 2.5 it is back at 6.
    EXPECT_EQ(Take(), (std::vector<float>{6, 8, 6}));
    // The last frame, at 3.5, was past the clip, so the component is off until the frame at 2
    // switches it on again.
    EXPECT_FALSE(other->enabled());
    At(2);
    EXPECT_TRUE(other->enabled());
    director->Stop();
    EXPECT_TRUE(other->enabled());  // Revert: it was on before the first frame
}

}  // namespace
