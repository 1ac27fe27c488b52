// Box colliders and the ray queries: placement by transform, masks and
// switches, nearest-first buffers, limits, the planar cast, stepping.
#include <cmath>
#include <limits>
#include <vector>

#include <functional>
#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"

namespace {

using namespace engine;

class PhysicsQueries : public enginetest::EngineTest {
protected:
    BoxCollider* Box(Vector3 pos, Vector3 size = Vector3::one(), Vector3 euler = {}, Vector3 scale = Vector3::one()) {
        SceneObject* go = SceneObject::Create("box");
        go->transform()->position(pos);
        go->transform()->eulerAngles(euler);
        go->transform()->localScale(scale);
        auto* c = go->AddComponent<BoxCollider>();
        c->size(size);
        return c;
    }
    BoxCollider2D* Box2D(Vector3 pos, Vector2 size = Vector2::one(), float angle = 0, Vector2 offset = {}) {
        SceneObject* go = SceneObject::Create("box2d");
        go->transform()->position(pos);
        go->transform()->eulerAngles({0, 0, angle});
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size(size);
        c->offset(offset);
        return c;
    }
    RaycastHit hits[20];
    RaycastHit2D hits2D[20];
};

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(PhysicsQueries, RayHitsPlacedBoxesAtTheirSurface) {
    // A ray down -z from (0, 0, 10); each box alone in the scene.
    struct Case {
        const char* what;
        Vector3 pos, size, euler, scale;
        float distance;
        Vector3 point, normal;
    };
    // Turned 30 degrees about x, the top face (normal (0, -0.5, 0.866)) meets
    // the axis at z 0.5 / cos 30.
    const float z30 = 0.5f / std::cos(3.14159265f / 6);
    const Case cases[] = {
        {"plain", {0, 0, 0}, {1, 1, 1}, {}, {1, 1, 1}, 9.5f, {0, 0, 0.5f}, {0, 0, 1}},
        {"scaled", {0, 0, 0}, {1, 1, 1}, {}, {1, 1, 4}, 8.0f, {0, 0, 2}, {0, 0, 1}},
        {"sized", {0, 0, 2}, {1, 1, 2}, {}, {1, 1, 1}, 7.0f, {0, 0, 3}, {0, 0, 1}},
        {"mirrored", {0, 0, 0}, {1, 1, 1}, {}, {-1, 1, -2}, 9.0f, {0, 0, 1}, {0, 0, 1}},
        {"negative size", {0, 0, 0}, {1, 1, -3}, {}, {1, 1, 1}, 8.5f, {0, 0, 1.5f}, {0, 0, 1}},
        {"turned and stretched", {0, 0, 0}, {1, 1, 1}, {0, 90, 0}, {4, 1, 1}, 8.0f, {0, 0, 2}, {0, 0, 1}},
        {"turned about x", {0, 0, 0}, {1, 1, 1}, {30, 0, 0}, {1, 1, 1}, 10 - z30, {0, 0, z30}, {0, -0.5f, 0.8660254f}},
        {"turned about z", {0.6f, 0, 0}, {1, 1, 1}, {0, 0, 45}, {1, 1, 1}, 9.5f, {0, 0, 0.5f}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxCollider* box = Box(c.pos, c.size, c.euler, c.scale);
        int n = Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), hits, 2000);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(hits[0].collider.get(), box);
        EXPECT_NEAR(hits[0].distance, c.distance, 1e-4f);
        ExpectNear(hits[0].point, c.point);
        ExpectNear(hits[0].normal, c.normal);
        Object::DestroyImmediate(box->sceneObject());
    }
    // Turned 45 degrees about z, a box at x 0.6 still covers the axis (its
    // corner reaches x 0.6 - 0.707); unturned it would not.
    Box({0.6f, 0, 0});
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), hits, 2000), 0);
}

