#pragma once
// The water-pipe puzzle's grid: a flat-top hexagon grid with one byte per
// cell (HexagonLayout::Data, row-major: cell (x, y) at x + y * xCount). What a
// byte means belongs to the reader: a cell kind for the editor, a piece
// number for the value preview; the generator reads only the counts.
//
// WaterPipeSet, the layout's child "参数", places, pools and releases the
// piece objects of a generated puzzle. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Camera.h"
#include "grids/hexagon/HexagonGridBase.h"
#include "grids/hexagon/HexagonObject.h"
#include "grids/waterpipe/WaterPipeAsset.h"
#include "runtime/Collections.h"

namespace BF {

class HexagonLayout;

class WaterPipeSet : public engine::Behaviour {
public:
    engine::Handle<HexagonLayout> layout;
    // The object cloned for new pieces (it carries a HexagonObject).
    engine::Handle<engine::SceneObject> asset;
    std::deque<engine::Handle<HexagonObject>> Pools;
    std::vector<engine::Handle<HexagonObject>> objs;
    rt::Ref<rt::Instance> current_data;
    static constexpr engine::Vector2 Size{0.98f, 0.98f};

    // The piece index.Find(mask) gives, on the cell's world position; null
    // (logged) when no piece covers the mask.
    HexagonObject* Create(int32_t x, int32_t y, uint8_t mask, WaterPipeAsset::DirTypeInfo& index);
    // An idle piece that still exists, or a clone of asset; activated, typed,
    // turned and placed, appended to objs. Null (logged) without a template
    // that carries a HexagonObject.
    HexagonObject* Create(int32_t index, int32_t x, int32_t y, uint8_t dir, engine::Vector3 worldPos);
    // An existing piece goes back to the pool, deactivated.
    void DestroyHexagon(HexagonObject* piece);
    void DestroyHexagonList(std::vector<engine::Handle<HexagonObject>>& list);
    void ReleaseHexagon() { DestroyHexagonList(objs); }
};

class HexagonLayout : public HexagonGridBase {
public:
    class Data : public IHexagonData {
    public:
        engine::Vector2 offset;
        int32_t xCount = 0;
        int32_t yCount = 0;
        rt::ArrayOf<uint8_t> bytes;

        engine::Vector2 GetOffset() const override { return offset; }
        void SetOffset(engine::Vector2 value) override { offset = value; }
        int32_t GetXCount() const override { return xCount; }
        void SetXCount(int32_t value) override { xCount = value; }
        int32_t GetYCount() const override { return yCount; }
        void SetYCount(int32_t value) override { yCount = value; }

        // Cell reads and writes; a cell whose byte lies outside the storage
        // reads 0 and is not written (the counts may be written without a Reset).
        bool Get(int32_t x, int32_t y) const override { return GetByte(x, y) != 0; }
        void Set(int32_t x, int32_t y, bool value) override { Set(x, y, uint8_t(value ? 1 : 0)); }
        uint8_t GetByte(int32_t x, int32_t y) const override;
        void Set(int32_t x, int32_t y, uint8_t value) override;
        // Negative counts or more than 2^31 - 1 cells raise std::out_of_range.
        void Reset(int32_t x, int32_t y) override;
        void MoveX(int32_t dx) override;
        void MoveY(int32_t dy) override;
        rt::Ref<IHexagonData> Clone() const override;
        bool Equals(const IHexagonData* other) const override;

        bool isContain(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < xCount && y < yCount; }
        // y = 0.., x = 0..; stops at the first false.
        void ForEach(const std::function<bool(int32_t, int32_t, uint8_t)>& callback) const;

    private:
        int64_t Slot(int32_t x, int32_t y) const;
    };

    rt::Ref<Data> gridData;
    engine::Handle<engine::SceneObject> asset;
    engine::Handle<engine::Camera> mainCamera;
    engine::Handle<WaterPipeSet> _editor_set;

    IHexagonData* grid_data() const override { return gridData.get(); }
    void InitGridData() override {
        if (!gridData) gridData = rt::New<Data>();
    }
    rt::Ref<IHexmapInfo> Hexmap() const override;
    engine::Color defaultLineColor() const override { return {0, 1, 0, 1}; }
    void Init() {
        InitAStar();
        ShowRunningEdge(true);
    }
    WaterPipeSet* Editor_set();
};

}  // namespace BF
