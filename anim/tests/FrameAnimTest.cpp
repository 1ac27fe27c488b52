// Cartoons from the sprite table, the looping frame players, template frame
// anims and atlas frames shown through shader values.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/AnimAtlasInfo.h"
#include "anim/CartoonPlay.h"
#include "anim/CartoonTable.h"
#include "anim/ModelAnim.h"
#include "anim/PlayFaceAnim.h"
#include "anim/SFrameAnim.h"
#include "anim/SpritesPlay.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/CartoonLoad.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "resources/assets/IntGroup.h"
#include "resources/assets/SpritesLoad.h"

namespace {

using BF::CartoonTable;
using BF::MSprite;
using engine::Vector4;

// Checks frame animation from sprite names to shader values: file names become cartoons, players
// turn elapsed time into a frame index, and atlas frames become texture and rectangle values on a
// material. The sprite list, cartoon table, loader slots, timer manager and clock are global, so
// the fixture resets them before each test and puts them back or clears them afterwards. Players
// are driven in two ways: directly through Step with a given time, or through Tick, which feeds
// the clock and then runs the registered callbacks.
class FrameAnims : public enginetest::EngineTest {
protected:
    // Install({}) empties the loader slots and hands back what was there. It has to run before
    // CartoonTable::Install, or `previous` would hold the table's own slots and the destructor
    // would restore the wrong ones.
    FrameAnims() {
        BF::SpritesLoad::Release();
        CartoonTable::Clear();
        CartoonTable::CartonToName = nullptr;
        previous = BF::CartoonLoad::Install({});
        CartoonTable::Install();
        BF::TimerMgrObj::CreateInstance();
        // The callback reads dt when it is called, not when it is set, so Tick can change the
        // frame time just by writing the field. It captures `this` and must not outlive the
        // fixture.
        BF::TimeReal::SetFrameSource([this] {
            BF::FrameTimes t;
            t.deltaTime = dt;
            return t;
        });
    }
    ~FrameAnims() override {
        BF::TimerMgrObj::Instance()->DestroySelf();
        // Drops the callback that captures this fixture, so that a later clock update cannot call
        // into a destroyed object.
        BF::TimeReal::SetFrameSource(nullptr);
        BF::TimeReal::Update();
        BF::SpritesLoad::Release();
        CartoonTable::Clear();
        BF::CartoonLoad::Install(std::move(previous));
        BF::IntGroup::Clear();
    }
    static void Sprites(std::initializer_list<const char*> names, int32_t w = 32, int32_t h = 24) {
        for (const char* n : names)
            BF::SpritesLoad::AddSpriteName(std::string("Assets/UI/anim/") + n + ".png", w, h);
    }
    // One frame callback turn at `seconds` of framework frame time.
    void Tick(float seconds) {
        // The order matters: the clock pulls dt through the frame source, and the timer callbacks
        // run afterwards so that they see this turn's time and not the last one's.
        dt = seconds;
        BF::TimeReal::Update();
        BF::TimerMgrObj::Instance()->Update();
    }
    static engine::Texture2D* Texture(int32_t size) { return engine::Texture2D::Create(size, size); }
    static engine::Sprite* MakeSprite() { return engine::Sprite::Create(Texture(4), {0, 0, 4, 4}); }
    // Each slot gets a sprite of its own, so comparing pointers tells which index is on show.
    static rt::ArrayOf<engine::Handle<engine::Sprite>> Array(size_t n) {
        auto a = rt::ArrayOf<engine::Handle<engine::Sprite>>::New(n);
        for (size_t i = 0; i < n; ++i) a.Set(i, engine::Handle<engine::Sprite>(MakeSprite()));
        return a;
    }
    // All frames share one source rectangle and dstY; dstX alone differs, which lets a test
    // recognise the frame from the x of the shader rectangle.
    static MSprite Frame(int16_t dstX, engine::Texture* atlas) {
        MSprite s;
        s.x = 64, s.y = 32, s.width = 128, s.height = 64, s.dstX = dstX, s.dstY = 128;
        s.texture = engine::Handle<engine::Texture>(atlas);
        return s;
    }

