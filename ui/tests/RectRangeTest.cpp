// Rect ranges: bounds, change tracking and the border placement of markers.
#include <cmath>

#include "ScreenAdaptFixture.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"
#include "ui/screen/RectRange.h"

namespace screentest {
namespace {

using BF::RectRangeBase;
using BF::UISingleRectRange;
using A = BF::RectRangeBase::AlterType;

class RectRange : public ScreenTest {
protected:
    RectRange() {
        // The screen size comes before the canvas, and the numbers in these tests rest on it: the
        // centre is (960, 540).
        SetScreen(1920, 1080);
        canvas = MakeCanvas();
    }
    // A rect covering these screen pixels (the overlay canvas is the screen).
    RectTransform* ScreenBox(float x0, float y0, float x1, float y1, engine::Transform* parent = nullptr) {
        // Pixels count from the lower left corner and positions from the centre. The box 100, 200
        // to 300, 400 has its middle at (200, 300), which gives the position (-760, -240) and the
        // size 200 x 200. The same offsets are used under another parent, so the pixels hold only
        // while that parent is centred on the screen.
        return Box(parent ? parent : canvas->transform(), {(x0 + x1) / 2 - 960, (y0 + y1) / 2 - 540},
                   {x1 - x0, y1 - y0});
    }
    // X and Y choose the sides to which the range may push a marker that it covers: Add towards
    // larger values, Sub towards smaller ones, All both and Null neither.
    UISingleRectRange* Range(float x0, float y0, float x1, float y1, A x = A::Add, A y = A::Add) {
        auto* r = ScreenBox(x0, y0, x1, y1)->sceneObject()->AddComponent<UISingleRectRange>();
        r->X = x, r->Y = y;
        return r;
    }
    // The tolerance covers expected values that are rounded to two decimals.
    static void ExpectAt(Vector2 p, float x, float y, const std::string& what) {
        EXPECT_NEAR(p.x, x, 0.05f) << what;
        EXPECT_NEAR(p.y, y, 0.05f) << what;
    }
    engine::Canvas* canvas;
};

TEST_F(RectRange, BorderPointByAngle) {
    // Half-extents of 20 keep the marker's centre on the border from 20 to 1900 and from 20 to
    // 1060. On a side, x is fixed and y follows the angle: at 10 degrees 540 + 940 x tan 10 =
    // 705.75. On the top or bottom edge y is fixed: at 250 degrees 960 - 520 / tan 70 = 770.74.
    // Near a diagonal the top or bottom edge is still used and x is not clamped, so 28 degrees
    // gives an x beyond 1900.
    struct Case {
        float angle;
        float x, y;
    } cases[] = {
        {45, 1480, 1060},  // top edge: x = 960 + (y - 540)
        {90, 960, 1060},
        {91, 960, 1060},
        {89, 960, 1060},  // within 1 degree of straight up
        {0, 1900, 540},
        {360, 1900, 540},
        {180, 20, 540},
        {270, 960, 20},
        {28, 1937.97f, 1060},  // within 2 degrees below the diagonal: still the top
                               // edge
        {152, -17.97f, 1060},  // around 180 - diagonal
        {208, -17.97f, 20},    // around 180 + diagonal
        {332, 1937.97f, 20},   // around 360 - diagonal
        {10, 1900, 705.75f},   // right side
        {200, 20, 197.86f},    // left side
        {250, 770.74f, 20},    // bottom edge
    };
    for (const Case& c : cases)
        ExpectAt(RectRangeBase::To(20, 20, c.angle), c.x, c.y, std::to_string(c.angle));
    EXPECT_EQ(log.Errors(), 0u);

    // 405 wraps to 45 and gives the same point as the first case, with a warning rather than an
    // error.
    ExpectAt(RectRangeBase::To(20, 20, 405), 1480, 1060, "wrapped");
    EXPECT_EQ(log.Count(engine::LogType::Warning, "taken within 0 to 360"), 1u);
    // Without a usable angle the answer is the screen centre, so the caller still gets finite
    // coordinates.
    ExpectAt(RectRangeBase::To(20, 20, NAN), 960, 540, "NaN");
    EXPECT_EQ(log.Errors("no direction"), 1u);
}

TEST_F(RectRange, ScreenBoundsOfTheKinds) {
    auto* single = Range(100, 200, 300, 400);
    single->UpdateRect();
    EXPECT_TRUE(single->isValid);
    EXPECT_FLOAT_EQ(single->xMin, 100);
    EXPECT_FLOAT_EQ(single->yMin, 200);
    EXPECT_FLOAT_EQ(single->xMax, 300);
    EXPECT_FLOAT_EQ(single->yMax, 400);

    SceneObject* holder = UI("Holder", canvas->transform());
    auto* uni = holder->AddComponent<BF::UIRectRange>();
    // The bounds enclose the active rects: xMin is the smaller of 10 and 500, yMax the larger of
    // 50 and 900. Had the screen-wide third one counted, they would be 0 and 1080.
    uni->rects = rt::ArrayOf<engine::Handle<RectTransform>>::New(3);
    uni->rects.Set(0, ScreenBox(10, 10, 50, 50));
    uni->rects.Set(1, ScreenBox(500, 600, 700, 900));
    uni->rects.Set(2, ScreenBox(0, 0, 1920, 1080));
    uni->rects[2]->sceneObject()->SetActive(false);  // inactive: left out
    uni->UpdateRect();
    EXPECT_TRUE(uni->isValid);
    EXPECT_FLOAT_EQ(uni->xMin, 10);
    EXPECT_FLOAT_EQ(uni->yMax, 900);
    EXPECT_FLOAT_EQ(uni->xMax, 700);

    for (size_t i = 0; i < 2; ++i) uni->rects[i]->sceneObject()->SetActive(false);
    // No late frame runs here to notice the change, so the range is marked dirty by hand before it
    // is computed again.
    uni->SetDirty();
    uni->UpdateRect();
    EXPECT_FALSE(uni->isValid);
    // A range with nothing active falls back to zero bounds instead of keeping the last ones.
    EXPECT_EQ(uni->xMax, 0);

    // The span of the first and last active children.
    SceneObject* parent = UI("List", canvas->transform());
    Rt(parent)->sizeDelta = Vector2(1920, 1080);
    auto* span = parent->AddComponent<BF::UIParentRange>();
    RectTransform* a = ScreenBox(100, 100, 200, 200, parent->transform());
    // It is wider than the other two on purpose: if it were read, xMin would be 0 and xMax 1900.
    RectTransform* b = ScreenBox(0, 0, 1900, 1000, parent->transform());  // the middle one is not read
    RectTransform* c = ScreenBox(400, 300, 500, 350, parent->transform());
    span->UpdateRect();
    EXPECT_TRUE(span->isValid);
    EXPECT_FLOAT_EQ(span->xMin, 100);
    EXPECT_FLOAT_EQ(span->xMax, 500);
    EXPECT_FLOAT_EQ(span->yMax, 350);
    // The two slots show which children were chosen: the first and the last active one, in sibling
    // order.
    EXPECT_EQ(span->linkRect[0].get(), a);
    EXPECT_EQ(span->linkRect[1].get(), c);
    a->sceneObject()->SetActive(false);
    c->sceneObject()->SetActive(false);
    span->SetDirty();
    span->UpdateRect();
    EXPECT_TRUE(span->isValid);  // one active child: its rectangle
    EXPECT_FLOAT_EQ(span->xMax, 1900);
    b->sceneObject()->SetActive(false);
    span->SetDirty();
    span->UpdateRect();
    EXPECT_FALSE(span->isValid);
}

TEST_F(RectRange, OverlapTests) {
    auto* r = Range(100, 100, 200, 200);
    r->UpdateRect();
    struct Case {
        // Overlaps needs a shared area, so a common edge is not enough. The touching test asks
        // whether a corner of the box lies in the range, border included. The box from 50 to 250
        // along y = 200 shares an edge with the range, but its corners lie at x = 50 and 250,
        // outside 100 to 200, so both tests answer no.
        float x0, y0, x1, y1;
        bool overlaps, touches;
    } cases[] = {
        {150, 150, 250, 250, true, true},   {200, 150, 300, 180, false, true},  // left edge on the right edge
        {0, 200, 100, 300, false, true},                                        // corner to corner
        {50, 200, 250, 300, false, false},  // along the top edge, corners outside
        {201, 100, 300, 200, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r->Overlaps(c.x0, c.y0, c.x1, c.y1), c.overlaps) << c.x0 << "," << c.y0;
        EXPECT_EQ(r->ContainsOrOverlaps(c.x0, c.y0, c.x1, c.y1), c.touches) << c.x0 << "," << c.y0;
        // The static form asks the registered ranges. Only r exists here, so the answer must equal
        // its own.
        EXPECT_EQ(RectRangeBase::IsContains(c.x0, c.y0, c.x1, c.y1), c.touches);
    }
    // Points on the border count as inside.
    EXPECT_TRUE(r->Contains(100, 200));
    EXPECT_FALSE(r->Contains(99, 150));
}

TEST_F(RectRange, CandidatesBesideTheCoveringRange) {
    // The marker at angle 0 sits at (1900, 540) with half-extents 20.
    struct Case {
        // A candidate clears the range by the half-extent plus one pixel: 1920 + 20 + 1 = 1941 and
        // 1800 - 20 - 1 = 1779. The nearest to the marker wins, here 41 pixels against 121. For
        // the range 1860 to 1940 both are 61 away, at 1961 and 1839, and the add side is kept.
        // With all four sides open the distances are 41, 121, 81 and 61, so x add wins again.
        A x, y;
        float rx0, rx1;
        float ex, ey;
        const char* what;
    } cases[] = {
        {A::Add, A::Null, 1800, 1920, 1941, 540, "x add"},
        {A::Sub, A::Null, 1800, 1920, 1779, 540, "x sub"},
        {A::All, A::Null, 1800, 1920, 1941, 540, "x both: the nearer"},
        {A::All, A::Null, 1860, 1940, 1961, 540, "equal distances: the first tried"},
        {A::Null, A::Add, 1800, 1920, 1900, 621, "y add"},
        {A::Null, A::Sub, 1800, 1920, 1900, 479, "y sub"},
        {A::All, A::All, 1800, 1920, 1941, 540, "all four"},
    };
    for (const Case& c : cases) {
        auto* r = Range(c.rx0, 500, c.rx1, 600, c.x, c.y);
        ExpectAt(RectRangeBase::To(20, 20, 0), c.ex, c.ey, c.what);
        // Takes the range out of play, so that the next case meets only its own.
        r->sceneObject()->SetActive(false);
    }
    EXPECT_EQ(log.Errors(), 0u);

    // A candidate touching another range is rejected.
    auto* r = Range(1800, 500, 1920, 600, A::All, A::Null);
    // The add candidate at 1941 spans 1921 to 1961 and so touches this range's left edge, which is
    // enough to reject it. The marker's first place ends at 1920, one pixel short, so the blocker
    // does not cover it. That leaves the sub side, although it is farther away.
    auto* blocker = Range(1921, 400, 1990, 700);
    ExpectAt(RectRangeBase::To(20, 20, 0), 1779, 540, "blocked add");
    blocker->sceneObject()->SetActive(false);

    // No candidate: "not pos", P.
    r->X = A::Null;
    // Y was Null from the start, so no side is left to try. The marker stays where the angle put
    // it, still covered, and the error is logged once.
    ExpectAt(RectRangeBase::To(20, 20, 0), 1900, 540, "none");
    EXPECT_EQ(log.Errors("not pos"), 1u);
}

TEST_F(RectRange, InvalidRangesDisplaceNothingButCountInIsContains) {
    SceneObject* holder = UI("Holder", canvas->transform());
    auto* uni = holder->AddComponent<BF::UIRectRange>();
    uni->rects = rt::ArrayOf<engine::Handle<RectTransform>>::New(1);
    RectTransform* hidden = ScreenBox(1800, 500, 1920, 600);
    hidden->sceneObject()->SetActive(false);
    uni->rects.Set(0, hidden);
    // UpdateRect is not called before this: To brings the bounds up to date itself, which is why
    // isValid can be checked next.
    ExpectAt(RectRangeBase::To(20, 20, 0), 1900, 540, "invalid");
    EXPECT_FALSE(uni->isValid);
    // The box test does not look at isValid. The zero bounds act as a single point at the screen
    // corner, and the box's upper right corner lies on it.
    EXPECT_TRUE(RectRangeBase::IsContains(-5, -5, 0, 0));  // bounds (0, 0, 0, 0)
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(RectRange, ChangesMarkDirtyAndBoundsWaitForTo) {
    SceneObject* parent = UI("Parent", canvas->transform());
    RectTransform* link = ScreenBox(0, 0, 10, 10);
    RectTransform* box = ScreenBox(100, 100, 200, 200, parent->transform());
    auto* r = box->sceneObject()->AddComponent<UISingleRectRange>();
    r->linkRect = rt::ArrayOf<engine::Handle<RectTransform>>::New(2);
    // A linked rect is only watched for changes and adds nothing to the bounds. The empty slot has
    // to be passed over.
    r->linkRect.Set(0, link);  // slot 1 stays empty
    r->UpdateRect();
    EXPECT_TRUE(RectRangeBase::late_update);
    // Building the scene leaves change flags set. They are cleared so that the first late frame
    // finds nothing to report.
    for (engine::Transform* t : {box->transform(), parent->transform(), link->transform()})
        t->hasChanged(false);
    Step();
    EXPECT_FALSE(r->isDirty);

    struct Move {
        RectTransform* what;
        const char* name;
    } moves[] = {{box, "own"}, {Rt(parent), "parent"}, {link, "linked"}};
    for (const Move& m : moves) {
        m.what->anchoredPosition = m.what->anchoredPosition() + Vector2(0, 1);
        // Only the moved transform keeps its flag. The box is cleared separately below, since a
        // parent's move may flag it too, and the change must be found by way of the parent or the
        // link.
        for (engine::Transform* t : {box->transform(), parent->transform(), link->transform()})
            if (t != m.what && t != box->transform()) t->hasChanged(false);
        if (m.what != box) box->hasChanged(false);
        const float before = r->yMin;
        // The late frame only marks the range. Its bounds stay as they were until UpdateRect or To
        // asks for them.
        Step();
        EXPECT_TRUE(r->isDirty) << m.name;
        EXPECT_FLOAT_EQ(r->yMin, before) << m.name;  // not recomputed by the late frame
        r->UpdateRect();
        EXPECT_FALSE(r->isDirty) << m.name;
    }
    // The start was 100, and the own and parent moves add 1 each. The linked rect's move marks the
    // range dirty but does not shift it.
    EXPECT_FLOAT_EQ(r->yMin, 102);  // own move and parent move, both seen

    // A destroyed range leaves the registry; the shared callback ends with the last one.
    engine::Object::DestroyImmediate(box->sceneObject());
    EXPECT_TRUE(RectRangeBase::Actives.empty());
    ExpectAt(RectRangeBase::To(20, 20, 90), 960, 1060, "after destroy");
    // late_update is cleared by the callback itself, when it runs and finds no range left, so one
    // more frame is needed after the destroy.
    Step();
    EXPECT_FALSE(RectRangeBase::late_update);
}

TEST_F(RectRange, ChangeTrackingStartsAgainUnderANewFrameManager) {
    auto* a = Range(0, 0, 10, 10);
    // A restart: the frame-callback manager is made again while a range is active.
    BF::TimerMgrObj::Instance()->DestroySelf();
    // The new manager knows nothing of a callback registered with the old one. If b relied on the
    // shared flag alone, no callback would run and its move would go unnoticed.
    BF::TimerMgrObj::CreateInstance();
    a->sceneObject()->SetActive(false);
    auto* b = Range(100, 100, 200, 200);
    b->UpdateRect();
    // The flag is cleared and a frame passes first, so the dirty mark checked at the end can only
    // come from the move below.
    b->transform()->hasChanged(false);
    Step();
    Rt(b)->anchoredPosition = Rt(b)->anchoredPosition() + Vector2(5, 0);
    Step();
    EXPECT_TRUE(b->isDirty);
}

// A range following another element stops covering anything once that element
// is gone: it does not fall back to its own (here screen-wide) rectangle.
TEST_F(RectRange, SingleRangeWhoseElementIsGoneCoversNothing) {
    auto* r = Range(0, 0, 1920, 1080);
    RectTransform* target = ScreenBox(100, 100, 200, 200);
    // With rect set, the bounds come from that element and no longer from the range's own
    // transform.
    r->rect = target;
    r->UpdateRect();
    EXPECT_TRUE(r->isValid);
    EXPECT_FLOAT_EQ(r->xMax, 200);
    engine::Object::DestroyImmediate(target->sceneObject());
    r->SetDirty();
    // Falling back to the own rectangle would cover the marker and push it to 1920 + 21 = 1941.
    // Staying at 1900 shows that the range covers nothing.
    ExpectAt(RectRangeBase::To(20, 20, 0), 1900, 540, "gone");
    EXPECT_FALSE(r->isValid);
    EXPECT_EQ(log.Errors("not pos"), 0u);
    EXPECT_EQ(log.Errors("is gone"), 1u);
    // A second update with the element still gone must not log again, or the message would repeat
    // with each recomputation.
    r->SetDirty();
    r->UpdateRect();
    EXPECT_EQ(log.Errors("is gone"), 1u);  // once
}

// Hot code reads a range's bounds and asks the box tests and conversions by name.
TEST_F(RectRange, BoundsAndBoxTestsAreReachableByName) {
    auto* r = Range(100, 100, 200, 200);
    r->UpdateRect();
    const rt::Type* type = rt::Registry::Instance().FindType("BF.RectRangeBase");
    ASSERT_NE(type, nullptr);
    // The object boxed is the derived range, while the fields and methods are looked up on the
    // base type.
    const rt::Object self = engine::Box(r);
    for (const char* field : {"xMin", "yMin", "xMax", "yMax", "isValid"})
        EXPECT_NE(type->GetField(field), nullptr) << field;
    // The check above does not stop the test, so a field that was not found must not be used here.
    if (const rt::FieldInfo* f = type->GetField("xMax")) {
        EXPECT_FLOAT_EQ(f->GetValue(self).As<float>(), 200);
    }
    struct Call {
        const char* name;
        float x0, y0, x1, y1;
        bool answer;
    } calls[] = {{"Overlaps", 150, 150, 250, 250, true},
                 {"Overlaps", 200, 150, 300, 180, false},
                 {"ContainsOrOverlaps", 200, 150, 300, 180, true}};
    for (const Call& c : calls) {
        const rt::MethodInfo* m = type->GetMethod(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->Call(self, c.x0, c.y0, c.x1, c.y1).As<bool>(), c.answer) << c.name;
    }
    const rt::MethodInfo* contains = type->GetMethod("Contains");
    ASSERT_NE(contains, nullptr);
    EXPECT_TRUE(contains->Call(self, 150.0f, 200.0f).As<bool>());
    const rt::MethodInfo* toLB = type->GetMethod("ToLB");
    ASSERT_NE(toLB, nullptr);
    // ToLB needs no instance, so the call gets an empty object. It moves the origin from the
    // screen centre to the lower left corner: -960 + 960 = 0 and 0 + 540 = 540.
    EXPECT_EQ(rt::Boxing<Vector2>::Unbox(toLB->Call(rt::Object(), Vector2(-960, 0))), Vector2(0, 540));
    const rt::MethodInfo* toRect = type->GetMethod("ToRect");
    ASSERT_NE(toRect, nullptr);
    // The arguments are two corners counted from the centre, and the answer is a position and a
    // size: (-10, -20) becomes (950, 520), and the size is 30 + 10 = 40 by 40 + 20 = 60.
    const engine::Rect box =
        rt::Boxing<engine::Rect>::Unbox(toRect->Call(rt::Object(), -10.0f, -20.0f, 30.0f, 40.0f));
    EXPECT_EQ(box, engine::Rect(950, 520, 40, 60));
}

}  // namespace
}  // namespace screentest
