#pragma once
// Hand-made water-pipe layouts shown with piece objects.
//
// WaterPipeEditor reads a layout whose cell bytes are kinds (0 none, 1 start,
// 2 end, 3 pipe cell), finds every way without repeated cells from the start
// through pipe cells to each end, and looks for one way per end such that
// every pipe cell can hold a real piece and the start and each end are
// joined at most once; ends are dropped from the back until the rest can be
// served. WaterPipeSetValue reads a layout whose bytes are piece numbers
// (type index + 1). Both rebuild in the late frame step after ClearAll, and
// only when the data changed since they last showed it. Main thread only.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "grids/hexagon/HexagonObject.h"
#include "grids/hexagon/IHexagonData.h"
#include "grids/hexagon/IHexmapInfo.h"
#include "grids/waterpipe/HexagonLayout.h"
#include "grids/waterpipe/WaterPipeAsset.h"

namespace BF {

class WaterPipeEditor : public engine::Behaviour {
public:
    class Info : public rt::Instance {
    public:
        engine::Handle<HexagonObject> obj;
        engine::Vector2Int cell;
        // The link mask each end's chosen way puts here, one level per end.
        std::vector<uint8_t> linkss;
        uint8_t __links__ = 0;
        uint8_t typeFlag = 0;
        std::array<Info*, 6> neighbours{};

        static const std::array<std::string, 4> bytesDesc;
        static const std::array<uint8_t, 256> BitCounts;
        static const std::array<std::string, 256> BitEnterInfos;

        Info(HexagonObject* piece, uint8_t kind, engine::Vector2Int at)
            : obj(piece), cell(at), typeFlag(kind) {}
        bool isStart() const { return typeFlag == 1; }
        bool isEnd() const { return typeFlag == 2; }
        bool isLinker() const { return typeFlag == 3; }
        uint8_t links() const { return __links__; }
        int32_t Cnt() const { return BitCounts[__links__]; }
        void AddLink(int32_t level, uint8_t dir);
        // Every level from level on becomes 0; links = the OR of the levels below.
        void Clear(int32_t level);
        // Level `level` becomes 0; links = the OR of the levels below it.
        void ClearOnly(int32_t level);
        // "{kind}({x},{y}){openings}".
        std::string ToString() const;

    private:
        uint8_t Below(int32_t level) const;
    };

    using Way = std::vector<Info*>;

    // The state of the way enumeration.
    class ForEachInfo {
    public:
        Way nodes;
        std::unordered_set<int32_t> currents;
        std::unordered_map<int32_t, std::vector<Way>> endNodes;
        // Set once an end has kMaxWaysPerEnd ways: the enumeration stops.
        bool full = false;
        // Cells of all the ways kept; past kMaxWayCells the enumeration stops.
        int64_t heldCells = 0;
        bool heldFull = false;

        bool Add(Info* info);
        void RemoveLast();
        void SaveNow();
    };

    class FindPath {
    public:
        std::vector<Way> nodes;  // shortest first
        std::string ToString() const;
    };

    struct NotMatch {
        int32_t index = 0;
        int32_t ccIndex = 0;
    };

    using On = std::function<bool(const Way& way, int32_t level)>;
    using OnEnd = std::function<bool()>;

    static constexpr int32_t kMaxWaysPerEnd = 100000;
    static constexpr int64_t kMaxWaySteps = 10000000;
    // Cells held by the ways of all ends together (8 bytes each).
    static constexpr int64_t kMaxWayCells = int64_t(1) << 24;
    // Ways tried by one combination search over all its ends (ForEachAll
    // shares one budget while it drops ends).
    static constexpr int64_t kMaxCombinationTries = 1000000;
    static constexpr int64_t kMaxCells = int64_t(1) << 20;

    rt::Ref<IHexmapInfo> hexmap;
    rt::Ref<IHexagonData> hexmapData;
    engine::Handle<HexagonLayout> layout;
    engine::Handle<HexagonObject> asset;
    bool isDirty = false;
    engine::Handle<HexagonObject> start;
    std::vector<engine::Handle<HexagonObject>> ends;
    std::vector<engine::Handle<HexagonObject>> objs;
    std::deque<engine::Handle<HexagonObject>> Pools;
    static constexpr engine::Vector2 Size{0.98f, 0.98f};
    rt::Ref<IHexagonData> current_data;
    rt::Ref<Info> startInfo;
    std::vector<rt::Ref<Info>> infos;
    rt::Ref<WaterPipeAsset::DirTypeInfo> dirDatas;
    std::vector<FindPath> findPaths;

    void ClearAll() { isDirty = true; }
    void ClearData() { current_data = nullptr; }
    void UpdateData();
    bool IsNeedUpdate();
    void CalculateInfos();
    // The ways from info on (depth first, directions in order) into the state.
    void ForEach(Info* from, ForEachInfo& state);
    void PathFind();
    bool SetLinker(const Way& way, int32_t level);
    uint8_t Dir(const Info* a, const Info* b) const;
    bool CurrentIsVaild(WaterPipeAsset::DirTypeInfo& index, const std::vector<rt::Ref<Info>>& cells,
                        std::vector<NotMatch>* mismatches) const;
    HexagonObject* Create(int32_t index, int32_t x, int32_t y, engine::Vector3 worldPos);
    void DestroyHexagon(HexagonObject* piece);
    void DestroyHexagonList(std::vector<engine::Handle<HexagonObject>>& list);
    void ReleaseHexagon();

    // One way per end: end 0's choice changes slowest, each end keeps its
    // own level of links. An onEnd answering false advances like a
    // rejected way. True when every end is served (at once for none).
    static bool ForEach(const std::vector<FindPath>& ways, const std::vector<rt::Ref<Info>>& cells,
                        const On& on, const OnEnd& onEnd);
    // As above, spending one of budget per way tried; false once it is spent.
    static bool ForEach(const std::vector<FindPath>& ways, const std::vector<rt::Ref<Info>>& cells,
                        const On& on, const OnEnd& onEnd, int64_t& budget);
    // ForEach, dropping ends from the back until it succeeds; once the
    // budget of tries is spent it stops with a warning and serves no end.
    static void ForEachAll(const std::vector<FindPath>& ways, const std::vector<rt::Ref<Info>>& cells,
                           const On& on, const OnEnd& onEnd);
    static int32_t LinkerToCnt(uint8_t mask) { return Info::BitCounts[mask]; }

protected:
    void LateUpdate() override;
};

class WaterPipeSetValue : public engine::Behaviour {
public:
    engine::Handle<HexagonLayout> layout;
    engine::Handle<HexagonObject> asset;
    bool isDirty = false;
    std::vector<engine::Handle<HexagonObject>> objs;
    std::deque<engine::Handle<HexagonObject>> Pools;
    static constexpr engine::Vector2 Size{0.98f, 0.98f};
    rt::Ref<IHexagonData> current_data;

    IHexagonData* hexmapData() const;
    void ClearAll() { isDirty = true; }
    void ClearData() { current_data = nullptr; }
    void UpdateData();
    bool IsNeedUpdate();
    HexagonObject* Create(int32_t index, int32_t x, int32_t y, engine::Vector3 worldPos);
    void DestroyHexagon(HexagonObject* piece);
    // As DestroyHexagon, then clears the caller's reference.
    void DestroyHexagon(engine::Handle<HexagonObject>& piece);
    void DestroyHexagonList(std::vector<engine::Handle<HexagonObject>>& list);
    void ReleaseHexagon() { DestroyHexagonList(objs); }

protected:
    void LateUpdate() override;
};

}  // namespace BF