TEST_F(PhysicsQueries, MissesSwitchedOffMaskedAndOutOfReach) {
    BoxCollider* a = Box({0, 0, 0});
    auto cast = [&](int32_t mask = -1, float length = 2000) {
        return Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), hits, length, mask);
    };
    ASSERT_EQ(cast(), 1);
    a->enabled(false);
    EXPECT_EQ(cast(), 0);
    a->enabled(true);
    a->sceneObject()->SetActive(false);
    EXPECT_EQ(cast(), 0);
    a->sceneObject()->SetActive(true);
    a->sceneObject()->layer(5);
    EXPECT_EQ(cast(1 << 4), 0);
    EXPECT_EQ(cast(1 << 5), 1);
    EXPECT_EQ(cast(0), 0);
    // Its surface is 9.5 away.
    EXPECT_EQ(cast(-1, 9.4f), 0);
    EXPECT_EQ(cast(-1, 9.5f), 1);
    a->transform()->position({0, 0, 10 - 2000.5f});
    EXPECT_EQ(cast(), 1);  // surface at exactly 2000
    a->transform()->position({0, 0, 10 - 2001});
    EXPECT_EQ(cast(), 0);
    // Destroyed colliders leave the queries.
    a->transform()->position({});
    Object::DestroyImmediate(a);
    EXPECT_EQ(cast(), 0);
}

TEST_F(PhysicsQueries, MoreHitsThanSlotsKeepTheNearestInOrder) {
    // 25 overlapping boxes along the ray, made in a shuffled order.
    std::vector<BoxCollider*> byDepth(25);
    for (int i = 0; i < 25; ++i) {
        int k = (i * 7) % 25;
        byDepth[k] = Box({0, 0, -float(k)}, {1, 1, 1.5f});
    }
    int n = Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), hits, 2000);
    ASSERT_EQ(n, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(hits[i].collider.get(), byDepth[i]) << i;
        EXPECT_NEAR(hits[i].distance, 9.25f + float(i), 1e-4f);
    }
    // A smaller buffer keeps fewer, still the nearest.
    n = Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), std::span(hits, 3), 2000);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(hits[2].collider.get(), byDepth[2]);
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), std::span<RaycastHit>(), 2000), 0);
}

TEST_F(PhysicsQueries, DegenerateRaysAndStartsInsideHitNothing) {
    Box({0, 0, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Ray zero;
    zero.direction = {0, 0, 0};
    Ray notANumber;
    notANumber.direction = {0, nan, -1};
    Ray badOrigin({0, nan, 10}, {0, 0, -1});
    for (const Ray& r : {zero, notANumber, badOrigin}) EXPECT_EQ(Physics::Raycast(r, hits, 2000), 0);
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), hits, nan), 0);
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), hits, -1), 0);
    // From inside the box: no hit; from behind it, looking away: none either.
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, 0}, {0, 0, -1}), hits, 2000), 0);
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, 10}, {0, 0, 1}), hits, 2000), 0);
    // A box scaled flat to nothing is never hit.
    Object::DestroyImmediate(SceneObject::Find("box"));
    Box({0, 0, 0}, Vector3::one(), {}, {0, 0, 0});
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, 10}, {0, 0, -1}), hits, 2000), 0);
}

