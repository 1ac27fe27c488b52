/*
 * Tracks moving objects on a terrain and keeps a byte grid in which each byte counts the object
 * blocks covering that cell. Get queues a new entry, TakeIn moves queued entries into
 * objPositions_, and RefreshGrid turns their positions into cells and updates the grid by the
 * difference from the last refresh. SetNow only records a position; the stamps follow at the next
 * refresh. Locks are taken in the order waitingLock_, objLock_, position lock, and entries are let
 * go only after the set's locks are released, since that may run foreign destructors.
 */
#include "grids/diamond/ZoneObjects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "grids/diamond/HeldCells.h"
#include "runtime/Builder.h"

namespace BF {

ZoneObjects::ZoneObjects(IBuildParent* parent, IAStartFindTask* task) : parent_(parent), task_(task) {}

ZoneObjects::~ZoneObjects() = default;

rt::Ref<IAStartFindTask> ZoneObjects::task() const {
    // task_ itself is kept after the release; only this accessor stops handing it out.
    return released() ? rt::Ref<IAStartFindTask>() : task_;
}

bool ZoneObjects::ToCell(engine::Vector2 position, engine::Vector2Int& cell) const {
    // Zeroed first, so the early refusals below leave (0, 0) in cell.
    cell = {0, 0};
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
    // The task lives as long as the set, so a release racing this call
    // leaves it usable; after the release the answer is off the grid.
    if (released() || !task_) return false;
    return task_->ToPathFindPoint(position, cell);
}

ZoneObjects::Data* ZoneObjects::Create(IBuildParent* parent, engine::Vector2 position) {
    // Refused without a log: SetNow passes null here when its entry has no set.
    if (parent == nullptr) return nullptr;
    if (!findTerrain) {
        Log::Error("ZoneObjects.Create: no terrain lookup is installed");
        return nullptr;
    }
    rt::Ref<ZoneObjects> set;
    // A failing lookup is logged and answered with null, so callers need only the one check for no
    // entry.
    try {
        set = findTerrain(parent, position);
    } catch (const std::exception& e) {
        Log::Error("ZoneObjects.Create: the terrain lookup failed: {0}", std::string(e.what()));
        return nullptr;
    }
    if (!set) return nullptr;
    return set->Get(position.x, position.y);
}

ZoneObjects::Data* ZoneObjects::Get(float x, float y) {
    // Release sets the flag under this same lock, so an entry cannot slip into the queue after
    // Release has emptied it.
    std::lock_guard lock(waitingLock_);
    if (released()) {
        Log::Error("ZoneObjects.Get: the set is released; no entry registered");
        return nullptr;
    }
    Data* d = Data::Take();
    // This reference belongs to the set; Drop gives it back.
    d->AddRef();
    {
        std::lock_guard pos(Data::PositionLock());
        d->now_ = {x, y};
    }
    d->isDirty.store(true, std::memory_order_release);
    d->objs_ = rt::Ref<ZoneObjects>(this);
    isDirty_.store(true, std::memory_order_release);
    // Queued only once its fields are filled in, because from here on TakeIn may pass it to a
    // refresh.
    waitingAdd_.push_back(d);
    waitingCount_.fetch_add(1, std::memory_order_acq_rel);
    return d;
}

void ZoneObjects::TakeIn(std::vector<Data*>& drop) {
    // The count is read without a lock so that the usual call with nothing waiting costs little.
    // An entry queued just after this read is picked up by a later call.
    if (waitingCount_.load(std::memory_order_acquire) == 0) return;
    std::lock_guard first(waitingLock_);
    std::lock_guard second(objLock_);
    for (Data* d : waitingAdd_) {
        // An entry removed while still waiting was never stamped or counted as live, so it goes
        // straight to drop. The caller lets those go after both locks are released.
        if (d->isRemove.load(std::memory_order_acquire)) {
            drop.push_back(d);
        } else {
            objPositions_.Add(d);
            liveCount_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    waitingAdd_.clear();
    waitingCount_.store(0, std::memory_order_release);
}

void ZoneObjects::Drop(std::vector<Data*>& drop) {
    for (Data* d : drop) d->SubRef();
    drop.clear();
}

namespace {

// The block writes of one refresh. While the grid's counts agree with its
// storage (the usual case) the blocks go straight into the bytes, clipped to
// the grid as ByteArray's own block writes are; otherwise every block goes
// through ByteArray, which clips to the storage and logs the disagreement.
class BlockStamps {
public:
    BlockStamps(ByteArray& grid, int32_t xSize, int32_t ySize) : grid_(grid), xSize_(xSize), ySize_(ySize) {
        const HeldCells held = HeldCells::Of(grid.xCount, grid.yCount, grid.bytes.size(), 1);
        // The direct writes index the bytes by row and column without further checks, so they are
        // allowed only when counts and storage agree.
        direct_ = held.agrees;
        bytes_ = grid.bytes.data();
        columns_ = held.columns;
        rows_ = held.rows;
    }

    void Add(int32_t x, int32_t y) { Write(x, y, 1); }
    // Adding 0xFF to a byte takes 1 away modulo 256: 3 + 255 is 258, stored as 2. A Sub therefore
    // undoes an Add exactly, even if the count wrapped in between.
    void Sub(int32_t x, int32_t y) { Write(x, y, 0xFF); }

    // Sub(ox, oy) then Add(x, y). When the two blocks overlap, the cells
    // under both keep their bytes, so only the cells under one of them are
    // written (a walker's step of a cell writes a column or row each side).
    void Move(int32_t ox, int32_t oy, int32_t x, int32_t y) {
        // A shift of a full block width or height leaves no shared cells. A size of 0 or less also
        // ends up here, since no distance is below it.
        if (!direct_ || std::abs(int64_t(x) - ox) >= xSize_ || std::abs(int64_t(y) - oy) >= ySize_) {
            Sub(ox, oy);
            Add(x, y);
            return;
        }
        // Both sizes are positive here. Columns of each block on the grid.
        const int64_t a0 = Clamp(ox, columns_), a1 = Clamp(int64_t(ox) + xSize_, columns_);
        const int64_t b0 = Clamp(x, columns_), b1 = Clamp(int64_t(x) + xSize_, columns_);
        const int64_t r0 = std::max<int64_t>(std::min(oy, y), 0);
        const int64_t r1 = std::min<int64_t>(int64_t(std::max(oy, y)) + ySize_, rows_);
        for (int64_t r = r0; r < r1; ++r) {
            uint8_t* row = bytes_ + r * columns_;
            const bool inOld = oy <= r && r < int64_t(oy) + ySize_;
            const bool inNew = y <= r && r < int64_t(y) + ySize_;
            if (inOld && inNew) {
                // Old columns outside the new block lose 1 and new columns outside the old one
                // gain 1. For a width of 3 moving from x 4 to 5, a is [4, 7) and b is [5, 8):
                // column 4 is lowered, column 7 is raised, and the other two spans are empty.
                Span(row, a0, std::min(a1, b0), 0xFF);
                Span(row, std::max(a0, b1), a1, 0xFF);
                Span(row, b0, std::min(b1, a0), 1);
                Span(row, std::max(b0, a1), b1, 1);
            } else if (inOld) {
                // The blocks overlap in height, so each row of the loop lies in at least one of
                // them; the last branch is therefore a row of the new block alone.
                Span(row, a0, a1, 0xFF);
            } else {
                Span(row, b0, b1, 1);
            }
        }
    }

private:
    static int64_t Clamp(int64_t v, int64_t end) { return std::clamp<int64_t>(v, 0, end); }
    static void Span(uint8_t* row, int64_t from, int64_t to, uint8_t delta) {
        for (int64_t c = from; c < to; ++c) row[c] = uint8_t(row[c] + delta);
    }

    void Write(int32_t x, int32_t y, uint8_t delta) {
        if (!direct_) {
            if (delta == 1)
                grid_.AddRef(x, y, xSize_, ySize_);
            else
                grid_.SubRef(x, y, xSize_, ySize_);
            return;
        }
        // Clips the block to the grid: x -1 with a width of 3 leaves columns 0 and 1. The 64-bit
        // sums keep a block near the int32 limit from wrapping.
        const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + xSize_, columns_);
        const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + ySize_, rows_);
        if (x0 >= x1) return;
        uint8_t* row = bytes_ + y0 * columns_ + x0;
        const int64_t width = x1 - x0;
        for (int64_t cy = y0; cy < y1; ++cy, row += columns_)
            for (int64_t cx = 0; cx < width; ++cx) row[cx] = uint8_t(row[cx] + delta);
    }

    ByteArray& grid_;
    const int32_t xSize_, ySize_;
    bool direct_ = false;
    uint8_t* bytes_ = nullptr;
    int64_t columns_ = 0, rows_ = 0;
};

}  // namespace

bool ZoneObjects::RefreshGrid(ByteArray& modelGrid) {
    const rt::Ref<ZoneObjects> keep(this);  // the drops below may end the last outside holder
    TakeIn(refreshDrop_);
    {
        std::lock_guard lock(objLock_);
        // Lowered before the positions are copied. A SetNow that comes after the copy raises it
        // again, so its move is left for the next refresh and not lost.
        isDirty_.store(false, std::memory_order_release);
        IAStartFindTask* t = released() ? nullptr : task_.get();
        // The stamps live in the grid of the last refresh; another grid (or
        // the same one at a new size) gets every block afresh.
        const bool sameGrid =
            &modelGrid == stampedGrid_ && modelGrid.xCount == stampedX_ && modelGrid.yCount == stampedY_;
        // Since only differences are written, the caller must leave the stamped bytes alone
        // between refreshes of the same grid. Clearing them would lose the blocks of entries that
        // have not moved.
        stampedGrid_ = &modelGrid;
        stampedX_ = modelGrid.xCount;
        stampedY_ = modelGrid.yCount;
        BlockStamps stamps(modelGrid, XSize, YSize);
        // Every position at once, under one short hold of the position lock.
        refreshPos_.resize(size_t(objPositions_.SlotCount()));
        {
            std::lock_guard pos(Data::PositionLock());
            objPositions_.ForEach([&](int32_t i, Data* const& d) { refreshPos_[size_t(i)] = d->now_; });
        }
        objPositions_.ForEach([&](int32_t i, Data* const& d) {
            const bool wasSet = d->isSet.load(std::memory_order_acquire);
            if (d->isRemove.load(std::memory_order_acquire)) {
                if (wasSet) {
                    // On another grid this entry has no block yet, so there is nothing to take
                    // away.
                    if (sameGrid)
                        stamps.Sub(d->setX.load(std::memory_order_relaxed),
                                   d->setY.load(std::memory_order_relaxed));
                    d->isSet.store(false, std::memory_order_release);
                }
                // The walk goes on after this, and refreshPos_ is read by slot, so the remaining
                // entries must keep their slots when one is removed.
                objPositions_.RemoveAt(i);
                liveCount_.fetch_sub(1, std::memory_order_acq_rel);
                refreshDrop_.push_back(d);
                return;
            }
            // Entries stay dirty once added or moved: each refresh re-stamps
            // all of them, so every byte counts the blocks that cover it.
            if (!d->isDirty.load(std::memory_order_acquire)) return;
            const engine::Vector2 p = refreshPos_[size_t(i)];
            engine::Vector2Int cell;
            // Without a task, with a non-finite position or off the grid, the entry has no block;
            // sx and sy are used only when on is true.
            const bool on =
                t != nullptr && std::isfinite(p.x) && std::isfinite(p.y) && t->ToPathFindPoint(p, cell);
            // The corner of the block, offset from the object's cell: with an offset of 1 and a
            // size of 3, cell 5 covers 4 to 6.
            const int32_t sx = cell.x - XOffset, sy = cell.y - YOffset;
            if (wasSet) {
                const int32_t ox = d->setX.load(std::memory_order_relaxed),
                              oy = d->setY.load(std::memory_order_relaxed);
                // Un-stamping and stamping the same block again leaves every
                // byte as it was: an entry still on its cell costs no writes.
                if (on && sameGrid && ox == sx && oy == sy) return;
                if (sameGrid && on) {
                    d->setX.store(sx, std::memory_order_relaxed);
                    d->setY.store(sy, std::memory_order_relaxed);
                    stamps.Move(ox, oy, sx, sy);
                    return;
                }
                // Two cases remain: the entry left the grid and its old block comes off, or this
                // is a new grid that never had that block.
                if (sameGrid) stamps.Sub(ox, oy);
                d->isSet.store(false, std::memory_order_release);
            }
            if (on) {
                d->setX.store(sx, std::memory_order_relaxed);
                d->setY.store(sy, std::memory_order_relaxed);
                stamps.Add(sx, sy);
                // Raised after the corner is stored, with release order, so a thread that sees
                // isSet true through an acquiring load also sees the corner.
                d->isSet.store(true, std::memory_order_release);
            }
        });
    }
    // Done after objLock_ is released, since the last reference may run an owner's destructor that
    // calls back into the set.
    Drop(refreshDrop_);
    return true;
}

float ZoneObjects::GetMinDistance(const Data* data, engine::Vector2 now, Data*& minV) {
    const rt::Ref<ZoneObjects> keep(this);
    // Entries still waiting are taken in first, so one registered just before the search can be
    // found.
    TakeIn(searchDrop_);
    Data* best = nullptr;
    float min = std::numeric_limits<float>::max();
    {
        std::lock_guard lock(objLock_);
        for (int32_t i = 0, n = objPositions_.SlotCount(); i < n; ++i) {
            Data* d = objPositions_.GetIndex(i);
            if (d == nullptr || d == data || d->isRemove.load(std::memory_order_acquire)) continue;
            const float dx = d->now_.x - now.x, dy = d->now_.y - now.y;
            // Distances stay squared, including the returned one: an entry 3 and 4 away gives 25.
            // With no candidate the result is the largest float and minV is null. On a tie the
            // entry in the lower slot wins, and a NaN distance is never chosen.
            const float dist = dx * dx + dy * dy;
            if (dist < min) {
                min = dist;
                best = d;
            }
        }
    }
    Drop(searchDrop_);
    // A plain pointer; no reference is added for the caller.
    minV = best;
    return min;
}

void ZoneObjects::Release() {
    const rt::Ref<ZoneObjects> keep(this);
    std::vector<Data*> drop;
    {
        std::lock_guard first(waitingLock_);
        std::lock_guard second(objLock_);
        // The exchange lets one call through; a repeated Release returns with nothing to drop.
        if (released_.exchange(true, std::memory_order_acq_rel)) return;
        drop.reserve(size_t(objPositions_.Count()) + waitingAdd_.size());
        drop.insert(drop.end(), waitingAdd_.begin(), waitingAdd_.end());
        waitingAdd_.clear();
        waitingCount_.store(0, std::memory_order_release);
        objPositions_.ForEach([&](int32_t, Data* const& d) { drop.push_back(d); });
        objPositions_.Clear();
        liveCount_.store(0, std::memory_order_release);
        // With the parent gone, an entry that calls SetNow afterwards gets null back instead of a
        // new registration.
        parent_.store(nullptr, std::memory_order_release);
    }
    // Outside the locks: an entry's reset may run its owner's destructor.
    Drop(drop);
}

// ---------------------------------------------------------------------------

std::mutex& ZoneObjects::Data::PositionLock() {
    // One lock serves the entries of all sets, which lets a refresh copy every position under a
    // single hold. It should be held briefly and no other lock taken inside it.
    static std::mutex lock;
    return lock;
}

ZoneObjects::Data* ZoneObjects::Data::SetNow(engine::Vector2 position) {
    ZoneObjects* set = objs_.get();
    engine::Vector2Int cell;
    // A move within the same terrain keeps this entry. Otherwise the entry is removed and a new
    // one is sought at the new position, so the caller must go on with the returned pointer, which
    // may be null.
    if (set != nullptr && set->ToCell(position, cell)) {
        {
            std::lock_guard pos(PositionLock());
            now_ = position;
        }
        // Flags follow the position, so a refresh that clears the set's flag first either reads
        // the new position or finds the flag raised again next time.
        isDirty.store(true, std::memory_order_release);
        set->isDirty_.store(true, std::memory_order_release);
        return this;
    }
    Remove();
    return ZoneObjects::Create(set != nullptr ? set->parent() : nullptr, position);
}

engine::Vector2 ZoneObjects::Data::GetNow() const {
    std::lock_guard pos(PositionLock());
    return now_;
}

bool ZoneObjects::Data::isContain(int32_t x, int32_t y) const noexcept {
    const int64_t sx = setX.load(std::memory_order_relaxed), sy = setY.load(std::memory_order_relaxed);
    // The far edges are outside: a corner at 4 with a size of 3 contains 4, 5 and 6. Only the
    // stored corner is consulted, not isSet.
    return sx <= x && x < sx + XSize && sy <= y && y < sy + YSize;
}

void ZoneObjects::Data::SetWait() {
    // The deadline is stored before the flag, so a thread that sees isWait raised reads the
    // matching time.
    waitTime.store(TimeReal::realtimeSinceStartup() + WaitTime, std::memory_order_relaxed);
    isWait.store(true, std::memory_order_release);
}

bool ZoneObjects::Data::isWaiting() {
    if (isWait.load(std::memory_order_acquire) &&
        waitTime.load(std::memory_order_relaxed) > TimeReal::realtimeSinceStartup())
        return true;
    // The wait ends when the clock reaches the deadline, as the comparison is strict: started at
    // 10 with a WaitTime of 2, it is over at 12. Lowering the flag spares later calls the clock.
    isWait.store(false, std::memory_order_release);
    return false;
}

void ZoneObjects::Data::Free() {
    isSet.store(false);
    isMoving.store(false);
    isRemove.store(false);
    setX.store(0);
    setY.store(0);
    // Taken out first: dropping them may run the owner's destructor or end the set.
    rt::Object ownerGone = std::move(owner);
    owner = rt::Object();
    rt::Ref<ZoneObjects> setGone = std::move(objs_);
    objs_ = nullptr;
    ResetRef();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGridsZoneObjects) {
    using BF::ZoneObjects;
    rt::Class<ZoneObjects>(m, "BF.ZoneObjects")
        .StaticField("XSize", &ZoneObjects::XSize)
        .StaticField("YSize", &ZoneObjects::YSize)
        .StaticField("XOffset", &ZoneObjects::XOffset)
        .StaticField("YOffset", &ZoneObjects::YOffset)
        .Property("IsDirty", &ZoneObjects::IsDirty)
        .Property("Count", &ZoneObjects::Count)
        .Property("WaitingCount", &ZoneObjects::WaitingCount)
        .Property("released", &ZoneObjects::released)
        .Method(
            "RefreshGrid",
            +[](ZoneObjects& z, rt::Ref<BF::ByteArray> grid) {
                // The method takes a plain reference, so a null grid coming in by name has to be
                // turned into an exception before it is dereferenced.
                if (!grid) throw rt::NullReferenceException();
                return z.RefreshGrid(*grid);
            })
        .Method("Release", &ZoneObjects::Release);
}
