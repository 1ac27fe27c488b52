// The framework's layouts: sector and circle placements, the card fan, the
// ground grid, and the entry animation over a layout group. Expected
// positions are worked out here in float32 from the placement formulas.
#include <cmath>
#include <limits>

#include "SizeFitterFixture.h"
#include "anim/AnimatorSet.h"
#include "anim/EffectSteps.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "ui/screen/TargetSizeFitter.h"
#include "ui/widgets/CircleLayout.h"
#include "ui/widgets/GridGroupLayout.h"
#include "ui/widgets/LayoutGroupAnimation.h"
#include "ui/widgets/OperationLayout.h"
#include "ui/widgets/SectorLayout.h"

namespace layouttest {
namespace {

using BF::SectorLayout;
using zel::Animator::AnimatorSet;
using zel::Animator::PlayAnimatorSets;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDeg = 0.017453292f;

class LayoutsTest : public LayoutTest {
protected:
    RectTransform* Group(int children, Vector2 childSize = {20, 10}) {
        RectTransform* g = Rect("Group", {300, 300});
        for (int i = 0; i < children; ++i) Rect("Item" + std::to_string(i), childSize, g);
        return g;
    }
    static RectTransform* At(RectTransform* g, int i) { return static_cast<RectTransform*>(g->GetChild(i)); }
    static Vector3 Pos(RectTransform* g, int i) { return At(g, i)->localPosition(); }
};

// A macro, so that a failure names the caller's line and the last argument can be a chain of
// streamed values, such as n << " " << i. The position is evaluated once, and z is not compared.
#define EXPECT_POS(actual, ex, ey, what)        \
    do {                                        \
        Vector3 a_ = (actual);                  \
        EXPECT_NEAR(a_.x, (ex), 1e-3f) << what; \
        EXPECT_NEAR(a_.y, (ey), 1e-3f) << what; \
    } while (0)

// Start angle and step of a sector, in radians, as the placement rules give them.
struct Arc {
    // Child i sits at a + i * p. The step is positive for a clockwise sector and negative
    // otherwise.
    float a, p;
};
// Three children over 100 degrees from 30, clockwise, with no kept arc: uncentred the step is 100
// / 2 = 50, giving 30, 80 and 130; centred it is 100 / 4 = 25, giving 55, 80 and 105.
Arc SectorArc(int n, float init, float sector, bool keep, float keepVal, float radius, bool centre,
              bool clockwise) {
    float a = init * kDeg, b = sector * kDeg, c;
    if (keep) {
        // An angle in radians is arc length over radius, so 50 along a circle of radius 100 is a
        // step of 0.5. The radius must not be zero here.
        c = keepVal / radius;
        if (centre) {
            // The start moves to the middle of the sector, then back by half the fan. With three
            // children that is one step, so child 1 lands on the middle; a single child stays
            // there.
            a += clockwise ? b * 0.5f : b * -0.5f;
            if (n >= 2) a += clockwise ? -(float(n) - 1.0f) * 0.5f * c : (float(n) - 1.0f) * 0.5f * c;
        }
    } else if (centre) {
        c = b / (float(n) + 1.0f);
        a += clockwise ? c : -c;
    } else {
        // The first and last child sit on the edges of the sector, with n - 1 gaps between them.
        // One child has no gap, and its own case avoids dividing by zero.
        c = n == 1 ? 0.0f : b / (float(n) - 1.0f);
    }
    return {a, clockwise ? c : -c};
}

TEST_F(LayoutsTest, SectorPositionTable) {
    for (int mode = 0; mode < 2; ++mode)
        for (int n = 1; n <= 5; ++n)
            for (int centre = 0; centre < 2; ++centre)
                for (int clockwise = 0; clockwise < 2; ++clockwise) {
                    RectTransform* g = Group(n);
                    auto* s = Add<SectorLayout>(g);
                    // The fields are filled first and the setter comes last, so the layout that is
                    // checked sees the complete set of values.
                    s->_radius = 120;
                    s->_initAngle = 30;
                    s->_sectorAngle = 100;
                    s->_sectorAlignCenter = centre;
                    s->_sectorClockwise = clockwise;
                    s->Mode(SectorLayout::LayoutMode(mode));  // lays out at once
                    // Mode 1 spreads the children over a full turn: four of them stand at 30, 120,
                    // 210 and 300 degrees. The sector angle, centring and direction take no part
                    // in the expected values.
                    Arc arc = mode == 1 ? Arc{30 * kDeg, 6.2831855f / float(n)}
                                        : SectorArc(n, 30, 100, false, 0, 120, centre, clockwise);
                    for (int i = 0; i < n; ++i) {
                        float ang = arc.a + float(i) * arc.p;
                        EXPECT_POS(Pos(g, i), 120.0f * std::cos(ang), 120.0f * std::sin(ang),
                                   "mode " << mode << " n " << n << " centre " << centre << " cw "
                                           << clockwise << " i " << i);
                    }
                    Object::DestroyImmediate(g->sceneObject());
                }
}

TEST_F(LayoutsTest, SectorOneChildSitsAtTheStartAngle) {
    RectTransform* g = Group(1);
    auto* s = Add<SectorLayout>(g);
    // The radius is left at the component's default, so the 200 checked here depends on it; 90
    // degrees points straight up.
    s->InitAngle(90);
    EXPECT_POS(Pos(g, 0), 0.0f, 200.0f, "one child");
}

TEST_F(LayoutsTest, SectorKeepsTheArcLengthBetweenNeighbours) {
    for (int n = 2; n <= 6; ++n)
        for (int centre = 0; centre < 2; ++centre) {
            RectTransform* g = Group(n);
            auto* s = Add<SectorLayout>(g);
            s->_keepRadLen = true;
            s->_keepRadLenVal = 50;
            s->_sectorAlignCenter = centre;
            s->Radius(100);
            // The straight distance between two points is measured, not the arc: 0.5 radians at
            // radius 100 gives 200 * sin(0.25), about 49.48.
            const float chord = 2.0f * 100.0f * std::sin(50.0f / 100.0f * 0.5f);
            for (int i = 0; i + 1 < n; ++i) {
                Vector3 d = Pos(g, i + 1) - Pos(g, i);
                EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), chord, 1e-3f) << n << " " << i;
            }
            if (centre) {
                // Centred: the middle of the fan lies at the middle of the sector.
                Arc arc = SectorArc(n, 180, 100, true, 50, 100, true, false);
                // With three children the start is 130 degrees plus 0.5 radians and the step is
                // -0.5, so the middle index 1 gives 130 again.
                float mid = arc.a + float(n - 1) * 0.5f * arc.p;
                EXPECT_NEAR(mid, (180.0f - 50.0f) * kDeg, 1e-5f) << n;
            }
            Object::DestroyImmediate(g->sceneObject());
        }
}

