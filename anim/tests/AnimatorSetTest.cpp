// The set tree's sampling, the play state machine, the builders and the
// stored form of sets, on sets read from documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimFixture.h"
#include "anim/ValueSteps.h"

namespace {

using animtest::Probe;
using zel::Animator::AnimatorSet;
using zel::Animator::LoopType;
using zel::Animator::UpdateFactory;

// A document: "Root" (id 1) with the set (id 2) and the probes; `data` is
// the set's animatorData, `probes` more components, `extra` more set fields.
std::string Doc(const std::string& data, const std::string& probes, const std::string& extra = "\"stateByEnable\": 0",
                const std::string& children = "") {
    // The set and the probes share one components array, so steps can be referred to by component
    // id. Empty data leaves animatorData out altogether instead of writing an empty tree. Passing
    // extra replaces the default, so a caller that wants no play on enable has to state
    // "stateByEnable": 0 itself.
    return R"({"objects": [{"id": 1, "name": "Root", "components": [
        {"id": 2, "type": "zel.Animator.AnimatorSet", "fields": {)" +
           extra + (data.empty() ? "" : ", \"animatorData\": " + data) + "}}" + (probes.empty() ? "" : ", " + probes) +
           "]" + (children.empty() ? "" : ", \"children\": [" + children + "]") + "}]}";
}
// A probe component with linear easing.
std::string ProbeC(int id, const std::string& fields) {
    // The easing is written first and followed by a comma, so fields must hold at least one field
    // or the JSON ends in a stray comma.
    return R"({"id": )" + std::to_string(id) + R"(, "type": "AnimTests.Probe", "fields": {"easing": {"type": 1}, )" +
           fields + "}}";
}
// One section over Root holding lists of step ids.
std::string Section(const std::string& lists, const std::string& extra = "") {
    // Here extra goes in front of "instances" and has to bring its own trailing comma, as
    // "endDelay": 0.5, does. The one target is id 1, the Root object that also carries the set.
    return R"({)" + extra + R"("instances": [{"targets": [{"go": {"ref": 1}}], "steps": [)" + lists + "]}]}";
}
// Takes several refs joined by commas, or a literal null for a missing step. Steps in one list
// play together, while lists follow one another.
std::string List(const std::string& stepRefs) { return R"({"steps": [)" + stepRefs + "]}"; }
std::string Ref(int id) { return R"({"ref": )" + std::to_string(id) + "}"; }

class AnimatorSets : public animtest::AnimTest {};

// The first step lasts 1 s and the second 2 s, giving a total of 3. An end delay of 0.5 on the
// first section moves the second to 1.5, so at 2.0 it is 0.5 / 2 = 0.25 through. At 1.2 the first
// step already shows its end while the second still waits at its start.
TEST_F(AnimatorSets, SectionsPlayOneAfterAnotherAndEndDelaysOnlyLengthen) {
    struct Sample {
        float t;
        const char* a;
        const char* b;
    };
    struct Case {
        const char* firstExtra;
        float total;
        std::vector<Sample> samples;
    } cases[] = {
        {"", 3.0f, {{0.5f, "p0.5", "start"}, {1.5f, "end", "p0.25"}, {4.0f, "end", "end"}}},
        {R"("endDelay": 0.5, )", 3.5f, {{1.2f, "end", "start"}, {2.0f, "end", "p0.25"}, {2.5f, "end", "p0.5"}}},
    };
    for (const auto& c : cases) {
        auto* root = Load(Doc(R"({"sections": [)" + Section(List(Ref(10)), c.firstExtra) + ", " +
                                  Section(List(Ref(11))) + "]}",
                              ProbeC(10, R"("duration": {"from": 1})") + ", " + ProbeC(11, R"("duration": {"from": 2})")));
        ASSERT_NE(root, nullptr);
        auto* set = Find<AnimatorSet>(root, "Root");
        // The last argument picks among the probes on Root in document order: 0 is id 10 and 1 is
        // id 11.
        auto* a = Find<Probe>(root, "", 0);
        auto* b = Find<Probe>(root, "", 1);
        EXPECT_FLOAT_EQ(set->GetDuration(), c.total);
        for (const auto& s : c.samples) {
            // Each sample sets an absolute time on the same set, with no play running, so what a
            // probe reports depends on the timer and not on frames.
            set->SetAnimationTimer(s.t);
            EXPECT_EQ(a->Take(), s.a) << s.t;
            EXPECT_EQ(b->Take(), s.b) << s.t;
        }
        engine::Object::DestroyImmediate(root);
    }
}

// Both lists belong to one instance and last 1 s each, so list B runs from 1 to 2. While list A
// plays, a step of list B is put at its start only if its type is not animated earlier. Otherwise
// list B's alpha would overwrite the alpha list A is fading.
TEST_F(AnimatorSets, LaterListsResetOnlyTypesNoEarlierListAnimates) {
    // List A: an alpha step; list B: another alpha step and a scale step.
    auto* root = Load(Doc(R"({"sections": [)" + Section(List(Ref(10)) + ", " + List(Ref(11) + ", " + Ref(12))) + "]}",
                          ProbeC(10, R"("type_": "alpha", "duration": {"from": 1})") + ", " +
                              ProbeC(11, R"("type_": "alpha", "duration": {"from": 1})") + ", " +
                              ProbeC(12, R"("type_": "scale", "duration": {"from": 1})")));
    ASSERT_NE(root, nullptr);
    auto* set = Find<AnimatorSet>(root, "Root");
    Probe* p[] = {Find<Probe>(root, "", 0), Find<Probe>(root, "", 1), Find<Probe>(root, "", 2)};
    set->SetAnimationTimer(0.5f);
    EXPECT_EQ(p[0]->Take(), "p0.5");
    // An empty string means the probe was not touched at all, which differs from being put at its
    // start.
    EXPECT_EQ(p[1]->Take(), "");
    EXPECT_EQ(p[2]->Take(), "start");
    // 0.5 s into list B: list A's alpha is brought to its end first, then both steps of list B
    // stand halfway.
    set->SetAnimationTimer(1.5f);
    EXPECT_EQ(p[0]->Take(), "end");
    EXPECT_EQ(p[1]->Take(), "p0.5");
    EXPECT_EQ(p[2]->Take(), "p0.5");
    set->ResetToStart();  // the whole target: only the first step of each type
    EXPECT_EQ(p[0]->Take(), "start");
    EXPECT_EQ(p[1]->Take(), "");
    EXPECT_EQ(p[2]->Take(), "start");
}

// The delay counts once, before the first cycle: 2.3 - 0.2 = 2.1 is 0.1 into the third cycle.
// Exactly on a border the ending cycle wins, so 2.2 shows p1 and not p0. Type 2 runs every second
// cycle backwards, so 1.25 shows 1 - 0.25 = 0.75, and an even count ends at the start. Type 3 adds
// up whole cycles, so 2.5 shows 2 + 0.5. Type 0 ignores the count.
TEST_F(AnimatorSets, StepLoopsSampleTheirCycles) {
    struct Case {
        const char* loop;  // loopType, loopCount, delay
        float t;           // < 0: the step's end state
        const char* expect;
    } cases[] = {
        {R"("loopType": 1, "loopCount": 3, "delay": {"from": 0.2})", 2.2f, "p1"},
        {R"("loopType": 1, "loopCount": 3, "delay": {"from": 0.2})", 2.3f, "p0.1"},
        {R"("loopType": 1, "loopCount": 3, "delay": {"from": 0.2})", 0.1f, "start"},
        {R"("loopType": 2, "loopCount": 2)", 0.25f, "p0.25"},
        {R"("loopType": 2, "loopCount": 2)", 1.25f, "p0.75"},
        {R"("loopType": 2, "loopCount": 2)", -1.0f, "start"},
        {R"("loopType": 2, "loopCount": 3)", -1.0f, "end"},
        {R"("loopType": 3, "loopCount": 3)", -1.0f, "p3"},
        {R"("loopType": 3, "loopCount": 3)", 2.5f, "p2.5"},
        {R"("loopType": 0, "loopCount": 3)", -1.0f, "end"},
        {R"("duration": {"from": 0})", 0.0f, "p1"},  // a cycle of 0 shows its end
        {R"("loopType": 1, "loopCount": 2147483647)", 1e9f, "p1"},  // far into a long loop, at once
    };
    for (const auto& c : cases) {
        std::string fields = std::string(c.loop);
        // Cases that are not about the duration get 1 s, so cycle times read as plain seconds. The
        // zero-length case brings its own and must not receive a second "duration" key.
        if (fields.find("duration") == std::string::npos) fields += R"(, "duration": {"from": 1})";
        auto* root = Load(Doc(R"({"sections": [)" + Section(List(Ref(10))) + "]}", ProbeC(10, fields)));
        ASSERT_NE(root, nullptr);
        auto* set = Find<AnimatorSet>(root, "Root");
        auto* p = Find<Probe>(root, "");
        if (c.t < 0) set->ResetToEnd();
        else set->SetAnimationTimer(c.t);
        std::string got = p->Take();
        // Progress is compared as a number, because 2.3 - 0.2 - 2 does not come out as exactly 0.1
        // in float. If only one side is a progress, the texts are compared, so "end" never passes
        // for p1.
        if (got.rfind("p", 0) == 0 && std::string(c.expect).rfind("p", 0) == 0)
            EXPECT_NEAR(std::stof(got.substr(1)), std::stof(std::string(c.expect).substr(1)), 1e-5f) << c.loop << " " << c.t;
        else
            EXPECT_EQ(got, c.expect) << c.loop << " " << c.t;
        engine::Object::DestroyImmediate(root);
    }
}

// Plays a set of a single step and gathers its begin and finish events in one string, so that both
// their count and their order can be checked.
class PlayStates : public AnimatorSets {
protected:
    void Make(const std::string& probeFields = R"("duration": {"from": 1})") {
        root = Load(Doc(R"({"sections": [)" + Section(List(Ref(10))) + "]}", ProbeC(10, probeFields)));
        ASSERT_NE(root, nullptr);
        set = Find<AnimatorSet>(root, "Root");
        probe = Find<Probe>(root, "");
        set->onBeginAction.AddListener([this] { events += "begin "; });
        // The object's active state is read at the moment the event fires, which shows whether a
        // finish came before or after the object was switched off. The listener reads root through
        // this, so it follows the root of the latest Make.
        set->onFinishAction.AddListener([this] { events += std::string("finish(") + (root->activeSelf() ? "on" : "off") + ") "; });
    }
    engine::SceneObject* root = nullptr;
    AnimatorSet* set = nullptr;
    Probe* probe = nullptr;
    std::string events;
};

TEST_F(PlayStates, ForwardPastTheEndInOneFrameFinishesOnceAtTheEnd) {
    Make();
    set->BeginPlay();
    EXPECT_EQ(probe->Take(), "start");
    Step(0.5f);
    EXPECT_EQ(probe->Take(), "p0.5");
    EXPECT_EQ(set->animState(), AnimatorSet::AnimState::Forward);
    // A frame far longer than the set: the timer is held at the total of 1 instead of 10.5. The
    // further frame must add neither a probe call nor a second finish event.
    Step(10.0f);
    Step(1.0f);
    EXPECT_EQ(probe->Take(), "end");
    EXPECT_FLOAT_EQ(set->timer, 1.0f);
    EXPECT_EQ(set->playingState, 0);
    EXPECT_EQ(events, "begin finish(on) ");
}

// Reverse play starts with the timer at the total and counts down: 1 - 0.75 leaves 0.25, and the
// next 0.75 passes 0, which is held at the start state. The object is switched off before the
// finish event, so a listener already sees it inactive.
TEST_F(PlayStates, ReverseToDeactivateFinishesAfterTheObjectIsOff) {
    Make();
    set->ReversePlay(true);
    EXPECT_EQ(probe->Take(), "end");
    EXPECT_FLOAT_EQ(set->timer, 1.0f);
    EXPECT_EQ(set->animState(), AnimatorSet::AnimState::Reverse);
    Step(0.75f);
    EXPECT_EQ(probe->Take(), "p0.25");
    Step(0.75f);
    EXPECT_EQ(probe->Take(), "start");
    EXPECT_EQ(events, "finish(off) ");  // no begin event for reverse play
    // A set that has ended gives up its place in the update list.
    EXPECT_EQ(UpdateFactory::currentCount, 0);
}

// A loop needs both a loop type other than None and a count other than 0. A refused call only
// logs: the forward play already running keeps its state and is not restarted.
TEST_F(PlayStates, PlayLoopWithoutAKindOrACountIsRefused) {
    Make();
    set->BeginPlay();
    // Drops earlier lines, so that the messages checked below can only come from the two refused
    // calls.
    log.Clear();
    set->PlayLoop(LoopType::Restart, 0);
    set->PlayLoop(LoopType::None, 2);
    EXPECT_TRUE(log.Contains("PlayLoop 循环类型:Restart为不循环，或者循环次数:0为0!"));
    EXPECT_TRUE(log.Contains("PlayLoop 循环类型:None为不循环，或者循环次数:2为0!"));
    EXPECT_EQ(set->playingState, 1);
    EXPECT_EQ(set->animState(), AnimatorSet::AnimState::Forward);
}

// A Yoyo loop of 1 s cycles goes forward on odd cycles and back on even ones, so three cycles
// finish at the end and two at the start. State 4 is loop play. A negative count has no last
// cycle.
TEST_F(PlayStates, YoyoLoopsEndByTheirCountAndEndlessOnesNever) {
    struct Case {
        int count;
        const char* last;
        float timer;
    } cases[] = {{3, "end", 0.5f}, {2, "start", 0.0f}};
    for (const auto& c : cases) {
        Make();
        set->PlayLoop(LoopType::Yoyo, c.count);
        // Discards what starting the play recorded, so that calls.back() below comes from the
        // frames.
        probe->Take();
        // Three cycles need about six frames of 0.5, so the limit of 20 turns a loop that fails to
        // end into a failed check instead of a hang.
        for (int i = 0; i < 20 && set->playingState == 4; ++i) {
            EXPECT_EQ(set->animState(), AnimatorSet::AnimState::Null);  // loop play reads Null
            Step(0.5f);
        }
        EXPECT_EQ(set->playingState, 0) << c.count;
        EXPECT_EQ(probe->calls.back(), c.last) << c.count;
        if (c.count == 2) {
            // After a full trip forward and back both timers must be exactly 0, with no float
            // remainder of the last frame left in them.
            EXPECT_EQ(set->timer, 0.0f);
            EXPECT_EQ(set->loopTimer, 0.0f);
        }
        EXPECT_EQ(events, "begin finish(on) ");
        // The string belongs to the fixture and outlives each root, so it is emptied before the
        // next Make.
        events.clear();
        engine::Object::DestroyImmediate(root);
    }
    Make();
    set->PlayLoop(LoopType::Restart, -1);
    // That is 150 s of a 1 s cycle. The set must still be looping, with one begin event and no
    // finish.
    for (int i = 0; i < 500; ++i) Step(0.3f);
    EXPECT_EQ(set->playingState, 4);
    EXPECT_EQ(events, "begin ");
}

// With a total of 0 there is no cycle to wait for, so even loop play with a count of -1 has to
// end.
TEST_F(PlayStates, SetsOfNothingEndOnTheirFirstFrame) {
    // No data at all, and a tree of total 0 in every kind of play.
    const char* docs[] = {"", R"({"sections": []})"};
    for (const char* data : docs) {
        for (int kind = 1; kind <= 4; ++kind) {
            root = Load(Doc(data, ""));
            ASSERT_NE(root, nullptr);
            set = Find<AnimatorSet>(root, "Root");
            int finished = 0;
            set->onFinishAction.AddListener([&] { ++finished; });
            set->Play(kind, LoopType::Restart, -1);
            // The play must count as started here. It ends in a frame and not inside the call, so
            // a caller can rely on the finish event coming later.
            EXPECT_NE(set->playingState, 0);
            Step(0.1f);
            // The second frame shows that the finish event is not raised again.
            Step(0.1f);
            EXPECT_EQ(set->playingState, 0) << data << " " << kind;
            EXPECT_EQ(finished, 1) << data << " " << kind;
            EXPECT_EQ(set->timer, 0.0f);
            engine::Object::DestroyImmediate(root);
        }
    }
}

// No play method is called: loading an active object is enough to start the state named by
// stateByEnable. Being enabled also registers the set for updates, and deactivating the object
// takes it out again.
TEST_F(PlayStates, EnablingPlaysTheStateByEnable) {
    root = Load(Doc(R"({"sections": [)" + Section(List(Ref(10))) + "]}", ProbeC(10, R"("duration": {"from": 1})"),
                    R"("stateByEnable": 2)"));
    ASSERT_NE(root, nullptr);
    set = Find<AnimatorSet>(root, "Root");
    EXPECT_EQ(set->playingState, 2);
    EXPECT_EQ(UpdateFactory::currentCount, 1);
    root->SetActive(false);
    EXPECT_EQ(UpdateFactory::currentCount, 0);
}

TEST_F(AnimatorSets, GetOrCreateOnAnActiveObjectPlaysFromTheNextFrame) {
    // Lets Frame drive the registered sets, where the other tests advance them through Step.
    UpdateFactory::isAutoUpdate = true;
    auto* go = engine::SceneObject::Create("Built");
    auto* holder = go->AddComponent<animtest::Counter>();
    AnimatorSet* set = nullptr;
    // The set starts as null and is filled in by the call, together with a step whose only target
    // is the holder's object.
    auto* step = AnimatorSet::GetOrCreate<zel::Animator::PositionLXMoveStep>(holder, set);
    ASSERT_NE(step, nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(UpdateFactory::currentCount, 1);  // registered at once
    EXPECT_EQ(set->playingState, 1);            // its stateByEnable play began before the tree
    // The arrays hold one entry per target, here one. The start value is left at 0, from which the
    // expected positions follow.
    step->froms = rt::ArrayOf<float>::New(1);
    step->tos = rt::ArrayOf<float>::New(1);
    step->tos.Set(0, 10.0f);
    step->easing->type = 1;
    step->duration->SetValue(1.0f);
    // The step's duration was changed in code after the set had begun to play, so its length is
    // worked out again before the first frame.
    set->ResetTimeLength();
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 0.0f);
    Frame(0.25);
    EXPECT_NEAR(go->transform()->localPosition().x, 2.5f, 1e-4f);
    // These bring the time to 1.25 s, past the 1 s length, so the position rests on 10 and the
    // play is over.
    for (int i = 0; i < 4; ++i) Frame(0.25);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 10.0f);
    EXPECT_EQ(set->playingState, 0);
}

// Two sections over a target they share, events with stored listeners and
// an eased curve; read, copied, written out and read again.
TEST_F(AnimatorSets, StoredSetsRoundTripAndCopiesMoveTheirOwnObjects) {
    // The two keys and their tangents of 2 make the curve a straight line of slope 2: progress
    // 0.25 gives 0.5. The percent marks are replaced below, which spares splitting the raw text
    // around its many braces.
    const std::string step = R"({"id": %ID%, "type": "zel.Animator.PositionLXMoveStep", "fields": {
        "duration": {"from": 1}, "easing": {"type": 0, "curve": {"keys": [
            {"time": 0, "value": 0, "inTangent": 2, "outTangent": 2},
            {"time": 1, "value": 2, "inTangent": 2, "outTangent": 2}]}},
        "froms": [0], "tos": [%TO%], "isSetFrom": %SETFROM%}})";
    auto make = [&](int id, int to) {
        std::string s = step;
        // The lengths 4, 4, 9 and, further down, 3 are those of the placeholders themselves and
        // must change with their names.
        s.replace(s.find("%ID%"), 4, std::to_string(id));
        s.replace(s.find("%TO%"), 4, std::to_string(to));
        // The second section starts from where the first left the target.
        s.replace(s.find("%SETFROM%"), 9, id == 10 ? "true" : "false");
        return s;
    };
    const std::string shared = R"({"id": 20, "name": "Shared", "components": [{"id": 21, "type": "AnimTests.Counter"}]})";
    const std::string section = R"({"instances": [{"targets": [{"go": {"ref": 20}}], "steps": [{"steps": [{"ref": %S%}]}]}]})";
    auto sec = [&](int id) {
        std::string s = section;
        s.replace(s.find("%S%"), 3, std::to_string(id));
        return s;
    };
    // Both events call Hit on the Counter of the shared child. One complete play therefore counts
    // 2, and the object whose counter rises shows which copy the stored references lead to.
    const std::string extra = R"("stateByEnable": 0,
        "onBeginAction": {"persistentCalls": [{"target": {"ref": 21}, "methodName": "Hit", "mode": 1}]},
        "onFinishAction": {"persistentCalls": [{"target": {"ref": 21}, "methodName": "Hit", "mode": 1}]})";
    auto* first = Load(Doc(R"({"sections": [)" + sec(10) + ", " + sec(11) + "]}", make(10, 10) + ", " + make(11, 20),
                           extra, shared));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(log.Errors(), 0u);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(reports.empty()) << reports.front().text;

    // Written from the loaded objects and not from the text above, so anything lost on reading or
    // writing would be missing in the second root.
    engine::Template* again = engine::Template::Load(engine::Template::From(first)->ToJson(), "again.prefab");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(reports.empty()) << reports.front().text;
    auto* second = engine::Instantiate(again);
    // Both roots must hold the same tree: two sections of 1 s each, 2 s in total.
    for (auto* root : {first, second}) {
        auto* set = Find<AnimatorSet>(root, "");
        ASSERT_NE(set, nullptr);
        ASSERT_TRUE(set->animatorData);
        EXPECT_EQ(set->animatorData->sections.Count(), 2u);
        EXPECT_FLOAT_EQ(set->GetDuration(), 2.0f);
    }
    // Only the second copy is played. References that still led into the first would move its
    // child or raise its counter, which the last checks rule out.
    auto* set = Find<AnimatorSet>(second, "");
    auto* mine = second->transform()->Find("Shared");
    auto* theirs = first->transform()->Find("Shared");
    set->BeginPlay();
    Step(0.25f);  // the curve doubles the progress: 0.5 of the first section's 10
    EXPECT_NEAR(mine->localPosition().x, 5.0f, 1e-4f);
    Step(1.0f);  // 0.25 into the second section, from 10
    EXPECT_NEAR(mine->localPosition().x, 15.0f, 1e-4f);
    Step(1.0f);
    // The curve's value at 1 is 2, which would carry the target to 10 + 10 * 2 = 30. The end state
    // uses the "tos" value itself, so it comes to rest on 20.
    EXPECT_FLOAT_EQ(mine->localPosition().x, 20.0f);
    EXPECT_FLOAT_EQ(theirs->localPosition().x, 0.0f);
    EXPECT_EQ(Find<animtest::Counter>(second, "Shared")->hits, 2);  // begin and finish
    EXPECT_EQ(Find<animtest::Counter>(first, "Shared")->hits, 0);
}

