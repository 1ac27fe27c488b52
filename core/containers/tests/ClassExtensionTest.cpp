/*
 * Checks colour codes, scaled random floats and the helpers that set a sprite by name. For the
 * sprites, a fixture puts its own loader into a process-wide slot; it records each name and queues
 * the answer until FinishLoads is called. A test can therefore look at the renderer before the
 * load, change or destroy it, and then let the load end. The fixture gives the slot back its
 * former loader when the test is over.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/containers/ClassExtension.h"
#include "core/util/AutoSpriteRendererSlot.h"
#include "engine/math/Color.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "runtime/Random.h"
#include "runtime/TypeErrors.h"

namespace {

using BF::ClassExtension;
using engine::Color;
using engine::Color32;

// ---- colour codes ---------------------------------------------------------

TEST(ClassExtensionCodes, ByteColours) {
    // The code is red, green and blue in two hex digits each. Alpha is added only when it is 0, as
    // a trailing "00"; 1 and 128 are both left out.
    struct Case {
        Color32 c;
        const char* code;
    } cases[] = {{{255, 0, 0, 255}, "FF0000"}, {{255, 0, 0, 0}, "FF000000"}, {{1, 2, 3, 128}, "010203"},
                 {{0xAB, 0xCD, 0xEF, 1}, "ABCDEF"}, {{0, 0, 0, 0}, "00000000"}};
    for (auto& c : cases) EXPECT_EQ(ClassExtension::ToCode(c.c), c.code) << c.code;
}

TEST(ClassExtensionCodes, FloatColoursClampAndRoundHalvesToEven) {
    // Channels whose product with 255 is exactly k + 0.5.
    auto half = [](float k) {
        const float v = k / 255.0f;
        // Dividing and multiplying back may round, so this confirms that the product really is the
        // half. Otherwise a case could pass without testing a tie.
        EXPECT_EQ(v * 255.0f, k) << "fixture: " << k;
        return v;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Ties go to the even neighbour: 200.5 becomes 200, which is C8, while 127.5 becomes 128,
    // which is 80. Alpha is rounded before it is compared with 0, so 0.5 / 255 counts as
    // transparent and adds the trailing "00".
    struct Case {
        Color c;
        const char* code;
    } cases[] = {
        {{1, 0, 0, 1}, "FF0000"},
        {{1, 0, 0, 0}, "FF000000"},
        {{2, -1, nan, 1}, "FF0000"},                         // limited to 0..1; NaN as 0
        {{half(2.5f), half(200.5f), half(10.5f), 1}, "02C80A"},  // 2.5 -> 2, 200.5 -> 200, 10.5 -> 10
        {{half(4.5f), 0, 0, half(0.5f)}, "04000000"},        // alpha 0.5 -> 0: transparent
        {{0.5f, 0, 0, 1}, "800000"},                         // 127.5 -> 128
    };
    for (auto& c : cases) EXPECT_EQ(ClassExtension::ToCode(c.c), c.code) << c.code;
}

// ---- random floats ----------------------------------------------------------

TEST(ClassExtensionRandom, FourDecimalsBelowTheTop) {
    rt::Random random(7);
    // Equal bounds leave no range to draw from, and the bound itself comes back.
    EXPECT_EQ(ClassExtension::NextFloat(random, 0.5f, 0.5f), 0.5f);

    // The same draws as the integer source scaled by 0.0001.
    rt::Random a(42), b(42);
    // Two generators with the same seed give the same draws, so the result can be compared
    // exactly. The upper bound is excluded: the largest draw is 9999, or 0.9999.
    for (int i = 0; i < 2000; ++i) {
        const float f = ClassExtension::NextFloat(a, 0, 1);
        EXPECT_EQ(f, float(b.Next(0, 10000)) * 0.0001f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    // Bounds are cut toward zero: (-0.00019, 0.00029) draws from [-1, 2).
    for (int i = 0; i < 200; ++i) {
        // Times 10000 the bounds are -1.9 and 2.9, cut to -1 and 2. Since 2 is excluded, three
        // results are possible.
        const float f = ClassExtension::NextFloat(a, -0.00019f, 0.00029f);
        EXPECT_TRUE(f == -0.0001f || f == 0.0f || f == 0.0001f) << f;
    }
    EXPECT_THROW(ClassExtension::NextFloat(random, 1, 0), rt::ArgumentOutOfRangeException);
    // Past the int32 range the bounds stop at its ends instead of being undefined.
    const float top = ClassExtension::NextFloat(random, 3e9f, 1e10f);
    // Both bounds exceed the limit after scaling and become INT32_MAX. They are then equal, so
    // there is just one possible result.
    EXPECT_EQ(top, float(INT32_MAX) * 0.0001f);
}

// ---- sprites by name --------------------------------------------------------

// The sprite loader's stand-in: "fifty" is a sprite 50 pixels wide, any
// other name fails; loads end when the test says so.
class SpriteSetters : public enginetest::EngineTest {
protected:
    SpriteSetters() {
        texture = engine::Texture2D::Create(64, 20);
        fifty = engine::Sprite::Create(texture, {0, 0, 50, 20}, {0.5f, 0.5f}, 100, "fifty");
        old = engine::Sprite::Create(texture, {0, 0, 10, 10}, {0.5f, 0.5f}, 100, "old");
        renderer = engine::SceneObject::Create("r")->AddComponent<engine::SpriteRenderer>();
        previous = BF::AutoSpriteRendererSlot::Install(
            [this](engine::SpriteRenderer* r, const std::string& name, BF::AutoSpriteRendererSlot::OnEnd onEnd) {
                asked.push_back(name);
                // The renderer may be destroyed while the load is queued, so the queue keeps a
                // handle and asks it for the pointer only when the load ends.
                engine::Handle<engine::SpriteRenderer> kept(r);
                pending.push_back([=, this] { onEnd(kept.get(), name == "fifty" ? fifty : nullptr); });
            });
    }
    ~SpriteSetters() override { BF::AutoSpriteRendererSlot::Install(previous); }
    // Each entry leaves the queue before it runs, so a load requested by a callback is also
    // finished by this loop.
    void FinishLoads() {
        while (!pending.empty()) {
            auto f = pending.front();
            pending.pop_front();
            f();
        }
    }
    engine::Vector3 scale() const { return renderer->transform()->localScale(); }

    testsupport::LogCapture log;
    engine::Texture2D* texture;
    engine::Sprite* fifty;
    engine::Sprite* old;
    engine::SpriteRenderer* renderer;
    std::vector<std::string> asked;
    std::deque<std::function<void()>> pending;
    BF::AutoSpriteRendererSlot::SetFn previous;
};

// The scale is the wanted size divided by the sprite's width, on all three axes: 100 / 50 = 2. It
// changes only if a sprite arrives.
TEST_F(SpriteSetters, SizedFormScalesToTheSpriteWidth) {
    struct Case {
        const char* name;
        bool withRenderer;
        engine::Sprite* sprite;  // after the load
        float scale;
        size_t loads;
    } cases[] = {
        {"fifty", true, nullptr, 2, 1},    // 100 / 50
        {"missing", true, nullptr, 3, 1},  // no sprite, scale kept
        {"", true, nullptr, 3, 0},         // removed, nothing loaded
        {"fifty", false, nullptr, 3, 0},   // no renderer: nothing
    };
    cases[0].sprite = fifty;
    for (auto& c : cases) {
        // Starts at 3, a value no load produces, so a kept scale can be told from one that was
        // set.
        renderer->transform()->localScale({3, 3, 3});
        renderer->sprite(old);
        asked.clear();
        ClassExtension::SetSprite(c.withRenderer ? renderer : nullptr, c.name, 100);
        if (c.withRenderer) {
            // The old sprite goes at the call, not at the end of the load, so it isn't shown while
            // waiting.
            EXPECT_EQ(renderer->sprite(), nullptr) << c.name << ": removed before the load";
        }
        FinishLoads();
        EXPECT_EQ(asked.size(), c.loads) << c.name;
        if (c.withRenderer) {
            EXPECT_EQ(renderer->sprite(), c.sprite) << c.name;
            EXPECT_EQ(scale(), (engine::Vector3{c.scale, c.scale, c.scale})) << c.name;
        } else {
            // Without a renderer to act on, the fixture's own one must be untouched.
            EXPECT_EQ(renderer->sprite(), old);
        }
    }

    // The renderer goes before its load ends: nothing is touched.
    ClassExtension::SetSprite(renderer, "fifty", 100);
    // The load is still queued here. Its end must cope with the missing renderer and log no error.
    engine::Object::DestroyImmediate(renderer->sceneObject());
    FinishLoads();
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(SpriteSetters, CallbackFormLeavesTheSettingToTheCaller) {
    struct Call {
        engine::SpriteRenderer* r;
        engine::Sprite* s;
    };
    std::vector<Call> calls;
    auto onEnd = [&](engine::SpriteRenderer* r, engine::Sprite* s) { calls.push_back({r, s}); };

    // With no renderer the callback still runs, at once and with two nulls, and the loader isn't
    // asked. Callers can count on being told the end.
    ClassExtension::SetSprite(nullptr, "fifty", onEnd);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r, nullptr);
    EXPECT_EQ(calls[0].s, nullptr);
    EXPECT_TRUE(asked.empty());

    renderer->sprite(old);
    calls.clear();
    // An empty name removes the sprite and calls back immediately with the renderer and no sprite.
    ClassExtension::SetSprite(renderer, "", onEnd);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r, renderer);
    EXPECT_EQ(calls[0].s, nullptr);
    EXPECT_EQ(renderer->sprite(), nullptr);

    renderer->sprite(old);
    calls.clear();
    // Unlike the sized form, this one leaves the old sprite in place, both during the load and
    // after it.
    ClassExtension::SetSprite(renderer, "fifty", onEnd);
    EXPECT_TRUE(calls.empty()) << "called when the load ends";
    FinishLoads();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r, renderer);
    EXPECT_EQ(calls[0].s, fifty);
    EXPECT_EQ(renderer->sprite(), old) << "the callback sets the sprite itself";

    // Without a callback the call is refused.
    ClassExtension::SetSprite(renderer, "fifty", ClassExtension::SpriteEnd{});
    // An empty callback is refused with one error: the sprite isn't changed and no load is queued.
    EXPECT_EQ(log.Errors("SetSprite"), 1u);
    EXPECT_EQ(renderer->sprite(), old);
    EXPECT_TRUE(pending.empty());
}

TEST_F(SpriteSetters, PlainFormSetsWhatArrives) {
    ClassExtension::SetSprite(renderer, "fifty");
    FinishLoads();
    EXPECT_EQ(renderer->sprite(), fifty);
    ClassExtension::SetSprite(renderer, "");
    EXPECT_EQ(renderer->sprite(), nullptr);
    ClassExtension::SetSprite(nullptr, "fifty");
    // Only the first call reached the loader; neither the empty name nor the missing renderer asks
    // for anything.
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(SpriteSetters, EmptySlotEndsWithoutASpriteAndLogsOnce) {
    // Removes the fixture's loader for this test; the destructor still restores the one from
    // before.
    BF::AutoSpriteRendererSlot::Install(nullptr);
    int ends = 0;
    for (int i = 0; i < 2; ++i)
        ClassExtension::SetSprite(renderer, "fifty", [&](engine::SpriteRenderer* r, engine::Sprite* s) {
            ++ends;
            EXPECT_EQ(r, renderer);
            EXPECT_EQ(s, nullptr);
        });
    renderer->transform()->localScale({3, 3, 3});
    ClassExtension::SetSprite(renderer, "fifty", 100);
    // Each call still gets its answer, so nobody waits for a load that can't happen.
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(renderer->sprite(), nullptr);
    EXPECT_EQ(scale(), (engine::Vector3{3, 3, 3}));
    // Three calls met the empty slot, two with a callback and one with a size, but they share a
    // single log line.
    EXPECT_EQ(log.Errors("no sprite loader"), 1u);
}

TEST_F(SpriteSetters, ActiveFlagIsTheObjectsOwn) {
    engine::SceneObject* parent = engine::SceneObject::Create("parent");
    renderer->transform()->SetParent(parent->transform());
    parent->SetActive(false);
    // The inactive parent hides the object in the scene but doesn't change its own flag, which is
    // what ActiveSelf reports.
    EXPECT_TRUE(ClassExtension::ActiveSelf(renderer)) << "parents are not counted";
    ClassExtension::SetActive(renderer, false);
    EXPECT_FALSE(renderer->sceneObject()->activeSelf());
    EXPECT_FALSE(ClassExtension::ActiveSelf(renderer));
    ClassExtension::SetActive(renderer, true);
    EXPECT_TRUE(renderer->sceneObject()->activeSelf());
    // A null renderer is ignored by the setter and reads as inactive.
    ClassExtension::SetActive(nullptr, true);
    EXPECT_FALSE(ClassExtension::ActiveSelf(nullptr));
}

}  // namespace
