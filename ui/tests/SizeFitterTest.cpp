// Size fitting: TargetSizeFitter with its limits, childs and relay, the
// followers of a target's size delta, and the content size fitter's range.
#include <cmath>
#include <limits>

#include "SizeFitterFixture.h"
#include "engine/content/Template.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "runtime/Registry.h"
#include "ui/screen/ContentSizeFitter.h"
#include "ui/screen/RectTransformEvent.h"
#include "ui/screen/TargetRectSize.h"
#include "ui/screen/TargetSizeFitter.h"
#include "ui/widgets/SectorLayout.h"
#include "ui/widgets/UIOverlayScroll.h"

namespace layouttest {
namespace {

using BF::TargetSizeFitter;
// Tests components that size an element from another element or from its layout preferences.
// SetRectTransform gives a TargetSizeFitter its target and puts a RectTransformEvent relay on it;
// a resize of the target then sets isDirty, and the next Step refits. UpdateNow does the same work
// at once, with the fitters in childs going first. The tests build elements on the fixture's
// canvas, set fields, step or update, and compare the resulting rect, with captured log lines as a
// second check for bad input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class SizeFitterTest : public LayoutTest {
protected:
    // Hooks up the target through the setter and not the rect field, because the setter also
    // places the relay that marks the fitter dirty. Offsets and limits keep their defaults until
    // the test sets them.
    TargetSizeFitter* Fitter(RectTransform* self, RectTransform* target) {
        auto* f = Add<TargetSizeFitter>(self);
        f->SetRectTransform(target);
        return f;
    }
};

// Both axes get the same numbers, so one expected value covers width and height. An add of -1 or
// lower keeps the own size, the other rows take target plus add; the result is then raised to the
// minimum and lowered to the maximum, where -1 means no limit. In the first row 300 + 20 = 320 is
// cut to 250; with crossed limits 300 is raised to 400 and then cut to 250.
TEST_F(SizeFitterTest, TargetSizeFitterLimitTable) {
    struct Row {
        float target, own, add, minLimit, maxLimit, expected;
    } rows[] = {
        {300, 50, 20, 100, 250, 250},   // follows, then the maximum
        {300, 50, -1, 100, 250, 100},   // not following: own width raised to the minimum
        {300, 400, -1, 100, 250, 250},  // not following: own width lowered to the maximum
        {300, 180, -1, 100, 250, 180},  // not following, within the limits: kept
        {300, 50, 20, -1, -1, 320},     // no limits
        {60, 50, 20, 100, 250, 100},    // follows, then the minimum
        {300, 50, -1.5f, -1, -1, 50},   // below -1: not following
        {300, 50, 0, 400, 250, 250},    // limits crossed: the maximum is applied last
    };
    for (const Row& r : rows) {
        RectTransform* target = Rect("T", {r.target, r.target});
        RectTransform* self = Rect("S", {r.own, r.own});
        auto* f = Fitter(self, target);
        f->size = {r.add, r.add};
        f->MinWidthLimit = f->MinHeightLimit = r.minLimit;
        f->PreferWidthLimit = f->PreferHeightLimit = r.maxLimit;
        // Goes through the late frame callback, not UpdateNow, so this also proves that a new
        // fitter is picked up by itself and that the refit clears isDirty.
        Step();
        EXPECT_FLOAT_EQ(self->rect().width, r.expected) << r.target << " " << r.own << " " << r.add;
        EXPECT_FLOAT_EQ(self->rect().height, r.expected) << r.target << " " << r.own << " " << r.add;
        EXPECT_FALSE(f->isDirty);
        // Removed before the next row, so fitters of earlier rows take no part in later Steps.
        Object::DestroyImmediate(target->sceneObject());
        Object::DestroyImmediate(self->sceneObject());
    }
}

// The parent's target is the child's own rect, so the order decides the result. The child becomes
// 200 + 10 = 210 and the parent then 210 + 5 = 215; a parent updated first would read the child's
// old width 10 and end at 15.
TEST_F(SizeFitterTest, ChildFittersUpdateFirstSoAParentSeesTheirNewSize) {
    RectTransform* target = Rect("T", {200, 80});
    RectTransform* childRect = Rect("C", {10, 10});
    RectTransform* parentRect = Rect("P", {10, 10});
    auto* child = Fitter(childRect, target);
    child->size = {10, -1};
    auto* parent = Fitter(parentRect, childRect);
    parent->size = {5, -1};
    parent->childs = rt::ArrayOf<Handle<TargetSizeFitter>>::New(1);
    parent->childs.Set(0, Handle<TargetSizeFitter>(child));
    parent->UpdateNow();
    EXPECT_FLOAT_EQ(childRect->rect().width, 210);
    EXPECT_FLOAT_EQ(parentRect->rect().width, 215);
    EXPECT_FLOAT_EQ(parentRect->rect().height, 10);  // y not followed
    EXPECT_FALSE(child->isDirty);

    // A disabled child is passed over: the parent follows its old size.
    target->sizeDelta = Vector2{300, 80};
    child->enabled(false);
    parent->UpdateNow();
    // Had the disabled child run, it would be 300 + 10 = 310 wide and the parent 315.
    EXPECT_FLOAT_EQ(childRect->rect().width, 210);
    EXPECT_FLOAT_EQ(parentRect->rect().width, 215);
}

// a and b list each other in childs and a also lists itself, so the update has to stop at a fitter
// whose pass is already under way. The loop is met in both UpdateNow calls, yet the error is
// expected just once.
TEST_F(SizeFitterTest, ChildsThatLeadBackEndAndAreLoggedOnce) {
    RectTransform* target = Rect("T", {200, 80});
    RectTransform* ra = Rect("A", {10, 10});
    RectTransform* rb = Rect("B", {10, 10});
    auto* a = Fitter(ra, target);
    auto* b = Fitter(rb, ra);
    a->size = b->size = {1, -1};
    a->childs = rt::ArrayOf<Handle<TargetSizeFitter>>::New(2);
    a->childs.Set(0, Handle<TargetSizeFitter>(b));
    a->childs.Set(1, Handle<TargetSizeFitter>(a));  // itself
    b->childs = rt::ArrayOf<Handle<TargetSizeFitter>>::New(1);
    b->childs.Set(0, Handle<TargetSizeFitter>(a));
    a->UpdateNow();
    // b ran inside a's pass before a's own size changed.
    EXPECT_FLOAT_EQ(rb->rect().width, 11);
    // In the first pass b reads a's old width, 10 + 1 = 11, and a then becomes 200 + 1 = 201. In
    // the second pass b reads that 201 and becomes 202.
    EXPECT_FLOAT_EQ(ra->rect().width, 201);
    a->UpdateNow();
    EXPECT_FLOAT_EQ(rb->rect().width, 202);
    EXPECT_EQ(logs.Errors("lead back"), 1u);
}

// Follows one fitter from its first target to a second. The relay must exist on the current target
// only, and a change of target must mark the fitter dirty by itself, since no resize will announce
// the new target's width.
TEST_F(SizeFitterTest, SetRectTransformMovesTheRelayAndMarksDirty) {
    RectTransform* first = Rect("First", {120, 40});
    RectTransform* second = Rect("Second", {70, 40});
    RectTransform* self = Rect("S", {10, 10});
    auto* f = Fitter(self, first);
    f->size = {0, -1};
    EXPECT_NE(first->sceneObject()->GetComponent<BF::RectTransformEvent>(), nullptr);
    Step();
    EXPECT_FLOAT_EQ(self->rect().width, 120);

    // The relay reports a resize of the target: dirty, refit on the next late frame.
    first->sizeDelta = Vector2{150, 40};
    EXPECT_TRUE(f->isDirty);
    Step();
    EXPECT_FLOAT_EQ(self->rect().width, 150);

    f->SetRectTransform(first);  // same target: nothing
    EXPECT_FALSE(f->isDirty);
    f->SetRectTransform(second);
    EXPECT_EQ(first->sceneObject()->GetComponent<BF::RectTransformEvent>(), nullptr);
    EXPECT_NE(second->sceneObject()->GetComponent<BF::RectTransformEvent>(), nullptr);
    EXPECT_TRUE(f->isDirty);
    Step();
    EXPECT_FLOAT_EQ(self->rect().width, 70);
    // With its relay gone, the old target has no way left to reach the fitter, so this resize
    // leaves it clean.
    first->sizeDelta = Vector2{500, 40};
    EXPECT_FALSE(f->isDirty);

    // A fitter destroyed before its target's relay: a resize marks nothing.
    Object::DestroyImmediate(f);
    second->sizeDelta = Vector2{90, 40};
    Step();
    EXPECT_FLOAT_EQ(self->rect().width, 70);
}

// Get adds a relay on first use and returns the same one afterwards, so callers can share it; a
// null transform gives null. Each action is a plain function slot that the matching change of the
// element calls.
TEST_F(SizeFitterTest, RelayCallsEachActionForItsChange) {
    RectTransform* r = Rect("R", {10, 10});
    RectTransform* other = Rect("Other", {10, 10});
    auto* relay = BF::RectTransformEvent::Get(r);
    ASSERT_EQ(BF::RectTransformEvent::Get(r), relay);
    std::vector<std::string> calls;
    relay->onRectTransformDimensionsChange = [&] { calls.push_back("size"); };
    relay->onBeforeTransformParentChanged = [&] { calls.push_back("before"); };
    // The exception has to end inside the relay as a single error line. If it escaped, SetParent
    // below would throw and end the test.
    relay->onTransformParentChanged = [&] { throw std::runtime_error("boom"); };
    r->sizeDelta = Vector2{20, 10};
    // Must add only "before" to calls: the element keeps its 20 by 10 size under the new parent,
    // so no second size report is expected.
    r->SetParent(other, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"size", "before"}));
    EXPECT_EQ(logs.Errors("boom"), 1u);
    EXPECT_EQ(BF::RectTransformEvent::Get(nullptr), nullptr);
    BF::RectTransformEvent::DestroyRTE(r);
    EXPECT_EQ(r->sceneObject()->GetComponent<BF::RectTransformEvent>(), nullptr);
}

