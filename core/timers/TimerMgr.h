#pragma once
// The wall-clock timer manager: calls actions at ticks of its clock, once or
// repeatedly, after a delay or at a time of day, week, month or year. It is
// passive and fires only inside CheckTimer, called once per frame on the main
// thread.
//
// The due queue is a hierarchical timing wheel (TimerWheel.h); each check
// puts its due batch in (due tick, sequence) order, so equal due ticks fire in
// the order they were queued (registration or re-arming), and a cancel takes
// its timer out of the queue at once.
#include <functional>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/handlers/Handler.h"
#include "core/handlers/IHandler.h"
#include "core/timers/ITimerMgr.h"
#include "core/timers/TimerWheel.h"
#include "core/timers/TimerIdMap.h"

namespace BF {

// One timer. Records live in their manager's blocks and are reused through
// its free list; a record waiting in a check's batch is not reused before its
// turn there.
class TimerData {
public:
    static constexpr int invalid = 0;
    static constexpr uint16_t kFree = 0xFFFE;  // `where` of a record on the free list

    int64_t lastTime = 0;  // the due tick
    uint64_t seq = 0;      // queue order among equal due ticks
    TimerData* next = nullptr;
    TimerData* prev = nullptr;
    int64_t intervalTime = 0;  // ticks between calls
    int id = 0;
    int num = 0;  // calls left
    uint16_t where = kFree;  // the wheel bucket, or TimerWheel::kNone while collected
    bool bCannel = false;
    std::function<void()> fun;    // a plain action
    PoolPtr<IHandler<>> handler;  // an action with values bound to it
};

class TimerMgr : public ITimerMgr {
public:
    // Over the given clock; without one, over a new DefalutGetTime.
    explicit TimerMgr(std::shared_ptr<IGetTime> time = nullptr);
    ~TimerMgr() override;
    TimerMgr(const TimerMgr&) = delete;
    TimerMgr& operator=(const TimerMgr&) = delete;

    const std::shared_ptr<IGetTime>& GetTime() const override { return m_getTime; }
    void GetTime(std::shared_ptr<IGetTime> time);

    int Register(float intervalTime, int num, Action fun) override;
    int Register(float firstTime, float intervalTime, int num, Action fun) override;
    // With values bound at registration.
    template <class T>
    int Register(float intervalTime, int num, std::type_identity_t<std::function<void(T)>> fun, T p) {
        return Register(intervalTime, intervalTime, num, std::move(fun), std::move(p));
    }
    template <class T>
    int Register(float firstTime, float intervalTime, int num,
                 std::type_identity_t<std::function<void(T)>> fun, T p) {
        int64_t now = m_getTime->GetCurrentTime();
        return register_(now, SatAdd(now, ToTicks(firstTime)), ToTicks(intervalTime), num, nullptr,
                         Handler<T>::Create(std::move(fun), std::move(p)));
    }
    template <class T1, class T2>
    int Register(float intervalTime, int num, std::type_identity_t<std::function<void(T1, T2)>> fun, T1 t1,
                 T2 t2) {
        return Register(intervalTime, intervalTime, num, std::move(fun), std::move(t1), std::move(t2));
    }
    template <class T1, class T2>
    int Register(float firstTime, float intervalTime, int num,
                 std::type_identity_t<std::function<void(T1, T2)>> fun, T1 t1, T2 t2) {
        int64_t now = m_getTime->GetCurrentTime();
        return register_(now, SatAdd(now, ToTicks(firstTime)), ToTicks(intervalTime), num, nullptr,
                         Handler<T1, T2>::Create(std::move(fun), std::move(t1), std::move(t2)));
    }

    int RegisterDay(uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) override;
    int RegisterWeek(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) override;
    int RegisterMonth(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, Action fun) override;
    int RegisterMonth(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                      Action fun) override;

    bool has(int timerid) override;
    bool Cancel(int timerid) override;
    bool Cancel(int* timerid) override;
    void CheckTimer() override;
    void Release() override;

    // Timers registered and not finished.
    size_t Count() const { return m_timerMap.size(); }
    // The check time of the current or last check.
    int64_t currentTime() const { return m_currentTime; }

    // Seconds to ticks: s * 10^7 in single precision, truncated toward zero;
    // NaN gives 0 and values beyond the 64-bit range saturate.
    static int64_t ToTicks(float seconds) {
        const float t = seconds * 10'000'000.0f;
        if (t != t) return 0;
        // 2^63 is exact in float; anything at or beyond it saturates.
        if (t >= 9223372036854775808.0f) return std::numeric_limits<int64_t>::max();
        if (t <= -9223372036854775808.0f) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(t);
    }

private:
    friend struct TimerMgrProbe;  // tests reach the id counter

    static int64_t SatAdd(int64_t a, int64_t b) {
        int64_t r;
        if (__builtin_add_overflow(a, b, &r))
            return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        return r;
    }

    using Wheel = TimerWheel<TimerData>;

    // Registers a plain action or a handler; returns the id, 0 for neither.
    int register_(int64_t now, int64_t firstTime, int64_t intervalTime, int num, Action&& fun,
                  PoolPtr<IHandler<>>&& handler);
    // register_'s body, called directly inside the library (an exported
    // function is called through the symbol table and never inlined there).
    __attribute__((visibility("hidden"))) int Insert(int64_t now, int64_t firstTime, int64_t intervalTime, int num,
                                                     Action&& fun, PoolPtr<IHandler<>>&& handler);
    TimerData* NewRecord();
    [[gnu::noinline]] void AddBlock();
    void FreeRecord(TimerData* rec);
    // Marks the record cancelled and drops its callbacks (after its own call
    // when that is running); queued records go back to the free list, a
    // collected one at its turn in the check.
    void ReleaseRecord(TimerData* rec);
    bool CancelId(int timerid);
    int NextId();
    // Registration that computes its first due tick from the clock's calendar;
    // a field set naming no date or time is logged and registers nothing.
    template <class DueFn>
    int RegisterAt(const char* what, DueFn&& due, int64_t interval, int num, Action& fun);

    std::shared_ptr<IGetTime> m_getTime;
    int m_timerid = 0;
    bool m_wrapped = false;  // the id counter has passed its largest value
    uint64_t m_seq = 0;
    Wheel m_timerList;
    TimerIdMap<TimerData> m_timerMap;
    int64_t min_time = std::numeric_limits<int64_t>::max();
    std::vector<Wheel::Entry> CheckList;
    int64_t m_currentTime = 0;
    // Record storage: blocks that never move, and the free records.
    static constexpr size_t kBlock = 1024;
    std::vector<std::unique_ptr<TimerData[]>> m_blocks;
    TimerData* m_free = nullptr;
    TimerData* m_running = nullptr;  // the record whose call is on the stack
    bool m_checking = false;
    // The check in progress; told when a callback destroys the manager, it
    // keeps the record blocks until the running call has returned.
    struct CheckFrame {
        bool destroyed = false;
        std::vector<std::unique_ptr<TimerData[]>> blocks;
    };
    CheckFrame* m_check = nullptr;
};

}  // namespace BF
