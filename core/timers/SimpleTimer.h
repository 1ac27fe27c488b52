#pragma once
// Timer facades over a parent manager that let an owner drop all its timers at
// once. SimpleTimer forwards every registration and remembers the ids it
// obtained; SingleTimer keeps at most one timer. Both come from their pools.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "core/timers/ITimerMgr.h"

namespace BF {

class SimpleTimer final : public ITimerMgr, public IFree {
public:
    using Ptr = std::unique_ptr<SimpleTimer>;  // as Buff<SimpleTimer>::Ptr

    // One live timer of the facade.
    class Data final : public IFree {
    public:
        Data();
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

        int id = 0;
        int total = 0;  // calls left as the facade counts them
        Action fun;
        SimpleTimer* st = nullptr;
        // What the parent calls; made once and kept through the pool.
        Action onCall;

    private:
        void Call();
        void Free() override;
    };

    static Ptr Create(std::shared_ptr<ITimerMgr> mgr);
    // Back to the pool (cancelling every timer it lists); clears the variable.
    static void Release(Ptr& st);

    SimpleTimer() = default;
    SimpleTimer(const SimpleTimer&) = delete;
    SimpleTimer& operator=(const SimpleTimer&) = delete;
    ~SimpleTimer() override { Release(); }

    const std::shared_ptr<IGetTime>& GetTime() const override;
    int Register(float intervalTime, int num, Action fun) override;
    int Register(float firstTime, float intervalTime, int num, Action fun) override;
    int RegisterDay(uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) override;
    int RegisterWeek(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) override;
    int RegisterMonth(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, Action fun) override;
    int RegisterMonth(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                      Action fun) override;
    bool has(int timerid) override;
    bool Cancel(int timerid) override { return Cancel(&timerid); }
    bool Cancel(int* timerid) override;
    // The parent's owner drives the checks.
    void CheckTimer() override {}
    // Cancels every listed timer on the parent.
    void Release() override;

    std::shared_ptr<ITimerMgr> mgr;
    std::map<int, Buff<Data>::Ptr> Datas;

private:
    void Free() override;
    template <class RegisterFn>
    int Add(int total, Action fun, RegisterFn&& reg);
};

class SingleTimer final : public ITimerMgr, public IFree {
public:
    using Ptr = std::unique_ptr<SingleTimer>;  // as Buff<SingleTimer>::Ptr

    static Ptr Create(std::shared_ptr<ITimerMgr> mgr);
    // An existing holder cancels its timer and keeps its manager; otherwise a
    // new one with `mgr` is taken into `st`.
    static void ResetNew(Ptr& st, std::shared_ptr<ITimerMgr> mgr);
    static void Release(Ptr& st);

    SingleTimer() = default;
    SingleTimer(const SingleTimer&) = delete;
    SingleTimer& operator=(const SingleTimer&) = delete;
    ~SingleTimer() override { Release(); }

    // Each registration replaces the current timer.
    const std::shared_ptr<IGetTime>& GetTime() const override;
    int Register(float intervalTime, int num, Action fun) override;
    int Register(float firstTime, float intervalTime, int num, Action fun) override;
    int RegisterDay(uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) override;
    int RegisterWeek(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) override;
    int RegisterMonth(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, Action fun) override;
    int RegisterMonth(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                      Action fun) override;
    bool has(int id) override { return mgr && id != 0 && mgr->has(id); }
    bool Cancel(int id) override { return mgr && mgr->Cancel(id); }
    bool Cancel(int* id) override { return mgr && mgr->Cancel(id); }
    void CheckTimer() override {}
    // Cancels the current timer.
    void Release() override;

    // Whether the current timer is still registered; resets timerid when not.
    bool isValid();

    std::shared_ptr<ITimerMgr> mgr;
    int timerid = 0;

private:
    void Free() override;
    template <class RegisterFn>
    int Replace(RegisterFn&& reg);
};

}  // namespace BF
