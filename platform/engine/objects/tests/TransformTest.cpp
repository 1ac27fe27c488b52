/*
 * Checks the placement of objects in a tree: rotations, parenting, conversion between local and
 * world space, lookup, activation, and the swap of a plain transform for a rect transform. The
 * last two tests deal with kept state, where a change of an ancestor must reach everything below
 * it. They compare the engine's answers with Reference, which multiplies the local values up the
 * parent chain and so does not depend on any kept world placement. Refused operations are checked
 * both by the unchanged result and by the logged error.
 */
#include <functional>
#include <string>

#include "EngineFixture.h"
#include "engine/objects/ChangeWatch.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

class Transforms : public enginetest::EngineTest {};

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(Transforms, EulerRoundTripReadsBackInZeroTo360) {
    struct Case {
        Vector3 in, out;
    };
    // Angles come back in the range from 0 up to but not including 360: -30 reads as 330, 370 as
    // 10 and -60 as 300. The X values stay within 90 degrees of zero, since beyond that the same
    // rotation has another set of angles and would not read back as written.
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}},   {{-30, 0, 0}, {330, 0, 0}},    {{0, 370, 0}, {0, 10, 0}},
        {{0, -90, 0}, {0, 270, 0}},     {{45, 135, -60}, {45, 135, 300}}, {{0, 0, 0}, {0, 0, 0}},
        {{80, 200, 100}, {80, 200, 100}}, {{350, 359, 1}, {350, 359, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        ExpectNear(e, c.out, 2e-3f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
    }
    // Z applies first, then X, then Y: X turns forward down, then Y leaves it there.
    ExpectNear(Quaternion::Euler(90, 90, 0) * Vector3::forward(), Vector3::down());
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
    // Straight up: still the same rotation when read back and rebuilt.
    Quaternion q = Quaternion::Euler(90, 30, 0);
    // With X at 90, the Y and Z turns share one axis and only their combination is fixed. The
    // angles may therefore come back split differently, so the rotations are compared and not the
    // angles.
    EXPECT_TRUE(Quaternion::Euler(q.eulerAngles()) == q);
}

TEST_F(Transforms, SetParentKeepsWorldPlacementOrLocalValues) {
    // The parent has an offset, a turn and a scale at once, so a conversion that leaves out any
    // one of them gives a wrong position below.
    auto* p = SceneObject::Create("p")->transform();
    p->position({1, 2, 3});
    p->rotation(Quaternion::Euler(0, 90, 0));
    p->localScale({2, 2, 2});

    auto* keep = SceneObject::Create("keep")->transform();
    keep->position({5, 0, 0});
    keep->rotation(Quaternion::Euler(0, 0, 30));
    keep->SetParent(p, true);
    ExpectNear(keep->position(), {5, 0, 0});
    EXPECT_TRUE(keep->rotation() == Quaternion::Euler(0, 0, 30));
    ExpectNear(keep->lossyScale(), {1, 1, 1});
    // The offset from p is (4, -2, -3); turned back by 90 degrees about Y it is (3, -2, 4), and
    // halved for the scale (1.5, -1, 2).
    ExpectNear(keep->localPosition(), p->InverseTransformPoint({5, 0, 0}));
    // Half the size under a parent of scale 2 keeps the world scale at 1.
    ExpectNear(keep->localScale(), {0.5f, 0.5f, 0.5f});

    auto* local = SceneObject::Create("local")->transform();
    local->position({1, 0, 0});
    local->SetParent(p, false);
    ExpectNear(local->localPosition(), {1, 0, 0});
    ExpectNear(local->position(), {1, 2, 1});  // parent turns +x to -z and doubles it

    // Back to the root keeps the world placement.
    keep->SetParent(nullptr);
    ExpectNear(keep->position(), {5, 0, 0});
    ExpectNear(keep->localScale(), {1, 1, 1});

    // A cycle is refused.
    p->SetParent(local);
    EXPECT_EQ(p->parent(), nullptr);
    EXPECT_EQ(Errors("child of itself"), 1u);
}

TEST_F(Transforms, PointsAndMatrices) {
    auto* t = SceneObject::Create("t")->transform();
    t->localPosition({1, 0, 0});
    t->localRotation(Quaternion::Euler(0, 90, 0));
    t->localScale({2, 2, 2});
    // Scale, then turn, then move: (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (1, 0, -2).
    // Below, a direction takes the turn only and keeps its length, while a vector takes turn and
    // scale but not the move.
    ExpectNear(t->TransformPoint({1, 0, 0}), {1, 0, -2});
    ExpectNear(t->InverseTransformPoint({1, 0, -2}), {1, 0, 0});
    ExpectNear(t->TransformDirection({1, 0, 0}), {0, 0, -1});
    ExpectNear(t->TransformVector({1, 0, 0}), {0, 0, -2});
    auto m = t->localToWorldMatrix() * t->worldToLocalMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.Get(r, c), r == c ? 1.0f : 0.0f, 1e-5f);

    auto* child = SceneObject::Create("c")->transform();
    child->SetParent(t, false);
    child->localPosition({0, 1, 0});
    // The child's local y of 1 is doubled by the parent's scale and is untouched by a turn about
    // Y; the parent's own x of 1 is added.
    ExpectNear(child->position(), {1, 2, 0});
    ExpectNear(child->localToWorldMatrix().GetPosition(), {1, 2, 0});
}

