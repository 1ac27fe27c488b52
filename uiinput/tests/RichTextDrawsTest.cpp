// The rich text's animated draws: blink, jitter, the tweener, growing lines,
// emoticon frames and self-drawing sprites, alone and through the label, on
// the manual clock with stepped frames.
#include <cmath>
#include <limits>

#include "RichTextFixture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "uiinput/richtext/CartoonDraw.h"
#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/ISpriteDraw.h"
#include "uiinput/richtext/OutlineDraw.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/Tweener.h"

namespace richtext {
namespace {

using ZEL::SymbolText;
using ZEL::Tweener;

// NaN fails every ordered comparison, so a range check written as "below or above" lets it
// through. The tests feed it in as a factor, a frame time, a delay and a line size.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A counted sprite whose engine sprite arrives when the test says.
class LoadingSprite final : public ZEL::ISprite {
public:
    int32_t width() const override { return 16; }
    int32_t height() const override { return 16; }
    // The count is only recorded and nothing is destroyed at zero, so a test can read the balance
    // at any point, even after a draw has let go.
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    engine::Sprite* Get() const override { return sprite.get(); }
    // Until this runs Get() answers null, which is how a draw sees a sprite still loading. The
    // rectangle covers the whole texture, so the uvs of a quad run from 0 to 1.
    void Arrive(int w = 8, int h = 8) {
        sprite = engine::Sprite::Create(engine::Texture2D::Create(w, h), {0, 0, float(w), float(h)});
    }
    engine::Handle<engine::Sprite> sprite;
    int refs = 0;
};

class RichTextDraws : public RichTextTest {
protected:
    // One test registers its own draw under Alpha. Emptying the pools and registering the usual
    // kinds again keeps that draw out of the tests that follow.
    ~RichTextDraws() override {
        ZEL::DrawFactory::ClearPools();
        ZEL::RegisterDrawKinds();
    }
    // One frame: the clock moves, the draw steps, then the canvas's pre-render stage.
    void Step(ZEL::Draw& d, double seconds) {
        // Both times are needed: the blink measures on the clock, while the jitter, the lines and
        // the emoticon frames use the seconds passed in.
        clock.Advance(seconds);
        d.UpdateSelf(float(seconds));
        // UpdateSelf only queues a mesh rebuild; the vertices change when the registry runs its
        // queue here.
        engine::CanvasUpdateRegistry::PerformUpdate();
    }
    // Each delay gets a sprite of its own with its own texture, already loaded, so a frame switch
    // can be seen from the draw's texture.
    std::shared_ptr<BF::Cartoon> Frames(std::initializer_list<float> delays) {
        auto c = MakeCartoon("anim", 16, 16);
        for (float d : delays) {
            auto s = std::make_shared<LoadingSprite>();
            s->Arrive();
            c->frames.push_back({s, d});
        }
        return c;
    }
};

// A failed ASSERT in here returns from this helper only; the calling test goes on with its next
// step.
void ExpectFinite(const ZEL::DrawObject& d) {
    for (const auto& v : d.vertices()) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
        ASSERT_TRUE(std::isfinite(v.uv0.x) && std::isfinite(v.uv0.y));
    }
}

// [Tweener]

TEST(TweenerTest, EasingsAtQuarterPoints) {
    struct Case {
        Tweener::Method m;
        float at[5];
    };
    // The sine curves come from 1 - cos(t * pi / 2), sin(t * pi / 2) and t - sin(2 * pi * t) / (2
    // * pi). At 0.25 the last is 0.25 - 0.1591549 = 0.0908451. BounceIn is BounceOut mirrored: at
    // 0.25 it is 1 - 0.97265625, BounceOut's value at 0.75.
    const Case cases[] = {
        {Tweener::Method::Linear, {0, 0.25f, 0.5f, 0.75f, 1}},
        {Tweener::Method::EaseIn, {0, 0.0761205f, 0.2928932f, 0.6173166f, 1}},
        {Tweener::Method::EaseOut, {0, 0.3826834f, 0.7071068f, 0.9238795f, 1}},
        {Tweener::Method::EaseInOut, {0, 0.0908451f, 0.5f, 0.9091549f, 1}},
        {Tweener::Method::BounceIn, {0, 0.02734375f, 0.234375f, 0.52734375f, 1}},
        {Tweener::Method::BounceOut, {0, 0.47265625f, 0.765625f, 0.97265625f, 1}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(Tweener::Ease(c.m, 0.25f * float(i)), c.at[i], 1e-6f) << int(c.m) << " at " << i;
}

TEST(TweenerTest, BounceMeetsEachSegmentEdgeAtOne) {
    // The curve is made of parabolas that meet at these three points. The first reaches 7.5625 *
    // (1 / 2.75)^2 = 1 at its end.
    for (float edge : {1.0f / 2.75f, 2.0f / 2.75f, 2.5f / 2.75f}) {
        EXPECT_NEAR(Tweener::Bounce(edge), 1.0f, 1e-6f) << edge;
        // The nearest float below the edge falls in the segment to the left, the edge itself in
        // the one to the right, so both sides of the join are tested.
        EXPECT_NEAR(Tweener::Bounce(std::nextafter(edge, 0.0f)), 1.0f, 1e-5f) << edge;
    }
    EXPECT_NEAR(Tweener::Bounce(1.0f), 1.0f, 1e-6f);
}

TEST(TweenerTest, StylesOverTwoAndAHalfSeconds) {
    // Linear, duration 1, stepped by 0.25 s: Once stops at 1, Loop wraps, PingPong reflects.
    const float once[] = {0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 1};
    // The factor stays at 1 when it lands there exactly and wraps only once it goes past: 1.25
    // becomes 0.25.
    const float loop[] = {0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f};
    // Past an end the overshoot is turned back and the direction flips: 1.25 becomes 0.75, and
    // after 0 the factor climbs again.
    const float ping[] = {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f};
    const std::pair<Tweener::Style, const float*> styles[] = {
        {Tweener::Style::Once, once}, {Tweener::Style::Loop, loop}, {Tweener::Style::PingPong, ping}};
    for (const auto& [style, want] : styles) {
        Tweener t;
        t.style = style;
        float value = -1;
        int finished = 0;
        // The flag is added up, so finished counts how many times the tweener reported its end.
        t.OnUpdate = [&](float v, bool f) { value = v, finished += f; };
        for (int i = 0; i < 10; ++i) {
            const float before = value;
            t.Update(0.25f);
            // The fourth step (i = 3) reaches 1, so from i = 4 on the last reported value has to
            // stand.
            if (style == Tweener::Style::Once && i >= 4) {
                EXPECT_EQ(value, before);  // stopped
            }
            EXPECT_NEAR(t.tweenFactor(), want[i], 1e-6f) << int(style) << " step " << i;
        }
        // Only Once has an end to report, and it does so a single time although six more updates
        // follow.
        EXPECT_EQ(finished, style == Tweener::Style::Once ? 1 : 0);
    }
}

TEST(TweenerTest, PlayToggleResetAndClampedFactor) {
    Tweener t;
    float value = -1;
    t.OnUpdate = [&](float v, bool) { value = v; };
    // The factor is put at the far end first so that playing backwards has somewhere to go: 1 -
    // 0.25 = 0.75, and after the toggle 0.75 + 0.125 = 0.875.
    t.tweenFactor(1);
    t.Play(false);
    t.Update(0.25f);
    EXPECT_FLOAT_EQ(t.tweenFactor(), 0.75f);
    t.Toggle();  // forwards again
    t.Update(0.125f);
    EXPECT_FLOAT_EQ(t.tweenFactor(), 0.875f);
    t.ResetToBeginning();
    EXPECT_EQ(t.tweenFactor(), 0.0f);
    // The reset also goes out through OnUpdate, so a listener is put back to the start without
    // waiting for the next update.
    EXPECT_EQ(value, 0.0f);
    t.Toggle();  // backwards: the beginning is 1
    t.ResetToBeginning();
    EXPECT_EQ(t.tweenFactor(), 1.0f);
    for (float v : {2.0f, -1.0f, kNaN, std::numeric_limits<float>::infinity()}) {
        t.tweenFactor(v);
        // Written as two comparisons that must hold, so a NaN kept as the factor would fail here
        // too.
        EXPECT_TRUE(t.tweenFactor() >= 0 && t.tweenFactor() <= 1) << v;
    }
    // Bad frame times do not move it; a long one folds back into 0..1.
    t.style = Tweener::Style::PingPong;
    t.tweenFactor(0.5f);
    for (float dt : {0.0f, -1.0f, kNaN}) {
        t.Update(dt);
        EXPECT_FLOAT_EQ(t.tweenFactor(), 0.5f) << dt;
    }
    t.Play(true);
    // Forwards from 0.5 this reaches 10.75. A ping-pong repeats every 2, and 10.75 - 10 = 0.75
    // lies on the rising half.
    t.Update(10.25f);
    EXPECT_NEAR(t.tweenFactor(), 0.75f, 1e-5f);
}

// [Blink]

TEST_F(RichTextDraws, BlinkStepsOnlyWhenMoreThanItsSpacingHasPassed) {
    ZEL::AlphaDraw d;
    auto* e = d.Get<ZEL::AlphaEffect>();
    ASSERT_NE(e, nullptr);
    d.UpdateSelf(0.016f);  // the first call only records the time
    EXPECT_EQ(e->alpha, 1.0f);
    EXPECT_EQ(d.rendererAlpha(), 1.0f);
    clock.Advance(0.05);
    d.UpdateSelf(0.05f);
    EXPECT_EQ(e->alpha, 1.0f) << "exactly 0.05 s does not step";
    // One tick past 0.05 s is enough, and the frame time handed in is 0: the blink goes by the
    // clock, and its comparison is strict.
    clock.AdvanceTicks(1);
    d.UpdateSelf(0.0f);
    EXPECT_FLOAT_EQ(e->alpha, 0.95f);
    EXPECT_FLOAT_EQ(d.rendererAlpha(), 0.95f);
    // However long the frame, one step.
    clock.Advance(10);
    // The time beyond the spacing is not made up: ten seconds take alpha from 0.95 to 0.9 and no
    // further.
    d.UpdateSelf(10);
    EXPECT_FLOAT_EQ(e->alpha, 0.9f);
    // Up from the bottom, past 1: held at 1 for 0.5 s.
    e->alpha = 0.98f;
    // With the flag set alpha rises, so the next step gives 0.98 + 0.05 = 1.03, which is cut to 1
    // and turns the direction round.
    e->isFoward = true;
    clock.Advance(0.06);
    d.UpdateSelf(0.06f);
    EXPECT_EQ(e->alpha, 1.0f);
    EXPECT_FALSE(e->isFoward);
    // space_timer is the wait before the next step. It is 0.5 only at the top and goes back to
    // 0.05 with the first step down.
    EXPECT_EQ(e->space_timer, 0.5f);
    EXPECT_EQ(d.rendererAlpha(), 1.0f);
    clock.Advance(0.5);
    d.UpdateSelf(0.5f);
    EXPECT_EQ(e->alpha, 1.0f) << "exactly 0.5 s does not step";
    clock.AdvanceTicks(1);
    d.UpdateSelf(0.0f);
    EXPECT_FLOAT_EQ(e->alpha, 0.95f);
    EXPECT_EQ(e->space_timer, 0.05f);
}

TEST_F(RichTextDraws, BlinkCycleWithMillisecondFrames) {
    // Out in 1 s, in again in 1 s, held for 0.5 s: within one step (0.051 s) of each.
    ZEL::AlphaDraw d;
    // The value -1 marks a moment not reached yet. The conditions below rely on it to take the
    // moments in order: bottom, top, leaving the top.
    double t = 0, bottomAt = -1, topAt = -1, leftTopAt = -1;
    float lowest = 1, previous = 1;
    d.UpdateSelf(0.001f);
    // 3000 frames of 1 ms make 3 s, enough for the 2.5 s cycle and the delay that its steps add.
    for (int i = 0; i < 3000; ++i) {
        clock.Advance(0.001);
        t += 0.001;
        d.UpdateSelf(0.001f);
        const float a = d.rendererAlpha();
        ASSERT_TRUE(a >= 0 && a <= 1) << a;
        // The time moves with each new low, so it ends at the moment of the lowest alpha.
        if (a < lowest) lowest = a, bottomAt = t;
        // Alpha is also 1 before the first step, so a top counts only after alpha has dipped.
        if (topAt < 0 && bottomAt > 0 && a == 1.0f) topAt = t;
        if (topAt > 0 && leftTopAt < 0 && a < 1.0f) leftTopAt = t;
        previous = a;
    }
    (void)previous;
    EXPECT_LT(lowest, 0.05f);
    // With 1 ms frames a step has to wait about 51 ms to exceed 0.05 s, so the twenty steps down
    // take roughly 1.02 s, not 1 s.
    EXPECT_NEAR(bottomAt, 1.0, 0.051 + 0.051);
    EXPECT_NEAR(topAt, 2.0, 0.051 * 2);
    EXPECT_NEAR(leftTopAt - topAt, 0.5, 0.051);
}

// [Jitter]

TEST_F(RichTextDraws, JitterMovesBetweenTheNodesCornersEasedInAndOut) {
    SymbolText label;
    label.font = font;
    label.fontSize = 20;
    label.size = {200, 40};
    label.wordSpacing = 0;
    label.text("<offset x=10 y=20>ab");
    // The draws exist only after a rebuild; until then there is nothing in m_UsedDraws to look at.
    ASSERT_TRUE(label.Rebuild());
    ASSERT_EQ(label.m_UsedDraws.size(), 1u);
    auto* d = dynamic_cast<ZEL::OffsetDraw*>(label.m_UsedDraws[0].get());
    ASSERT_NE(d, nullptr);
    auto* e = d->template Get<ZEL::OffsetEffect>();
    // The node's 10 by 20 is spread about zero, which gives -5 to 5 across and -10 to 10 up.
    EXPECT_EQ(e->xMin, -5.0f);
    EXPECT_EQ(e->yMin, -10.0f);
    EXPECT_EQ(e->xMax, 5.0f);
    EXPECT_EQ(e->yMax, 10.0f);
    struct Row {
        float dt;
        float x, y;
    };
    // At 0, 0.5, 1 and 1.5 s.
    const Row rows[] = {{0, -5, -10}, {0.5f, 0, 0}, {0.5f, 5, 10}, {0.5f, 0, 0}, {0.5f, -5, -10}};
    // The row with a frame time of 0 reads the starting corner. One swing takes 1 s and the way
    // back another, so the last row is at the start again.
    for (const auto& r : rows) {
        label.UpdateSelf(r.dt);
        EXPECT_NEAR(e->offset.x, r.x, 1e-5f);
        EXPECT_NEAR(e->offset.y, r.y, 1e-5f);
        // The effect only computes the offset; the draw has to pass on the same values for the
        // jitter to show.
        EXPECT_EQ(d->rectOffset().x, e->offset.x);
        EXPECT_EQ(d->rectOffset().y, e->offset.y);
    }
    // A quarter of the way is eased, not linear.
    label.UpdateSelf(0.25f);
    // The ease at 0.25 is 0.0908451, so x is -5 + 0.908 = -4.09, where a linear move would be at
    // -2.5.
    EXPECT_NEAR(e->offset.x, -5 + 10 * 0.0908451f, 1e-4f);
}

// [Growing lines]

TEST_F(RichTextDraws, LinesGrowAtTheirOwnSpeedsCarryingTimeOver) {
    ZEL::OutlineDraw d;
    // The arguments after the node are the top left corner, width, height, colour, uv and speed in
    // units a second.
    d.AddLine(nullptr, {0, 0}, 100, 2, engine::Color::white(), {}, 100);
    d.AddLine(nullptr, {0, -20}, 100, 2, engine::Color::white(), {}, 400);
    // The widths of the lines are added up, and currentWidth runs along that sum from line to
    // line: 150 would mean the first line whole and half of the second.
    EXPECT_EQ(d.maxWidth, 200.0f);
    // 0.3 s frames: the fourth frame finishes the first line in 0.1 s and
    // gives the 0.2 s left to the second at 400.
    const float widths[] = {30, 60, 90, 180, 200};
    // The fourth frame adds 0.1 s * 100 = 10 and 0.2 s * 400 = 80 to the 90, which gives 180. The
    // fifth could add 120 but stops at the total of 200.
    for (float w : widths) {
        Step(d, 0.3);
        EXPECT_NEAR(d.currentWidth, w, 1e-3f);
    }
    ZEL::OutlineDraw q;
    q.AddLine(nullptr, {0, 0}, 100, 2, engine::Color::white(), {}, 100);
    q.AddLine(nullptr, {0, -20}, 100, 2, engine::Color::white(), {}, 400);
    // Four frames of 0.25 s end exactly at the first line's 100, so no time is left over and the
    // second line starts with the next frame.
    for (int i = 0; i < 4; ++i) Step(q, 0.25);
    EXPECT_FLOAT_EQ(q.currentWidth, 100);
    Step(q, 0.25);
    EXPECT_FLOAT_EQ(q.currentWidth, 200) << "whole at 1.25 s";
    // Two quads: the first whole, the second whole.
    ASSERT_EQ(q.vertices().size(), 8u);
    // Each quad has four vertices, so index 5 is the top right corner of the second line.
    EXPECT_EQ(q.vertices()[5].position.x, 100.0f);
}

TEST_F(RichTextDraws, LinesMeshOnlyInThePreRenderStage) {
    ZEL::OutlineDraw d;
    d.AddLine(nullptr, {0, 10}, 100, 2, engine::Color::white(), {0.5f, 0.5f}, 100);
    clock.Advance(0.5);
    d.UpdateSelf(0.5f);
    EXPECT_TRUE(d.vertices().empty());
    // The step only marks the draw for a rebuild, which keeps meshing in one place even if a draw
    // is stepped several times before the canvas updates.
    EXPECT_TRUE(d.rebuildQueued());
    engine::CanvasUpdateRegistry::PerformUpdate();
    ASSERT_EQ(d.vertices().size(), 4u);
    // Corners (0, 10), (50, 10), (50, 8), (0, 8).
    EXPECT_EQ(d.vertices()[1].position.x, 50.0f);
    // The given position is the top edge and the line hangs below it: 10 - 2 = 8.
    EXPECT_EQ(d.vertices()[2].position.y, 8.0f);
    EXPECT_EQ(d.vertices()[0].uv0.x, 0.5f);
    // Release has to clear the lines, both widths and the mesh, because a pooled draw is handed
    // out again and would otherwise begin with the old line.
    d.Release();
    EXPECT_TRUE(d.m_Data.lines.empty());
    EXPECT_EQ(d.maxWidth, 0.0f);
    EXPECT_EQ(d.currentWidth, 0.0f);
    EXPECT_TRUE(d.vertices().empty());
    EXPECT_FALSE(d.rebuildQueued());
}

TEST_F(RichTextDraws, InvisibleLineKeepsItsTimeButDrawsNothing) {
    ZEL::OutlineDraw d;
    // An alpha of 0.01 counts as invisible. The line still takes its full second, so after 1.5 s
    // the second line has been growing for 0.5 s and is 50 wide.
    d.AddLine(nullptr, {0, 0}, 100, 2, {1, 1, 1, 0.01f}, {}, 100);
    d.AddLine(nullptr, {0, -20}, 100, 2, engine::Color::white(), {}, 100);
    Step(d, 0.5);
    EXPECT_TRUE(d.vertices().empty());
    Step(d, 1.0);
    ASSERT_EQ(d.vertices().size(), 4u);
    EXPECT_EQ(d.vertices()[1].position.x, 50.0f);  // half of the visible line
    // The only quad sits at the second line's height, so the first has left no empty quad in front
    // of it.
    EXPECT_EQ(d.vertices()[0].position.y, -20.0f);
}

TEST_F(RichTextDraws, EachQuadCarriesTheNodesShadow) {
    ZEL::TextNode node;
    node.effectType = ZEL::EffectType::Shadow;
    node.effectColor = engine::Color::black();
    node.effectDistance = {1, -1};
    ZEL::OutlineDraw d;
    // The effect is read from the node, so this line comes with a shadow, while the lines added
    // with a null node have plain quads of four vertices.
    d.AddLine(&node, {0, 0}, 10, 2, engine::Color::white(), {}, 100);
    d.AddLine(&node, {0, -20}, 10, 2, engine::Color::white(), {}, 100);
    Step(d, 1);
    // Per quad six shadow vertices first, then the six unshifted ones.
    ASSERT_EQ(d.vertices().size(), 24u);
    for (size_t q = 0; q < 2; ++q) {
        const auto& shadow = d.vertices()[q * 12];
        // Six further on is the same corner without the shift, so the two can be compared
        // directly.
        const auto& plain = d.vertices()[q * 12 + 6];
        EXPECT_EQ(shadow.color.r, 0) << q;
        EXPECT_EQ(plain.color.r, 255) << q;
        EXPECT_EQ(shadow.position.x, plain.position.x + 1) << q;
        EXPECT_EQ(shadow.position.y, plain.position.y - 1) << q;
    }
}

TEST_F(RichTextDraws, ALineThatWouldNeverFinishIsDrawnWholeAtOnce) {
    // Without the mend a speed of 0 stalled the walk: the line after it never grew.
    ZEL::OutlineDraw d;
    d.AddLine(nullptr, {0, 0}, 50, 2, engine::Color::white(), {}, 0);
    d.AddLine(nullptr, {0, -20}, 50, 2, engine::Color::white(), {}, -3);
    d.AddLine(nullptr, {0, -40}, 50, 2, engine::Color::white(), {}, 100);
    Step(d, 0.25);
    // The lines with speeds 0 and -3 are whole at once and use up no time, so the full 0.25 s goes
    // to the third: 50 + 50 + 25 = 125.
    EXPECT_FLOAT_EQ(d.currentWidth, 125);
    Step(d, 0.25);
    EXPECT_FLOAT_EQ(d.currentWidth, 150);
}

TEST_F(RichTextDraws, DynamicUnderlineThroughTheLabel) {
    // 20 characters of 10 units at 320 units a second.
    SymbolText label;
    label.font = font;
    label.fontSize = 20;
    label.size = {300, 40};
    label.wordSpacing = 0;
    label.text("#taaaaaaaaaaaaaaaaaaaa");
    ASSERT_TRUE(label.Rebuild());
    ZEL::OutlineDraw* line = nullptr;
    // The growing line is a draw of its own beside the text's, so it has to be picked out by type.
    for (auto& d : label.m_UsedDraws)
        if (auto* o = dynamic_cast<ZEL::OutlineDraw*>(d.get())) line = o;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->maxWidth, 200.0f);
    EXPECT_EQ(line->texture(), font->atlasTexture());
    // Five frames of 0.0625 s make 0.3125 s, and 0.3125 * 320 = 100, half of the line. 0.0625 is
    // exact in binary, so no rounding adds up.
    for (int i = 0; i < 5; ++i) {
        clock.Advance(0.0625);
        label.UpdateSelf(0.0625f);
        engine::CanvasUpdateRegistry::PerformUpdate();
    }
    EXPECT_FLOAT_EQ(line->currentWidth, 100);
    ASSERT_EQ(line->vertices().size(), 4u);
    // The width is taken as a difference because the line's start depends on where the label
    // places the text.
    EXPECT_FLOAT_EQ(line->vertices()[1].position.x - line->vertices()[0].position.x, 100);
    for (int i = 0; i < 5; ++i) {
        clock.Advance(0.0625);
        label.UpdateSelf(0.0625f);
        engine::CanvasUpdateRegistry::PerformUpdate();
    }
    EXPECT_FLOAT_EQ(line->currentWidth, 200);
    EXPECT_FLOAT_EQ(line->vertices()[1].position.x - line->vertices()[0].position.x, 200);
    // The batch of the text holds the glyphs only: 20 quads, no line.
    const ZEL::DrawObject* text = nullptr;
    for (auto& d : label.m_UsedDraws)
        if (d->type() == ZEL::DrawType::Default) text = dynamic_cast<ZEL::DrawObject*>(d.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->vertices().size(), 80u);
}

// [Emoticons]

TEST_F(RichTextDraws, EmoticonFramesFollowTheirDelays) {
    ZEL::CartoonDraw d;
    d.cartoon = Frames({0.1f, 0.2f, 0.3f});
    d.Add({0, 0}, 16, 16, engine::Color::white());
    struct Row {
        float dt;
        int frame;
        float delta;
    };
    // What is left of a delay carries over: in the fourth row 0.15 + 0.1 = 0.25 uses up frame 1's
    // 0.2 and leaves 0.05 on frame 2. In the last row 0.05 + 1 = 1.05 pays for frames 2, 0, 1, 2
    // and 0, which take 1.0, and leaves 0.05 on frame 1.
    const Row rows[] = {
        {0.05f, 0, 0.05f}, {0.05f, 1, 0},     {0.15f, 1, 0.15f}, {0.1f, 2, 0.05f},
        {0.25f, 0, 0},     {0.35f, 2, 0.05f}, {5.0f, 1, 0.05f},  // counted as 1 s
    };
    for (const auto& r : rows) {
        d.UpdateAnim(r.dt);
        EXPECT_EQ(d.frameIndex, r.frame) << r.dt;
        EXPECT_NEAR(d.mDelta, r.delta, 1e-5f) << r.dt;
    }
}

TEST_F(RichTextDraws, EmoticonOfTenthSecondsMovesTwoFramesInAQuarter) {
    ZEL::CartoonDraw d;
    d.cartoon = Frames({0.1f, 0.1f, 0.1f, 0.1f});
    d.UpdateAnim(0.25f);
    // 0.25 s pays for two delays of 0.1 and leaves 0.05 towards the third.
    EXPECT_EQ(d.frameIndex, 2);
    EXPECT_NEAR(d.mDelta, 0.05f, 1e-6f);
}

TEST_F(RichTextDraws, EmoticonDelaysThatAreNotPositive) {
    // Without the mend all-zero delays looped for ever and a negative one
    // added to the time the next frame used up.
    struct Case {
        std::vector<float> delays;
        std::vector<int> frames;  // after each step of 0.05 s
    };
    // When no frame has a positive delay the draw moves one frame a step. Beside a positive delay,
    // such a frame is passed over within the same step. A huge or infinite delay simply holds its
    // frame.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2, 0}},          {{-1, -1}, {0, 1, 0, 1}},
        {{kNaN, kNaN, kNaN}, {0, 1, 2, 0}}, {{-1, 0.1f}, {1, 1, 1, 1}},  // the negative frame takes no time
        {{1e30f, 0.1f}, {0, 0, 0, 0}},      {{std::numeric_limits<float>::infinity(), 0.1f}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ZEL::CartoonDraw d;
        d.cartoon = MakeCartoon("z", 16, 16);
        // The sprites are null because only the timing is tested here; nothing is meshed.
        for (float delay : c.delays) d.cartoon->frames.push_back({nullptr, delay});
        std::vector<int> got;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            d.UpdateAnim(0.05f);
            got.push_back(d.frameIndex);
            // The time carried over must stay finite even beside an infinite or NaN delay, or each
            // later step would inherit it.
            ASSERT_TRUE(std::isfinite(d.mDelta));
        }
        EXPECT_EQ(got, c.frames) << c.delays[0];
    }
}

TEST_F(RichTextDraws, EmoticonWithoutFramesOrWithAGapDrawsNothingForIt) {
    // Without the mend no frames read past the array and a gap read a missing handle.
    ZEL::CartoonDraw none;
    none.cartoon = MakeCartoon("none", 16, 16);
    none.Add({0, 0}, 16, 16, engine::Color::white());
    Step(none, 0.1);
    // Rebuild is called directly so that meshing without frames is tested even if the step did not
    // queue it.
    none.Rebuild();
    EXPECT_TRUE(none.vertices().empty());
    EXPECT_TRUE(none.currentIsEmpty);

    ZEL::CartoonDraw gap;
    gap.cartoon = Frames({0.1f, 0.1f});
    gap.cartoon->frames.insert(gap.cartoon->frames.begin() + 1, {nullptr, 0.1f});
    gap.Add({0, 0}, 16, 16, engine::Color::white());
    const size_t drawn[] = {0, 4, 4, 0};  // frames gap, 2, 0, gap
    for (size_t want : drawn) {
        Step(gap, 0.1);
        EXPECT_EQ(gap.vertices().size(), want) << gap.frameIndex;
    }
}

TEST_F(RichTextDraws, EmoticonShowsOnTheFirstFrameAfterItsSpriteArrives) {
    auto late = std::make_shared<LoadingSprite>();
    ZEL::CartoonDraw d;
    d.cartoon = MakeCartoon("late", 16, 16);
    // The four steps of this test add up to 0.4 s, less than the delay, so a new mesh comes from
    // the sprite arriving or going and not from a frame switch.
    d.cartoon->frames.push_back({late, 0.5f});
    d.Add({2, 3}, 16, 8, engine::Color::white());
    d.Add({30, 3}, 16, 8, engine::Color::white());
    Step(d, 0.1);
    EXPECT_TRUE(d.currentIsEmpty);
    EXPECT_TRUE(d.vertices().empty());
    Step(d, 0.1);
    // While the sprite is missing no rebuild is queued, so a waiting emoticon does not mesh again
    // in each frame.
    EXPECT_FALSE(d.rebuildQueued());
    late->Arrive(32, 32);
    Step(d, 0.1);
    EXPECT_FALSE(d.currentIsEmpty);
    ASSERT_EQ(d.vertices().size(), 8u);  // one quad per entry
    EXPECT_EQ(d.texture(), late->sprite->texture());
    // Vertex 2 is the corner opposite the given position: 2 + 16 = 18 and 3 + 8 = 11.
    EXPECT_EQ(d.vertices()[2].position.x, 18.0f);
    EXPECT_EQ(d.vertices()[2].position.y, 11.0f);
    EXPECT_EQ(d.vertices()[2].uv0.x, 1.0f);
    // Destroyed after arriving: drawn as nothing again.
    engine::Object::DestroyImmediate(late->sprite.get());
    Step(d, 0.1);
    EXPECT_TRUE(d.vertices().empty());
    d.Release();
    // Here -1 stands for no frame, so the next use does not start on the old emoticon's frame.
    EXPECT_EQ(d.frameIndex, -1);
    EXPECT_TRUE(d.mData.empty());
}

TEST_F(RichTextDraws, EmoticonRunsShareTheirDrawThroughTheLabel) {
    auto c = Frames({0.1f, 0.2f});
    cartoons["01"] = c;
    SymbolText label;
    label.font = font;
    label.fontSize = 20;
    label.size = {300, 40};
    label.faceHieght = 0;
    label.text("#01 x #01 #b#01");
    ASSERT_TRUE(label.Rebuild());
    std::vector<ZEL::CartoonDraw*> draws;
    for (auto& d : label.m_UsedDraws)
        if (auto* cd = dynamic_cast<ZEL::CartoonDraw*>(d.get())) draws.push_back(cd);
    // The first two emoticons share a draw. The third follows #b and needs the blink, which works
    // on a whole draw, so it gets a second one.
    ASSERT_EQ(draws.size(), 2u);  // steady and blinking
    EXPECT_EQ(draws[0]->mData.size(), 2u);
    EXPECT_EQ(draws[1]->mData.size(), 1u);
    EXPECT_EQ(draws[0]->cartoon, c);
    EXPECT_FALSE(draws[0]->GetOpen<ZEL::AlphaEffect>());
    EXPECT_TRUE(draws[1]->GetOpen<ZEL::AlphaEffect>());
    // Drawn at once at the end of the label's rebuild; frames switch at the delay.
    EXPECT_EQ(draws[0]->vertices().size(), 8u);
    EXPECT_EQ(draws[0]->texture(), c->frames[0].sprite->Get()->texture());
    clock.Advance(0.1);
    label.UpdateSelf(0.1f);
    engine::CanvasUpdateRegistry::PerformUpdate();
    // The 0.1 s step uses up exactly the first frame's delay, and the shared draw moves both of
    // its emoticons together.
    EXPECT_EQ(draws[0]->frameIndex, 1);
    EXPECT_EQ(draws[0]->texture(), c->frames[1].sprite->Get()->texture());
}

// [Self-drawing sprites]

TEST_F(RichTextDraws, SelfDrawingSpritesBalanceTheirReferences) {
    auto now = std::make_shared<LoadingSprite>();
    auto later = std::make_shared<LoadingSprite>();
    auto never = std::make_shared<LoadingSprite>();
    now->Arrive();
    ZEL::ISpriteDraw d;
    d.Add(now, {0, 0}, 8, 8, engine::Color::white());
    d.Add(later, {10, 0}, 8, 8, engine::Color::white());
    d.Add(never, {20, 0}, 8, 8, engine::Color::white());
    // The same sprite is added a second time on purpose: references are taken per entry, so now
    // holds two while later and never hold one each.
    d.Add(now, {30, 0}, 8, 8, engine::Color::white());
    EXPECT_EQ(now->refs, 2);
    EXPECT_EQ(later->refs, 1);
    Step(d, 0.1);
    // The flag means that at least one entry has no sprite yet, not that nothing is drawn.
    EXPECT_TRUE(d.isCurrentEmpty);
    EXPECT_EQ(d.vertices().size(), 8u);  // the two of `now`
    EXPECT_FALSE(d.isNeedRebuild());
    later->Arrive();
    // Asking changes the answer: the first call notes the new arrival, so a caller that ignores a
    // true result will not get it again.
    EXPECT_TRUE(d.isNeedRebuild());
    EXPECT_FALSE(d.isNeedRebuild()) << "once";
    d.Rebuild();
    // Three loaded entries of four vertices; the one still missing takes up no space in the mesh.
    EXPECT_EQ(d.vertices().size(), 12u);
    EXPECT_TRUE(d.isCurrentEmpty);  // `never` is still missing
    // Destroyed after arriving: the next frame leaves it out.
    engine::Object::DestroyImmediate(now->sprite.get());
    Step(d, 0.1);
    // Both entries of now drop out with the one engine sprite, which leaves the single quad of
    // later.
    EXPECT_EQ(d.vertices().size(), 4u);
    EXPECT_EQ(d.texture(), later->sprite->texture());
    d.Release();
    // The references are returned per entry, whether the engine sprite arrived, was destroyed or
    // did not load at all.
    EXPECT_EQ(now->refs, 0);
    EXPECT_EQ(later->refs, 0);
    EXPECT_EQ(never->refs, 0);
    EXPECT_TRUE(d.mData.empty());
}

TEST_F(RichTextDraws, SpriteThatIsNotLoadedDrawsItselfThroughTheLabel) {
    auto late = std::make_shared<LoadingSprite>();
    {
        // The inner scope ends the label's life before the last check, while the sprites map keeps
        // the fake alive to be read.
        auto fake = std::make_shared<FakeSprite>(16, 16);  // never loads
        sprites["gold"] = fake;
        SymbolText label;
        label.font = font;
        label.fontSize = 20;
        label.size = {300, 40};
        label.text("a<sprite n=gold w=16 h=16>b");
        ASSERT_TRUE(label.Rebuild());
        EXPECT_EQ(fake->refs, 2);  // the node's and the draw's
        label.SetRenderDirty();
        ASSERT_TRUE(label.Rebuild());
        // A re-render makes the node and the draw anew, so the old pair must give back its two
        // references as the new pair takes its own.
        EXPECT_EQ(fake->refs, 2);
        label.text("");
        label.UpdateByDirty();
        // Emptying the text has to let go of both the node's and the draw's reference, not just
        // hide the sprite.
        EXPECT_EQ(fake->refs, 0);
        label.text("<sprite n=gold w=16 h=16>");
        ASSERT_TRUE(label.Rebuild());
        EXPECT_EQ(fake->refs, 2);
        // The node's blink and jitter reach the sprite's draw, with its range.
        label.text("#b<offset x=4 y=6><sprite n=gold w=16 h=16>");
        ASSERT_TRUE(label.Rebuild());
        ASSERT_EQ(label.m_UsedDraws.size(), 1u);
        auto* d = dynamic_cast<ZEL::ISpriteDraw*>(label.m_UsedDraws[0].get());
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->GetOpen<ZEL::AlphaEffect>());
        ASSERT_TRUE(d->GetOpen<ZEL::OffsetEffect>());
        // The ranges are half the attributes on either side of zero: x=4 gives -2 to 2 and y=6
        // gives -3 to 3.
        EXPECT_EQ(d->Get<ZEL::OffsetEffect>()->xMin, -2.0f);
        EXPECT_EQ(d->Get<ZEL::OffsetEffect>()->yMax, 3.0f);
        // Effects are switches on the draw, so they have to be closed when it is used again, or
        // this plain sprite would blink and shake.
        label.text("<sprite n=gold w=16 h=16>");  // the pooled draw comes back plain
        ASSERT_TRUE(label.Rebuild());
        d = dynamic_cast<ZEL::ISpriteDraw*>(label.m_UsedDraws[0].get());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->GetOpen<ZEL::AlphaEffect>());
        EXPECT_FALSE(d->GetOpen<ZEL::OffsetEffect>());
    }
    EXPECT_EQ(std::dynamic_pointer_cast<FakeSprite>(sprites["gold"])->refs, 0) << "label gone";
    (void)late;
}

