// Timer and frame-callback costs as the number of pending timers grows, next
// to a plain std::priority_queue timer. Costs are per timer (per_timer) with
// allocations per timer (allocs/timer), measured on batches of 1000 timers
// against a manager that already holds the given number of pending timers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/TimerFrame.h"
#include "core/timers/TimerMgr.h"
#include "core/timers/TimerMgrObj.h"

using benchsupport::g_allocs;

namespace {

constexpr int kBatch = 1000;
constexpr int64_t kFar = int64_t(1) << 50;  // pending timers lie far beyond the batch

int64_t g_now = 0;
int g_fired = 0;

// Pending timers due at random far-future ticks.
void FillPending(BF::TimerMgr& mgr, int pending, std::mt19937_64& rng) {
    std::uniform_real_distribution<float> delay(1e6f, 1e7f);  // seconds
    for (int i = 0; i < pending; ++i) mgr.Register(delay(rng), 1, [] {});
}

std::shared_ptr<BF::IGetTime> ManualClock() {
    return std::make_shared<BF::TimeGet>([] { return g_now; });
}

// One warm-up round so pools and tables have grown to the working set.
template <class F>
void WarmUp(F&& round) {
    for (int i = 0; i < 3; ++i) round();
}

void ReportPerTimer(benchmark::State& state, long allocsBefore) {
    const double timers = double(state.iterations()) * kBatch;
    const double allocs = double(g_allocs.load() - allocsBefore) / timers;  // before the counters allocate
    state.counters["per_timer"] =
        benchmark::Counter(timers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/timer"] = allocs;
}

void TimerSchedule(benchmark::State& state) {
    g_now = 0;
    BF::TimerMgr mgr(ManualClock());
    std::mt19937_64 rng(1);
    FillPending(mgr, int(state.range(0)), rng);
    std::vector<int> ids(kBatch);
    std::vector<float> delays(kBatch);
    for (float& d : delays) d = std::uniform_real_distribution<float>(1e6f, 1e7f)(rng);
    auto fill = [&] {
        for (int i = 0; i < kBatch; ++i) ids[i] = mgr.Register(delays[i], 1, [] {});
    };
    auto drop = [&] {
        for (int id : ids) mgr.Cancel(id);
    };
    WarmUp([&] {
        fill();
        drop();
    });
    long allocs = 0;
    for (auto _ : state) {
        long a = g_allocs.load();
        fill();
        allocs += g_allocs.load() - a;
        state.PauseTiming();
        drop();
        state.ResumeTiming();
    }
    ReportPerTimer(state, g_allocs.load() - allocs);
}

void TimerCancel(benchmark::State& state) {
    g_now = 0;
    BF::TimerMgr mgr(ManualClock());
    std::mt19937_64 rng(2);
    FillPending(mgr, int(state.range(0)), rng);
    std::vector<int> ids(kBatch);
    std::vector<float> delays(kBatch);
    for (float& d : delays) d = std::uniform_real_distribution<float>(1e6f, 1e7f)(rng);
    auto fill = [&] {
        for (int i = 0; i < kBatch; ++i) ids[i] = mgr.Register(delays[i], 1, [] {});
        std::shuffle(ids.begin(), ids.end(), rng);
    };
    auto drop = [&] {
        for (int id : ids) mgr.Cancel(id);
    };
    WarmUp([&] {
        fill();
        drop();
    });
    long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        long a = g_allocs.load();
        drop();
        allocs += g_allocs.load() - a;
    }
    ReportPerTimer(state, g_allocs.load() - allocs);
}

void TimerFire(benchmark::State& state) {
    g_now = 0;
    BF::TimerMgr mgr(ManualClock());
    std::mt19937_64 rng(3);
    FillPending(mgr, int(state.range(0)), rng);
    auto fill = [&] {
        for (int i = 0; i < kBatch; ++i) mgr.Register(0.f, 1, [] { ++g_fired; });
    };
    WarmUp([&] {
        fill();
        mgr.CheckTimer();
    });
    long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        long a = g_allocs.load();
        mgr.CheckTimer();
        allocs += g_allocs.load() - a;
    }
    ReportPerTimer(state, g_allocs.load() - allocs);
    benchmark::DoNotOptimize(g_fired);
}