    testsupport::LogCapture log;
    // Slots found at construction, moved back in by the destructor.
    BF::CartoonLoad::Slots previous;
    float dt = 0.0f;
};

TEST_F(FrameAnims, CartoonsAreBuiltFromTheSpriteTableWithTheirDelaysAndGaps) {
    Sprites({"anim_smile_1", "anim_smile_2#80", "anim_smile_3", "anim_gap_1", "anim_gap_2", "anim_gap_4"});
    BF::SpritesLoad::AddSpriteName("Assets/UI/other/smile_9.png", 1, 1);  // not under "/anim_"
    std::shared_ptr<BF::Cartoon> smile = BF::CartoonLoad::Get("smile");   // through the installed slot
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->name, "smile");
    ASSERT_EQ(smile->frames.size(), 3u);
    // The number after # is a delay in milliseconds: #80 gives 0.08 s. A name without it gets 0.1
    // s.
    const float delays[] = {0.1f, 0.08f, 0.1f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(smile->frames[i].delay, delays[i]) << i;
        EXPECT_NE(smile->frames[i].sprite, nullptr);
    }
    EXPECT_EQ(smile->width, 32);
    EXPECT_EQ(smile->height, 24);

    std::shared_ptr<BF::Cartoon> gap = CartoonTable::Get("gap");
    ASSERT_NE(gap, nullptr);
    // The highest number sets the length, not the count of sprites: 1, 2 and 4 give four slots.
    // Names count from 1 and the vector from 0, so sprite 4 sits at index 3 and the hole at index
    // 2.
    ASSERT_EQ(gap->frames.size(), 4u);
    EXPECT_EQ(gap->frames[2].sprite, nullptr) << "slot 3 stays empty";
    EXPECT_NE(gap->frames[3].sprite, nullptr);
    EXPECT_EQ(log.Errors("动画:gap,有漏桢!"), 1u);
    // The shorter text would match a report for any cartoon, so a count of one also shows that
    // "smile" raised none.
    EXPECT_EQ(log.Errors("有漏桢"), 1u);
    EXPECT_EQ(CartoonTable::Get("missing"), nullptr);

    // Init rebuilds with new objects; names map through CartonToName.
    CartoonTable::CartonToName = [](const std::string& n) { return n == "smile" ? std::string("grin") : n; };
    // The name mapping is applied while the table is built, so it must be set before Init. The old
    // key "smile" is gone afterwards.
    CartoonTable::Init();
    EXPECT_EQ(CartoonTable::Get("smile"), nullptr);
    ASSERT_NE(CartoonTable::Get("grin"), nullptr);
    // `smile` still owns the old cartoon, so its address cannot be reused and unequal pointers
    // really mean a new object.
    EXPECT_NE(CartoonTable::Get("grin"), smile);
}

TEST_F(FrameAnims, NamesOutsideTheRuleAreSkippedNamingTheSprite) {
    // index and delay are compared for accepted names alone. The number follows the last
    // underscore, so "anim_a_b_2#0" is frame 2 with an explicit delay of 0. Frame numbers run from
    // 1 to 1024; a number too long for an integer is refused like any other bad one.
    struct Case {
        const char* file;
        bool ok;
        int32_t index;
        float delay;
    } cases[] = {
        {"anim_a_1", true, 1, 0.1f},       {"anim_a_b_2#0", true, 2, 0.0f},
        {"anim_a_1024", true, 1024, 0.1f}, {"anim_x", false, 0, 0},
        {"anim__1", false, 0, 0},          {"anim_a_b", false, 0, 0},
        {"anim_a_0", false, 0, 0},         {"anim_a_1025", false, 0, 0},
        {"anim_a_-1", false, 0, 0},        {"anim_a_99999999999999999999", false, 0, 0},
        {"anim_a_1#x", false, 0, 0},       {"anim_a_1#-5", false, 0, 0},
        {"anim_a_1#", false, 0, 0},        {"anim_a_", false, 0, 0},
        {"xanim_a_1", false, 0, 0},        {"anim_a_1.5", false, 0, 0},
    };
    for (const Case& c : cases) {
        CartoonTable::Parsed p;
        std::string reason;
        EXPECT_EQ(CartoonTable::Parse(c.file, p, reason), c.ok) << c.file;
        if (c.ok) {
            EXPECT_EQ(p.index, c.index) << c.file;
            EXPECT_FLOAT_EQ(p.delay, c.delay) << c.file;
        } else {
            EXPECT_FALSE(reason.empty()) << c.file;
        }
    }
    // All three "bad" sprites are refused, so no empty cartoon of that name appears, while the
    // valid sprite beside them is still built.
    Sprites({"anim_bad_0", "anim_bad_1#x", "anim_bad_123456789", "anim_ok_1"});
    EXPECT_NE(CartoonTable::Get("ok"), nullptr);
    EXPECT_EQ(CartoonTable::Get("bad"), nullptr);
    EXPECT_EQ(log.Errors("Assets/UI/anim/anim_bad_0.png is skipped"), 1u);
    EXPECT_EQ(log.Errors("Assets/UI/anim/anim_bad_1#x.png is skipped"), 1u);
    EXPECT_EQ(log.Errors("Assets/UI/anim/anim_bad_123456789.png is skipped"), 1u);
}