// A result that is not finite must leave the own width of 40 alone. 3e38 is still a valid float,
// but twice that passes the float maximum of about 3.4e38 and becomes infinite; an infinite
// minimum raises 300 to infinity in the same way. NaN in a single setting only switches that
// setting off.
TEST_F(SizeFitterTest, BadValuesKeepTheSizeAndAreLogged) {
    struct Row {
        float target, add, minLimit, maxLimit, expected;
    } rows[] = {
        {3e38f, 3e38f, -1, -1, 40},  // the sum overflows: kept
        {300, kNaN, -1, -1, 40},     // NaN offset: not following
        {300, 0, kNaN, kNaN, 300},   // NaN limits: no limits
        {300, 0, kInf, -1, 40},      // an infinite minimum: kept
    };
    for (const Row& r : rows) {
        RectTransform* target = Rect("T", {r.target, 10});
        RectTransform* self = Rect("S", {40, 40});
        auto* f = Fitter(self, target);
        f->size = {r.add, -1};
        f->MinWidthLimit = r.minLimit;
        f->PreferWidthLimit = r.maxLimit;
        f->UpdateNow();
        EXPECT_FLOAT_EQ(self->rect().width, r.expected) << r.target << " " << r.add;
        Object::DestroyImmediate(target->sceneObject());
        // The target gone: its own width, within the limits.
        f->MinWidthLimit = 60;
        // The fitter now works from its own width: a kept 40 is raised to 60, while the 300 of the
        // third row is already above the minimum and stays.
        f->UpdateNow();
        EXPECT_FLOAT_EQ(self->rect().width, std::max(60.0f, r.expected));
        Object::DestroyImmediate(self->sceneObject());
    }
    EXPECT_GE(logs.Errors("not a number"), 2u);
}