// The plain timer most code would write: a priority queue of (due, seq, id)
// with callbacks in a hash map; cancel erases the callback and the queue
// skips stale entries when they surface.
class PlainTimers {
public:
    int Add(int64_t due, std::function<void()> f) {
        int id = ++next_;
        queue_.push({due, seq_++, id});
        funs_.emplace(id, std::move(f));
        return id;
    }
    bool Cancel(int id) { return funs_.erase(id) != 0; }
    // Drops the queue entries of cancelled timers (outside the timed part).
    void Compact() {
        auto& c = queue_.entries();
        std::erase_if(c, [&](const Entry& e) { return !funs_.count(e.id); });
        std::make_heap(c.begin(), c.end());
    }
    void Fire(int64_t now) {
        while (!queue_.empty() && queue_.top().due <= now) {
            int id = queue_.top().id;
            queue_.pop();
            auto it = funs_.find(id);
            if (it == funs_.end()) continue;
            auto f = std::move(it->second);
            funs_.erase(it);
            f();
        }
    }

private:
    struct Entry {
        int64_t due;
        uint64_t seq;
        int id;
        bool operator<(const Entry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct Queue : std::priority_queue<Entry> {
        std::vector<Entry>& entries() { return c; }
    };
    Queue queue_;
    std::unordered_map<int, std::function<void()>> funs_;
    int next_ = 0;
    uint64_t seq_ = 0;
};

void FillPlain(PlainTimers& t, int pending, std::mt19937_64& rng) {
    std::uniform_int_distribution<int64_t> due(kFar, 2 * kFar);
    for (int i = 0; i < pending; ++i) t.Add(due(rng), [] {});
}

void PlainSchedule(benchmark::State& state) {
    PlainTimers t;
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<int64_t> due(kFar, 2 * kFar);
    FillPlain(t, int(state.range(0)), rng);
    std::vector<int> ids(kBatch);
    long allocs = 0;
    for (auto _ : state) {
        long a = g_allocs.load();
        for (int i = 0; i < kBatch; ++i) ids[i] = t.Add(due(rng), [] {});
        allocs += g_allocs.load() - a;
        state.PauseTiming();
        for (int id : ids) t.Cancel(id);
        t.Compact();
        state.ResumeTiming();
    }
    ReportPerTimer(state, g_allocs.load() - allocs);
}

void PlainCancel(benchmark::State& state) {
    PlainTimers t;
    std::mt19937_64 rng(2);
    std::uniform_int_distribution<int64_t> due(kFar, 2 * kFar);
    FillPlain(t, int(state.range(0)), rng);
    std::vector<int> ids(kBatch);
    long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) ids[i] = t.Add(due(rng), [] {});
        std::shuffle(ids.begin(), ids.end(), rng);
        state.ResumeTiming();
        long a = g_allocs.load();
        for (int id : ids) t.Cancel(id);
        allocs += g_allocs.load() - a;
        state.PauseTiming();
        t.Compact();
        state.ResumeTiming();
    }
    ReportPerTimer(state, g_allocs.load() - allocs);
}

void PlainFire(benchmark::State& state) {
    PlainTimers t;
    std::mt19937_64 rng(3);
    FillPlain(t, int(state.range(0)), rng);
    long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) t.Add(0, [] { ++g_fired; });
        state.ResumeTiming();
        long a = g_allocs.load();
        t.Fire(0);
        allocs += g_allocs.load() - a;
    }
    ReportPerTimer(state, g_allocs.load() - allocs);
    benchmark::DoNotOptimize(g_fired);
}

// A steady set of predicates that stay, walked once per frame.
void FrameUpdate(benchmark::State& state) {
    BF::TimerFrame list;
    int calls = 0;
    for (int64_t i = 0; i < state.range(0); ++i) list.Add([&calls] { return ++calls > 0; });
    list.Update();
    long before = g_allocs.load();
    for (auto _ : state) list.Update();
    const double allocs = double(g_allocs.load() - before) / double(state.iterations());
    state.counters["per_callback"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/frame"] = allocs;
    list.Release();
}

void PlainFrameUpdate(benchmark::State& state) {
    std::vector<std::function<bool()>> list, next;
    int calls = 0;
    for (int64_t i = 0; i < state.range(0); ++i) list.emplace_back([&calls] { return ++calls > 0; });
    long before = g_allocs.load();
    for (auto _ : state) {
        for (auto& f : list)
            if (f()) next.push_back(std::move(f));
        list.swap(next);
        next.clear();
    }
    const double allocs = double(g_allocs.load() - before) / double(state.iterations());
    state.counters["per_callback"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/frame"] = allocs;
}

}  // namespace

BENCHMARK(TimerSchedule)->Name("sched/timers/schedule")->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(PlainSchedule)->Name("sched/plain_pq/schedule")->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(TimerCancel)->Name("sched/timers/cancel")->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(PlainCancel)->Name("sched/plain_pq/cancel")->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(TimerFire)->Name("sched/timers/fire")->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(PlainFire)->Name("sched/plain_pq/fire")->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(FrameUpdate)->Name("sched/frame/update")->Arg(10000);
BENCHMARK(PlainFrameUpdate)->Name("sched/plain_vector/update")->Arg(10000);