TEST_F(Transforms, HierarchyFindSiblingsAndChanges) {
    auto* a = SceneObject::Create("a")->transform();
    auto* b = SceneObject::Create("b")->transform();
    auto* c = SceneObject::Create("c")->transform();
    auto* b2 = SceneObject::Create("b")->transform();
    b->SetParent(a);
    c->SetParent(b);
    b2->SetParent(a);
    EXPECT_EQ(a->Find("b/c"), c);
    EXPECT_EQ(a->Find("b"), b);  // the first of equal names
    EXPECT_EQ(a->Find("b/x"), nullptr);
    // A path is followed from a root object, while a bare name, as in the next check, also finds
    // an object deep in the tree.
    EXPECT_EQ(SceneObject::Find("a/b/c"), c->sceneObject());
    EXPECT_EQ(SceneObject::Find("c"), c->sceneObject());
    EXPECT_EQ(c->root(), a);

    // The children of a go from b, b2 to b2, b, and the SetSiblingIndex below turns them back.
    b2->SetAsFirstSibling();
    EXPECT_EQ(a->GetChild(0), b2);
    EXPECT_EQ(b->GetSiblingIndex(), 1);
    b->SetSiblingIndex(0);
    EXPECT_EQ(a->GetChild(0), b);
    EXPECT_EQ(a->GetChild(5), nullptr);
    EXPECT_EQ(Errors("out of range"), 1u);

    // The flag stays set until it is cleared by hand, so both ends are cleared first. The middle
    // one, b, is left as it is, and the change still has to get past it to c.
    a->hasChanged(false);
    c->hasChanged(false);
    a->localPosition({0, 1, 0});
    EXPECT_TRUE(a->hasChanged());
    EXPECT_TRUE(c->hasChanged());  // a descendant moved with it

    // Destroying an object takes its subtree and leaves the sibling order intact.
    engine::Object::DestroyImmediate(b->sceneObject());
    // Only b2 is left; c went with its parent b.
    EXPECT_EQ(a->childCount(), 1);
    EXPECT_EQ(SceneObject::Find("a/b/c"), nullptr);
}

TEST_F(Transforms, ActivationFollowsTheHierarchy) {
    auto* p = SceneObject::Create("p");
    auto* c = SceneObject::Create("c");
    c->transform()->SetParent(p->transform());
    p->SetActive(false);
    // The object's own flag is separate from the state it gets from its parents, so c becomes
    // active again as soon as it leaves p.
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
    c->transform()->SetParent(nullptr);
    EXPECT_TRUE(c->activeInHierarchy());
    EXPECT_EQ(SceneObject::Find("p"), nullptr);  // inactive objects are not found
}

