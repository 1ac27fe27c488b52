// A tile-map cell's local position: on the tile map's isometric cells,
// raised by half a cell, at the depth of its layer kind; reached by name.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/tilemap/Tilemap.h"
#include "grids/diamond/CoordinateUtils.h"
#include "grids/diamond/DiamondInfo.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace {

using BF::CoordinateUtils;
using BF::DiamondInfo;
using engine::Vector3;
using engine::Vector3Int;

class GridToLocal : public enginetest::EngineTest {
protected:
    // A tile map on isometric cells of the tile-map preset's diamond.
    GridToLocal() {
        const DiamondInfo& d = *DiamondInfo::tile_info();
        cell = {2 * d.size * d.cosA, 2 * d.size * d.sinA, 1};
        auto* gridObject = engine::SceneObject::Create("Grid");
        auto* grid = gridObject->AddComponent<engine::Grid>();
        grid->cellLayout(engine::GridCellLayout::Isometric);
        grid->cellSize(cell);
        auto* mapObject = engine::SceneObject::Create("decoration_1");
        mapObject->transform()->SetParent(gridObject->transform(), false);
        map = mapObject->AddComponent<engine::Tilemap>();
    }
    Vector3 cell;
    engine::Tilemap* map = nullptr;
};

TEST_F(GridToLocal, HalfACellAboveTheCornerAtTheDepthOfItsKind) {
    const engine::BoundsInt bounds({0, 0, 0}, {10, 8, 1});  // maximum x 10
    struct Case {
        Vector3Int cell;
        int32_t type;
        float z;
    } cases[] = {
        {{3, 2, 0}, 1, (2 * 10 + 3) * 0.1f - 50},  // -47.7
        {{3, 2, 0}, 0, (2 * 10 + 3) * 0.1f - 70},  // -67.7: a decoration layer
        {{3, 2, 5}, 1, (2 * 10 + 3) * 0.1f - 50},  // the cell's z is not read
        {{-4, 7, 0}, 0, (7 * 10 - 4) * 0.1f - 70},
    };
    const DiamondInfo& d = *DiamondInfo::tile_info();
    for (const Case& c : cases) {
        const Vector3 p = CoordinateUtils::GridToLocal(c.cell, map, bounds, c.type);
        // The same corner as the diamond geometry's, half a cell higher.
        const Vector3 corner = d.GetPosition(c.cell.x, c.cell.y, 1);
        EXPECT_NEAR(p.x, corner.x, 1e-4f) << c.cell.x << "," << c.cell.y;
        EXPECT_NEAR(p.y, corner.y + cell.y / 2, 1e-4f) << c.cell.x << "," << c.cell.y;
        EXPECT_EQ(p.z, CoordinateUtils::CalcZ(c.cell, float(bounds.xMax()), c.type));
        EXPECT_FLOAT_EQ(p.z, c.z);
        // Back on the tile map, the raised point is inside the cell.
        EXPECT_EQ(map->LocalToCell({p.x, p.y, 0}), Vector3Int(c.cell.x, c.cell.y, 0));
    }
    EXPECT_THROW(CoordinateUtils::GridToLocal({0, 0, 0}, nullptr, bounds, 1), rt::NullReferenceException);
}

TEST_F(GridToLocal, HotCodeCallsItByName) {
    const rt::Type* type = rt::Registry::Instance().FindType("BF.CoordinateUtils");
    ASSERT_NE(type, nullptr);
    const rt::MethodInfo* m = type->GetMethod("GridToLocal");
    ASSERT_NE(m, nullptr);
    const engine::BoundsInt bounds({0, 0, 0}, {10, 8, 1});
    const std::vector<rt::Object> args{rt::Object(Vector3Int(3, 2, 0)), engine::Box(map), rt::Object(bounds),
                                       rt::Object(int32_t(0))};
    rt::Object r = m->Invoke(rt::Object(), args);
    EXPECT_FLOAT_EQ(r.As<Vector3>().z, -67.7f);
}

}  // namespace