TEST_F(LayoutsTest, SectorDrivesCentredChildrenAndReportsItsSizes) {
    RectTransform* g = Group(2, {40, 20});
    // A stretched child keeps its size when it is centred.
    RectTransform* stretched = At(g, 1);
    stretched->anchorMin = Vector2{0, 0};
    stretched->anchorMax = Vector2{1, 1};
    stretched->sizeDelta = Vector2{-260, -280};  // 40 x 20 inside 300 x 300
    At(g, 0)->localScale(Vector3{2, 1, 1});
    auto* s = Add<SectorLayout>(g);
    s->_mode = SectorLayout::LayoutMode::Hypodispersion;
    s->_initAngle = 0;
    s->_radius = 50;
    LayoutRebuilder::ForceRebuildLayoutImmediate(g);
    EXPECT_EQ(stretched->anchorMin(), (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(stretched->pivot(), (Vector2{0.5f, 0.5f}));
    // Once the anchors meet in one point the size comes from sizeDelta alone, so the old -260 x
    // -280 has to be replaced by 40 x 20 for the child to keep its size.
    EXPECT_FLOAT_EQ(stretched->rect().width, 40);
    EXPECT_FLOAT_EQ(stretched->rect().height, 20);
    using P = DrivenTransformProperties;
    EXPECT_EQ(s->tracker().DrivenOf(stretched), P::AnchoredPosition | P::Anchors | P::Pivot);
    // Children at (50, 0) (scaled 2 wide: half width 40) and (-50, 0) (half width 20).
    float x0 = 50.0f * std::cos(0.0f), x1 = 50.0f * std::cos(6.2831855f / 2.0f);
    EXPECT_FLOAT_EQ(s->minWidth(), 50);
    EXPECT_FLOAT_EQ(s->minHeight(), 50);
    // The width spans the outer edges of the children: 90 on the right, -70 on the left, 160
    // together.
    EXPECT_NEAR(s->preferredWidth(), (x0 + 40.0f) - (x1 - 20.0f), 1e-3f);
    // The tracker follows the children: one taken out, one added, one hidden.
    RectTransform* first = At(g, 0);
    first->SetParent(canvas->transform(), false);
    RectTransform* added = Rect("Added", {10, 10}, g);
    LayoutRebuilder::ForceRebuildLayoutImmediate(g);
    EXPECT_EQ(s->tracker().DrivenOf(first), P::None);
    EXPECT_EQ(s->tracker().DrivenOf(added), P::AnchoredPosition | P::Anchors | P::Pivot);
    EXPECT_EQ(s->tracker().records().size(), 2u);
    added->sceneObject()->SetActive(false);
    // Collects the children again: the hidden one loses its record although it is still in the
    // group.
    s->CalculateRadial();
    EXPECT_EQ(s->tracker().records().size(), 1u);
    EXPECT_EQ(s->tracker().DrivenOf(stretched), P::AnchoredPosition | P::Anchors | P::Pivot);
    s->enabled(false);
    EXPECT_TRUE(s->tracker().records().empty());
    s->enabled(true);  // lays out again on enable
    EXPECT_EQ(s->tracker().records().size(), 1u);
    float y1 = 50.0f * std::sin(6.2831855f / 2.0f);  // next to 0
    EXPECT_NEAR(s->preferredHeight(), std::max(10.0f, y1 + 10.0f) - std::min(-10.0f, y1 - 10.0f), 1e-3f);
}

TEST_F(LayoutsTest, SectorBadValuesPlaceNothingAndLogOnce) {
    RectTransform* g = Group(3);
    auto* s = Add<SectorLayout>(g);
    Vector3 before = Pos(g, 1);
    s->Radius(kNaN);
    // The radius is still not a number when this setter lays out again; the children stay put and
    // the same error is not logged a second time.
    s->InitAngle(10);
    EXPECT_EQ(Pos(g, 1), before);
    EXPECT_EQ(logs.Errors("SectorLayout"), 1u);
    // An arc kept over radius 0: every child at the centre, logged once.
    s->_keepRadLen = true;
    // A kept arc is divided by the radius, so 0 gives no usable step. The next setter meets the
    // same state and adds no second error.
    s->Radius(0);
    s->InitAngle(20);
    for (int i = 0; i < 3; ++i) EXPECT_POS(Pos(g, i), 0.0f, 0.0f, i);
    EXPECT_EQ(logs.Errors("radius 0"), 1u);
    // A child destroyed after a layout: the next one collects afresh.
    Object::DestroyImmediate(At(g, 0)->sceneObject());
    s->Radius(10);
    EXPECT_EQ(g->childCount(), 2);
}

TEST_F(LayoutsTest, CircleLayoutTable) {
    struct Row {
        bool angleFitter, clockwise, rotation;
        float offset;
    } rows[] = {
        {true, true, true, 0}, {true, false, true, 30}, {false, true, false, 10}, {false, false, true, 45}};
    for (const Row& r : rows) {
        RectTransform* g = Group(4);
        auto* c = Add<BF::CircleLayout>(g);
        c->m_space = 20;
        c->m_clockwise = r.clockwise;
        c->m_rotation = r.rotation;
        c->m_offset = r.offset;
        c->OnSetAngleFitter(r.angleFitter);
        const float step = r.angleFitter ? 360.0f / 4.0f : 20.0f, k = r.clockwise ? 1.0f : -1.0f;
        for (int i = 0; i < 4; ++i) {
            float th = (r.offset + step * float(i)) * kDeg;
            // Sine gives x and cosine y, so angles count from the top: offset 10 and step 20 put
            // child 1 at 30 degrees, (50, 86.6) with the default radius of 100.
            EXPECT_POS(Pos(g, i), k * std::sin(th) * 100.0f, std::cos(th) * 100.0f, i);
            float z = At(g, i)->localEulerAngles().z;
            // The turn of a child uses m_space even when the fitter spreads the positions: in the
            // first row child 1 stands at 90 degrees and is turned by 20.
            float want = r.rotation ? k * (r.offset + 20.0f * float(i)) : 0.0f;
            // Adding two turns first makes negative angles positive, so -30 becomes 330 on both
            // sides of the comparison.
            want = std::fmod(want + 720.0f, 360.0f);
            EXPECT_NEAR(std::fmod(z + 720.0f, 360.0f), want, 1e-2f) << i;
        }
        Object::DestroyImmediate(g->sceneObject());
    }
    // From the top, 90 degrees apart: (0, R), (R, 0), (0, -R), (-R, 0) clockwise.
    RectTransform* g = Group(4);
    auto* c = Add<BF::CircleLayout>(g);
    c->m_offset = 0;
    c->OnSetAngleFitter(true);
    EXPECT_POS(Pos(g, 0), 0.0f, 100.0f, "top");
    EXPECT_POS(Pos(g, 1), 100.0f, 0.0f, "right");
    EXPECT_POS(Pos(g, 2), 0.0f, -100.0f, "bottom");
    // The radius follows the smaller side with m_contentSizeFitter; an
    // inactive child is skipped.
    c->m_contentSizeFitter = true;
    At(g, 3)->sceneObject()->SetActive(false);
    // Half of the smaller side, 60, gives a radius of 30. With the fourth child inactive three are
    // left, 120 degrees apart, so child 1 moves to about (26, -15).
    g->sizeDelta = Vector2{80, 60};  // a size change lays out again
    float th = 120.0f * kDeg;
    EXPECT_POS(Pos(g, 1), std::sin(th) * 30.0f, std::cos(th) * 30.0f, "fitted");
    // Disabled: nothing moves.
    c->enabled(false);
    c->OnSetRadiu(5);
    EXPECT_POS(Pos(g, 1), std::sin(th) * 30.0f, std::cos(th) * 30.0f, "disabled");
}

TEST_F(LayoutsTest, OperationLayoutFansAroundTheCentre) {
    for (int n : {3, 4, 5}) {
        for (int scaled = 0; scaled < 2; ++scaled) {
            RectTransform* g = Group(n);
            auto* o = Add<BF::OperationLayout>(g);
            o->scale_change = scaled;
            o->scale_change_step = 0.1f;
            o->RefreshNow();
            const float cell = 100.0f + 10.0f;
            // An index, not a position: 1 for three children and 2 for five, but 1.5 for four,
            // between the two middle children.
            const float centre = n % 2 ? float(n / 2) : float(n - 1) / 2.0f;
            const float first = n % 2 ? -cell * float(n / 2) : -cell * (float(n / 2) - 0.5f);
            for (int i = 0; i < n; ++i) {
                float d = std::fabs(float(i) - centre);
                // Each step away from the centre raises a child by 10 from -100 and, with
                // scale_change on, shrinks it by 0.1, so the outermost of five stand at -80 with
                // scale 0.8.
                EXPECT_POS(Pos(g, i), first + cell * float(i), -100.0f + d * 10.0f, n << " " << i);
                EXPECT_FLOAT_EQ(At(g, i)->localScale().x, scaled ? 1.0f - 0.1f * d : 1.0f);
            }
            if (n == 3) {
                EXPECT_POS(Pos(g, 1), 0.0f, -100.0f, "middle");
                EXPECT_POS(Pos(g, 0), -110.0f, -90.0f, "outer");
            }
            if (n == 4) EXPECT_POS(Pos(g, 1), -55.0f, -95.0f, "half step");
            Object::DestroyImmediate(g->sceneObject());
        }
    }
    // Laid out when a child is added while enabled.
    RectTransform* g = Group(1);
    Add<BF::OperationLayout>(g);
    EXPECT_POS(Pos(g, 0), 0.0f, -100.0f, "one");
    // No refresh or Step follows, so adding the child has to trigger the layout; two children then
    // start at -110 * 0.5 = -55.
    Rect("Late", {10, 10}, g);
    EXPECT_POS(Pos(g, 0), -55.0f, -95.0f, "after add");
}

TEST_F(LayoutsTest, GridGroupLayoutRowsAndBadCount) {
    auto* go = SceneObject::Create("Grid");
    for (int i = 0; i < 5; ++i)
        SceneObject::Create("C" + std::to_string(i))->transform()->SetParent(go->transform(), false);
    auto* grid = go->AddComponent<BF::GridGroupLayout>();
    grid->XSpace = 2;
    grid->YSpace = 3;
    grid->Set();
    // The integer division 5 / 3 gives 1, so fz is 0 while fx is -2. Rows fill along x first,
    // three to a row, the default column count.
    const float fx = 2.0f * float(3 - 1) * -0.5f, fz = 3.0f * float(5 / 3 - 1) * -0.5f;
    const Vector3 want[] = {
        {fx, 0, fz}, {fx + 2, 0, fz}, {fx + 4, 0, fz}, {fx, 0, fz + 3}, {fx + 2, 0, fz + 3}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(go->transform()->GetChild(i)->localPosition(), want[i]) << i;
    EXPECT_FLOAT_EQ(want[3].z, 3.0f);  // one row counted: the second lies YSpace beyond the centre line

    for (int bad : {0, -2}) {
        grid->XCount = bad;
        // A marker position that a working Set would overwrite. A column count of zero or less
        // must leave it alone, and the two bad counts log one error between them.
        go->transform()->GetChild(0)->localPosition(Vector3{9, 9, 9});
        grid->Set();
        EXPECT_EQ(go->transform()->GetChild(0)->localPosition(), (Vector3{9, 9, 9}));
    }
    EXPECT_EQ(logs.Errors("GridGroupLayout"), 1u);
}

TEST_F(LayoutsTest, CircleAndFanRefuseValuesThatAreNoNumbers) {
    RectTransform* g = Group(3);
    auto* c = Add<BF::CircleLayout>(g);
    c->SetDirty();
    Vector3 before = Pos(g, 1);
    c->OnSetRadiu(kNaN);
    c->OnSetOffset(std::numeric_limits<float>::infinity());
    EXPECT_EQ(Pos(g, 1), before);
    EXPECT_EQ(logs.Errors("CircleLayout"), 1u);
    c->enabled(false);
    auto* o = Add<BF::OperationLayout>(g);
    before = Pos(g, 1);
    o->m_cellWidth = kNaN;
    o->RefreshNow();
    o->scale_change = true;
    // The width is valid again, so the second refresh is refused for the scale step alone, which
    // counts now that scale_change is on.
    o->m_cellWidth = 100;
    o->scale_change_step = kNaN;
    o->RefreshNow();
    EXPECT_EQ(Pos(g, 1), before);
    EXPECT_EQ(logs.Errors("OperationLayout"), 1u);
    // On an object without a rect transform the circle sizes itself from nothing.
    auto* plain = SceneObject::Create("Plain");
    Rect("Child", {10, 10})->SetParent(plain->transform(), false);
    auto* pc = plain->AddComponent<BF::CircleLayout>();
    pc->m_contentSizeFitter = true;
    // There is no rect to measure, so the radius is 0 and the child ends on the origin.
    pc->CalculateLayout();
    EXPECT_EQ(plain->transform()->GetChild(0)->localPosition(), (Vector3{0, 0, 0}));
    auto* ps = plain->AddComponent<BF::SectorLayout>();
    ps->CalculateRadial();
    EXPECT_EQ(plain->AddComponent<BF::TargetSizeFitter>() != nullptr, true);
    plain->GetComponent<BF::TargetSizeFitter>()->UpdateNow();
    EXPECT_EQ(logs.Errors("no rect transform"), 1u);
}

TEST_F(LayoutsTest, GetOrCreateAddsAStoppedPulseSet) {
    RectTransform* r = Rect("Card");
    AnimatorSet* set = BF::LayoutGroupAnimation::GetOrCreate(r);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->stateByEnable, 0);
    EXPECT_EQ(set->playingState, 0);
    EXPECT_NE(r->sceneObject()->GetComponent<zel::Animator::PulseStep>(), nullptr);
    // A second call finds the first set instead of adding another, and null gives null.
    EXPECT_EQ(BF::LayoutGroupAnimation::GetOrCreate(r), set);
    EXPECT_EQ(BF::LayoutGroupAnimation::GetOrCreate(nullptr), nullptr);
}

TEST_F(LayoutsTest, PlayAnimPlaysTheChildrenWithTheLayoutFrozen) {
    RectTransform* g = Group(3);
    At(g, 1)->sceneObject()->SetActive(false);  // not animated
    auto* layout = Add<HorizontalLayoutGroup>(g);
    int ended = 0;
    // The group has no animator set yet, so the call leaves the layout on, adds nothing to the
    // children and does not call back.
    BF::LayoutGroupAnimation::PlayAnim(layout, false, false, [&] { ++ended; });  // no set: nothing
    EXPECT_TRUE(layout->enabled());
    EXPECT_EQ(At(g, 0)->sceneObject()->GetComponent<AnimatorSet>(), nullptr);

    BF::LayoutGroupAnimation::GetOrCreate(g);  // a set without a play-sets step
    // The second argument reverses the order, so child 2 comes before child 0. The inactive child
    // 1 gets no entry, and the play-sets step is added on the way.
    BF::LayoutGroupAnimation::PlayAnim(layout, true, false, [&] { ++ended; });
    auto* playSets = g->sceneObject()->GetComponent<PlayAnimatorSets>();
    ASSERT_NE(playSets, nullptr);
    ASSERT_EQ(playSets->animatorSets.Count(), 2u);
    EXPECT_EQ(playSets->animatorSets[0].get(), At(g, 2)->sceneObject()->GetComponent<AnimatorSet>());
    EXPECT_EQ(playSets->animatorSets[1].get(), At(g, 0)->sceneObject()->GetComponent<AnimatorSet>());
    // The layout is off while the children animate, so it cannot rearrange them in the meantime;
    // it is expected back on once the end callback has run.
    EXPECT_FALSE(layout->enabled());
    // The children were laid out before the freeze.
    EXPECT_NE(Pos(g, 0).x, Pos(g, 2).x);

    // With one second between starts, the last child pulses first.
    playSets->animatorDelays->SetOffsetType(0, 1);
    auto* set = g->sceneObject()->GetComponent<AnimatorSet>();
    set->ResetTimeLength();
    set->BeginPlay();
    Step(0.1);
    EXPECT_NE(At(g, 2)->localScale().x, 1.0f);
    EXPECT_EQ(At(g, 0)->localScale().x, 1.0f);
    // At most 40 steps, 4 seconds, so a set that never ends fails the test instead of hanging it.
    for (int i = 0; i < 40 && !ended; ++i) Step(0.1);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(layout->enabled());
    // A second play ends once again: the earlier listener is gone.
    BF::LayoutGroupAnimation::PlayAnim(layout, false, true, [&] { ended += 10; });
    // Adding 10 tells the listeners apart: 1 + 10 is 11, while a leftover first listener would
    // make it 12.
    for (int i = 0; i < 40 && ended < 11; ++i) Step(0.1);
    EXPECT_EQ(ended, 11);
}

TEST_F(LayoutsTest, PlayAnimSurvivesTheGroupDestroyedWhilePlaying) {
    RectTransform* g = Group(2);
    auto* layout = Add<SectorLayout>(g);
    BF::LayoutGroupAnimation::GetOrCreate(g);
    int ended = 0;
    BF::LayoutGroupAnimation::PlayAnim(layout, false, false, [&] { ++ended; });
    Step(0.1);
    // One child goes first, and ten frames pass before the group itself goes. There is no check on
    // ended: the test is that these frames run through.
    Object::DestroyImmediate(At(g, 0)->sceneObject());
    for (int i = 0; i < 10; ++i) Step(0.1);
    Object::DestroyImmediate(g->sceneObject());
    Step(0.1);
    // With a null layout and a null callback, the call logs one error and returns.
    BF::LayoutGroupAnimation::PlayAnim(nullptr, false, false, nullptr);
    EXPECT_EQ(logs.Errors("no layout group"), 1u);
}

}  // namespace
}  // namespace layouttest