TEST_F(RichTextDraws, ALabelMeshedAgainKeepsOneEntryPerRun) {
    // A second mesh build with the draws kept (nothing made the runs dirty)
    // used to add every emoticon, sprite and growing line once more.
    cartoons["01"] = Frames({0.1f, 0.2f});
    auto gold = std::make_shared<FakeSprite>(16, 16);
    sprites["gold"] = gold;
    SymbolText label;
    label.font = font;
    label.fontSize = 20;
    label.size = {300, 40};
    label.faceHieght = 0;
    label.text("#01 #01 <sprite n=gold w=16 h=16>#taaaaaaaaaa");
    ASSERT_TRUE(label.Rebuild());
    // The pointer passed in only carries the type T. The lambda answers the first draw of that
    // type, or null.
    const auto find = [&label]<class T>(T*) {
        for (auto& d : label.m_UsedDraws)
            if (auto* t = dynamic_cast<T*>(d.get())) return t;
        return static_cast<T*>(nullptr);
    };
    auto* face = find(static_cast<ZEL::CartoonDraw*>(nullptr));
    auto* own = find(static_cast<ZEL::ISpriteDraw*>(nullptr));
    auto* line = find(static_cast<ZEL::OutlineDraw*>(nullptr));
    ASSERT_TRUE(face && own && line);
    // The animations are moved on first so that a rebuild which restarted them would show in the
    // width and the frame compared below.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.1);
        label.UpdateSelf(0.1f);
        engine::CanvasUpdateRegistry::PerformUpdate();
    }
    const float grown = line->currentWidth, whole = line->maxWidth;
    const int frame = face->frameIndex;
    // Nothing was marked dirty in between, so the draws and their contents are kept and the mesh
    // build must replace the entries, not append to them.
    ASSERT_TRUE(label.Rebuild());
    EXPECT_EQ(face->mData.size(), 2u);
    EXPECT_EQ(face->vertices().size(), 8u);
    EXPECT_EQ(own->mData.size(), 1u);
    EXPECT_EQ(gold->refs, 2);  // the node's and the draw's
    EXPECT_EQ(line->m_Data.lines.size(), 1u);
    EXPECT_EQ(line->maxWidth, whole);
    // The animations go on where they were.
    EXPECT_EQ(line->currentWidth, grown);
    EXPECT_EQ(face->frameIndex, frame);
    engine::CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(line->vertices().size(), 4u);
}