TEST_F(PhysicsQueries, RayCrossesTwoDimensionalBoxesInTheirPlanes) {
    // A box at z -2 met by a ray along -z from z 10; one at z 3 nearer.
    BoxCollider2D* far = Box2D({1, 1, -2}, {2, 2});
    BoxCollider2D* near = Box2D({1.5f, 1.5f, 3}, {1, 1}, 0, {0.25f, 0});
    int n = Physics2D::GetRayIntersection(Ray({1.5f, 1.5f, 10}, {0, 0, -1}), hits2D, 2000);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(hits2D[0].collider.get(), near);
    EXPECT_NEAR(hits2D[0].distance, 7, 1e-5f);
    EXPECT_EQ(hits2D[1].collider.get(), far);
    EXPECT_NEAR(hits2D[1].distance, 12, 1e-5f);
    EXPECT_NEAR(hits2D[1].point.x, 1.5f, 1e-5f);
    // A slanted ray meets each plane at its own point.
    n = Physics2D::GetRayIntersection(Ray({0, 0, 10}, {0.05f, 0.05f, -1}), hits2D, 2000);
    ASSERT_EQ(n, 1);  // reaches (0.6, 0.6) at z -2: inside far only
    EXPECT_EQ(hits2D[0].collider.get(), far);
    EXPECT_NEAR(hits2D[0].point.x, 0.6f, 1e-4f);
    // Turned 45 degrees, a 1 by 1 box covers its corners' diagonal.
    BoxCollider2D* turned = Box2D({10, 0, 0}, {1, 1}, 45);
    EXPECT_EQ(Physics2D::GetRayIntersection(Ray({10.65f, 0, 5}, {0, 0, -1}), hits2D, 2000), 1);
    EXPECT_EQ(hits2D[0].collider.get(), turned);
    EXPECT_EQ(Physics2D::GetRayIntersection(Ray({10.4f, 0.4f, 5}, {0, 0, -1}), hits2D, 2000), 0);
    // Parallel to the planes, beyond its length, switched off: nothing.
    EXPECT_EQ(Physics2D::GetRayIntersection(Ray({1.5f, 1.5f, 10}, {1, 0, 0}), hits2D, 2000), 0);
    EXPECT_EQ(Physics2D::GetRayIntersection(Ray({1.5f, 1.5f, 10}, {0, 0, -1}), hits2D, 6.9f), 0);
    near->enabled(false);
    far->sceneObject()->layer(3);
    EXPECT_EQ(Physics2D::GetRayIntersection(Ray({1.5f, 1.5f, 10}, {0, 0, -1}), hits2D, 2000, ~(1 << 3)), 0);
}

TEST_F(PhysicsQueries, PlanarCastsAndAZeroDirection) {
    BoxCollider2D* a = Box2D({5, 0, 7}, {2, 2});
    BoxCollider2D* b = Box2D({9, 0, -1}, {2, 2});
    int n = Physics2D::Raycast({0, 0}, {3, 0}, hits2D, 100);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(hits2D[0].collider.get(), a);
    EXPECT_NEAR(hits2D[0].distance, 4, 1e-5f);
    EXPECT_NEAR(hits2D[0].point.x, 4, 1e-5f);
    EXPECT_NEAR(hits2D[0].normal.x, -1, 1e-5f);
    EXPECT_NEAR(hits2D[0].fraction, 0.04f, 1e-6f);
    EXPECT_EQ(hits2D[1].collider.get(), b);
    EXPECT_NEAR(hits2D[1].distance, 8, 1e-5f);
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}, hits2D, 7.9f), 1);
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {-1, 0}, hits2D, 100), 0);
    // Starting inside a box reports it at distance 0.
    ASSERT_EQ(Physics2D::Raycast({5, 0.5f}, {1, 0}, hits2D, 100), 2);
    EXPECT_EQ(hits2D[0].collider.get(), a);
    EXPECT_EQ(hits2D[0].distance, 0);
    // A zero direction answers the boxes holding the origin.
    ASSERT_EQ(Physics2D::Raycast({9.5f, -0.9f}, {0, 0}, hits2D, 100), 1);
    EXPECT_EQ(hits2D[0].collider.get(), b);
    EXPECT_EQ(Physics2D::Raycast({7, 0}, {0, 0}, hits2D, 100), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {nan, 0}, hits2D, 100), 0);
}