TEST_F(Transforms, RectTransformReplacesThePlainOneAndKeepsPlacement) {
    auto* go = SceneObject::Create("ui");
    auto* child = SceneObject::Create("child");
    child->transform()->SetParent(go->transform());
    go->transform()->localPosition({3, 4, 0});
    // The handle shows that the old transform is really gone: it must read as empty once the
    // component is replaced. Plain pointers to the old transform must not be used after that, so
    // go->transform() is read again.
    engine::Handle<engine::Transform> old(go->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(go->transform(), rt);
    EXPECT_FALSE(old);
    EXPECT_EQ(child->transform()->parent(), rt);
    ExpectNear(rt->localPosition(), {3, 4, 0});
    EXPECT_EQ(go->GetComponent<engine::RectTransform>(), rt);

    // The kept local position is where the anchoring puts it (a root measures from its origin).
    EXPECT_TRUE(rt->anchoredPosition() == engine::Vector2(3, 4));
    rt->sizeDelta = {100, 50};
    rt->offsetMin({-10, -10});
    EXPECT_TRUE(rt->offsetMin() == engine::Vector2(-10, -10));
    // Around (3, 4), a size of 100 x 50 puts the upper right corner at (3 + 50, 4 + 25) = (53,
    // 29). Setting offsetMin moves the lower left corner only, so this one stays and the size
    // becomes 63 x 39.
    EXPECT_TRUE(rt->offsetMax() == engine::Vector2(53, 29));
    EXPECT_NE(SceneObject::CreateUI("x")->GetComponent<engine::RectTransform>(), nullptr);
}

// The world placement worked out from the local values alone, walking up.
engine::Matrix4x4 Reference(const engine::Transform* t) {
    engine::Matrix4x4 m = engine::Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    return t->parent() ? Reference(t->parent()) * m : m;
}

// Kept world placements are dropped by every change that moves a transform:
// its own values, an ancestor's, a new parent, a rect transform in between.
TEST_F(Transforms, KeptWorldPlacementFollowsEveryChange) {
    auto* a = SceneObject::Create("a")->transform();
    auto* b = SceneObject::Create("b")->transform();
    auto* c = SceneObject::Create("c")->transform();
    auto* other = SceneObject::Create("other")->transform();
    b->SetParent(a, false);
    c->SetParent(b, false);
    other->localPosition({0, 7, 0});
    other->localRotation(Quaternion::Euler(30, 0, 0));
    c->localPosition({1, 0, 0});

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps run in order on the same objects and each starts from what the one before left, so
    // moving one changes what the later ones test. The captures are by reference because one step
    // replaces b's transform and the next must use the new pointer.
    const Step steps[] = {
        {"root moves", [&] { a->localPosition({3, 0, 0}); }},
        {"root turns", [&] { a->localRotation(Quaternion::Euler(0, 90, 0)); }},
        {"root scales", [&] { a->localScale({2, 1, 1}); }},
        {"middle moves in world space", [&] { b->position({0, 0, 5}); }},
        {"middle turns in world space", [&] { b->rotation(Quaternion::Euler(0, 0, 45)); }},
        {"middle joins another parent keeping local values", [&] { b->SetParent(other, false); }},
        {"the new parent moves", [&] { other->Translate({1, 1, 1}, true); }},
        {"middle back to the root keeping its world placement", [&] { b->SetParent(nullptr, true); }},
        {"the read transform itself moves", [&] { c->SetLocalPositionAndRotation({0, 2, 0}, Quaternion::Euler(10, 0, 0)); }},
        {"middle becomes a rect transform", [&] { b = b->sceneObject()->AddComponent<engine::RectTransform>(); }},
        {"middle moves after that", [&] { b->localPosition({4, 4, 4}); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        (void)c->position(), (void)c->worldToLocalMatrix();  // keep the current placement
        s.change();
        engine::Matrix4x4 ref = Reference(c);
        ExpectNear(c->position(), ref.GetPosition());
        ExpectNear(c->TransformPoint({1, 2, 3}), ref.MultiplyPoint3x4({1, 2, 3}));
        ExpectNear(c->InverseTransformPoint(ref.MultiplyPoint3x4({1, 2, 3})), {1, 2, 3});
        // Normalizing removes the length, but not a bend caused by uneven scale. The two agree
        // because forward lies along one of a's axes while a, scaled (2, 1, 1), is above c.
        ExpectNear(c->forward(), ref.MultiplyVector(Vector3::forward()).normalized());
        // lossyScale is expected to be the plain product of the local scales, axis by axis, with
        // the rotations between them left out.
        Vector3 lossy = c->localScale();
        for (auto* t = c->parent(); t; t = t->parent()) lossy = Vector3::Scale(t->localScale(), lossy);
        ExpectNear(c->lossyScale(), lossy);
    }
}

// A second change of an ancestor reaches every mark that was cleared or
// every watch that was tied below it since the first, however deep.
TEST_F(Transforms, RepeatedAncestorChangesReachEveryClearedMarkAndWatch) {
    using Tr = engine::Transform*;
    using Wt = engine::ChangeWatch&;
    struct Case {
        const char* what;
        std::function<void(Tr b, Tr c, Wt w)> between;
    };
    const Case cases[] = {
        {"nothing", [](Tr, Tr, Wt) {}},
        {"the flag cleared deep", [](Tr, Tr c, Wt) { c->hasChanged(false); }},
        {"the flag cleared in the middle", [](Tr b, Tr, Wt) { b->hasChanged(false); }},
        {"the world matrix read deep", [](Tr, Tr c, Wt) { (void)c->localToWorldMatrix(); }},
        {"the inverse read deep", [](Tr, Tr c, Wt) { (void)c->worldToLocalMatrix(); }},
        {"the rotation read deep", [](Tr, Tr c, Wt) { (void)c->rotation(); }},
        {"the scale read deep", [](Tr, Tr c, Wt) { (void)c->lossyScale(); }},
        {"a watch tied deep", [](Tr, Tr c, Wt w) { c->TieChangeWatch(w.id()); }},
        {"a child with a watch linked deep",
         [](Tr, Tr c, Wt w) {
             // n gets its watch while it is still a root, so c's ancestors can learn of the watch
             // only through the SetParent.
             Tr n = SceneObject::Create("n")->transform();
             n->TieChangeWatch(w.id());
             n->localPosition({5, 0, 0});
             n->SetParent(c, false);
         }},
        {"the middle made a rect transform",
         [](Tr b, Tr c, Wt) {
             // Cleared before the swap, so the new rect transform has to carry the later change of
             // a down to a child it took over.
             c->hasChanged(false);
             b->sceneObject()->AddComponent<engine::RectTransform>();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        engine::ChangeWatch w, other;
        auto* a = SceneObject::Create("a")->transform();
        auto* b = SceneObject::Create("b")->transform();
        auto* c = SceneObject::Create("c")->transform();
        auto* d = SceneObject::Create("d")->transform();
        b->SetParent(a, false);
        c->SetParent(b, false);
        d->SetParent(b, false);
        d->TieChangeWatch(other.id());  // a second watch in the same subtree
        c->localPosition({1, 0, 0});
        a->localPosition({1, 0, 0});
        // An update that stops at transforms already marked has nothing to do here. The step that
        // follows clears or ties something below, and the third move must not stop short of it.
        a->localPosition({2, 0, 0});  // everything below is marked already
        k.between(b, c, w);
        // Read after the step, which may raise the versions itself; only the last move of a is to
        // be measured.
        const uint64_t wv = w.version(), ov = other.version();
        a->localPosition({3, 0, 0});
        // The middle one is fetched through a, because in the last case b points to a transform
        // that has been replaced.
        for (auto* t : {a, a->GetChild(0), c, d}) {
            EXPECT_TRUE(t->hasChanged()) << t->name();
        }
        for (auto* t : c->children()) {
            EXPECT_TRUE(t->hasChanged()) << t->name();
        }
        ExpectNear(c->position(), Reference(c).GetPosition());
        EXPECT_GT(other.version(), ov);
        // Only the cases with "watch" in their text tie w to anything; in the others its version
        // has no reason to rise.
        if (std::string(k.what).find("watch") != std::string::npos) {
            EXPECT_GT(w.version(), wv);
        }
        engine::Object::DestroyImmediate(a->sceneObject());
    }
}

}  // namespace
