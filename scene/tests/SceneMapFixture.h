#pragma once
// Scene grids with their path-finding set up through a fake task that
// records its dirty marks, and buildings with a full footprint.
#include <memory>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/SceneDiamond.h"

namespace scenemap {

class FakeTask final : public BF::IAStartFindTask {
public:
    std::vector<int32_t> dirty;
    void CheckModelGrid() override {}
    engine::Vector2 FindNearWalkPoint(engine::Vector2 start) override {
        return start + engine::Vector2{0.5f, 0};
    }
    bool isCanWalker(engine::Vector2) override { return true; }
    engine::Vector2 RandomWalker() override { return {}; }
    void Release() override {}
    void SetDataDirty(int32_t flags) override { dirty.push_back(flags); }
    bool ToPathFindPoint(engine::Vector2, engine::Vector2Int& cell) override {
        cell = {};
        return false;
    }
};

class SceneMapTest : public enginetest::EngineTest {
protected:
    testsupport::LogCapture log;
    std::vector<rt::Ref<FakeTask>> tasks;

    SceneMapTest() {
        BF::AStartFindTaskFactory::create = [this](const BF::AStartFindTaskArgs&) {
            tasks.push_back(rt::New<FakeTask>());
            return rt::Ref<BF::IAStartFindTask>(tasks.back());
        };
    }
    ~SceneMapTest() override { BF::AStartFindTaskFactory::create = nullptr; }

    // A w x h scene grid at `cell` of its parent, every cell free, set up
    // for path finding (source copies, wall layer, a fake task) unless asked not to.
    BF::SceneDiamond* Grid(const char* name, int w, int h, engine::Vector2Int cell = {}, bool init = true) {
        auto* sd = engine::SceneObject::Create(name)->AddComponent<BF::SceneDiamond>();
        sd->CheckGridData();
        sd->gridData->Reset(w, h);
        sd->gridData->grids[0]->SetAllTrue();
        sd->gridData->grids[1]->SetAllTrue();
        sd->position = cell;
        if (init) sd->InitAStar(nullptr);
        return sd;
    }
    FakeTask* TaskOf(BF::SceneDiamond* sd) { return static_cast<FakeTask*>(sd->startFindTask.get()); }

    BF::DiamondBuilding* Building(const char* name, int w, int h) {
        auto* b = engine::SceneObject::Create(name)->AddComponent<BF::DiamondBuilding>();
        b->CheckGridData();
        b->gridData->Reset(w, h);
        b->gridData->GetBase()->SetAllTrue();
        return b;
    }
};

// The rectangle of clear cells of a layer that is set elsewhere, as
// (x, y, w, h); (0, 0, 0, 0) when nothing is clear.
struct ClearBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ClearBox&) const = default;
};
inline ClearBox ClearOf(const BF::IDiamondGrid& g) {
    int x0 = g.xCount, y0 = g.yCount, x1 = -1, y1 = -1;
    for (int y = 0; y < g.yCount; ++y)
        for (int x = 0; x < g.xCount; ++x)
            if (!g.Get(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
inline int ClearCount(const BF::IDiamondGrid& g) {
    int n = 0;
    for (int y = 0; y < g.yCount; ++y)
        for (int x = 0; x < g.xCount; ++x) n += !g.Get(x, y);
    return n;
}
inline std::ostream& operator<<(std::ostream& os, const ClearBox& b) {
    return os << "(" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << ")";
}

}  // namespace scenemap