// Records the references still held when the last owner lets it go.
class OwnedSprite final : public ZEL::ISprite {
public:
    // The count is copied to a static member because the sprite itself is gone when the test
    // looks.
    ~OwnedSprite() override { refsAtDeath = refs; }
    int32_t width() const override { return 16; }
    int32_t height() const override { return 16; }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    engine::Sprite* Get() const override { return nullptr; }
    int refs = 0;
    // The value -1 means that no sprite has been destroyed yet.
    static inline int refsAtDeath = -1;
};

TEST_F(RichTextDraws, ASpriteOwnedOnlyByItsNodeOutlivesTheDrawsReference) {
    // The draw's reference is dropped before the handle goes, whichever
    // the label lets go of first.
    for (int way = 0; way < 2; ++way) {
        OwnedSprite::refsAtDeath = -1;
        sprites["gold"] = nullptr;
        // The provider keeps no copy, so the node and whatever else the label holds are the only
        // owners.
        ZEL::Tools::s_get_sprite = [](const std::string&) { return std::make_shared<OwnedSprite>(); };
        {
            SymbolText label;
            label.font = font;
            label.fontSize = 20;
            label.size = {300, 40};
            label.text("<sprite n=gold w=16 h=16>");
            ASSERT_TRUE(label.Rebuild());
            ASSERT_EQ(label.m_UsedDraws.size(), 1u);
            // The first round lets go through Clear, the second leaves it to the label's
            // destructor, and the two may release nodes and draws in different orders.
            if (way == 0) label.Clear();
        }
        // A result of 0 shows both that the sprite died and that its references were balanced. A
        // positive number would mean the last handle went before the draw gave its reference back.
        EXPECT_EQ(OwnedSprite::refsAtDeath, 0) << way;
    }
}

