#pragma once
// The water-pipe puzzle. GenRandom lays a pipe network from the start cell
// to one or more ends on the layout, from one seeded generator (the same
// seed, layout, catalogue and arguments give the same puzzle), places the
// pieces through the layout's WaterPipeSet, adds decoys and scrambles every
// rotation; CheckEnd floods from the start and highlights every piece water
// reaches; TrueNow turns the network to its solved directions.
//
// Directions are the flat-top layout's (0 up, 1 upper left, 2 lower left,
// 3 down, 4 lower right, 5 upper right). Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "grids/hexagon/HexagonObject.h"
#include "grids/waterpipe/HexagonLayout.h"
#include "grids/waterpipe/WaterPipeAsset.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"
#include "runtime/Random.h"

namespace BF {

class WaterPipeRoot : public engine::Behaviour {
public:
    // One working cell of the generator.
    class Point : public rt::Instance {
    public:
        engine::Vector2Int position;
        std::array<Point*, 6> neighbours{};   // by direction; null outside the grid
        std::vector<Point*> neighbourValues;  // the existing ones, in direction order
        bool isSee = false;
        bool isVaild = true;
        engine::Handle<HexagonObject> obj;
        rt::Ref<WaterPipeAsset::Type> endType;
        uint8_t typeFlag = 3;  // 1 start, 2 end, 3 pipe cell
        uint8_t dir = 0;
        uint8_t linker = 0;
        std::vector<uint8_t> cacheLinkers;

        bool isStart() const { return typeFlag == 1; }
        bool isEnd() const { return typeFlag == 2; }
        bool isLinker() const { return typeFlag == 3; }
        void SetStart(uint8_t d);
        void SetEnd(const rt::Ref<WaterPipeAsset::Type>& t);
        void SetLinker(uint8_t mask) { linker = mask; }
        // On a pipe cell: pushes the mask and ORs m into it.
        void AddLinker(uint8_t m);
        // On a pipe cell: pops the last pushed mask back (nothing when none).
        void RemoveLinker();
        void ClearAll();
        void Release();
        // The neighbours that are not ends, not on the walk and usable, in the
        // shared list Points; null when there is none.
        std::vector<Point*>* NeighbourPoints();
        std::string ToString() const;
    };

    // One placed piece.
    class Data : public rt::Instance {
    public:
        engine::Handle<HexagonObject> obj;
        bool isEnd = false;
        std::vector<Data*> linkers;  // per opening: the piece that way, or null
        bool isArrive = false;
        bool isCheck = false;
        uint8_t tureDir = 255;  // the solved direction; 255 for a decoy

        Data(HexagonObject* piece, bool end) : obj(piece), isEnd(end) {}
        bool isLinker(const Data* other) const;
        bool isTwoWayLinker(const Data* other) const {
            return isLinker(other) || (other && other->isLinker(this));
        }
    };

    static inline std::vector<Point*> Points;

    engine::Handle<HexagonLayout> layout;
    engine::Handle<HexagonObject> template_;  // stored as "template"
    engine::Vector2Int startPosition;
    uint8_t startDir = 3;
    rt::ArrayOf<engine::Vector2Int> notSets;  // null reads as none
    int32_t targetCount = 1;
    int32_t linkerCount = 10;
    std::function<void(HexagonObject*)> onClickHexagone;
    // [x][y].
    std::vector<std::vector<rt::Ref<Point>>> allPoints;
    std::vector<rt::Ref<Data>> endPoints;
    engine::Handle<engine::SceneObject> firstHeight;
    bool isStartLinker = false;
    rt::Ref<Data> startData;
    // Restarts from the first pipe cell in the last generation.
    int32_t restartCount = 0;

    // Restarts without an end after which a generation fails, rounds after
    // which the scramble stops.
    static constexpr int32_t kMaxRestarts = 1000;
    static constexpr int32_t kMaxScrambles = 100;
    // Layouts of more cells are refused (the working cells are made per cell).
    static constexpr int64_t kMaxCells = int64_t(1) << 20;

    bool GenRandom(int32_t targetIndex, int32_t linkerCountArg, int32_t randSend);
    bool CheckEnd();
    void TrueNow();
    // A clone of the template on the cell, neither pooled nor recorded.
    HexagonObject* Create(int32_t index, engine::Vector2Int cell);
    void CreatePoint(int32_t xCount, int32_t yCount);
    void BeginSetObject(rt::Random& generator, WaterPipeAsset::DirTypeInfo& index);
    void Find(int32_t x, int32_t y);
    void CheckLinkState();
    static std::string ToDebugInfo(const std::vector<Point*>& points);

    // Every placed piece by CombineKey::CombineInt(x, y), in insertion order.
    const std::vector<std::pair<int32_t, rt::Ref<Data>>>& currents() const { return currents_; }
    Data* CurrentAt(int32_t x, int32_t y) const;
    Point* PointAt(int32_t x, int32_t y) const;

protected:
    void Start() override;

private:
    void ClearCurrents();
    void AddCurrent(int32_t x, int32_t y, const rt::Ref<Data>& d);
    bool Fail(int32_t targetIndex, int32_t linkerCountArg, int32_t randSend);

    std::vector<std::pair<int32_t, rt::Ref<Data>>> currents_;
    std::unordered_map<int32_t, rt::Ref<Data>> byKey_;
};

}  // namespace BF