TEST_F(FrameAnims, AllCartoonsSortNumbersFirstAndTheFrameRateIsSetAndRead) {
    Sprites({"anim_abd_1", "anim_10_1", "anim_abc_1", "anim_9_1", "anim_9_2"});
    std::vector<std::shared_ptr<BF::Cartoon>> all;
    BF::CartoonLoad::GetAllCartoon(all);
    std::vector<std::string> names;
    for (auto& c : all) names.push_back(c->name);
    // Names made of digits compare by value, so 9 comes before 10 although text order would put
    // "10" first. The other names follow in text order.
    EXPECT_EQ(names, (std::vector<std::string>{"9", "10", "abc", "abd"}));
    BF::CartoonLoad::GetAllCartoon(all);
    EXPECT_EQ(all.size(), 8u) << "every call appends the whole list";

    EXPECT_EQ(CartoonTable::GetFPS(), 10);
    CartoonTable::SetFPS(12);
    EXPECT_EQ(CartoonTable::GetFPS(), 12);
    // The list shares its cartoons with the table, so a rate set later shows in pointers fetched
    // earlier. all[0] is "9", the cartoon with two frames.
    EXPECT_FLOAT_EQ(all[0]->frames[1].delay, 1.0f / 12.0f);
    // The rate is rounded: 1 / (1 / 30.0f) is a hair below 30 in float.
    for (int32_t fps : {7, 15, 30, 60, 120}) {
        CartoonTable::SetFPS(fps);
        EXPECT_EQ(CartoonTable::GetFPS(), fps);
    }
    // Changing this one delay moves the reported rate: GetFPS reads it back from a frame and keeps
    // no rate of its own. 1 / 0.15 is 6.67.
    all[0]->frames[0].delay = 0.15f;
    EXPECT_EQ(CartoonTable::GetFPS(), 7) << "6.67 rounds to 7";
    CartoonTable::SetFPS(12);
    // Zero and negative rates are refused with one error each and leave the delays as they were,
    // hence 12 below.
    CartoonTable::SetFPS(0);
    CartoonTable::SetFPS(-3);
    EXPECT_EQ(log.Errors("SetFPS"), 2u);
    EXPECT_EQ(CartoonTable::GetFPS(), 12);
    // A zero delay reads as rate 0 instead of being divided by.
    all[0]->frames[0].delay = 0.0f;
    EXPECT_EQ(CartoonTable::GetFPS(), 0);

    // The result is the highest frame number, not the number of entries: keys 3 and 1 give 3. An
    // empty set gives -1.
    EXPECT_EQ(CartoonTable::FrameCount({}), -1);
    EXPECT_EQ(CartoonTable::FrameCount({{3, {}}, {1, {}}}), 3);
}