// [Factory]

TEST_F(RichTextDraws, EveryDrawTypeHasItsFactory) {
    for (int t = 0; t <= 6; ++t) {
        auto d = ZEL::DrawFactory::Create(ZEL::DrawType(t));
        ASSERT_NE(d, nullptr) << t;
        // A draw has to report the type it was created under, or code that sorts draws by type()
        // would put it with the wrong kind.
        EXPECT_EQ(int(d->type()), t);
        ZEL::DrawFactory::Free(std::move(d));
    }
    EXPECT_EQ(engineLog.Count("not find"), 0u);
    // The eleventh freed draw of a kind is destroyed, not kept.
    std::vector<std::unique_ptr<ZEL::Draw>> many;
    // Draws kept from the loop above would use up places among the ten, so the count has to start
    // at zero.
    ZEL::DrawFactory::ClearPools();
    // All eleven are taken out before one is given back, so they are different objects and the
    // last one finds the pool full.
    for (int i = 0; i < 11; ++i) many.push_back(ZEL::DrawFactory::Create(ZEL::DrawType::Cartoon));
    const int64_t destroyed = ZEL::DrawFactory::destroyedCount;
    for (auto& d : many) ZEL::DrawFactory::Free(std::move(d));
    EXPECT_EQ(ZEL::DrawFactory::KeptCount(ZEL::DrawType::Cartoon), 10u);
    EXPECT_EQ(ZEL::DrawFactory::destroyedCount, destroyed + 1);
}