// The followers compare size deltas, not widths, and write only when the difference to the target
// is not the wanted one. TargetRectX handles the width, TargetRectY the height and TargetRectSize
// both.
TEST_F(SizeFitterTest, TargetRectFollowersTable) {
    // The own element stretches across a parent 100 wide, so setting the
    // width moves its size delta away from the target's: a set that should
    // not happen shows.
    RectTransform* parent = Rect("Parent", {100, 100});
    RectTransform* target = Rect("T", {30, 40});
    RectTransform* self = Rect("S", {0, 0}, parent);
    self->anchorMin = Vector2{0, 0};
    self->anchorMax = Vector2{1, 1};
    auto* x = Add<BF::TargetRectX>(self);
    x->rect = Handle<RectTransform>(target);
    x->X = 5;
    // The target's delta 30 plus X 5 is 35, so nothing is to be set, although the stretched
    // element is really 100 + 35 = 135 wide. A needless set to width 35 would change the delta to
    // -65 and fail the next check.
    self->sizeDelta = Vector2{35, 0};  // difference already X
    Step();
    EXPECT_FLOAT_EQ(self->sizeDelta().x, 35);
    self->sizeDelta = Vector2{0, 0};
    Step();
    EXPECT_FLOAT_EQ(self->rect().width, 35);  // target size delta + X
    // Each follower is switched off before the next is added, so that two never write to the same
    // element.
    x->enabled(false);

    auto* y = Add<BF::TargetRectY>(self);
    y->rect = Handle<RectTransform>(target);
    y->Y = -10;
    Step();
    // The target's height 40 with Y of -10.
    EXPECT_FLOAT_EQ(self->rect().height, 30);
    y->enabled(false);

    auto* both = Add<BF::TargetRectSize>(self);
    both->rect = Handle<RectTransform>(target);
    both->size = {1, 2};
    self->sizeDelta = Vector2{31, 42};
    Step();
    EXPECT_EQ(self->sizeDelta(), (Vector2{31, 42}));
    self->sizeDelta = Vector2{0, 0};
    Step();
    EXPECT_FLOAT_EQ(self->rect().width, 31);
    EXPECT_FLOAT_EQ(self->rect().height, 42);
    // No target: nothing.
    Object::DestroyImmediate(target->sceneObject());
    Step();
    EXPECT_FLOAT_EQ(self->rect().width, 31);
}