// Some bad values are tolerated and the set plays to its end: a null step, an unknown step type,
// negative times, subdivisions below 1. Others raise an exception that is logged with the set's
// name and ends the play. In the first case two targets share one "tos" entry, so target 1 has
// nothing to read.
TEST_F(AnimatorSets, BadDesignerDataIsReportedNamingTheSetAndStopsIt) {
    struct Case {
        const char* what;
        std::string doc;
        const char* error;  // part of the logged line; empty: plays to its end without one
    } cases[] = {
        {"tos shorter than the targets",
         Doc(R"({"sections": [{"instances": [{"targets": [{"go": {"ref": 1}}, {"go": {"ref": 1}}], "steps": [)" +
                 List(Ref(10)) + "]}]}]}",
             R"({"id": 10, "type": "zel.Animator.TransformLS", "fields": {"froms": [1, 1], "tos": [2]}})"),
         "AnimatorSet 'Root(Clone)': step TransformLS on 'Root(Clone)': tos has 1 entries, target 1 has none"},
        {"a missing step", Doc(R"({"sections": [)" + Section(List("null, " + Ref(10))) + "]}",
                                ProbeC(10, R"("duration": {"from": 1})")), ""},
        {"an unknown step type",
         Doc(R"({"sections": [)" + Section(List(Ref(9) + ", " + Ref(10))) + "]}",
             R"({"id": 9, "type": "AnimTests.NoSuchStep"}, )" + ProbeC(10, R"("duration": {"from": 1})")), ""},
        {"durations below 0", Doc(R"({"sections": [)" + Section(List(Ref(10))) + "]}",
                                   ProbeC(10, R"("duration": {"from": -1}, "delay": {"from": -2})")), ""},
        {"a Catmull-Rom path of one waypoint",
         Doc(R"({"sections": [)" + Section(List(Ref(10))) + "]}",
             R"({"id": 3, "type": "zel.Animator.TweenPath", "fields": {"path": {"pathType": 1, "points": [{"x": 1, "y": 0, "z": 0}]}}},
                {"id": 10, "type": "zel.Animator.PathMoveStep", "fields": {"path": {"ref": 3}}})"),
         "AnimatorSet 'Root(Clone)': Path of 1 waypoints: a Catmull-Rom path needs at least 2"},
        {"subdivisions below 1",
         Doc(R"({"sections": [)" + Section(List(Ref(10))) + "]}",
             R"({"id": 3, "type": "zel.Animator.TweenPath", "fields": {"path": {"pathType": 1, "subdivisionsXSegment": -3,
                    "points": [{"x": 1, "y": 0, "z": 0}, {"x": 2, "y": 0, "z": 0}]}}},
                {"id": 10, "type": "zel.Animator.PathMoveStep", "fields": {"path": {"ref": 3}}})"),
         ""},
        {"an easing outside the table", Doc(R"({"sections": [)" + Section(List(Ref(10))) + "]}",
                                             R"({"id": 10, "type": "AnimTests.Probe", "fields": {"easing": {"type": 99}}})"),
         "AnimatorSet 'Root(Clone)'"},
    };
    for (const auto& c : cases) {
        log.Clear();
        auto* root = Load(c.doc);
        ASSERT_NE(root, nullptr) << c.what;
        auto* set = Find<AnimatorSet>(root, "Root");
        // A fault met while BeginPlay sets the start state reaches the caller, while one met in a
        // frame has to be logged by the update itself. Logging here lets one check cover both
        // ways.
        try {
            set->BeginPlay();  // its start state may already meet the fault
        } catch (const std::exception& e) {
            Log::Exception(e);  // as any caller logs what it is raised
        }
        // Gives each set up to 3 s to end, and stops early once it has.
        for (int i = 0; i < 30 && set->playingState != 0; ++i) Step(0.1f);
        EXPECT_EQ(set->playingState, 0) << c.what;
        if (*c.error) {
            EXPECT_TRUE(log.Contains(c.error)) << c.what;
            EXPECT_EQ(log.Count(engine::LogType::Exception), 1u) << c.what;  // once, not every frame
        } else {
            // Only exceptions are counted, so a tolerated case may still log lines of other kinds.
            EXPECT_EQ(log.Count(engine::LogType::Exception), 0u) << c.what;
        }
        engine::Object::DestroyImmediate(root);
    }
}