// [Bad input]

TEST_F(RichTextDraws, BadFrameTimesLeaveEveryKindFinite) {
    auto c = Frames({0.1f, 0.2f});
    // With frames this short the counted 1 s runs through hundreds of them in one step, so the
    // walk over the frames is tested as well.
    for (int i = 0; i < 9998; ++i) c->frames.push_back({nullptr, 0.001f});
    // Starting at 1 leaves out type 0; the cast below requires the others to be effect draws.
    for (int t = 1; t <= 6; ++t) {
        auto d = ZEL::DrawFactory::Create(ZEL::DrawType(t));
        auto* e = dynamic_cast<ZEL::EffectDrawObjec*>(d.get());
        ASSERT_NE(e, nullptr);
        e->SetOpen<ZEL::AlphaEffect>(true);
        e->SetOpen<ZEL::OffsetEffect>(true);
        if (auto* o = dynamic_cast<ZEL::OutlineDraw*>(e)) {
            o->AddLine(nullptr, {0, 0}, 100, 2, engine::Color::white(), {}, 320);
            // Width, height and speed are all NaN here, and the mesh must still hold finite
            // numbers only.
            o->AddLine(nullptr, {0, 0}, kNaN, kNaN, engine::Color::white(), {}, kNaN);
        }
        if (auto* cd = dynamic_cast<ZEL::CartoonDraw*>(e)) {
            cd->cartoon = c;
            cd->Add({0, 0}, 16, 16, engine::Color::white());
        }
        if (auto* sd = dynamic_cast<ZEL::ISpriteDraw*>(e)) {
            auto s = std::make_shared<LoadingSprite>();
            s->Arrive();
            sd->Add(s, {0, 0}, 8, 8, engine::Color::white());
        }
        for (double dt : {0.0, -1.0, double(kNaN), 10.0, 0.016, 1e30}) {
            // The clock is moved only by sensible times. The bad ones reach the draw through its
            // parameter alone.
            if (std::isfinite(dt) && dt > 0 && dt < 1e3) clock.Advance(dt);
            e->UpdateSelf(float(dt));
            engine::CanvasUpdateRegistry::PerformUpdate();
            EXPECT_TRUE(std::isfinite(e->rendererAlpha())) << t;
            EXPECT_TRUE(std::isfinite(e->rectOffset().x) && std::isfinite(e->rectOffset().y)) << t;
            ExpectFinite(*e);
        }
        ZEL::DrawFactory::Free(std::move(d));
    }
}

