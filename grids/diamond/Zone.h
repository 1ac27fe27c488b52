#pragma once
// A world rectangle cut into equal sectors, made on demand, each with its
// 3 × 3 neighbourhood and one content object of the caller's. Main thread only.
//
// The zone owns its sectors; a sector knows its zone weakly (null once the
// zone is gone), and the zone's end empties every neighbour set, so neither
// side keeps the other alive.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"
#include "grids/diamond/Vector2Short.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace BF {

class Sector;

class Zone final : public rt::Instance {
public:
    // Neighbour offsets in visiting order.
    static const std::array<Vector2Short, 8> NeighborPositions;

    Zone();
    ~Zone() override;
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    xRect rect;
    int32_t xCount = 0, yCount = 0;

    // Keeps the rectangle and sector size and starts an empty sector map.
    // Sector counts: the size over the sector size, raised to the next whole
    // number. A sector size that is not above 0 is refused (false, logged)
    // and the zone is left as it was.
    bool init(const xRect& rect, float cellWidth, float cellHeight);
    float cellWidth() const { return cellWidth_; }
    float cellHeight() const { return cellHeight_; }

    // The sector under the point, made when missing; none outside rect (its
    // edges belong to it; a point on the maximum edge of a rectangle that is
    // a whole number of sectors lands in column xCount) and none before a
    // successful init.
    rt::Ref<Sector> GetSector(float px, float py);
    rt::Ref<Sector> GetSector(const engine::Vector2& pos) { return GetSector(pos.x, pos.y); }

    // The neighbours of sector inside [0, xCount) × [0, yCount), in
    // NeighborPositions order, each made when missing.
    void ForEachNeighbor(const Sector& sector, const std::function<void(const rt::Ref<Sector>&)>& action);
    // Every sector made so far, in the order they were made. Sectors the
    // action makes are not visited.
    void ForEach(const std::function<void(const rt::Ref<Sector>&)>& action);
    int32_t Count() const { return int32_t(order_.size()); }
    // Enters a sector made elsewhere under its (x, y). A null sector or a
    // used (x, y) is logged and refused.
    bool AddSector(const rt::Ref<Sector>& sector);

    // The sector at (x, y) if it was made; none otherwise. Makes nothing.
    rt::Ref<Sector> Find(int32_t x, int32_t y) const;

    // What a sector holds of its zone: cleared when the zone ends.
    struct Anchor {
        Zone* zone;
    };

private:
    friend class Sector;
    rt::Ref<Sector> GetOrMake(int32_t x, int32_t y);
    void Clear();

    float cellWidth_ = 0, cellHeight_ = 0;
    std::unordered_map<int64_t, Sector*> sectors_;
    std::vector<rt::Ref<Sector>> order_;
    std::shared_ptr<Anchor> anchor_;
};

class Sector final : public rt::Instance {
public:
    Sector(const rt::Ref<Zone>& zone, int32_t x, int32_t y) : Sector(zone.get(), x, y) {}
    Sector(Zone* zone, int32_t x, int32_t y);

    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    // Null once the zone is gone.
    rt::Ref<Zone> zone() const;

    // The caller's object.
    rt::Object content;

    // The sector itself and every neighbour ForEachNeighbor yields (making
    // them), built on first use and kept; the sector keeps its neighbours
    // alive. No sector appears twice. A sector whose zone is gone has only
    // itself.
    const std::vector<Sector*>& neighbors() const;
    bool HasNeighbor(const Sector* sector) const;
    // The same set as a new runtime list (the by-name form).
    rt::ListOf<rt::Ref<Sector>> neighborList() const;

    // content when it holds a T; otherwise a new T, stored in content. T is
    // a registered counted class with a constructor without arguments.
    template <class T>
    rt::Ref<T> GetContent() {
        if (content.Is<rt::Ref<T>>()) return content.As<rt::Ref<T>>();
        rt::Ref<T> made = rt::New<T>();
        content = rt::Object(made);
        return made;
    }

    // "x:{0} y:{1}".
    std::string ToString() const;

private:
    friend class Zone;
    int32_t x_, y_;
    std::shared_ptr<Zone::Anchor> zone_;
    mutable std::vector<Sector*> neighbors_;
    mutable std::vector<rt::Ref<Sector>> held_;  // the neighbours but itself
    mutable bool neighborsBuilt_ = false;
};

}  // namespace BF
