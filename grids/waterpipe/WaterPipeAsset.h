#pragma once
// The water-pipe piece catalogue, an engine data asset. A piece type opens
// towards some of the six flat-top directions (0 up, 1 upper left, 2 lower
// left, 3 down, 4 lower right, 5 upper right); a link mask has bit d set for
// an opening towards d. Turning a piece by r steps maps opening d to
// (d + r) mod 6. types[endStart..] are end pieces (one opening each).
//
// DirTypeInfo is the mask index: for each link mask the (type, direction)
// pairs that give exactly that mask, with per-mask caches of the covering
// fallback. Each read of dirDatas() builds a new one. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/content/ScriptableObject.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"
#include "grids/hexagon/IHexmapInfo.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace BF {

class WaterPipeAsset : public engine::ScriptableObject {
public:
    class Type : public rt::Instance {
    public:
        engine::Handle<engine::Sprite> sprite;
        engine::Handle<engine::Sprite> highlight;
        // Openings at direction 0; an end piece has exactly one, enters[0].
        rt::ArrayOf<uint8_t> enters;
        bool canRot = true;
        // Added to the cell's world position when the piece is placed.
        engine::Vector2 offset;
        // For an end piece in an even (1) or odd (2) column: directions whose
        // neighbour must stay free, and further cells (offsets) that must.
        rt::ArrayOf<uint8_t> end_neighbours1;
        rt::ArrayOf<uint8_t> end_neighbours2;
        rt::ArrayOf<engine::Vector2Int> end_offset1;
        rt::ArrayOf<engine::Vector2Int> end_offset2;

        // The OR of 1 << ((e + dir) mod 6) over the openings e.
        uint8_t GetDirFlag(int32_t dir) const;
        // The openings turned by dir, in the order of enters; cached per direction.
        const std::vector<uint8_t>& LinkDir(int32_t dir);
        // The end geometry of column x's parity (even: 1, odd: 2).
        const rt::ArrayOf<uint8_t>& GetEndNighbours(int32_t x, int32_t y) const;
        const rt::ArrayOf<engine::Vector2Int>& GetEndOffset(int32_t x, int32_t y) const;
        // callback(x, y) for each neighbour in a kept-free direction, then each
        // offset cell; cells outside any grid are named too.
        void EndEmptyPoint(const IHexmapInfo& hexmap, int32_t x, int32_t y,
                           const std::function<void(int32_t, int32_t)>& callback) const;
        // Whether dir is not among the kept-free directions.
        bool isCanSetEnd(const IHexmapInfo& hexmap, int32_t x, int32_t y, int32_t dir) const;
        // False without offsets; true when an offset cell's key is in the set;
        // otherwise adds the keys of all offset cells and answers false.
        bool HasEndOffset(std::unordered_set<int32_t>& keys, int32_t x, int32_t y) const;
        // "<sprite>[e0,e1,...]"; a type with neither openings nor sprite gives
        // its hash code as text.
        std::string ToString() const;

        // The first opening of 6 or more, or -1 when every opening is a direction.
        int32_t BadEnter() const;

    private:
        std::array<std::vector<uint8_t>, 6> DirLinkers;
        std::array<bool, 6> madeLinkers{};
    };

    // One piece type at one direction.
    class Data : public rt::Instance {
    public:
        rt::Ref<Type> type;
        uint8_t dir = 0;
        int32_t index = 0;
        uint8_t typeFlag = 0;
        // "dir:{0} index:{1} typeFlag:{2}".
        std::string ToString() const;
    };

    class DirTypeInfo : public rt::Instance {
    public:
        // By link mask: every (type, direction) with exactly that mask.
        std::array<std::vector<rt::Ref<Data>>, 256> typeFlag;
        // The lists of masks 0 to 255, concatenated.
        std::vector<rt::Ref<Data>> alls;
        // Has cache: 0 not asked, 1 fits, 2 none fits.
        std::array<uint8_t, 256> hasDatas{};

        // An entry of exactly this mask, drawn from the engine's shared random
        // numbers on every call; else the first entry of alls that covers the
        // mask (searched once per mask); else null.
        rt::Ref<Data> Find(uint8_t mask);
        bool Has(uint8_t mask);

    private:
        // Covering fallback cache: 0 not searched, 1 found (datas), 2 none.
        std::array<uint8_t, 256> searched{};
        std::array<rt::Ref<Data>, 256> datas;
    };

    rt::ArrayOf<rt::Ref<Type>> types;
    int32_t endStart = 0;

    // A new mask index. A type with an opening of 6 or more is left out (logged).
    rt::Ref<DirTypeInfo> dirDatas() const;
    int32_t typeCount() const { return int32_t(types.Count()); }
    // types[i]; an index outside the catalogue raises std::out_of_range.
    rt::Ref<Type> TypeAt(int32_t i) const;
};

}  // namespace BF
