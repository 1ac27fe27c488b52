#include "core/timers/TimerMgr.h"

#include <cmath>

#include "core/log/Log.h"

namespace BF {

namespace {
constexpr int64_t kTicksPerDay = 864'000'000'000;
constexpr int64_t kTicksPerWeek = 7 * kTicksPerDay;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
}  // namespace

TimerMgr::TimerMgr(std::shared_ptr<IGetTime> time)
    : m_getTime(time ? std::move(time) : std::make_shared<DefalutGetTime>()) {}

TimerMgr::~TimerMgr() {
    Release();
    if (m_check) {
        // Destroyed by one of its callbacks: the check finishes without us,
        // and the running call's record stays until the call returns.
        m_check->destroyed = true;
        m_check->blocks = std::move(m_blocks);
    }
}

void TimerMgr::GetTime(std::shared_ptr<IGetTime> time) {
    if (!time) {
        Log::Error("TimerMgr: a clock is required");
        return;
    }
    m_getTime = std::move(time);
}

inline int TimerMgr::NextId() {
    // Ids stay positive: after the largest id the counter starts again at 1
    // and skips ids still in use.
    if (m_timerid == std::numeric_limits<int>::max()) {
        m_timerid = 0;
        m_wrapped = true;
    }
    ++m_timerid;
    if (m_wrapped)
        while (m_timerMap.find(m_timerid) != nullptr)
            m_timerid = m_timerid == std::numeric_limits<int>::max() ? 1 : m_timerid + 1;
    return m_timerid;
}

void TimerMgr::AddBlock() {
    // A new block; it stays until the manager goes.
    m_blocks.push_back(std::make_unique<TimerData[]>(kBlock));
    TimerData* block = m_blocks.back().get();
    for (size_t i = kBlock; i-- > 0;) {
        block[i].next = m_free;
        m_free = &block[i];
    }
}

[[gnu::always_inline]] inline TimerData* TimerMgr::NewRecord() {
    if (!m_free) [[unlikely]]
        AddBlock();
    TimerData* rec = m_free;
    m_free = rec->next;
    return rec;
}

inline void TimerMgr::FreeRecord(TimerData* rec) {
    rec->where = TimerData::kFree;
    rec->id = 0;
    rec->next = m_free;
    m_free = rec;
}

// Inlined into each registering function: a registration is then one call.
[[gnu::always_inline]] inline int TimerMgr::Insert(int64_t now, int64_t firstTime, int64_t intervalTime,
                                                   int num, Action&& fun, PoolPtr<IHandler<>>&& handler) {
    TimerData* rec = NewRecord();
    rec->lastTime = firstTime;
    rec->intervalTime = intervalTime;
    rec->num = num;
    // A free record holds no callbacks: swapping in the new ones is the
    // cheapest move.
    rec->fun.swap(fun);
    if (handler) rec->handler = std::move(handler);
    rec->bCannel = false;
    rec->id = NextId();
    rec->seq = ++m_seq;
    if (firstTime < min_time) min_time = firstTime;
    if (!m_checking) m_timerList.rebaseIfEmpty(now);
    m_timerList.insert(rec);
    m_timerMap.insert(rec->id, rec);  // NextId skips ids in use
    return rec->id;
}

int TimerMgr::register_(int64_t now, int64_t firstTime, int64_t intervalTime, int num, Action&& fun,
                        PoolPtr<IHandler<>>&& handler) {
    return Insert(now, firstTime, intervalTime, num, std::move(fun), std::move(handler));
}

int TimerMgr::Register(float intervalTime, int num, Action fun) {
    return Register(intervalTime, intervalTime, num, std::move(fun));
}

int TimerMgr::Register(float firstTime, float intervalTime, int num, Action fun) {
    int64_t now = m_getTime->GetCurrentTime();
    return Insert(now, SatAdd(now, ToTicks(firstTime)), ToTicks(intervalTime), num, std::move(fun), nullptr);
}

template <class DueFn>
int TimerMgr::RegisterAt(const char* what, DueFn&& due, int64_t interval, int num, Action& fun) {
    int64_t now = 0, first;
    try {
        now = m_getTime->GetCurrentTime();
        first = due(now);
    } catch (const std::exception& e) {
        Log::Error("{0}: {1}", what, e.what());
        return 0;
    }
    return Insert(now, first, interval, num, std::move(fun), nullptr);
}

int TimerMgr::RegisterDay(uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) {
    auto due = [&](int64_t now) {
        int64_t t = m_getTime->GetDayTime(hour, minute, second);
        return t > now ? t : t + kTicksPerDay;
    };
    return RegisterAt("RegisterDay", due, kTicksPerDay, num, fun);
}

int TimerMgr::RegisterWeek(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) {
    auto due = [&](int64_t now) {
        int64_t t = m_getTime->GetWeekTime(day, hour, minute, second);
        return t > now ? t : t + kTicksPerWeek;
    };
    return RegisterAt("RegisterWeek", due, kTicksPerWeek, num, fun);
}

int TimerMgr::RegisterMonth(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, Action fun) {
    auto due = [&](int64_t now) {
        int64_t t = m_getTime->GetMonthTime(day, hour, minute, second);
        return t > now ? t : m_getTime->GetNextMonthTime(day, hour, minute, second);
    };
    return RegisterAt("RegisterMonth", due, 0, 1, fun);
}

int TimerMgr::RegisterMonth(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                            Action fun) {
    // A date of this year that is not after now, or that this year lacks
    // (29 February of a common year), waits for the next year that has it.
    auto due = [&](int64_t now) {
        const int thisYear = m_getTime->TicksToDateTime(now).Year();
        // Fields that name no date in any year fail as the clock reports them.
        if (rt::DateTime::IsValid(thisYear, month, day, hour, minute, second) ||
            !rt::DateTime::IsValid(2000, month, day, hour, minute, second)) {
            int64_t t = m_getTime->GetMonthTime(month, day, hour, minute, second);
            if (t > now) return t;
        }
        for (int year = thisYear + 1; year <= 9999; ++year)
            if (rt::DateTime::IsValid(year, month, day, hour, minute, second))
                return rt::DateTime(year, month, day, hour, minute, second).Ticks();
        throw std::out_of_range("no later year has this date");
    };
    return RegisterAt("RegisterMonth", due, 0, 1, fun);
}

inline void TimerMgr::ReleaseRecord(TimerData* rec) {
    rec->bCannel = true;
    // A call that is running keeps its callback until it returns.
    if (rec == m_running) return;
    const bool queued = rec->where != Wheel::kNone;
    if (queued) m_timerList.remove(rec);
    // Dropped while the record is out of every list and not yet free: what
    // the callback's state does on its way out finds a consistent manager.
    rec->fun = nullptr;
    rec->handler.reset();
    if (queued) FreeRecord(rec);
}

bool TimerMgr::has(int timerid) {
    return timerid != 0 && m_timerMap.find(timerid) != nullptr;
}

inline bool TimerMgr::CancelId(int timerid) {
    if (timerid == 0) return false;
    TimerData* rec = m_timerMap.erase(timerid);
    if (rec == nullptr) return false;
    ReleaseRecord(rec);  // a collected record is already out of the queue
    return true;
}

bool TimerMgr::Cancel(int timerid) {
    return CancelId(timerid);
}

bool TimerMgr::Cancel(int* timerid) {
    if (timerid == nullptr) return false;
    const int id = *timerid;
    *timerid = 0;
    return CancelId(id);
}

void TimerMgr::CheckTimer() {
    if (m_timerList.empty() || m_checking) return;
    try {
        m_currentTime = m_getTime->GetCurrentTime();
    } catch (...) {
        Log::Exception(std::current_exception());
        return;
    }
    // Collect every due timer in order; they leave the queue now, which no
    // caller can tell from leaving it at their turn.
    if (m_currentTime < min_time) return;
    m_timerList.collect(m_currentTime, CheckList);
    min_time = m_timerList.lowerBound();
    if (CheckList.empty()) return;

    m_checking = true;
    CheckFrame frame;
    m_check = &frame;
    for (size_t i = 0; i < CheckList.size(); ++i) {
        TimerData* rec = CheckList[i].rec;
        if (rec->bCannel) {
            // Cancelled while it waited: already released.
            FreeRecord(rec);
            continue;
        }
        if (rec->num > std::numeric_limits<int>::min()) --rec->num;
        m_running = rec;
        try {
            if (rec->handler) rec->handler->OnCall();
            else if (rec->fun) rec->fun();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        if (frame.destroyed) {
            // The manager is gone and released every other record; its blocks
            // go when this frame does.
            rec->fun = nullptr;
            rec->handler.reset();
            return;
        }
        m_running = nullptr;
        if (!rec->bCannel && rec->num >= 1) {
            rec->lastTime = SatAdd(m_currentTime, rec->intervalTime);
            rec->seq = ++m_seq;
            if (rec->lastTime < min_time) min_time = rec->lastTime;
            m_timerList.insert(rec);
            continue;
        }
        if (!rec->bCannel) m_timerMap.erase(rec->id);  // NextId never reuses an id in use
        rec->bCannel = true;
        rec->fun = nullptr;
        if (rec->handler) rec->handler.reset();
        FreeRecord(rec);
    }
    CheckList.clear();
    m_check = nullptr;
    m_checking = false;
}

void TimerMgr::Release() {
    // Emptied before any record is released: a released callback's captured
    // state may cancel or register timers of this manager as it goes away.
    std::vector<TimerData*> records;
    records.reserve(m_timerMap.size());
    m_timerMap.forEach([&](int, TimerData* rec) { records.push_back(rec); });
    m_timerList.clear([&](TimerData* rec) { rec->where = TimerData::kFree; });
    m_timerMap.clear();
    min_time = kNever;
    for (TimerData* rec : records) {
        const bool queued = rec->where == TimerData::kFree;
        rec->bCannel = true;
        if (rec == m_running) continue;
        rec->fun = nullptr;
        rec->handler.reset();
        if (queued) FreeRecord(rec);
    }
}

}  // namespace BF
