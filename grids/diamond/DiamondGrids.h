#pragma once
// The grid family on IDiamondGridBase. Bit-layer grids derive from
// DiamondGridBase; DDByteDiamond keeps byte layers. Each class's
// CheckGridData makes its own number of layers:
//   DiamondSceneGrid (and LockedArea, DiamondCreate): 2, multiples 1 and 2
//   RectDiamond, CustomDiamond, CustomRectDiamond, DDByteDiamond: 1
#include <cstdint>

#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/DDByteData.h"
#include "grids/diamond/DimaondGridData.h"
#include "grids/diamond/IDiamondGridBase.h"

namespace BF {

class DiamondGridBase : public IDiamondGridBase, public engine::IStoredFieldCallbacks {
public:
    rt::Ref<DimaondGridData> gridData;  // stored, with its layers and cells

    IDiamondData* grid_data() const override { return gridData.get(); }

    // The cell layers go through their stored form (DimaondGridData::BeforeStore
    // and AfterRestore), so copies and loaded templates keep their cells.
    void OnBeforeStore() override {
        if (gridData) gridData->BeforeStore();
    }
    void OnAfterRestore() override {
        if (gridData) gridData->AfterRestore();
    }

    // Like IDiamondGridBase::CheckData, but without the early return: the
    // layer array is always resized to count, and every new layer gets
    // multiple 1.
    static bool CheckData(rt::Ref<DimaondGridData>& data, int32_t count);

protected:
    DiamondGridBase() = default;
};

// Two layers: placement (multiple 1) and walking (multiple 2).
class DiamondSceneGrid : public DiamondGridBase {
public:
    // The generic check with 2; when it made anything, multiples 1 and 2.
    bool CheckGridData() override;
};

class DiamondCreate : public DiamondSceneGrid {
public:
    // Authoring data only.
    int32_t width = 0;
    int32_t height = 0;
    engine::Handle<DiamondSceneGrid> child;
    engine::Handle<engine::Transform> parent;
    bool isLimit = false;
    engine::Handle<engine::Transform> copyRoot;
};

class LockedArea : public DiamondSceneGrid {};

// Square cells (preset 2), one layer.
class RectDiamond : public DiamondGridBase {
public:
    bool CheckGridData() override;
    rt::Ref<DiamondInfo> Diamond() override { return DiamondInfo::Get(2); }
};

// A geometry of its own angle and size, built anew on every request.
class CustomDiamond : public DiamondGridBase {
public:
    float angle = 0;
    float size = 0;

    bool CheckGridData() override { return DiamondGridBase::CheckData(gridData, 1); }
    rt::Ref<DiamondInfo> Diamond() override { return rt::New<DiamondInfo>(angle, size); }
};

// DiamondInfo(0, size), built on first request and kept.
class CustomRectDiamond : public DiamondGridBase {
public:
    rt::Ref<DiamondInfo> diamondInfo;
    float size = 25.0f;

    bool CheckGridData() override { return DiamondGridBase::CheckData(gridData, 1); }
    rt::Ref<DiamondInfo> Diamond() override {
        if (!diamondInfo) diamondInfo = rt::New<DiamondInfo>(0.0f, size);
        return diamondInfo;
    }
};

// One byte layer, square cells (preset 2).
class DDByteDiamond : public IDiamondGridBase {
public:
    rt::Ref<DDByteData> gridData;  // stored

    IDiamondData* grid_data() const override { return gridData.get(); }
    bool CheckGridData() override { return IDiamondGridBase::CheckData(gridData, 1); }
    rt::Ref<DiamondInfo> Diamond() override { return DiamondInfo::Get(2); }
};

}  // namespace BF
