/*
 * Gives tests a concrete building parent to derive from, so a test writes only the overrides its
 * case depends on. The stub keeps no state: queries return fixed values, and adding, moving or
 * removing a child changes nothing, so a child added here is not found afterwards. Path requests
 * drop their callback instead of calling it with an empty path, so code that waits for a path
 * needs an override.
 */
#pragma once
// A building parent that answers every operation with nothing (no terrain,
// no grid, zero cells and points, false); tests override what they need.
#include "scene/IBuildParent.h"

namespace testsupport {

class BuildParentStub : public BF::IBuildParent {
public:
    engine::Behaviour* pointNodes() override { return nullptr; }
    rt::Ref<BF::SceneTerrain> FindTerrain(engine::Vector2) override { return nullptr; }
    rt::Ref<BF::IFindPathTask> findPathTask() override { return nullptr; }
    engine::Transform* transform() const override { return nullptr; }
    // Each position maps to the same zero cell, so a test that must tell cells apart overrides
    // this together with worldToIndex.
    engine::Vector2Int localPositionToIndex(engine::Vector3, int32_t) override { return {}; }
    void ShowPlaceDiamondWire(engine::Color) override {}
    void RefreshPlaceDiamondWire(int32_t) override {}
    void RefreshPlaceDiamondWire() override {}
    void HidePlaceDiamondWire() override {}
    bool isCanPlace(BF::IDiamondGridBase*) override { return false; }
    bool isCanPlace(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool isCanPlace(int32_t, int32_t) override { return false; }
    bool isCanPlace(engine::Vector2Int) override { return false; }
    void AddChild(int32_t, int32_t, const rt::Ref<BF::ISDChild>&) override {}
    void RecalculatePlace() override {}
    void RecalculateFind() override {}
    void RecalculateFind2() override {}
    void AddOrMoveChild(int32_t, int32_t, const rt::Ref<BF::ISDChild>&) override {}
    // The maker is left unused, so no child comes of this call.
    void AddChild(const ChildMaker&) override {}
    bool RemoveChild(BF::ISDChild&) override { return false; }
    void GetEnterPath(int32_t, engine::Vector2, PathCallback) override {}
    engine::Vector2 GetEnterPoint(int32_t) override { return {}; }
    engine::Vector2 GetLevelPoint(int32_t) override { return {}; }
    // The caller's point is overwritten even though -1 is returned, so a value from an earlier
    // call does not survive.
    int32_t GetArrivePoint(engine::Vector2& point) override {
        point = {};
        return -1;
    }
    void FreeArrivePoint(int32_t) override {}
    engine::Vector2 FindNearWalkPoint(engine::Vector2Int) override { return {}; }
    void GetLevelPath(int32_t, engine::Vector2, PathCallback) override {}
    void FindPath(engine::Vector2, engine::Vector2, PathCallback) override {}
    engine::Vector2Int worldToIndex(engine::Vector3, int32_t) override { return {}; }
    // Unlike GetArrivePoint, this leaves the output index as the caller set it; only the false
    // result has a meaning.
    bool FindCanPlace(engine::Vector2Int, engine::Vector2Int, engine::Vector2Int&) override { return false; }
    engine::Vector3 toWorldPos(engine::Vector2Int, int32_t) override { return {}; }
    engine::Vector3 toLocalPos(engine::Vector2Int, int32_t) override { return {}; }
    engine::Vector3 toLocalPos(int32_t, int32_t, int32_t) override { return {}; }
    engine::Vector2 GetRandomWalker() override { return {}; }
    bool isCanWalker(engine::Vector2) override { return false; }
    engine::Rect showRect() override { return {}; }
    BF::SceneDiamond* FindSD(int32_t, int32_t) override { return nullptr; }
    BF::SceneDiamond* FindSD(engine::Vector2Int) override { return nullptr; }
};

}  // namespace testsupport