TEST_F(FrameAnims, LoopingPlayersSkipFramesCapTheFrameTimeAndKeepTheRest) {
    Sprites(
        {"anim_run_1", "anim_run_2", "anim_run_3", "anim_run_4", "anim_run_5", "anim_run_6", "anim_run_7"});
    auto* go = engine::SceneObject::CreateUI("Player");
    auto* image = go->AddComponent<engine::Image>();
    auto* play = go->AddComponent<BF::CartoonPlay>();
    play->AnimName("run");
    play->Play();  // no image: the cartoon is taken, nothing steps
    EXPECT_EQ(play->frameIndex, -1);
    play->image = engine::Handle<engine::Image>(image);
    play->Play();
    EXPECT_EQ(play->frameIndex, 0);

    // The rows build on each other. From index 0, 0.35 s makes three steps of 0.1 and leaves 0.05.
    // Then 1.5 s is cut to 1, and 1.05 s makes ten steps: (3 + 10) % 7 = 6. At speed 2 a step
    // lasts 0.2 s, so 0.05 + 0.25 makes one step to index 0 and leaves 0.1. Zero time changes
    // nothing.
    struct Step {
        float speed, frameTime;
        int32_t index;
        float rest;
    } steps[] = {
        {1, 0.35f, 3, 0.05f},  // three frames at once
        {1, 1.5f, 6, 0.05f},   // counts as 1 s: ten frames
        {2, 0.25f, 0, 0.1f},   // speed 2: one frame per 0.2 s (wrapping to 0)
        {1, 0.0f, 0, 0.1f},
    };
    for (const Step& s : steps) {
        play->speed = s.speed;
        play->Step(s.frameTime);
        EXPECT_EQ(play->frameIndex, s.index) << s.frameTime;
        EXPECT_NEAR(play->mDelta, s.rest, 1e-5) << s.frameTime;
    }
    // A tiny step length is bounded, not looped over for ever.
    play->delay = 1e-30f;
    // The step length becomes about 1e-40 s, so one second would hold some 1e40 steps, more than a
    // float can express. The exact index has no meaning then; it just has to stay within the seven
    // frames.
    play->speed = 1e-10f;
    play->Step(1.0f);
    EXPECT_GE(play->frameIndex, 0);
    EXPECT_LT(play->frameIndex, 7);

    // A missing cartoon, or a delay of 0, does nothing.
    play->AnimName("nothing");
    play->Play();
    // Play with an unknown name drops the cartoon played before, so the Step below has nothing to
    // advance.
    EXPECT_EQ(play->cartoon, nullptr);
    play->Step(0.5f);

    // SpritesPlay shows the sprite of the new index.
    auto* sp = engine::SceneObject::CreateUI("Sprites")->AddComponent<BF::SpritesPlay>();
    auto* spImage = sp->sceneObject()->AddComponent<engine::Image>();
    sp->image = engine::Handle<engine::Image>(spImage);
    sp->sprites = Array(3);
    sp->Play();
    EXPECT_EQ(spImage->GetSprite(), sp->sprites[0].get());
    sp->Step(0.25f);
    EXPECT_EQ(spImage->GetSprite(), sp->sprites[2].get());
    // 0.06 s is less than one frame; the index moves because the rest of the previous 0.25 s is
    // carried over.
    sp->Step(0.06f);
    EXPECT_EQ(spImage->GetSprite(), sp->sprites[0].get()) << "wraps to the first";

    // CartoonFrame shows the last frame.
    auto* still = go->AddComponent<BF::CartoonFrame>();
    still->AnimName("run");
    still->Play();  // no image: nothing
    still->image = engine::Handle<engine::Image>(image);
    still->Play();
}

