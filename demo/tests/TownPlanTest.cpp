// The town's layout read into a plan: an entry naming a sprite the atlas
// lacks, or a cell off the grid, costs that entry alone and one error line;
// a layout that cannot make a town says why.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "LogCapture.h"
#include "demo/modules/Logic/TownPlan.h"

namespace {

using nlohmann::json;
using TQ::TownCell;

// A 6 x 4 town: two ground tiles, a road cell, two wall pieces, a house.
json Layout() {
    return json::parse(R"({
        "grid": {"width": 6, "height": 4},
        "ground": {"sprites": ["grass", "moss"], "cells": "010101010101010101010101"},
        "road": {"sprite": "road", "cells": [[0, 0]]},
        "wall": {"sprite": "wall", "cells": [[5, 0], [5, 3]]},
        "buildings": [{"name": "Hut", "sprite": "hut", "x": 2, "y": 1, "size": 2}],
        "walker": {"sprite": "walker", "x": 1, "y": 0, "speed": 5},
        "camera": {"x": 0.5, "y": 1.5}
    })");
}

const std::set<std::string> kAtlas = {"grass", "moss", "road", "wall", "hut", "walker0"};

std::function<bool(const std::string&)> AtlasWithout(const std::string& missing) {
    return [missing](const std::string& n) { return n != missing && kAtlas.count(n); };
}

TEST(TownPlan, TheWholeLayoutWhenTheAtlasHasEverySprite) {
    testsupport::LogCapture log;
    const TQ::TownPlan plan = TQ::PlanTown(Layout(), AtlasWithout(""));
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    EXPECT_EQ(log.Errors(), 0u);
    EXPECT_EQ(plan.cells.At(0, 0), TownCell::Road);
    EXPECT_EQ(plan.cells.At(3, 2), TownCell::Building);
    // Walls back to front: the far piece first.
    ASSERT_EQ(plan.walls.size(), 2u);
    EXPECT_EQ(plan.walls.front(), engine::Vector2Int(5, 3));
    // Road and wall cells have no ground tile under their own.
    EXPECT_EQ(plan.ground[0], -1);
    EXPECT_EQ(plan.ground[5], -1);
    EXPECT_EQ(plan.ground[1], 1);
    EXPECT_EQ(plan.ground[2], 0);
    EXPECT_EQ(plan.walkerSprite, "walker");
    EXPECT_EQ(plan.walker, engine::Vector2Int(1, 0));
    EXPECT_FLOAT_EQ(plan.walkerSpeed, 5);
    ASSERT_TRUE(plan.camera);
    EXPECT_FLOAT_EQ(plan.camera->y, 1.5f);
}

TEST(TownPlan, ASpriteTheAtlasLacksCostsItsEntryAndOneLine) {
    struct Case {
        const char* missing;
        std::function<void(const TQ::TownPlan&)> check;
    };
    const Case cases[] = {
        {"moss",
         [](const TQ::TownPlan& p) {
             EXPECT_EQ(p.ground[1], -1);  // a moss cell: left bare
             EXPECT_EQ(p.ground[2], 0);   // the grass still shows
         }},
        {"road",
         [](const TQ::TownPlan& p) {
             EXPECT_TRUE(p.roadSprite.empty());
             EXPECT_EQ(p.ground[0], 0);  // grass where the road would be
             EXPECT_EQ(p.cells.At(0, 0), TownCell::Road);
         }},
        {"wall",
         [](const TQ::TownPlan& p) {
             EXPECT_TRUE(p.wallSprite.empty());
             EXPECT_EQ(p.cells.At(5, 0), TownCell::Wall);  // still in the way
         }},
        {"hut",
         [](const TQ::TownPlan& p) {
             ASSERT_EQ(p.buildings.size(), 1u);
             EXPECT_TRUE(p.buildings[0].sprite.empty());
             EXPECT_EQ(p.cells.At(2, 1), TownCell::Building);
         }},
        {"walker0", [](const TQ::TownPlan& p) { EXPECT_TRUE(p.walkerSprite.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        testsupport::LogCapture log;
        const TQ::TownPlan plan = TQ::PlanTown(Layout(), AtlasWithout(c.missing));
        ASSERT_TRUE(plan.error.empty()) << plan.error;
        EXPECT_EQ(log.Errors(), 1u);
        EXPECT_EQ(log.Errors("the atlas has no sprite \"" + std::string(c.missing) + "\""), 1u);
        c.check(plan);
        // The rest is all there.
        EXPECT_EQ(plan.buildings.size(), 1u);
        EXPECT_EQ(plan.walls.size(), 2u);
    }
}

TEST(TownPlan, BadEntriesAreSkippedAndBadLayoutsSayWhy) {
    struct Edit {
        const char* what;
        std::function<void(json&)> edit;
        const char* line;  // the one error line; empty when the layout fails
        const char* error;
    };
    const Edit edits[] = {
        {"a wall off the grid",
         [](json& j) {
             j["wall"]["cells"].push_back({6, 0});
         },
         "a wall cell [6,0]", ""},
        {"a road cell that is no cell", [](json& j) { j["road"]["cells"].push_back("x"); },
         "a road cell \"x\"", ""},
        {"a house past the edge", [](json& j) { j["buildings"][0]["x"] = 5; }, "no footprint inside the grid",
         ""},
        {"a walker off the grid", [](json& j) { j["walker"]["y"] = -1; },
         "the walker's cell is not on the grid", ""},
        {"too few ground cells", [](json& j) { j["ground"]["cells"] = "01"; }, "the ground lists 2 cells",
         ""},
        {"no grid", [](json& j) { j.erase("grid"); }, "", "\"grid\" needs a width and height"},
        {"a huge grid", [](json& j) { j["grid"]["width"] = 100000; }, "",
         "\"grid\" needs a width and height"},
        {"no ground tiles", [](json& j) { j["ground"]["sprites"] = json::array(); }, "", "no ground tiles"},
        {"not an object", [](json& j) { j = json::array(); }, "", "not a JSON object"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        json layout = Layout();
        e.edit(layout);
        testsupport::LogCapture log;
        const TQ::TownPlan plan = TQ::PlanTown(layout, AtlasWithout(""));
        if (*e.error) {
            EXPECT_NE(plan.error.find(e.error), std::string::npos) << plan.error;
            continue;
        }
        EXPECT_TRUE(plan.error.empty()) << plan.error;
        EXPECT_EQ(log.Errors(), 1u);
        EXPECT_EQ(log.Errors(e.line), 1u);
    }
}

}  // namespace
