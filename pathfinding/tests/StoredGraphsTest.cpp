/*
 * Loads one map template from JSON, instantiates it and checks that path graphs and point lists
 * stored as component fields arrive ready for use, including what is derived from them: path
 * lengths, shortest routes and the combined fly list. The live object is then edited and
 * instantiated itself, so the checks on the copy depend on the two edits made just before it.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "pathfinding/FlyPoints.h"
#include "pathfinding/MovePoints.h"
#include "pathfinding/PointNodes.h"
#include "pathfinding/PositionPoints.h"

namespace {

class StoredGraphs : public enginetest::EngineTest {};

// Templates carry the graphs and point lists as stored fields.
TEST_F(StoredGraphs, TemplatesCarryGraphsAndPointLists) {
    // In the first graph, node 0 reaches node 2 through node 3 or through node 1. The legs through
    // 3 measure 5 and about 5.39, those through 1 measure 1 each. The longer way is listed first,
    // so taking the first route found would fail the FindMin check below. Component 6 refers to
    // the two position lists by their ids, 4 and 5.
    const char* doc = R"({"objects": [{"id": 1, "name": "Map", "components": [
        {"id": 2, "type": "BF.PointNodes", "fields": {
           "points": [{"x": 0, "y": 0, "z": 0}, {"x": 1, "y": 0, "z": 0}, {"x": 2, "y": 0, "z": 0}, {"x": 0, "y": 5, "z": 0}],
           "paths": [{"start": 0, "end": 3}, {"start": 3, "end": 2}, {"start": 0, "end": 1}, {"start": 1, "end": 2}],
           "needFPBlock": [{"terrainId": 7, "firstIndex": 1, "secondIndex": 2}]}},
        {"id": 3, "type": "BF.MovePoints", "fields": {
           "points": [{"x": 0, "y": 0, "z": 0}, {"x": 3, "y": 0, "z": 0}, {"x": 3, "y": 4, "z": 0}],
           "links": [{"start": 0, "end": 1, "isJump": false}, {"start": 1, "end": 2, "isJump": true}]}},
        {"id": 4, "type": "BF.PositionPoints", "fields": {"points": [{"x": 1, "y": 0, "z": 0}, {"x": 2, "y": 0, "z": 0}]}},
        {"id": 5, "type": "BF.PositionPoints", "fields": {"points": [{"x": 3, "y": 0, "z": 0}]}},
        {"id": 6, "type": "BF.FlyPoints", "fields": {"standPoints": {"ref": 4}, "flyPoints": {"ref": 5}}}]}]})";
    engine::Template* t = engine::Template::Load(doc, "map.prefab");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Errors(), 0u);
    engine::SceneObject* map = engine::Instantiate(t);
    ASSERT_NE(map, nullptr);

    auto* nodes = map->GetComponent<BF::PointNodes>();
    ASSERT_NE(nodes, nullptr);
    ASSERT_EQ(nodes->points.size(), 4u);
    ASSERT_EQ(nodes->paths.size(), 4u);
    EXPECT_FLOAT_EQ(nodes->paths[0].distance, 5);  // measured when the fields are set
    // The block is stored as 1 to 2 and asked for as 2 to 1, so the lookup must ignore direction.
    // GetLink is checked the same way below.
    ASSERT_NE(nodes->FindBlock(2, 1), nullptr);
    EXPECT_EQ(nodes->FindBlock(2, 1)->terrainId, 7);
    const BF::PointNodes::Imp::RouteRef shortest = nodes->FindMin(0, 2);
    ASSERT_NE(shortest, nullptr);
    ASSERT_EQ(shortest->size(), 3u);
    EXPECT_EQ((*shortest)[1]->index, 1);

    auto* movers = map->GetComponent<BF::MovePoints>();
    ASSERT_NE(movers, nullptr);
    EXPECT_TRUE(movers->GetLink(2, 1).isJump);
    // The two links measure 3 and 4, which gives the total of 7.
    auto path = movers->FindPath(0, 2);
    ASSERT_TRUE(path);
    EXPECT_FLOAT_EQ(path->totalDis, 7);

    auto* birds = map->GetComponent<BF::FlyPoints>();
    ASSERT_NE(birds, nullptr);
    ASSERT_EQ(birds->allPoints.size(), 3u);  // the lists were set before Awake built it
    // Two stand points come first and the single fly point last, so index 2 is the fly point and
    // carries type 1.
    EXPECT_EQ(birds->allPoints[2].type, 1);

    // A copy of an edited object carries the edits.
    nodes->RemovePoint(3);
    movers->AddPath(0, 2);
    engine::SceneObject* copy = engine::Instantiate(map);
    auto* copied = copy->GetComponent<BF::PointNodes>();
    // Removing point 3 also takes the two paths that touch it. Paths 0 to 1 and 1 to 2 remain in
    // their order, so the last one still ends at 2.
    ASSERT_EQ(copied->points.size(), 3u);
    ASSERT_EQ(copied->paths.size(), 2u);
    EXPECT_EQ(copied->paths[1].end, 2);
    EXPECT_EQ(copy->GetComponent<BF::MovePoints>()->links.size(), 3u);
    std::vector<BF::PositionPoints*> lists;
    copy->GetComponents(lists);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]->points.size(), 2u);
    EXPECT_EQ(copy->GetComponent<BF::FlyPoints>()->allPoints.size(), 3u);
}

}  // namespace