// A listener that destroys an object at once in the middle of a walk: what it
// destroyed is skipped by the rest of that same walk.
TEST_F(AnimatorSets, ObjectsDestroyedDuringAWalkAreSkippedAtOnce) {
    struct Case {
        const char* what;
        bool destroyStep;        // the later step itself, else the first target object
        const char* laterMoves;  // the target indexes the later step moves in that walk
    } cases[] = {
        {"a target object", false, "1"},
        {"a later step of the same list", true, ""},
    };
    for (const auto& c : cases) {
        // The set and its steps live on the holder, apart from the targets A and B, so destroying
        // a target takes neither the set nor a step with it.
        auto* holder = engine::SceneObject::Create("Holder");
        engine::SceneObject* objects[] = {engine::SceneObject::Create("A"), engine::SceneObject::Create("B")};
        AnimatorSet* set = nullptr;
        auto* first = AnimatorSet::GetOrCreate<Probe>(holder->AddComponent<animtest::Counter>(), objects, set);
        auto* later = holder->AddComponent<Probe>();
        // Placed in the same list behind the first step, so in each walk the later step moves its
        // targets after the first has moved all of its own.
        set->animatorData->sections[0]->instances[0]->steps[0]->steps.Add(engine::Handle<zel::Animator::StepBase>(later));
        for (Probe* p : {first, later}) {
            p->easing->type = 1;
            p->duration->SetValue(1.0f);
        }
        // The new set starts playing as soon as it is enabled. Stopped, it walks only when
        // SetAnimationTimer is called.
        set->StopPlay();
        set->ResetTimeLength();
        std::string moved;
        later->onProgress = [&](int32_t i) { moved += std::to_string(i); };
        // Both targets are still alive in this walk, so "01" proves that the later step reaches
        // both before anything is destroyed.
        set->SetAnimationTimer(0.25f);  // every part looked up once in a walk
        EXPECT_EQ(moved, "01") << c.what;
        moved.clear();
        first->Take();
        // The first step destroys while it moves its last target.
        first->onProgress = [&](int32_t i) {
            // By index 1 the first step has already handled target 0, so its own record stays
            // complete while the later step loses target 0 or does not run at all. The cast gives
            // both branches the common type Object*.
            if (i == 1) engine::Object::DestroyImmediate(c.destroyStep ? static_cast<engine::Object*>(later) : objects[0]);
        };
        set->SetAnimationTimer(0.5f);
        EXPECT_EQ(first->Take(), "0:p0.5 1:p0.5") << c.what;
        EXPECT_EQ(moved, c.laterMoves) << c.what;
        engine::Object::DestroyImmediate(holder);
        for (auto* o : objects) engine::Object::DestroyImmediate(o);
    }
}

}  // namespace

namespace {

// Pointers a walk looked up are kept into later walks only while nothing was
// destroyed and the target still names the same object.
TEST_F(AnimatorSets, KeptTargetPointersFollowARetargetAndADestructionBetweenWalks) {
    auto* a = engine::SceneObject::Create("A");
    auto* b = engine::SceneObject::Create("B");
    // One Target is used through all three walks, so a pointer kept from an earlier walk could
    // show up in a later one.
    zel::Animator::Target t(a);
    {
        zel::Animator::WalkScope walk;
        EXPECT_EQ(t.object(), a);
    }
    {
        zel::Animator::WalkScope walk;
        // A is still alive here, so checking for destroyed objects alone would keep returning it.
        // The kept pointer also has to be compared with what go names now.
        t.go = b;  // hot code points the target elsewhere
        EXPECT_EQ(t.object(), b);
    }
    // Destroyed between two walks while go still names it: the next walk must drop the pointer it
    // kept and answer null.
    engine::Object::DestroyImmediate(b);
    {
        zel::Animator::WalkScope walk;
        EXPECT_EQ(t.object(), nullptr);
        EXPECT_FALSE(t.isVaild());
    }
    engine::Object::DestroyImmediate(a);
}

}  // namespace
