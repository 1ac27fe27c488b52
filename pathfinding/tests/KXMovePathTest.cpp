// The polyline lane: occupied stretches, the advance rule and ray hits.
#include <gtest/gtest.h>

#include <vector>

#include "LogCapture.h"
#include "engine/objects/SceneObject.h"
#include "pathfinding/KXMovePath.h"
#include "pathfinding/PointPath.h"

namespace {

using BF::KXMovePath;
using engine::Vector2;
using engine::Vector3;

class Lane : public ::testing::Test {
protected:
    ~Lane() override {
        for (auto* go : made) engine::Object::DestroyImmediate(go);
    }
    KXMovePath* Make(std::vector<Vector3> positions) {
        auto* go = engine::SceneObject::Create("lane");
        made.push_back(go);
        auto* lane = go->AddComponent<KXMovePath>();
        lane->positions = std::move(positions);
        lane->Init();
        return lane;
    }
    testsupport::LogCapture log;
    std::vector<engine::SceneObject*> made;
};

TEST_F(Lane, AddColliderKeepsOneSortedRangePerObject) {
    KXMovePath* lane = Make({{0, 0, 0}, {10, 0, 0}});
    lane->AddCollider(1, 5);
    lane->AddCollider(2, 3, 6, 1);  // min and max swapped
    ASSERT_NE(lane->Find(2), nullptr);
    EXPECT_EQ(lane->Find(2)->min, 1);
    EXPECT_EQ(lane->Find(2)->max, 6);
    EXPECT_EQ(lane->FindIndex(2), 0);  // sorted by distance
    EXPECT_EQ(lane->Find(1)->ToString(), "1 distance:5 min:2 max:8");
    lane->AddCollider(2, 9);  // updated, not added, and sorted again
    EXPECT_EQ(lane->colliders.size(), 2u);
    EXPECT_EQ(lane->FindIndex(2), 1);
    EXPECT_EQ(lane->Find(2)->min, 6);
    lane->RemoveCollider(1);
    EXPECT_EQ(lane->Find(1), nullptr);
    EXPECT_EQ(lane->FindIndex(1), -1);
    lane->RemoveCollider(1);  // already gone: nothing
    EXPECT_EQ(lane->colliders.size(), 1u);
}

TEST_F(Lane, IsCanMoveToChecksOnlyTheRangesAhead) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> ranges;  // (id, distance), L = 3
        int asker;
        float distance;
        bool expected;
    } cases[] = {
        {"no ranges", {}, 9, 0, true},
        {"blocked at the front end", {{1, 5}}, 9, 0, false},  // -3..3 vs 2..8
        {"clear just behind", {{1, 5}}, 9, -2, true},         // -5..1
        {"blocked at the rear end", {{1, 5}}, 9, 10, false},  // 7..13
        {"touching ends are clear", {{1, 5}}, 9, 11, true},   // 8..14
        {"its own range ignored", {{1, 5}}, 1, 5, true},
        {"behind it ignored", {{1, 5}, {2, 0}}, 1, 1, true},
        {"ahead of it checked", {{1, 0}, {2, 5}}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KXMovePath* lane = Make({{0, 0, 0}, {10, 0, 0}});
        for (auto [id, d] : c.ranges) lane->AddCollider(id, d);
        EXPECT_EQ(lane->IsCanMoveTo(c.asker, c.distance), c.expected);
    }
    // A wide stretch covering a short range entirely.
    KXMovePath* lane = Make({{0, 0, 0}, {10, 0, 0}});
    lane->AddCollider(1, 5, 4.5f, 5.5f);
    EXPECT_FALSE(lane->IsCanMoveTo(9, 5));
}

TEST_F(Lane, GetLevelPointPathFindsTheFirstSegmentARayMeets) {
    KXMovePath* lane = Make({{0, 0, 0}, {10, 0, 0}, {20, 10, 0}});
    ASSERT_EQ(lane->lines.size(), 2u);
    float d = -1;
    EXPECT_EQ(lane->GetLevelPointPath({5, 5}, {0, -1}, d), lane->pointPath);
    EXPECT_FLOAT_EQ(d, 5);
    EXPECT_EQ(lane->GetLevelPointPath({5, 5}, {0, 1}, d), nullptr);  // up: behind
    EXPECT_EQ(d, 0);
    // Through the joint at (10, 0): the end of the first segment.
    EXPECT_EQ(lane->GetLevelPointPath({10, -5}, {0, 1}, d), lane->pointPath);
    EXPECT_FLOAT_EQ(d, 10);
    // On the second segment: the first's length comes first.
    EXPECT_EQ(lane->GetLevelPointPath({15, 0}, {0, 1}, d), lane->pointPath);
    EXPECT_NEAR(d, 10 + std::sqrt(50.0f), 1e-4);

    // A lane that starts where the ray meets it: a start point is no hit.
    KXMovePath* other = Make({{10, 0, 0}, {20, 10, 0}});
    EXPECT_EQ(other->GetLevelPointPath({10, -5}, {0, 1}, d), nullptr);
    EXPECT_EQ(d, 0);
    // No direction, no ray.
    EXPECT_EQ(lane->GetLevelPointPath({5, 5}, {0, 0}, d), nullptr);
}

TEST_F(Lane, AShortLaneMakesNoLinesAndSaysSo) {
    const int32_t before = BF::PointPath::LiveCount();
    KXMovePath* lane = Make({{1, 1, 0}});
    EXPECT_TRUE(lane->lines.empty());
    EXPECT_EQ(log.Errors("two positions"), 1u);
    float d = -1;
    EXPECT_EQ(lane->GetLevelPointPath({1, 5}, {0, -1}, d), nullptr);
    lane->Init();  // again: the old path goes back
    EXPECT_EQ(BF::PointPath::LiveCount(), before + 1);
    engine::Object::DestroyImmediate(lane->sceneObject());
    made.clear();
    EXPECT_EQ(BF::PointPath::LiveCount(), before);
}

}  // namespace