TEST_F(RichTextDraws, NodesGoneUnderRunningDraws) {
    // The draws keep what they draw: their nodes may go first.
    cartoons["01"] = Frames({0.1f, 0.1f});
    auto s = std::make_shared<LoadingSprite>();
    sprites["gold"] = nullptr;
    // The provider hands out one shared sprite that has not arrived, so its count can be read
    // after the label has dropped everything.
    ZEL::Tools::s_get_sprite = [s](const std::string&) { return s; };
    SymbolText label;
    label.font = font;
    label.fontSize = 20;
    label.size = {300, 40};
    // The text mixes blinking, growing lines, an outline, an emoticon and a sprite, so that
    // several kinds of draw run on without nodes.
    label.text("#b#tab#t <so c=FF0000 x=1 y=1>#mcd#m #01 <sprite n=gold w=8 h=8>");
    ASSERT_TRUE(label.Rebuild());
    ASSERT_GE(label.m_UsedDraws.size(), 4u);
    // From here the draws have only their own copies: a pointer kept into a node would now dangle.
    label.mNodeList.clear();
    // Arriving after its node has gone, the sprite has to be meshed from what the draw itself
    // stored.
    s->Arrive();
    for (int i = 0; i < 5; ++i) {
        clock.Advance(0.1);
        label.UpdateSelf(0.1f);
        engine::CanvasUpdateRegistry::PerformUpdate();
    }
    for (auto& d : label.m_UsedDraws)
        if (auto* o = dynamic_cast<ZEL::DrawObject*>(d.get())) ExpectFinite(*o);
    label.FreeDraws();
    // The node's reference went with the list and the draw's goes with FreeDraws, which leaves
    // none.
    EXPECT_EQ(s->refs, 0);
}