TEST_F(FrameAnims, TemplateFramesAreSharedAndAMissedTemplateCompletesNextFrame) {
    auto* templ = engine::SceneObject::CreateUI("Template")->AddComponent<BF::SFrameAnim>();
    templ->time = 0.1f;
    templ->width = 40;
    templ->sprites = Array(3);
    auto* anim = engine::SceneObject::CreateUI("Anim")->AddComponent<BF::SFrameAnim>();
    auto* image = anim->sceneObject()->AddComponent<engine::Image>();
    anim->image = engine::Handle<engine::Image>(image);
    // Set takes over the template's fields and shows the first sprite at once, without waiting for
    // a Step.
    anim->Set(*templ);
    EXPECT_EQ(anim->sprites.Raw(), templ->sprites.Raw()) << "the array is shared, not copied";
    EXPECT_EQ(image->GetSprite(), templ->sprites[0].get());
    EXPECT_EQ(anim->width, 40);
    anim->Step(0.1f);
    EXPECT_EQ(image->GetSprite(), templ->sprites[1].get());
    // A second anim set from the first shares the template's array too.
    auto* second = engine::SceneObject::CreateUI("Second")->AddComponent<BF::SFrameAnim>();
    second->Set(*anim);
    EXPECT_EQ(second->sprites.Raw(), templ->sprites.Raw());
    EXPECT_FALSE(second->enabled()) << "no image: it switches itself off";
    // The template is destroyed at once, not at the end of the frame, so the next Step has to run
    // on the reference that anim itself holds to the array.
    engine::Object::DestroyImmediate(templ->sceneObject());
    anim->Step(0.1f);
    EXPECT_TRUE(anim->enabled()) << "the array outlives its template";
    anim->sprites = {};
    anim->Step(0.1f);
    EXPECT_FALSE(anim->enabled());

    BF::IntGroup::Clear();
    int completions = 0;
    // A non-null marker that is never dereferenced. It makes a completion that passes null
    // distinguishable from one that has not run.
    engine::SceneObject* given = reinterpret_cast<engine::SceneObject*>(1);
    BF::AutoSFrameAnim::Set(anim, "missing", [&](BF::SFrameAnim* a, engine::SceneObject* t) {
        ++completions;
        EXPECT_EQ(a, anim);
        given = t;
    });
    // The error is logged during the call but the completion waits for the next Tick, so the
    // locals captured by reference must live until then.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(log.Errors("Group:Bale name:missing.prefab not find!"), 1u);
    Tick(0.1f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(given, nullptr);
    BF::AutoSFrameAnim::Set(anim, "missing");  // the default completion does nothing
    Tick(0.1f);
    EXPECT_FALSE(anim->enabled());
}

TEST_F(FrameAnims, AtlasDataGrowsOnLookupAndChecksAndBindsItsFrames) {
    BF::AnimAtlasInfo info;
    std::string error;
    std::vector<engine::Texture*> textures;
    // CheckError returns true when it finds a fault and puts the message in `error`. Here the
    // start frame is absent.
    EXPECT_TRUE(info.CheckError(error, textures));
    EXPECT_EQ(error, "没有初始桢资源！");

    engine::Texture2D* atlas = Texture(512);
    info.start.emplace();
    info.start->texture = engine::Handle<engine::Texture>(atlas);
    // Looking up a frame creates the animation and lengthens it to fit: frame 1 makes slots 0 and
    // 1. GetAnim, by contrast, returns null for an unknown name and adds nothing.
    ASSERT_NE(info.GetSprite("blink", 1), nullptr);
    EXPECT_EQ(info.GetAnim("blink")->sprites.size(), 2u);
    info.GetSprite("talk", 2);
    EXPECT_EQ(info.anims.size(), 2u);
    EXPECT_EQ(info.GetSprite("talk", -1), nullptr);
    EXPECT_EQ(info.GetSprite("talk", 1 << 30), nullptr) << "a huge frame asks for no huge array";
    EXPECT_EQ(log.Errors("is outside 0 to 1023"), 2u);
    EXPECT_EQ(info.GetAnim("none"), nullptr);

    textures.clear();
    EXPECT_TRUE(info.CheckError(error, textures));
    EXPECT_EQ(error, "blink 0 没有对应的图集!");
    // The start frame has an atlas and is collected; the check stops at blink 0, which has none.
    EXPECT_EQ(textures.size(), 1u) << "filled up to the fault";

    std::vector<engine::Rect> rects;
    for (int i = 0; i < 6; ++i) rects.push_back({float(i) * 0.1f, 0.5f, 0.1f, 0.1f});
    // Rectangles are fractions of the atlas and are handed out in order: the start frame, then the
    // frames of each animation in turn, 1 + 2 + 3 = 6 here.
    info.SetRect(atlas, rects);
    // These pointers go into the sprite arrays, so they are taken after the last lookup that could
    // lengthen one.
    const MSprite* all[] = {&*info.start,
                            &info.anims[0]->sprites[0],
                            &info.anims[0]->sprites[1],
                            &info.anims[1]->sprites[0],
                            &info.anims[1]->sprites[1],
                            &info.anims[1]->sprites[2]};
    for (int i = 0; i < 6; ++i) {
        // Pixel positions are cut off, not rounded: for i = 3, 0.3 * 512 = 153.6 becomes 153.
        EXPECT_EQ(all[i]->dstX, int16_t(std::trunc(float(i) * 0.1f * 512.0f))) << i;
        EXPECT_EQ(all[i]->dstY, 256) << i;
        EXPECT_EQ(all[i]->texture.get(), atlas);
    }
    textures.clear();
    EXPECT_FALSE(info.CheckError(error, textures));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(textures.size(), 6u);

    // Three rectangles for six frames are refused with a single error.
    rects.resize(3);
    info.SetRect(nullptr, rects);
    EXPECT_EQ(log.Errors("3 rectangles are too few"), 1u);
}

TEST_F(FrameAnims, FaceAnimsPlayFirstThenEachFrameAndEndOnFirst) {
    engine::Material* m = engine::Material::Create(engine::Shader::Find("UI/Default"), "face");
    m->mainTexture(Texture(256));
    engine::Texture2D* atlas = Texture(512);
    auto anim = std::make_shared<BF::MAnim>("blink");
    anim->sprites = {Frame(1 * 32, atlas), Frame(2 * 32, atlas)};
    const MSprite first = Frame(0, atlas);

    const auto& ids = BF::PlayFaceAnim::ids();
    EXPECT_EQ(ids.texture, engine::Shader::PropertyToID("_anim_Texture"));
    // Turns the shader's x back into a frame number: dstX 0, 32 and 64 over a 512 atlas read as 0
    // (first), 1 and 2. Rounding absorbs the float error.
    auto shown = [&] { return int(std::lround(m->GetVector(ids.uvRect).x * 512.0f / 32.0f)); };

    BF::PlayFaceAnim::Ptr face = BF::PlayFaceAnim::Create();
    face->material = engine::Handle<engine::Material>(m);
    // A duration of 0 falls back to 0.05 s a frame, and a count of 0 still plays one cycle.
    face->Reset(anim, first, 0.0f, 0);
    EXPECT_FLOAT_EQ(face->frameDelta, 0.05f);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(m->GetTexture(ids.texture), atlas);
    // Left, top, right and bottom of the source as fractions of the 256 main texture: 64/256,
    // 32/256, (64 + 128)/256 and (32 + 64)/256.
    EXPECT_EQ(m->GetVector(ids.srcRect), (Vector4{0.25f, 0.125f, 0.75f, 0.375f}));
    EXPECT_EQ(m->GetVector(ids.uvRect), (Vector4{0.0f, 0.25f, 0.5f, 0.5f}));
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        Tick(0.05f);
        seen.push_back(shown());
    }
    // `first` is shown by Reset itself, so the first tick already gives frame 1. The cycle ends by
    // going back to `first`, and later ticks leave it there.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 0, 0}));
    EXPECT_FALSE(face->update_frame) << "ended after one cycle";

    // Two cycles; a frame time below frameDelta waits; the remainder is dropped.
    face->Reset(anim, first, 0.3f, 2);
    // The duration is split over `first` and the two frames: 0.3 / 3.
    EXPECT_FLOAT_EQ(face->frameDelta, 0.1f);
    Tick(0.05f);
    EXPECT_EQ(shown(), 0);
    // 0.05 + 0.19 = 0.24 s would cover two frames, but a tick advances by one at most and mDelta
    // restarts at 0, unlike the looping players, which keep the rest.
    Tick(0.19f);
    EXPECT_EQ(shown(), 1);
    EXPECT_FLOAT_EQ(face->mDelta, 0.0f);

    // Back in the pool mid-play: the callback is cancelled, the next owner
    // gets an idle object.
    BF::PlayFaceAnim* raw = face.get();
    face->Recycle(std::move(face));
    for (int i = 0; i < 5; ++i) Tick(0.1f);
    EXPECT_EQ(shown(), 1) << "a pooled object is still stepped";
    BF::PlayFaceAnim::Ptr next = BF::PlayFaceAnim::Create();
    // The pool hands out the very same object, so a callback left over from the previous owner
    // would step the new owner's animation.
    EXPECT_EQ(next.get(), raw);
    EXPECT_EQ(next->frameIndex, -1);
    EXPECT_FALSE(next->update_frame);

    // Freed straight to the pool (not through Recycle) while playing: the same.
    next->material = engine::Handle<engine::Material>(m);
    next->Reset(anim, first, 0.3f, 3);
    BF::Buff<BF::PlayFaceAnim>::Free(std::move(next));
    BF::PlayFaceAnim::Ptr again = BF::PlayFaceAnim::Create();
    EXPECT_EQ(again.get(), raw);
    EXPECT_FALSE(again->update_frame);
    for (int i = 0; i < 5; ++i) Tick(0.1f);
    EXPECT_EQ(again->frameIndex, -1) << "the next owner's object is stepped by the old callback";
    // 0 comes from the Reset before the object was freed, which showed `first`; no tick has
    // changed the material since.
    EXPECT_EQ(shown(), 0);
    again->Recycle(std::move(again));

    // An animation without frames shows first and registers nothing; no
    // material or atlas makes SetFrame do nothing.
    BF::PlayFaceAnim::Ptr still = BF::PlayFaceAnim::Create();
    still->Reset(std::make_shared<BF::MAnim>("none"), first, 1.0f, 1);
    EXPECT_FALSE(still->update_frame);
    still->material = engine::Handle<engine::Material>(m);
    // A sprite without a texture leaves the material's values alone, so the frame shown earlier
    // stays.
    still->SetFrame(MSprite{});
    EXPECT_EQ(shown(), 0);
    still->Recycle(std::move(still));
}

