/*
 * Checks how anchored rectangles are placed and sized inside their parent, and which objects hear
 * of a new size and in what order. Make builds the trees and puts a SizeWatch on each object it
 * creates; the watches push object names into the shared list g_sized, which the tests compare
 * with the expected order. Building a tree fills that list as well, so a test that reads it clears
 * it just before the change it measures. Expected local positions count from the parent's pivot,
 * not from its corner.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace {

using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// A global because AddComponent creates the watches without handing them anything of the test; the
// order of entries is the order in which the messages arrived.
std::vector<std::string> g_sized;

// The methods are reached by message name through the table, which builds on Behaviour's own. The
// suffix " parent" keeps the two messages apart in the one list.
struct SizeWatch : engine::Behaviour {
    void Sized() { g_sized.push_back(name()); }
    void ParentChanged() { g_sized.push_back(name() + " parent"); }
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table = engine::MessageTable::Builder<SizeWatch>(Behaviour::messageTable())
                                                      .Add("OnRectTransformDimensionsChange", &SizeWatch::Sized)
                                                      .Add("OnTransformParentChanged", &SizeWatch::ParentChanged)
                                                      .Build();
        return &table;
    }
};

void ExpectAt(const engine::Transform* t, Vector2 local) {
    EXPECT_NEAR(t->localPosition().x, local.x, 1e-4f) << t->name();
    EXPECT_NEAR(t->localPosition().y, local.y, 1e-4f) << t->name();
}

class RectTransforms : public enginetest::EngineTest {
protected:
    RectTransforms() { g_sized.clear(); }
    // The player goes first, so that whatever the watches record during its teardown is cleared
    // too and cannot reach the next test.
    ~RectTransforms() override {
        player.reset();
        g_sized.clear();
    }
    // The watch is added before the parent is set, so making a child already records "<name>
    // parent". Passing false keeps the anchoring values instead of the world placement. The cast
    // relies on CreateUI giving the object a RectTransform.
    static RectTransform* Make(const char* name, RectTransform* parent) {
        SceneObject* go = SceneObject::CreateUI(name);
        go->AddComponent<SizeWatch>();
        if (parent) go->transform()->SetParent(parent, false);
        return static_cast<RectTransform*>(go->transform());
    }
};

// A 200 x 100 panel with a corner child C (anchored at the lower left, 10, 5
// in), a stretched child S (10 in on each side) and S's stretched child G.
TEST_F(RectTransforms, ChangesOfTheParentMoveAndResizeItsChildren) {
    struct Case {
        const char* what;
        std::function<void(RectTransform* p, RectTransform* c, RectTransform* s)> change;
        Vector2 c, s, g;  // local positions afterwards
        Vector2 sSize;
        std::vector<std::string> sized;
    };
    // P spans (-100, -50) to (100, 50) around its centred pivot, so C sits at (-100 + 10, -50 + 5)
    // = (-90, -45) and S measures 200 - 20 by 100 - 20. With P 400 wide, the left edge is at -200
    // and C at -190. Moving S's upper right offset to (0, 0) makes it span 10 to 200 and 10 to
    // 100, so it is 190 x 90 and its centre shifts by (5, 5).
    const Case cases[] = {
        {"nothing", [](auto*, auto*, auto*) {}, {-90, -45}, {0, 0}, {0, 0}, {180, 80}, {}},
        {"wider parent: the corner child moves, the stretched ones grow",
         [](auto* p, auto*, auto*) { p->sizeDelta = Vector2(400, 100); },
         {-190, -45}, {0, 0}, {0, 0}, {380, 80}, {"P", "S", "G"}},
        {"parent pivot to its corner: its rectangle moves under the children",
         [](auto* p, auto*, auto*) { p->pivot(Vector2(0, 0)); },
         {10, 5}, {100, 50}, {0, 0}, {180, 80}, {}},
        {"parent moves: the children keep their local positions",
         [](auto* p, auto*, auto*) { p->anchoredPosition(Vector2(5, 5)); },
         {-90, -45}, {0, 0}, {0, 0}, {180, 80}, {}},
        {"a size along one axis with the current anchors",
         [](auto*, auto*, auto* s) { s->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 50); },
         {-90, -45}, {0, 0}, {0, 0}, {50, 80}, {"S", "G"}},
        {"the child's anchors to the upper right corner",
         [](auto*, auto* c, auto*) {
             c->anchorMin = Vector2(1, 1);
             c->anchorMax = Vector2(1, 1);
         },
         {110, 55}, {0, 0}, {0, 0}, {180, 80}, {"C", "C"}},  // spread for a moment: each set is a change
        {"setting the local position moves anchoredPosition along",
         [](auto*, auto* c, auto*) {
             c->localPosition({-50, 0, 7});
             // The anchor stays at P's lower left corner (-100, -50), so local (-50, 0) lies (50,
             // 50) away from it.
             EXPECT_TRUE(c->anchoredPosition() == Vector2(50, 50));
             EXPECT_FLOAT_EQ(c->localPosition().z, 7);
         },
         {-50, 0}, {0, 0}, {0, 0}, {180, 80}, {}},
        {"offsets move the stretched child's edges",
         [](auto*, auto*, auto* s) { s->offsetMax(Vector2(0, 0)); },
         {-90, -45}, {5, 5}, {0, 0}, {190, 90}, {"S", "G"}},
        {"values that are not finite are refused",
         [](auto* p, auto*, auto*) { p->sizeDelta = Vector2(NAN, 1); },
         {-90, -45}, {0, 0}, {0, 0}, {180, 80}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RectTransform* p = Make("P", nullptr);
        p->sizeDelta = Vector2(200, 100);
        RectTransform* c = Make("C", p);
        c->anchorMin = Vector2(0, 0);
        c->anchorMax = Vector2(0, 0);
        c->pivot = Vector2(0, 0);
        c->anchoredPosition = Vector2(10, 5);
        RectTransform* s = Make("S", p);
        s->anchorMin = Vector2(0, 0);
        s->anchorMax = Vector2(1, 1);
        s->sizeDelta = Vector2(-20, -20);
        RectTransform* g = Make("G", s);
        g->anchorMin = Vector2(0, 0);
        g->anchorMax = Vector2(1, 1);
        g->sizeDelta = Vector2(0, 0);
        g_sized.clear();
        // Taken for each case because one case logs an error on purpose; the others must add none
        // to the count they started with.
        size_t errorsBefore = Errors();

        k.change(p, c, s);
        ExpectAt(c, k.c);
        ExpectAt(s, k.s);
        ExpectAt(g, k.g);
        EXPECT_TRUE(s->rect().size() == k.sSize) << s->rect().width << " x " << s->rect().height;
        EXPECT_TRUE(g->rect().size() == k.sSize);  // G fills S
        EXPECT_EQ(g_sized, k.sized);
        // The text of the case selects the check, so renaming a case to add or drop "refused"
        // changes what is expected of it.
        if (std::string(k.what).find("refused") != std::string::npos) EXPECT_EQ(Errors("must be finite"), 1u);
        else EXPECT_EQ(Errors(), errorsBefore);
        engine::Object::DestroyImmediate(p->sceneObject());
    }
}

// Resizes another rect when its own rect is resized.
struct ResizingWatch : engine::Behaviour {
    engine::Handle<RectTransform> other;
    float width = 0;
    // Records its own name before resizing the other rect, because that assignment delivers the
    // other rect's messages before it returns.
    void Sized() {
        g_sized.push_back(name());
        if (RectTransform* o = other.get()) o->sizeDelta = Vector2(width, 10);
    }
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table =
            engine::MessageTable::Builder<ResizingWatch>(Behaviour::messageTable())
                .Add("OnRectTransformDimensionsChange", &ResizingWatch::Sized)
                .Build();
        return &table;
    }
};

TEST_F(RectTransforms, AResizeMadeWhileTheResizedAreToldKeepsBothListsWhole) {
    // P (stretched children S, G) tells its watch, which resizes Q (stretched
    // child R) before S and G hear of P's change; again and again, as a
    // resize every frame would.
    auto stretched = [](const char* name, RectTransform* parent) {
        RectTransform* t = Make(name, parent);
        t->anchorMin = Vector2(0, 0);
        t->anchorMax = Vector2(1, 1);
        t->sizeDelta = Vector2(0, 0);
        return t;
    };
    // P is not built with Make, since a SizeWatch beside the ResizingWatch would record "P" twice.
    SceneObject* po = SceneObject::CreateUI("P");
    auto* watch = po->AddComponent<ResizingWatch>();
    auto* p = static_cast<RectTransform*>(po->transform());
    stretched("G", stretched("S", p));
    RectTransform* q = Make("Q", nullptr);
    stretched("R", q);
    watch->other = q;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        g_sized.clear();
        // Both sizes differ on each pass, so each assignment is a real change and has to be
        // announced again.
        watch->width = float(100 + i);
        p->sizeDelta = Vector2(float(200 + i), 100);
        // Q and R come between P and S: the nested resize is announced in full, then the
        // interrupted round goes on with S and G.
        EXPECT_EQ(g_sized, (std::vector<std::string>{"P", "Q", "R", "S", "G"}));
    }
}

TEST_F(RectTransforms, RectIsInOwnSpaceAroundThePivot) {
    RectTransform* r = Make("R", nullptr);
    r->sizeDelta = Vector2(100, 40);
    r->pivot = Vector2(0.25f, 0.75f);
    // The lower left corner is minus the pivot times the size: -0.25 * 100 = -25 and -0.75 * 40 =
    // -30.
    EXPECT_EQ(r->rect(), engine::Rect(-25, -30, 100, 40));
}

TEST_F(RectTransforms, NewParentKeepsTheAnchoringOrTheWorldPlacement) {
    RectTransform* small = Make("Small", nullptr);
    small->sizeDelta = Vector2(100, 100);
    RectTransform* big = Make("Big", nullptr);
    big->sizeDelta = Vector2(300, 100);
    big->localPosition({1000, 0, 0});
    RectTransform* s = Make("S", small);
    s->anchorMin = Vector2(0, 0);
    s->anchorMax = Vector2(1, 0);  // stretched across
    s->sizeDelta = Vector2(0, 20);
    s->anchoredPosition = Vector2(0, 10);
    g_sized.clear();

    // Keeping the anchoring: placed against the new parent's rectangle, and wider with it.
    s->SetParent(big, false);
    EXPECT_TRUE(s->anchoredPosition() == Vector2(0, 10));
    // Big's lower edge is at -50, and the anchored 10 above it gives -40.
    ExpectAt(s, {0, -40});
    EXPECT_FLOAT_EQ(s->rect().width, 300);
    EXPECT_EQ(g_sized, (std::vector<std::string>{"S parent", "S"}));  // the size message after the move's

    // Keeping the world placement: anchoredPosition follows the local position.
    Vector3 world = s->position();
    g_sized.clear();
    s->SetParent(small, true);
    EXPECT_NEAR(s->position().x, world.x, 1e-3f);
    ExpectAt(s, {1000, -40});
    // Small's lower edge is also at -50, so local y -40 is 10 above it; x keeps the full 1000 that
    // separated the two parents.
    EXPECT_TRUE(s->anchoredPosition() == Vector2(1000, 10));
    EXPECT_EQ(g_sized, (std::vector<std::string>{"S parent", "S"}));
}

TEST_F(RectTransforms, StoredFieldsGoThroughTheProperties) {
    auto& registry = rt::Registry::Instance();
    registry.Framework();  // the framework's types are registered on first use
    const rt::Type* type = registry.FindType("OrrinEngine.RectTransform");
    ASSERT_NE(type, nullptr);
    const rt::FieldInfo* field = type->GetField("sizeDelta");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->FieldType(), rt::TypeOf<Vector2>());
    RectTransform* p = Make("P", nullptr);
    RectTransform* s = Make("S", p);
    s->anchorMin = Vector2(0, 0);
    s->anchorMax = Vector2(1, 1);
    s->sizeDelta = Vector2(0, 0);
    g_sized.clear();
    // Writing through the reflected field has to act like assigning the property: S is resized
    // with P and both are told, which a bare memory write would not do.
    field->SetValue(engine::Box(p), rt::Object(Vector2(50, 60)));
    EXPECT_TRUE(p->sizeDelta() == Vector2(50, 60));
    EXPECT_TRUE(s->rect().size() == Vector2(50, 60));
    EXPECT_EQ(g_sized, (std::vector<std::string>{"P", "S"}));
    EXPECT_TRUE(field->GetValue(engine::Box(p)).As<Vector2>() == Vector2(50, 60));
}

}  // namespace