// Re-renders its label from inside its own step.
class RenderingDraw final : public ZEL::DrawObject {
public:
    // It answers Alpha and is registered under it, so the label uses it for text behind #b.
    ZEL::DrawType type() const override { return ZEL::DrawType::Alpha; }
    void UpdateSelf(float) override {
        ++steps;
        if (label) {
            label->SetRenderDirty();
            label->Rebuild();
            label->UpdateSelf(0.1f);  // stepping again from inside does nothing
        }
    }
    // Static, because the factory makes the draws without arguments. While it is null a step only
    // counts.
    static inline SymbolText* label = nullptr;
    static inline int steps = 0;
};

TEST_F(RichTextDraws, ALabelReRenderedFromInsideADrawsStep) {
    // Pooled draws are handed out before new ones are made, so the usual Alpha draws must leave
    // the pool for this one to be used.
    ZEL::DrawFactory::Register(ZEL::DrawType::Alpha, [] { return std::make_unique<RenderingDraw>(); });
    ZEL::DrawFactory::ClearPools();
    SymbolText label;
    label.font = font;
    label.fontSize = 20;
    label.size = {300, 40};
    // The #b switches the blink on and off in turn: a and c are steady, b and d blink, which gives
    // the two draws expected below.
    label.text("a#bb#bc#bd");
    ASSERT_TRUE(label.Rebuild());
    ASSERT_EQ(label.m_UsedDraws.size(), 2u);
    RenderingDraw::label = &label;
    RenderingDraw::steps = 0;
    // The step replaces the label's draws while the label is walking them, so the draw being
    // stepped must stay alive until its call returns.
    label.UpdateSelf(0.1f);
    RenderingDraw::label = nullptr;
    // One step means that the walk did not go on into the draws the re-render had just made.
    EXPECT_EQ(RenderingDraw::steps, 1);
    EXPECT_EQ(label.m_UsedDraws.size(), 2u);  // the new draws of the re-render
    label.FreeDraws();
}

}  // namespace
}  // namespace richtext