// Only RangeSize looks at the range: it raises the preferred size to the minimum and then lowers
// it to the maximum. For the range (300, 100) a preferred 20 is raised to 300 and cut to 100.
// Unconstrained leaves the 77 the element was made with.
TEST_F(SizeFitterTest, ContentSizeFitterModesAndRange) {
    using Fit = BF::ContentSizeFitter::FitMode;
    struct Row {
        Fit mode;
        float minSize, preferred;
        Vector2 range;
        float expected;
    } rows[] = {
        {Fit::RangeSize, 10, 320, {50, 200}, 200},
        {Fit::RangeSize, 10, 20, {50, 200}, 50},
        {Fit::RangeSize, 10, 120, {50, 200}, 120},
        {Fit::RangeSize, 10, 20, {300, 100}, 100},  // minimum above maximum
        {Fit::PreferredSize, 10, 320, {50, 200}, 320},
        {Fit::MinSize, 10, 320, {50, 200}, 10},
        {Fit::Unconstrained, 10, 320, {50, 200}, 77},
    };
    for (const Row& r : rows) {
        RectTransform* rt = Rect("F", {77, 77});
        auto* e = Add<LayoutElement>(rt);
        e->minWidth(r.minSize);
        e->preferredWidth(r.preferred);
        e->minHeight(r.minSize);
        e->preferredHeight(r.preferred);
        auto* f = Add<BF::ContentSizeFitter>(rt);
        f->range(0, r.range);
        f->range(1, r.range);
        f->horizontalFit(r.mode);
        f->verticalFit(r.mode);
        // Runs the layout at once, so the rows need no frame in between.
        LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
        EXPECT_FLOAT_EQ(rt->rect().width, r.expected) << int(r.mode) << " " << r.preferred;
        EXPECT_FLOAT_EQ(rt->rect().height, r.expected) << int(r.mode) << " " << r.preferred;
        // Both axes share one mode, so the tracker reports either the whole size delta or nothing.
        const bool driven = r.mode != Fit::Unconstrained;
        EXPECT_EQ(f->tracker().DrivenOf(rt) == DrivenTransformProperties::SizeDelta, driven);
        f->enabled(false);  // releases what it drove
        EXPECT_EQ(f->tracker().DrivenOf(rt), DrivenTransformProperties::None);
        Object::DestroyImmediate(rt->sceneObject());
    }
}