TEST_F(PhysicsQueries, StoredFieldsCopyAndSteppingMovesNothing) {
    BoxCollider* box = Box({0, 0, 0}, {4, 5, 6});
    box->center({1, 2, 3});
    BoxCollider2D* flat = box->sceneObject()->AddComponent<BoxCollider2D>();
    flat->offset({7, 8});
    flat->size({9, 10});
    flat->enabled(false);
    auto* copy = Instantiate(box->sceneObject());
    ASSERT_NE(copy, nullptr);
    auto* c3 = copy->GetComponent<BoxCollider>();
    auto* c2 = copy->GetComponent<BoxCollider2D>();
    ASSERT_TRUE(c3 && c2);
    ExpectNear(c3->center(), {1, 2, 3});
    ExpectNear(c3->size(), {4, 5, 6});
    EXPECT_EQ(c2->offset().x, 7);
    EXPECT_EQ(c2->size().y, 10);
    EXPECT_FALSE(c2->enabled());

    Physics::ResetSimulatedTime();
    Physics::Simulate(0.5f);
    Physics::Simulate(-1);
    Physics::Simulate(std::numeric_limits<float>::infinity());
    EXPECT_EQ(Physics::simulatedTime(), 0.5);
    EXPECT_EQ(Errors("Physics.Simulate"), 2u);
    Physics2D::ResetSimulatedTime();
    Physics2D::Simulate(0.25f);
    EXPECT_EQ(Physics2D::simulatedTime(), 0.25);
    ExpectNear(box->transform()->position(), {0, 0, 0});
    // Queries see the current transforms.
    Object::DestroyImmediate(copy);
    box->transform()->position({0, 0, -100});
    ASSERT_EQ(Physics::Raycast(Ray({1, 2, 10}, {0, 0, -1}), hits, 2000), 1);
    EXPECT_NEAR(hits[0].distance, 10 + 100 - 3 - 3, 1e-4f);
}

}  // namespace

// [SECTION] polygons

class PolygonQueries : public PhysicsQueries {
protected:
    PolygonCollider2D* Polygon(Vector3 pos, std::vector<Vector2> path, Vector2 offset = {}, float angle = 0,
                               Vector3 scale = Vector3::one()) {
        SceneObject* go = SceneObject::Create("polygon");
        go->transform()->position(pos);
        go->transform()->eulerAngles({0, 0, angle});
        go->transform()->localScale(scale);
        auto* c = go->AddComponent<PolygonCollider2D>();
        c->offset(offset);
        EXPECT_TRUE(c->SetPath(0, path));
        c->enabled(false);  // the path counts from the next enable
        c->enabled(true);
        return c;
    }
    // A ray down -z through (x, y): the hit collider, or null.
    Collider2D* Down(float x, float y) {
        int n = Physics2D::GetRayIntersection(Ray({x, y, 10}, {0, 0, -1}), hits2D, 2000);
        return n > 0 ? hits2D[0].collider.get() : nullptr;
    }
    // An L: the square 0..2 with the corner square 1..2 x 1..2 cut away.
    static std::vector<Vector2> L() { return {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}; }
};

