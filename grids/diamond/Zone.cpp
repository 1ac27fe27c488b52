/*
 * Cuts a rectangle into sectors that come into being when a point or a neighbour lookup first
 * needs them. GetSector yields nothing until init has succeeded. New sectors are entered both in
 * sectors_, for lookup by (x, y), and in order_, which holds the counted references. A sector
 * reaches its zone through a shared anchor whose pointer is nulled when the zone ends, and it
 * caches its neighbours until Clear empties them.
 */
#include "grids/diamond/Zone.h"

#include <cmath>

#include "core/containers/CombineKey.h"
#include "core/geometry/FloatToInt.h"
#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Format.h"

namespace BF {

const std::array<Vector2Short, 8> Zone::NeighborPositions{
    Vector2Short(-1, 1), Vector2Short(0, 1),   Vector2Short(1, 1),  Vector2Short(-1, 0),
    Vector2Short(1, 0),  Vector2Short(-1, -1), Vector2Short(0, -1), Vector2Short(1, -1),
};

namespace {

// Sector count along one side: size / cell, plus one when it does not divide
// evenly, in float.
int32_t SideCount(float size, float cell) {
    // 10 / 4 is 2.5, raised to 3.5 and cut to 3; 8 / 4 leaves no remainder and stays 2.
    const float whole = size / cell + (std::fmod(size, cell) == 0.0f ? 0.0f : 1.0f);
    return TruncateToInt32(whole);
}

}  // namespace

Zone::Zone() : anchor_(std::make_shared<Anchor>(Anchor{this})) {}

Zone::~Zone() {
    // Nulled before the sectors are let go, so a sector still held elsewhere finds no zone instead
    // of a dangling pointer.
    anchor_->zone = nullptr;
    Clear();
}

void Zone::Clear() {
    // Neighbour sets hold sectors of this zone: emptying them ends the cycles.
    for (auto& s : order_) {
        s->neighbors_.clear();
        s->held_.clear();
        // A sector that outlives this call builds its set anew on the next use.
        s->neighborsBuilt_ = false;
    }
    // The map holds plain pointers, so it is emptied before order_ drops the references behind
    // them.
    sectors_.clear();
    order_.clear();
}

bool Zone::init(const xRect& r, float cw, float ch) {
    // The negated comparison also refuses NaN. Nothing has been changed yet, so a refusal keeps
    // the old sectors too.
    if (!(cw > 0.0f) || !(ch > 0.0f)) {
        Log::Error("Zone.init: sector size {0} x {1} is not above 0", cw, ch);
        return false;
    }
    rect = r;
    cellWidth_ = cw;
    cellHeight_ = ch;
    xCount = SideCount(rect.width(), cw);
    yCount = SideCount(rect.height(), ch);
    Clear();
    return true;
}

rt::Ref<Sector> Zone::GetSector(float px, float py) {
    if (!(cellWidth_ > 0.0f) || !rect.isContain(px, py)) return {};
    // The point lies inside rect, so the difference is not negative and cutting rounds down: with
    // xMin 10 and a width of 4, px 15 gives 1.25 and column 1.
    const int32_t col = TruncateToInt32((px - rect.xMin) / cellWidth_);
    const int32_t row = TruncateToInt32((py - rect.yMin) / cellHeight_);
    return GetOrMake(col, row);
}

rt::Ref<Sector> Zone::Find(int32_t x, int32_t y) const {
    auto it = sectors_.find(CombineKey::Combine(x, y));
    return it == sectors_.end() ? rt::Ref<Sector>() : rt::Ref<Sector>(it->second);
}

rt::Ref<Sector> Zone::GetOrMake(int32_t x, int32_t y) {
    if (rt::Ref<Sector> s = Find(x, y)) return s;
    rt::Ref<Sector> s = rt::New<Sector>(this, x, y);
    sectors_.emplace(CombineKey::Combine(x, y), s.get());
    order_.push_back(s);
    return s;
}

void Zone::ForEachNeighbor(const Sector& sector, const std::function<void(const rt::Ref<Sector>&)>& action) {
    for (const Vector2Short& d : NeighborPositions) {
        // The sums are taken in 64 bits so that a sector at the int32 limits cannot wrap back into
        // range. For (0, 0) in a zone of at least 2 × 2 the action gets (0, 1), (1, 1) and (1, 0).
        const int64_t x = int64_t(sector.x()) + d.x, y = int64_t(sector.y()) + d.y;
        if (x < 0 || x >= xCount || y < 0 || y >= yCount) continue;
        action(GetOrMake(int32_t(x), int32_t(y)));
    }
}

void Zone::ForEach(const std::function<void(const rt::Ref<Sector>&)>& action) {
    const size_t n = order_.size();
    // n is fixed beforehand, so sectors added by the action lie past the end. The second bound
    // covers an action that empties the list through init, and the copied reference keeps the
    // current sector alive meanwhile.
    for (size_t i = 0; i < n && i < order_.size(); ++i) {
        const rt::Ref<Sector> s = order_[i];
        action(s);
    }
}

bool Zone::AddSector(const rt::Ref<Sector>& sector) {
    if (!sector) {
        Log::Error("Zone.AddSector: no sector");
        return false;
    }
    // A sector made without a zone passes. One whose zone has ended still has its anchor, now
    // holding null, and is refused like one of another zone.
    if (sector->zone_ && sector->zone_->zone != this) {
        Log::Error("Zone.AddSector: sector {0} belongs to another zone", sector->ToString());
        return false;
    }
    const int64_t key = CombineKey::Combine(sector->x(), sector->y());
    if (sectors_.count(key)) {
        Log::Error("Zone.AddSector: a sector already stands at {0}", sector->ToString());
        return false;
    }
    sector->zone_ = anchor_;
    sectors_.emplace(key, sector.get());
    order_.push_back(sector);
    return true;
}

Sector::Sector(Zone* zone, int32_t x, int32_t y) : x_(x), y_(y), zone_(zone ? zone->anchor_ : nullptr) {}

rt::Ref<Zone> Sector::zone() const {
    return zone_ && zone_->zone ? rt::Ref<Zone>(zone_->zone) : rt::Ref<Zone>();
}

const std::vector<Sector*>& Sector::neighbors() const {
    if (neighborsBuilt_) return neighbors_;
    Sector* self = const_cast<Sector*>(this);
    // The sector stands in its own set only as a plain pointer: a counted reference to itself
    // would keep it alive until Clear. Both sets are built in locals and moved in at the end, so
    // an exception on the way leaves the cache unbuilt.
    std::vector<Sector*> set{self};
    std::vector<rt::Ref<Sector>> held;
    if (Zone* z = zone_ ? zone_->zone : nullptr) {
        z->ForEachNeighbor(*this, [&](const rt::Ref<Sector>& s) {
            for (Sector* have : set)
                if (have == s.get()) return;
            set.push_back(s.get());
            held.push_back(s);
        });
    }
    neighbors_ = std::move(set);
    held_ = std::move(held);
    neighborsBuilt_ = true;
    return neighbors_;
}

bool Sector::HasNeighbor(const Sector* sector) const {
    // A sector counts as its own neighbour here, and the first call may make the missing sectors
    // around it.
    for (Sector* s : neighbors())
        if (s == sector) return true;
    return false;
}

rt::ListOf<rt::Ref<Sector>> Sector::neighborList() const {
    const auto& set = neighbors();
    auto list = rt::ListOf<rt::Ref<Sector>>::New(set.size());
    for (Sector* s : set) list.Add(rt::Ref<Sector>(s));
    return list;
}

std::string Sector::ToString() const {
    return rt::Format("x:{0} y:{1}", x_, y_);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGridsZone) {
    using BF::Sector;
    using BF::Zone;
    rt::Class<Zone>(m, "BF.Zone")
        .Field("rect", &Zone::rect)
        .Field("xCount", &Zone::xCount)
        .Field("yCount", &Zone::yCount)
        .Property("cellWidth", &Zone::cellWidth)
        .Property("cellHeight", &Zone::cellHeight)
        .Method("init", &Zone::init)
        .Method("GetSector", rt::Overload<float, float>(&Zone::GetSector))
        .Method("GetSector", rt::Overload<const engine::Vector2&>(&Zone::GetSector))
        .Property("Count", &Zone::Count)
        .Method("AddSector", &Zone::AddSector);
    // Each read of "neighbors" returns a new list, so editing that list does not change the cached
    // set.
    rt::Class<Sector>(m, "BF.Sector")
        .Ctor<rt::Ref<Zone>, int32_t, int32_t>()
        .Property("x", &Sector::x)
        .Property("y", &Sector::y)
        .Property("zone", &Sector::zone)
        .Field("content", &Sector::content)
        .Property("neighbors", &Sector::neighborList)
        .Method("ToString", &Sector::ToString);
}