// Here nobody asks for a rebuild: changing a preferred width must be enough for the next frame to
// lay the element out again. 320 is cut to 200, then 20 is raised to 50, while the height has no
// fit mode and stays 77.
TEST_F(SizeFitterTest, ContentSizeFitterFollowsThroughTheFrameLayoutStep) {
    RectTransform* rt = Rect("F", {77, 77});
    auto* e = Add<LayoutElement>(rt);
    e->preferredWidth(320);
    auto* f = Add<BF::ContentSizeFitter>(rt);
    f->range(0, {50, 200});
    f->horizontalFit(BF::ContentSizeFitter::FitMode::RangeSize);
    Step();
    EXPECT_FLOAT_EQ(rt->rect().width, 200);
    EXPECT_FLOAT_EQ(rt->rect().height, 77);
    e->preferredWidth(20);
    Step();
    EXPECT_FLOAT_EQ(rt->rect().width, 50);
    // A short stored range reads (0, 0): the size becomes 0, nothing breaks.
    f->m_RangeSize = rt::ArrayOf<Vector2>::New(0);
    // Writing m_RangeSize directly runs no setter, so the mode is changed and changed back to
    // request a new layout.
    f->horizontalFit(BF::ContentSizeFitter::FitMode::PreferredSize);
    f->horizontalFit(BF::ContentSizeFitter::FitMode::RangeSize);
    Step();
    EXPECT_FLOAT_EQ(rt->rect().width, 0);
}

// Sets fields on several components, clones the whole tree and checks the clone. Plain values must
// be carried over, while a reference to an element inside the tree must lead to its copy.
TEST_F(SizeFitterTest, CopiesKeepTheirStoredFieldsAndListenOnCreation) {
    RectTransform* root = Rect("Root", {300, 300});
    RectTransform* target = Rect("Target", {120, 40}, root);
    RectTransform* self = Rect("Self", {10, 10}, root);
    auto* f = Fitter(self, target);
    f->size = {10, -1};
    f->PreferWidthLimit = 500;
    auto* csf = Add<BF::ContentSizeFitter>(root);
    csf->range(0, {50, 200});
    csf->m_HorizontalFit = BF::ContentSizeFitter::FitMode::RangeSize;
    Add<BF::SectorLayout>(root)->_radius = 77;
    Add<BF::UIOverlayScroll>(root)->itemSize = 33;

    auto* copy = Instantiate(root->sceneObject(), canvas->transform());
    ASSERT_NE(copy, nullptr);
    // Children keep their creation order, so Target is child 0 and Self is child 1.
    auto* copyTarget = static_cast<RectTransform*>(copy->transform()->GetChild(0));
    auto* copyFitter = copy->transform()->GetChild(1)->sceneObject()->GetComponent<TargetSizeFitter>();
    ASSERT_NE(copyFitter, nullptr);
    // If this still pointed at the original Target, the copy would follow the wrong element and
    // the resize below would not reach it.
    EXPECT_EQ(copyFitter->rect.get(), copyTarget);
    EXPECT_EQ(copyFitter->size, (Vector2{10, -1}));
    EXPECT_EQ(copyFitter->PreferWidthLimit, 500);
    auto* copyCsf = copy->GetComponent<BF::ContentSizeFitter>();
    EXPECT_EQ(copyCsf->range(0), (Vector2{50, 200}));
    EXPECT_EQ(copyCsf->horizontalFit(), BF::ContentSizeFitter::FitMode::RangeSize);
    EXPECT_EQ(copy->GetComponent<BF::SectorLayout>()->Radius(), 77);
    EXPECT_EQ(copy->GetComponent<BF::UIOverlayScroll>()->itemSize, 33);
    // Each of these types must be found by its registered name; the nested one is joined to its
    // outer type with a plus sign.
    for (const char* name :
         {"BF.TargetSizeFitter", "BF.TargetRectX", "BF.RectTransformEvent", "BF.ContentSizeFitter",
          "BF.SectorLayout", "BF.CircleLayout", "BF.OperationLayout", "BF.GridGroupLayout",
          "BF.LayoutGroupAnimation", "BF.UIOverlayScroll", "BF.UIOverlayScroll+ScrollItem",
          "BF.ScrollRectEvent", "BF.AutoScrollView", "BF.VHScrollRect"})
        EXPECT_NE(rt::Registry::Instance().FindType(name), nullptr) << name;

    // The copy listens on its own target from creation.
    Step();
    // Cleared by hand, so that the true below can come only from the relay on the copied target.
    // The refit then gives 140 + 10 = 150.
    copyFitter->isDirty = false;
    copyTarget->sizeDelta = Vector2{140, 40};
    EXPECT_TRUE(copyFitter->isDirty);
    Step();
    EXPECT_FLOAT_EQ(static_cast<RectTransform*>(copyFitter->transform())->rect().width, 150);
    // The original's target was not resized, so the copy's relay must not have reached the
    // original fitter.
    EXPECT_FALSE(f->isDirty);
}

}  // namespace
}  // namespace layouttest