TEST_F(PolygonQueries, RaysHitInsideTheOutlineAndMissOutside) {
    // A diamond (the outline of a grid cell) at z -1, and a concave L far off.
    PolygonCollider2D* diamond = Polygon({0, 0, -1}, {{0, 0}, {1, 0.5f}, {0, 1}, {-1, 0.5f}});
    PolygonCollider2D* l = Polygon({10, 0, 2}, L());
    struct Case {
        const char* what;
        Vector2 at;
        Collider2D* expected;
    };
    const Case cases[] = {
        {"diamond centre", {0, 0.5f}, diamond},
        {"diamond near a corner", {0.9f, 0.5f}, diamond},
        {"outside the diamond's edge, inside its bounding box", {0.8f, 0.1f}, nullptr},
        {"above the diamond", {0, 1.01f}, nullptr},
        {"L foot", {11.5f, 0.5f}, l},
        {"L stem", {10.5f, 1.5f}, l},
        {"the L's cut-away corner", {11.5f, 1.5f}, nullptr},
        {"right of the L", {12.1f, 0.5f}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(Down(c.at.x, c.at.y), c.expected) << c.what;
    // Distance to the object's plane, the point in it.
    ASSERT_EQ(Physics2D::GetRayIntersection(Ray({10.5f, 0.5f, 10}, {0, 0, -1}), hits2D, 2000), 1);
    EXPECT_NEAR(hits2D[0].distance, 8, 1e-5f);
    EXPECT_NEAR(hits2D[0].point.x, 10.5f, 1e-5f);
    EXPECT_EQ(Physics2D::GetRayIntersection(Ray({10.5f, 0.5f, 10}, {0, 0, -1}), hits2D, 7.9f), 0);
    // Boxes and polygons come back together, nearest first.
    BoxCollider2D* box = Box2D({0, 0.5f, 3}, {0.2f, 0.2f});
    ASSERT_EQ(Physics2D::GetRayIntersection(Ray({0, 0.5f, 10}, {0, 0, -1}), hits2D, 2000), 2);
    EXPECT_EQ(hits2D[0].collider.get(), box);
    EXPECT_EQ(hits2D[1].collider.get(), diamond);
}

TEST_F(PolygonQueries, OffsetTransformAndPlanarCasts) {
    // The L moved by an offset of (5, 0) and its object turned 90 degrees:
    // local (x, y) lands at world (-y, x + 5).
    PolygonCollider2D* l = Polygon({0, 0, 0}, L(), {5, 0}, 90);
    EXPECT_EQ(Down(-0.5f, 6.5f), l);        // local (6.5 - 5, 0.5) = (1.5, 0.5): the foot
    EXPECT_EQ(Down(-1.5f, 6.5f), nullptr);  // local (1.5, 1.5): the cut corner
    EXPECT_EQ(Down(-0.5f, 1.5f), nullptr);  // where it would be without the offset
    // The offset is read at each query, like a box's.
    l->offset({});
    EXPECT_EQ(Down(-0.5f, 1.5f), l);
    // Halved by the object's scale.
    PolygonCollider2D* small = Polygon({20, 0, 0}, L(), {}, 0, {0.5f, 0.5f, 1});
    EXPECT_EQ(Down(20.75f, 0.25f), small);
    EXPECT_EQ(Down(21.25f, 0.25f), nullptr);

    // Planar casts enter through the outline's nearest crossing.
    PolygonCollider2D* p = Polygon({30, 0, 0}, L());
    int n = Physics2D::Raycast({28, 1.5f}, {1, 0}, hits2D, 100);
    ASSERT_GE(n, 1);
    EXPECT_EQ(hits2D[0].collider.get(), p);
    EXPECT_NEAR(hits2D[0].distance, 2, 1e-5f);
    EXPECT_NEAR(hits2D[0].normal.x, -1, 1e-5f);
    // Along the cut-away corner from above-right: it enters the stem's right
    // edge at x 31 after crossing nothing else.
    n = Physics2D::Raycast({33, 1.5f}, {-1, 0}, hits2D, 100);
    ASSERT_GE(n, 1);
    EXPECT_EQ(hits2D[0].collider.get(), p);
    EXPECT_NEAR(hits2D[0].distance, 2, 1e-5f);
    EXPECT_NEAR(hits2D[0].point.x, 31, 1e-5f);
    EXPECT_NEAR(hits2D[0].normal.x, 1, 1e-5f);
    EXPECT_EQ(Physics2D::Raycast({33, 1.5f}, {-1, 0}, hits2D, 1.9f), 0);
    // From inside: distance 0; a zero direction answers what holds the origin.
    ASSERT_EQ(Physics2D::Raycast({30.5f, 0.5f}, {0, 1}, hits2D, 100), 1);
    EXPECT_EQ(hits2D[0].distance, 0);
    ASSERT_EQ(Physics2D::Raycast({30.5f, 0.5f}, {0, 0}, hits2D, 100), 1);
    EXPECT_EQ(Physics2D::Raycast({31.5f, 1.5f}, {0, 0}, hits2D, 100), 0);
    // Turned 90 degrees, the crossing's normal turns with it.
    n = Physics2D::Raycast({-0.5f, 9}, {0, -1}, hits2D,
                           100);  // comes down onto the foot's top, local x 2 (world y 7)
    ASSERT_EQ(n, 1);
    EXPECT_EQ(hits2D[0].collider.get(), l);
    EXPECT_NEAR(hits2D[0].point.y, 2, 1e-5f);
}

TEST_F(PolygonQueries, SwitchesAndAPathChangeCountFromTheNextEnable) {
    PolygonCollider2D* p = Polygon({0, 0, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(p->pathCount(), 1);
    EXPECT_EQ(Down(0.5f, 0.5f), p);
    p->enabled(false);
    EXPECT_EQ(Down(0.5f, 0.5f), nullptr);
    p->enabled(true);
    p->sceneObject()->SetActive(false);
    EXPECT_EQ(Down(0.5f, 0.5f), nullptr);
    p->sceneObject()->SetActive(true);
    p->sceneObject()->layer(4);
    EXPECT_EQ(Physics2D::GetRayIntersection(Ray({0.5f, 0.5f, 10}, {0, 0, -1}), hits2D, 2000, ~(1 << 4)), 0);
    p->sceneObject()->layer(0);

    // A new path waits for the refresh: the old outline answers until then.
    const std::vector<Vector2> moved{{5, 0}, {6, 0}, {6, 1}, {5, 1}};
    ASSERT_TRUE(p->SetPath(0, moved));
    EXPECT_EQ(Down(0.5f, 0.5f), p);
    EXPECT_EQ(Down(5.5f, 0.5f), nullptr);
    p->enabled(false);
    p->enabled(true);
    EXPECT_EQ(Down(0.5f, 0.5f), nullptr);
    EXPECT_EQ(Down(5.5f, 0.5f), p);
    EXPECT_EQ(p->GetPath(0).size(), 4u);
    EXPECT_TRUE(p->GetPath(1).empty());

    // Kept by a copy; gone once destroyed.
    auto* copy = Instantiate(p->sceneObject());
    ASSERT_NE(copy, nullptr);
    auto* c = copy->GetComponent<PolygonCollider2D>();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->points().size(), 4u);
    EXPECT_EQ(c->points()[2].x, 6);
    Object::DestroyImmediate(copy);
    Object::DestroyImmediate(p);
    EXPECT_EQ(Down(5.5f, 0.5f), nullptr);
    // Without a path, nothing is hit.
    auto* empty = SceneObject::Create("empty")->AddComponent<PolygonCollider2D>();
    EXPECT_EQ(empty->pathCount(), 0);
    EXPECT_EQ(Down(0, 0), nullptr);
}

TEST_F(PolygonQueries, BadPathsAreRefusedAndTheOldOneKept) {
    PolygonCollider2D* p = Polygon({0, 0, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int index;
        std::vector<Vector2> path;
        const char* error;
    };
    const Case cases[] = {
        {"no points", 0, {}, "fewer than 3"},
        {"two points", 0, {{0, 0}, {3, 3}}, "fewer than 3"},
        {"a NaN", 0, {{0, 0}, {3, 0}, {nan, 3}}, "not finite"},
        {"an infinity", 0, {{0, 0}, {inf, 0}, {3, 3}}, "not finite"},
        {"a second path", 1, {{0, 0}, {3, 0}, {3, 3}}, "one path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(p->SetPath(c.index, c.path));
        EXPECT_EQ(Errors(c.error), 1u);
        reports.clear();
        ASSERT_EQ(p->points().size(), 4u);
    }
    p->enabled(false);
    p->enabled(true);
    EXPECT_EQ(Down(0.5f, 0.5f), p);
    EXPECT_EQ(Down(2, 2), nullptr);
    // A damaged stored path (a template's two points) is reported on enable
    // and hits nothing.
    PolygonCollider2D* q = Polygon({20, 0, 0}, {{0, 0}, {1, 0}, {0, 1}});
    nlohmann::json doc = nlohmann::json::parse(Template::From(q->sceneObject())->ToJson());
    int cut = 0;
    std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& j) {
        if (j.is_object()) {
            for (auto& [key, value] : j.items()) {
                if (key == "m_Points" && value.is_array() && value.size() == 3) {
                    value.erase(value.size() - 1);
                    ++cut;
                } else {
                    walk(value);
                }
            }
        } else if (j.is_array()) {
            for (auto& value : j) walk(value);
        }
    };
    walk(doc);
    ASSERT_EQ(cut, 1);
    Object::DestroyImmediate(q->sceneObject());
    reports.clear();
    Template* damaged = Template::Load(doc.dump(), "damaged.prefab");
    ASSERT_NE(damaged, nullptr);
    SceneObject* copy = Instantiate(damaged);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Errors("hits nothing"), 1u);
    EXPECT_EQ(Down(20.1f, 0.1f), nullptr);
}
