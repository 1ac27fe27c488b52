// The element agents: what each kind applies and records, smooth moves on
// the frame clock, and how moves end.
#include <cmath>
#include <functional>

#include "StatesFixture.h"
#include "anim/AnimatorSet.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "engine/text/TextMesh.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/Text.h"
#include "uiinput/Gradient.h"

namespace statestest {
namespace {

using namespace engine;
using BF::SR::Factory;
using BF::SR::SmoothData;
using BF::SR::Type;

// The tolerance is absolute, which suits the small values compared here. A NaN on either side
// compares false and so fails the check.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-4f; }
bool Near(Vector3 a, Vector3 b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

// Supplies the assets that entries refer to and short helpers for building a switcher with one
// element. Tests drive it through SetCurrentState and the inherited Step, which advances the frame
// clock that smooth moves run on.
class Agents : public StatesTest {
protected:
    Agents() {
        Texture2D* tex = Texture2D::Create(64, 64);
        // The sprite's 32 x 16 rect is what the UImage case below expects as the size of the image
        // after the switch; the 100 pixels per unit do not scale it there.
        sprite = Sprite::Create(tex, {0, 0, 32, 16}, {0.5f, 0.5f}, 100.0f, "icon");
        font = Font::CreateFixed();
        material = Material::Create(Shader::Find("UI/Default"), "mat");
        WavInfo info{1, 8000, 8000, AudioFormat::Pcm16, 16};
        clip = AudioClip::Create("click", info);
    }
    // The seam's hooks are static, and the first test sets them to lambdas that capture its local
    // `sat` by reference. Clearing them here keeps a later test from calling into a vector that is
    // gone.
    ~Agents() override { BF::SR::StreamingAssetTextureSeam::setAssetPath = nullptr; BF::SR::StreamingAssetTextureSeam::getAssetPath = nullptr; }

    // A root with two states whose only element drives `target`: entry 0
    // as made by `fill`, entry 1 default.
    StateRoot* One(const std::string& kind, Object* target, const std::function<void(ElementStateData&)>& fill) {
        StateRoot* sr = Root({"a", "b"});
        auto d = Entry();
        // A null `fill` leaves entry 0 at its defaults, as the UMaterial case for "none" needs.
        if (fill) fill(*d);
        Add(sr, Make(kind, target, {d, Entry()}));
        return sr;
    }
    // Returns a reference into the switcher's own element list, so it is good only as long as the
    // switcher and its first element live.
    static Element& First(StateRoot* sr) { return *sr->elements[0]; }
    // Transform and RectTransform come with the scene object and are fetched, while other types
    // are added as components. For RectTransform `ui` must be true: the cast is unchecked, and a
    // plain object is not created as a UI one.
    template <class T>
    static T* On(const char* name, bool ui = false) {
        SceneObject* go = ui ? SceneObject::CreateUI(name) : SceneObject::Create(name);
        if constexpr (std::is_same_v<T, Transform>) return go->transform();
        else if constexpr (std::is_same_v<T, RectTransform>) return static_cast<RectTransform*>(go->transform());
        else return go->AddComponent<T>();
    }

    Sprite* sprite = nullptr;
    Font* font = nullptr;
    Material* material = nullptr;
    AudioClip* clip = nullptr;
};

// Every kind: Set applies entry 0 to a fresh target, and Init on a fresh
// entry reads the value back (or what the kind records instead).
TEST_F(Agents, EveryKindAppliesItsFieldsAndRecordsThemBack) {
    std::vector<std::string> sat;
    // Stands between the SAT agent and asset loading: the path is noted and success reported. The
    // getter below hands back the last path noted, so recording can be checked without a real
    // file.
    BF::SR::StreamingAssetTextureSeam::setAssetPath = [&](Object&, const std::string& p) {
        sat.push_back(p);
        return true;
    };
    BF::SR::StreamingAssetTextureSeam::getAssetPath = [&](Object&, std::string& p) {
        p = sat.empty() ? "" : sat.back();
        return true;
    };
    // Has to come before the cases run, because the SoundByName case reads Played() to see which
    // sound was asked for.
    HookSounds();
    const Color32 c32{255, 0, 128, 64};
    // One row of the table. `target` is a factory, called once per row, so no row sees what
    // another did to its object. `applied` inspects the target after the switch, and `recorded`
    // inspects an entry filled from that target afterwards. `smooth` is the answer expected from
    // the agent's isSmooth.
    struct Case {
        const char* kind;
        bool smooth;
        std::function<Object*()> target;
        std::function<void(ElementStateData&)> fill;
        std::function<bool(Object*)> applied;
        std::function<bool(const ElementStateData&)> recorded;
    };
    auto img = [] { return On<Image>("img", true); };
    // Some rows check what stays untouched. UAlpha, PosY and PosZ start from other nonzero
    // components that must survive, PlayCartoon and ImageModel leave the image enabled although
    // isEnable is false, and AnchoredPos ignores z, so 56 is read back as 0. Kinds that play
    // something, such as PlayAnim and PAS, record an empty or zero value in place of what was
    // applied.
    const Case cases[] = {
        {"Go", false, [] { return On<Transform>("go")->sceneObject(); }, [](auto& d) { d.isEnable = false; },
         [](Object* o) { return !static_cast<SceneObject*>(o)->activeSelf(); }, [](auto& r) { return !r.isEnable; }},
        {"UImage", false, img, [&](auto& d) { d.obj = sprite, d.isEnable = true; },
         [&](Object* o) {
             // Assigning the sprite also resizes the rect to the sprite's 32 x 16, so the switch
             // changes layout as well as the picture.
             auto* i = static_cast<Image*>(o);
             return i->GetSprite() == sprite && Near(i->rectTransform()->rect().width, 32) &&
                    Near(i->rectTransform()->rect().height, 16);
         },
         [&](auto& r) { return r.obj.get() == sprite; }},
        {"UImage", false, img, [&](auto& d) { d.obj = font; },  // not a sprite: none, logged
         [&](Object* o) { return static_cast<Image*>(o)->GetSprite() == nullptr; },
         [&](auto& r) { return r.obj.get() == nullptr; }},
        {"UOutline", false, [] { return On<Outline>("ol", true); }, [&](auto& d) { d.color32 = c32; },
         [&](Object* o) { return Color32(static_cast<Outline*>(o)->effectColor()) == c32; },
         [&](auto& r) { return r.color32 == c32; }},
        {"UText", false, [] { return On<Text>("t", true); }, [](auto& d) { d.strValue = "hello"; },
         [](Object* o) { return static_cast<Text*>(o)->GetText() == "hello"; },
         [](auto& r) { return r.strValue == "hello"; }},
        {"UTextFont", false, [] { return On<Text>("t", true); }, [&](auto& d) { d.obj = font; },
         [&](Object* o) { return static_cast<Text*>(o)->GetFont() == font; }, [&](auto& r) { return r.obj.get() == font; }},
        {"UAlpha", true, [] { auto* i = On<Image>("a", true); i->color({1, 0, 0, 1}); return i; },
         [](auto& d) { d.vector3.x = 0.25f; },
         [](Object* o) { auto c = static_cast<Image*>(o)->color(); return Near(c.a, 0.25f) && Near(c.r, 1) && Near(c.g, 0); },
         [](auto& r) { return Near(r.vector3.x, 0.25f); }},
        {"UWidth", true, [] { return On<RectTransform>("w", true); }, [](auto& d) { d.vector3.x = 40; },
         [](Object* o) { auto* r = static_cast<RectTransform*>(o); return Near(r->rect().width, 40) && Near(r->rect().height, 100); },
         [](auto& r) { return Near(r.vector3.x, 40); }},
        {"UHeight", true, [] { return On<RectTransform>("h", true); }, [](auto& d) { d.vector3.x = 30; },
         [](Object* o) { auto* r = static_cast<RectTransform*>(o); return Near(r->rect().height, 30) && Near(r->rect().width, 100); },
         [](auto& r) { return Near(r.vector3.x, 30); }},
        {"UColor", true, img, [&](auto& d) { d.color32 = c32; },
         [&](Object* o) { return Color32(static_cast<Image*>(o)->color()) == c32; }, [&](auto& r) { return r.color32 == c32; }},
        {"UMaterial", false, img, [&](auto& d) { d.obj = material; },
         [&](Object* o) { return static_cast<Image*>(o)->material() == material; },
         [&](auto& r) { return r.obj.get() == material; }},
        {"UMaterial", false, img, nullptr,  // none: the graphic's default, recorded as none
         [](Object* o) { return static_cast<Image*>(o)->material() == Graphic::defaultGraphicMaterial(); },
         [](auto& r) { return r.obj.get() == nullptr; }},
        {"UGradient", false, [] { auto* i = On<Image>("g", true); return i->sceneObject()->AddComponent<BF::Gradient>(); },
         [&](auto& d) { d.topColor = c32, d.bottomColor = {1, 2, 3, 4}; },
         [&](Object* o) {
             auto* g = static_cast<BF::Gradient*>(o);
             // Setting the two colours is not enough: the graphic's vertices must be marked dirty
             // too, or the mesh would keep its old colours.
             return g->gradientTop == c32 && g->gradientBottom == Color32{1, 2, 3, 4} && g->target()->verticesDirty();
         },
         [&](auto& r) { return r.topColor == c32 && r.bottomColor == Color32{1, 2, 3, 4}; }},
        {"CanvasGroup", true, [] { return On<CanvasGroup>("cg", true); }, [](auto& d) { d.vector3.x = 0.5f; },
         [](Object* o) { return Near(static_cast<CanvasGroup*>(o)->alpha(), 0.5f); },
         [](auto& r) { return Near(r.vector3.x, 0.5f); }},
        {"Behaviour", false, img, [](auto& d) { d.isEnable = false; },
         [](Object* o) { return !static_cast<Behaviour*>(o)->enabled(); }, [](auto& r) { return !r.isEnable; }},
        {"Graphic", false, img, [](auto& d) { d.isEnable = false; },
         [](Object* o) { return !static_cast<Image*>(o)->raycastTarget(); }, [](auto& r) { return !r.isEnable; }},
        {"PlayCartoon", false, img, [](auto& d) { d.isEnable = false, d.vector3.x = 9; },
         [](Object* o) { return static_cast<Image*>(o)->enabled(); }, [](auto& r) { return r.vector3.x == 0 && !r.isEnable; }},
        {"SpriteRenderder", false, [] { return On<SpriteRenderer>("sr"); }, [&](auto& d) { d.obj = sprite; },
         [&](Object* o) { return static_cast<SpriteRenderer*>(o)->sprite() == sprite; },
         [&](auto& r) { return r.obj.get() == sprite; }},
        {"Pos", true, [] { return On<Transform>("p"); }, [](auto& d) { d.vector3 = {1, 2, 3}; },
         [](Object* o) { return Near(static_cast<Transform*>(o)->localPosition(), {1, 2, 3}); },
         [](auto& r) { return Near(r.vector3, {1, 2, 3}); }},
        {"PosY", true, [] { auto* t = On<Transform>("p"); t->localPosition({1, 1, 1}); return t; },
         [](auto& d) { d.vector3.x = 5; },
         [](Object* o) { return Near(static_cast<Transform*>(o)->localPosition(), {1, 5, 1}); },
         [](auto& r) { return Near(r.vector3.x, 5); }},
        {"PosZ", true, [] { auto* t = On<Transform>("p"); t->localPosition({1, 1, 1}); return t; },
         [](auto& d) { d.vector3.x = 7; },
         [](Object* o) { return Near(static_cast<Transform*>(o)->localPosition(), {1, 1, 7}); },
         [](auto& r) { return Near(r.vector3.x, 7); }},
        {"ZEnable", true, [] { auto* t = On<Transform>("p"); t->localPosition({1, 1, 1}); return t; },
         [](auto& d) { d.vector3.x = 9; },
         [](Object* o) { return Near(static_cast<Transform*>(o)->localPosition(), {1, 1, 9}); },
         [](auto& r) { return Near(r.vector3.x, 9); }},
        {"AnchoredPos", true, [] { return On<RectTransform>("ap", true); }, [](auto& d) { d.vector3 = {12, 34, 56}; },
         [](Object* o) { Vector2 a = static_cast<RectTransform*>(o)->anchoredPosition(); return Near(a.x, 12) && Near(a.y, 34); },
         [](auto& r) { return Near(r.vector3, {12, 34, 0}); }},
        {"Rect", true, [] { return On<RectTransform>("r", true); }, [](auto& d) { d.vector4 = {1, 2, 3, 4}; },
         [](Object* o) {
             // The vector4 holds insets in the order left, right, top, bottom. Right and top are
             // measured inward, so they turn negative in offsetMax: {1, 2, 3, 4} gives offsetMin
             // (1, 4) and offsetMax (-2, -3).
             auto* r = static_cast<RectTransform*>(o);
             return Near(r->offsetMin().x, 1) && Near(r->offsetMin().y, 4) && Near(r->offsetMax().x, -2) &&
                    Near(r->offsetMax().y, -3);
         },
         [](auto& r) { return Near(r.vector4.x, 1) && Near(r.vector4.y, 2) && Near(r.vector4.z, 3) && Near(r.vector4.w, 4); }},
        {"AnchoredPosY", true, [] { auto* r = On<RectTransform>("y", true); r->anchoredPosition = Vector2{3, 3}; return r; },
         [](auto& d) { d.vector3.x = 8; },
         [](Object* o) { Vector2 a = static_cast<RectTransform*>(o)->anchoredPosition(); return Near(a.x, 3) && Near(a.y, 8); },
         [](auto& r) { return Near(r.vector3.x, 8); }},
        {"Rotate", true, [] { return On<Transform>("rot"); }, [](auto& d) { d.vector3 = {0, 90, 0}; },
         [](Object* o) { return Near(static_cast<Transform*>(o)->localEulerAngles(), {0, 90, 0}); },
         [](auto& r) { return Near(r.vector3, {0, 90, 0}); }},
        {"Scale", true, [] { return On<Transform>("s"); }, [](auto& d) { d.vector3 = {2, 3, 4}; },
         [](Object* o) { return Near(static_cast<Transform*>(o)->localScale(), {2, 3, 4}); },
         [](auto& r) { return Near(r.vector3, {2, 3, 4}); }},
        {"StateRoot", false, [this] { return Root({"x", "y", "z"}, "nested"); }, [](auto& d) { d.intValue = 2; },
         [](Object* o) { return static_cast<StateRoot*>(o)->StateIndex == 2; }, [](auto& r) { return r.intValue == 2; }},
        {"PlayAnim", false,
         [] {
             auto* a = On<Animator>("anim");
             // The state asked for is listed second, so a controller merely resting in its first
             // state, "idle", would not pass the check.
             a->runtimeAnimatorController(
                 engine::AnimatorController::Create("c", {{"idle", 1, true}, {"run", 1, true}}));
             return a;
         },
         [](auto& d) { d.strValue = "run"; },
         [](Object* o) { return static_cast<Animator*>(o)->currentStateName() == "run"; },
         [](auto& r) { return r.strValue.empty(); }},
        {"AnimatorSetShow", false,
         [] {
             auto* set = On<zel::Animator::AnimatorSet>("show");
             // With stateByEnable at 0 the set does not start itself when it is activated, so the
             // playingState of 1 seen afterwards must come from the agent.
             set->stateByEnable = 0;
             set->sceneObject()->SetActive(false);
             return set;
         },
         [](auto& d) { d.isEnable = true; },
         [](Object* o) {
             auto* s = static_cast<zel::Animator::AnimatorSet*>(o);
             return s->sceneObject()->activeSelf() && s->playingState == 1;
         },
         [](auto& r) { return !r.isEnable; }},
        {"PAS", false, [] { return On<zel::Animator::AnimatorSet>("pas"); }, [](auto& d) { d.intValue = 1; },
         [](Object* o) { return static_cast<zel::Animator::AnimatorSet*>(o)->playingState == 1; },
         [](auto& r) { return r.intValue == 0; }},
        {"SAT", false, [] { return On<Image>("sat", true); }, [](auto& d) { d.strValue = "pics/a.png"; },
         [&](Object*) { return sat == std::vector<std::string>{"pics/a.png"}; },
         [](auto& r) { return r.strValue == "pics/a.png"; }},
        {"SoundByName", false, [] { return nullptr; }, [](auto& d) { d.strValue = "click"; },
         [&](Object*) { return Played() == "click"; }, [](auto& r) { return r.strValue.empty(); }},
        {"SoundByRes", false, [] { return On<AudioSource>("snd"); }, [&](auto& d) { d.obj = clip; },
         [&](Object* o) { auto* s = static_cast<AudioSource*>(o); return s->clip.get() == clip && s->isPlaying(); },
         [&](auto& r) { return r.obj.get() == clip; }},
        {"ImageModel", false, img, [](auto& d) { d.isEnable = false; },
         [](Object* o) { return static_cast<Image*>(o)->enabled(); }, [](auto& r) { return !r.isEnable; }},
        {"CameraFlags", false, [] { return On<Camera>("cam"); }, [](auto& d) { d.intValue = 2; },
         [](Object* o) { return static_cast<Camera*>(o)->clearFlags() == CameraClearFlags::SolidColor; },
         [](auto& r) { return r.intValue == 2; }},
        {"TMColor", true, [] { return On<TextMesh>("tm"); }, [&](auto& d) { d.color32 = c32; },
         [&](Object* o) { return Color32(static_cast<TextMesh*>(o)->color()) == c32; },
         [&](auto& r) { return r.color32 == c32; }},
        {"RM", false, [] { return On<MeshRenderer>("mr"); }, [&](auto& d) { d.obj = material; },
         [&](Object* o) { return static_cast<MeshRenderer*>(o)->sharedMaterial() == material; },
         [&](auto& r) { return r.obj.get() == material; }},
    };
    // Indexed by type and marked as each row runs. The loop at the end then fails for a kind
    // without a row, so adding a kind means adding a case here.
    std::vector<bool> seen(size_t(BF::SR::kTypeCount), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto type = BF::SR::TypeByName(c.kind);
        // The assertion has to stop the test on an unknown name, since the lines below dereference
        // the optional.
        ASSERT_TRUE(type);
        seen[size_t(*type)] = true;
        EXPECT_EQ(Factory::Get(*type)->isSmooth(), c.smooth);
        // This is null for SoundByName, a kind that needs no target; its lambdas therefore ignore
        // the object they are given.
        Object* target = c.target();
        StateRoot* sr = One(c.kind, target, c.fill);
        EXPECT_TRUE(sr->SetCurrentState(0, false));
        EXPECT_TRUE(c.applied(target));
        auto fresh = Entry();
        // Init works in the other direction from the switch: it reads the target's present state
        // into the entry. A fresh entry is used so that a value left over from entry 0 cannot pass
        // for a recorded one.
        First(sr).Agent()->Init(sr, First(sr), *fresh);
        EXPECT_TRUE(c.recorded(*fresh));
    }
    for (int32_t i = 0; i < BF::SR::kTypeCount; ++i) EXPECT_TRUE(seen[size_t(i)]) << BF::SR::TypeName(Type(i));
    // Only the object that is no sprite was worth a line.
    EXPECT_EQ(log.count(), 1u);
    EXPECT_EQ(log.Count(LogType::Warning, "element:UImage index:0 obj:Fixed is no Sprite"), 1u);
}

// Targets of another type: smooth kinds log, the others skip silently; a
// missing target is skipped by all.
TEST_F(Agents, WrongTargetsAreSkippedAndSmoothKindsSaySo) {
    // Each element has a single entry because the switcher has a single state. The three unusable
    // elements come first, so the text set by the fourth shows that a skip does not end the
    // switch.
    auto* text = On<Text>("label", true);
    StateRoot* sr = Root({"a"});
    Add(sr, Make("UAlpha", text->transform(), {Entry()}));  // a transform is no graphic
    Add(sr, Make("Go", text, {Entry()}));                   // a text is no scene object
    Add(sr, Make("Scale", nullptr, {Entry()}));
    auto d = Entry();
    d->strValue = "still set";
    Add(sr, Make("UText", text, {d}));
    EXPECT_TRUE(sr->SetCurrentState(0, false));
    EXPECT_EQ(text->GetText(), "still set");
    EXPECT_TRUE(text->sceneObject()->activeSelf());
    // The one line is UAlpha's, a smooth kind with a target of the wrong type. Scale is smooth as
    // well, but its target is null and that adds nothing to the log.
    EXPECT_EQ(log.count(), 1u);
    EXPECT_EQ(log.Errors("element:UAlpha index:0 target = null!"), 1u);
}

// A move needs both the switcher and the entry to be smooth. Alpha is then the elapsed time over
// smoothTime: frames of 0.1, 0.4 and 0.5 add up to 0.1, 0.5 and 1.0 of a one second move.
TEST_F(Agents, SmoothAlphaMovesLinearlyOnTheFrameClockAndEnds) {
    struct Case {
        const char* name;
        bool rootSmooth;
        bool entrySmooth;
        float smoothTime;
        std::vector<std::pair<double, float>> frames;  // frame length, alpha after it
    } cases[] = {
        {"smooth", true, true, 1.0f, {{0.1, 0.1f}, {0.4, 0.5f}, {0.5, 1.0f}}},
        {"switcher not smooth", false, true, 1.0f, {{0.1, 1.0f}}},
        {"entry not smooth", true, false, 1.0f, {{0.1, 1.0f}}},
        {"no smooth time", true, true, 0.0f, {{0.1, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* img = On<Image>("fade", true);
        img->color({1, 1, 1, 0});
        StateRoot* sr = One("UAlpha", img, [&](auto& d) { d.vector3.x = 1, d.isSmooth = c.entrySmooth, d.smoothTime = c.smoothTime; });
        sr->isSmooth(c.rootSmooth);
        sr->SetCurrentState(0, false);
        // smoothTime is left out on purpose: with a time of 0 the move is still registered and
        // alpha stays 0 after the switch. It reaches 1 and ends on the next frame.
        const bool moves = c.rootSmooth && c.entrySmooth;
        EXPECT_FLOAT_EQ(img->color().a, moves ? 0.0f : 1.0f);  // a move starts on the next frame
        EXPECT_EQ(SmoothData::RunningCount(), moves ? 1 : 0);
        for (auto [dt, alpha] : c.frames) {
            Step(dt);
            EXPECT_NEAR(img->color().a, alpha, 1e-5f);
        }
        EXPECT_EQ(SmoothData::RunningCount(), 0);
        // A finished move leaves neither its frame callback nor its record on the entry. In the
        // cases that never moved both must be empty as well.
        EXPECT_FALSE(sr->elements[0]->stateData[0]->frameupdate);
        EXPECT_EQ(sr->elements[0]->stateData[0]->smoothing(), nullptr);
    }
}

// Moves belong to entries, not to targets, so two entries can drive one transform at the same
// time. On a frame where both write, the one registered later has the last word.
TEST_F(Agents, AMoveFromAnotherEntryRunsOnWhileOneForTheSameEntryIsReplaced) {
    // A (x 0) -> B (x 100) -> A within one smoothTime: A's first move is
    // replaced, B's goes on, and the one that ends last leaves its value.
    auto* t = On<Transform>("mover");
    StateRoot* sr = Root({"A", "B"});
    auto a = Entry(), b = Entry();
    a->isSmooth = b->isSmooth = true;
    a->smoothTime = 1.0f;
    // B gets twice A's time so that it outlives A's move, though it started half a second earlier.
    b->smoothTime = 2.0f;
    b->vector3 = {100, 0, 0};
    Add(sr, Make("Pos", t, {a, b}));
    sr->SetCurrentState(1, false);   // B: 0 -> 100 over 2 s
    Step(0.5);                        // x 25
    // A quarter of the way: 0.5 s of 2 s, times 100.
    EXPECT_NEAR(t->localPosition().x, 25.0f, 1e-3f);
    sr->SetCurrentState(0, false);   // A: 25 -> 0 over 1 s, B still running
    EXPECT_EQ(SmoothData::RunningCount(), 2);
    sr->SetCurrentState(0, false);   // A again: replaces A's own move
    EXPECT_EQ(SmoothData::RunningCount(), 2);
    Step(1.0);                        // B steps to 75, then A (registered later) ends at 0
    EXPECT_NEAR(t->localPosition().x, 0.0f, 1e-3f);
    EXPECT_EQ(SmoothData::RunningCount(), 1);
    Step(1.0);                        // B ends last at 100
    // B has now seen 0.5 + 1 + 1 = 2.5 s of its 2 s. The surplus is clamped, so x stops at 100 and
    // does not run past it.
    EXPECT_NEAR(t->localPosition().x, 100.0f, 1e-3f);
    EXPECT_EQ(SmoothData::RunningCount(), 0);
}

// Unlike PosZ, this kind does not blend: z keeps its old value for the whole of smoothTime and
// then takes the new one in a single step. Four frames make 0.4 s, short of the 0.5 s; the fifth
// completes it.
TEST_F(Agents, DelayedZJumpsOnlyWhenItsMoveEnds) {
    auto* t = On<Transform>("z");
    StateRoot* sr = One("ZEnable", t, [](auto& d) { d.vector3.x = -5, d.isSmooth = true, d.smoothTime = 0.5f; });
    sr->SetCurrentState(0, false);
    for (int i = 0; i < 4; ++i) {
        Step(0.1);
        EXPECT_FLOAT_EQ(t->localPosition().z, 0.0f);
    }
    Step(0.1);
    EXPECT_FLOAT_EQ(t->localPosition().z, -5.0f);
}

// Rotate treats the angles as plain numbers, so 350 to 10 passes (350 + 10) / 2 = 180 at half
// time, the long way round.
TEST_F(Agents, RotateBlendsEachEulerAngleAndTheAngleBlendTakesTheShortWay) {
    auto* t = On<Transform>("turn");
    t->localEulerAngles({0, 0, 350});
    StateRoot* sr = One("Rotate", t, [](auto& d) { d.vector3 = {0, 0, 10}, d.isSmooth = true, d.smoothTime = 1.0f; });
    sr->SetCurrentState(0, false);
    Step(0.5);
    EXPECT_NEAR(t->localEulerAngles().z, 180.0f, 1e-2f);  // back through 180
    Step(0.5);
    EXPECT_NEAR(t->localEulerAngles().z, 10.0f, 1e-2f);
    // The same pair of angles through the angle blend: the short way is +20 degrees, so half of it
    // leads from 350 to 360, which is expected back as 0.
    SmoothData sd;
    sd.SetAngle({0, 0, 350});
    EXPECT_NEAR(sd.GetAngle({0, 0, 10}, 0.5f).z, 0.0f, 1e-2f);
}

TEST_F(Agents, SmoothDataInterpolatesEachKindOfValue) {
    SmoothData sd;
    sd.Set(2.0f);
    sd.Set(int32_t(0));
    sd.Set(Vector3{0, 10, 20});
    sd.SetV4({0, 0, 0, 4});
    sd.Set(Color32{0, 100, 255, 10});
    EXPECT_FLOAT_EQ(sd.Get(4.0f, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(sd.Get(4.0f, 7.0f), 4.0f);    // clamped
    EXPECT_FLOAT_EQ(sd.Get(4.0f, -1.0f), 2.0f);
    EXPECT_EQ(sd.Get(int32_t(3), 0.5f), 1);       // 1.5 cut to 1
    EXPECT_EQ(sd.Get(int32_t(-3), 0.5f), -1);     // toward zero
    EXPECT_TRUE(Near(sd.Get(Vector3{10, 0, 20}, 0.5f), {5, 5, 20}));
    EXPECT_FLOAT_EQ(sd.Get(Vector4{8, 0, 0, 0}, 0.5f).w, 2.0f);
    // Each channel is cut to a whole number, not rounded: 0 to 255 gives 127.5 and becomes 127,
    // and 10 to 11 gives 10.5 and becomes 10.
    EXPECT_EQ(sd.Get(Color32{255, 0, 0, 11}, 0.5f), (Color32{127, 50, 127, 10}));
}

// Moves hold their switcher and target weakly and their entry by reference:
// a destroyed switcher or target ends the move and returns its record.
TEST_F(Agents, AMoveEndsWithItsSwitcherOrTarget) {
    // Both ways for a move to lose an end run through the same steps. The move cannot finish
    // normally in the time given, so an empty record afterwards means that it was ended by the
    // loss.
    for (const char* gone : {"switcher", "target"}) {
        SCOPED_TRACE(gone);
        auto* img = On<Image>("fade", true);
        img->color({1, 1, 1, 0});
        StateRoot* sr = One("UAlpha", img, [](auto& d) { d.vector3.x = 1, d.isSmooth = true; });
        // The test's own reference keeps the entry alive after its switcher is gone, so that its
        // record can still be inspected. It also counts in the reference count checked below.
        rt::Ref<ElementStateData> entry = sr->elements[0]->stateData[0];
        sr->SetCurrentState(0, false);
        Step(0.1);
        EXPECT_EQ(SmoothData::RunningCount(), 1);
        // Destroy is deferred to the end of the frame, which is why two more steps follow: the
        // first carries out the destruction and the second gives the move a frame in which to find
        // its switcher or target missing.
        Object::Destroy(std::string(gone) == "switcher" ? static_cast<Object*>(sr->sceneObject()) : img->sceneObject());
        Step(0.1);  // destroyed at the end of this frame
        Step(0.1);
        EXPECT_EQ(SmoothData::RunningCount(), 0);
        EXPECT_EQ(entry->smoothing(), nullptr);
        // The move let its entry go: the test (and a living switcher) hold it.
        EXPECT_EQ(entry->RefCountValue(), std::string(gone) == "switcher" ? 1 : 2);
        // The image can be read only when the switcher was the one destroyed. Alpha stays where
        // the move left it, at 0.1, and does not jump to the end value 1.
        if (std::string(gone) == "switcher") {
            EXPECT_NEAR(img->color().a, 0.1f, 1e-5f);
        }
    }
    // A manager torn down under running moves: the next move finds them gone.
    auto* img = On<Image>("fade", true);
    StateRoot* sr = One("UAlpha", img, [](auto& d) { d.isSmooth = true; });
    sr->SetCurrentState(0, false);
    // The manager goes away with a move still registered, so that move never gets a last frame in
    // which to end itself. A new manager is created at once because the next move needs one to run
    // on.
    BF::TimerMgrObj::Instance()->DestroySelf();
    BF::TimerMgrObj::CreateInstance();
    StateRoot* other = One("UAlpha", On<Image>("other", true), [](auto& d) { d.isSmooth = true; });
    other->SetCurrentState(0, false);
    // Just the new move counts: the one stranded by the old manager must have been dropped from
    // the count by the time another starts.
    EXPECT_EQ(SmoothData::RunningCount(), 1);
}

// The entry's number picks both the state and the loop type. 1 and 2 play without a loop, 5 to 7
// share state 4 and differ in loop type, and 8, which has no meaning here, leaves the set stopped.
TEST_F(Agents, AnimatorSetsPlayByValueAndShowOrHide) {
    using zel::Animator::LoopType;
    struct Case {
        int value;
        uint8_t state;
        LoopType loop;
    } cases[] = {{0, 0, LoopType::None}, {1, 1, LoopType::None}, {2, 2, LoopType::None}, {5, 4, LoopType::Restart},
                 {6, 4, LoopType::Yoyo}, {7, 4, LoopType::Incremental}, {8, 0, LoopType::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto* set = On<zel::Animator::AnimatorSet>("pas");
        // The set must neither start itself nor be playing before the switch. Otherwise the rows
        // that expect state 0 could not show that nothing was started.
        set->stateByEnable = 0;
        set->StopPlay();
        StateRoot* sr = One("PAS", set, [&](auto& d) { d.intValue = c.value; });
        sr->SetCurrentState(0, false);
        EXPECT_EQ(set->playingState, c.state);
        EXPECT_EQ(set->loopType, c.loop);
        // The loop count is looked at just for the looping values; for the others the test makes
        // no claim about it.
        if (c.loop != LoopType::None) {
            EXPECT_EQ(set->loopCount, -1);
        }
    }
    // Hiding: an active set plays backwards and deactivates at its start; an
    // inactive one is just deactivated.
    auto* set = On<zel::Animator::AnimatorSet>("show");
    set->stateByEnable = 0;
    StateRoot* sr = One("AnimatorSetShow", set, [](auto& d) { d.isEnable = false; });
    sr->SetCurrentState(0, false);
    EXPECT_EQ(set->playingState, 3);
    EXPECT_TRUE(set->sceneObject()->activeSelf());
    auto* parent = SceneObject::Create("parent");
    // Under an inactive parent the set is inactive in the hierarchy although its own activeSelf is
    // still true, as checked above. The agent must go by the hierarchy, since a backwards play
    // would not advance there and the set would never be hidden.
    set->transform()->SetParent(parent->transform());
    parent->SetActive(false);
    // Put back from 3, so that a 0 after the next switch means no backwards play was started.
    set->playingState = 0;
    sr->SetCurrentState(0, false);
    EXPECT_FALSE(set->sceneObject()->activeSelf());
    EXPECT_EQ(set->playingState, 0);
    // Shown with a set that starts itself on enabling: no second start.
    set->stateByEnable = 2;
    // The parent is activated first while the set itself is still off, so it is the agent's
    // activation that enables the set. The set then starts itself in state 2, and a second start
    // by the agent would show as 1.
    parent->SetActive(true);
    One("AnimatorSetShow", set, [](auto& d) { d.isEnable = true; })->SetCurrentState(0, false);
    EXPECT_EQ(set->playingState, 2);
}

// Covers a name with no hook, a hook that throws, and an audio source switched between an entry
// with a clip and one without.
TEST_F(Agents, SoundsPlayWhenTheyCanAndStopWithoutAClip) {
    // Without the hook a sound name does nothing.
    One("SoundByName", nullptr, [](auto& d) { d.strValue = "click"; })->SetCurrentState(0, false);
    // A throwing hook is logged; the switch goes on.
    BF::SR::PlaySound::PlaySoundAction = rt::Delegate::FromFunction(
        [](std::span<const rt::Object>) -> rt::Object { throw std::runtime_error("no speaker"); }, "Test", "Throw");
    StateRoot* sr = One("SoundByName", nullptr, [](auto& d) { d.strValue = "click"; });
    auto* label = On<Text>("after", true);
    auto d = Entry();
    d->strValue = "after";
    // Added after the sound element, so its text is set only if the switch carries on past the
    // exception. Both states share one entry, which is enough since only state 0 is used.
    Add(sr, Make("UText", label, {d, d}));
    EXPECT_TRUE(sr->SetCurrentState(0, false));
    EXPECT_EQ(label->GetText(), "after");
    EXPECT_TRUE(log.Contains("no speaker"));
    // A clip plays; an entry without one stops the source.
    auto* src = On<AudioSource>("src");
    // `fill` touches entry 0 alone, so entry 1 keeps a null clip and serves as the one that stops
    // the source.
    StateRoot* res = One("SoundByRes", src, [&](auto& e) { e.obj = clip; });
    res->SetCurrentState(0, false);
    EXPECT_TRUE(src->isPlaying());
    res->SetCurrentState(1, false);
    EXPECT_FALSE(src->isPlaying());
    // Stopping also takes the clip off the source, so a later play cannot bring back the old
    // sound.
    EXPECT_EQ(src->clip.get(), nullptr);
}

// From A in state 1 the requests run B 1, A 0, B 0, A 1 and round again. No request repeats the
// state its switcher is in, so a check for "already there" would not end the cycle; a limit on
// depth has to.
TEST_F(Agents, NestedSwitchersThatNameEachOtherStopAtADepth) {
    StateRoot* a = Root({"0", "1"}, "A");
    StateRoot* b = Root({"0", "1"}, "B");
    // Builds the entry that asks a nested switcher for state `v`.
    auto to = [](int v) {
        auto d = rt::New<ElementStateData>();
        d->intValue = v;
        return d;
    };
    // A's state i sets B to i, B's state i sets A to 1 - i: each switch asks for another.
    Add(a, Make("StateRoot", b, {to(0), to(1)}));
    Add(b, Make("StateRoot", a, {to(1), to(0)}));
    EXPECT_TRUE(a->SetCurrentState(1, false));
    // The refusal at the limit is logged once. The switches above it unwind normally, which is why
    // the outermost call still returns true.
    EXPECT_EQ(log.Errors("not switched"), 1u);
}

// An out of range number must not be cast into the enum. The camera keeps Skybox, the value it was
// created with, and the error names the number.
TEST_F(Agents, BadClearFlagsAreRefused) {
    auto* cam = On<Camera>("cam");
    One("CameraFlags", cam, [](auto& d) { d.intValue = 9; })->SetCurrentState(0, false);
    EXPECT_EQ(cam->clearFlags(), CameraClearFlags::Skybox);
    EXPECT_EQ(log.Errors("clear flags 9"), 1u);
}

}  // namespace
}  // namespace statestest