TEST_F(FrameAnims, AModelShowsOneAtlasFrameOnItsSharedMaterial) {
    auto* root = engine::SceneObject::Create("Model");
    auto* child = engine::SceneObject::Create("Body");
    child->transform()->SetParent(root->transform(), false);
    auto* skin = child->AddComponent<engine::SkinnedMeshRenderer>();
    engine::Material* m = engine::Material::Create(engine::Shader::Find("UI/Default"), "skin");
    m->mainTexture(Texture(256));
    // The renderer sits on a child while ModelAnim is on the root, so the model must search below
    // itself. It writes to the shared material, which is why the checks can read `m` directly.
    skin->sharedMaterial(m);
    auto* asset = engine::ScriptableObject::CreateInstance<BF::ModelAnimAsset>("face");
    ASSERT_NE(asset, nullptr);
    engine::Texture2D* atlas = Texture(512);
    *asset->atlas.GetSprite("smile", 1) = Frame(96, atlas);

    auto* model = root->AddComponent<BF::ModelAnim>();
    model->UpdateFrame();  // no asset: nothing
    model->asset = engine::Handle<BF::ModelAnimAsset>(asset);
    model->Name = "smile";
    model->frame = 1;
    model->UpdateFrame();
    EXPECT_EQ(m->GetTexture("_anim_Texture"), atlas);
    // x is 96/512 and y is 128/512.
    EXPECT_EQ(m->GetVector("_anim_uv_rect"), (Vector4{96.0f / 512.0f, 0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(m->GetVector("_anim_src_uv_rect"), (Vector4{0.25f, 0.125f, 0.75f, 0.375f}));
    // Slot 0 exists because the lookup of frame 1 created it, but it was left empty.
    model->frame = 0;  // no atlas on that frame: the values stay
    model->UpdateFrame();
    EXPECT_EQ(m->GetTexture("_anim_Texture"), atlas);
    // A negative frame is reported by the atlas lookup and yields no sprite to show.
    model->frame = -4;
    model->UpdateFrame();
    EXPECT_EQ(log.Errors("frame -4 is outside"), 1u);
}

}  // namespace
