// Timer and frame-callback costs next to the plain structures most code would
// use, measured side by side in the same benchmark: the timer manager against
// a binary-heap priority queue of (due, seq, slot) with lazy cancellation and
// a slot array, and a frame list walk against a plain loop over the same
// number of std::function calls.
//
// Timed parts are measured in thread CPU time. Every row reports its own
// cost per operation (ns/op, also the row's time per iteration), the
// baseline's (base_ns/op), their ratio (ratio, below 1 means ahead of the
// baseline) and heap allocations per operation of both.
// Timer rows run against 10^3 to 10^6 pending timers; operations come in
// batches of 1000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/TimerFrame.h"
#include "core/timers/TimerMgr.h"

using benchsupport::g_allocs;

namespace {

constexpr int kBatch = 1000;
constexpr float kFrame = 0.016f;  // seconds between checks

int64_t g_now = 0;
int g_fired = 0;

std::shared_ptr<BF::IGetTime> ManualClock() {
    return std::make_shared<BF::TimeGet>([] { return g_now; });
}

// The baseline: what a careful engineer writes first. Cancelled timers stay
// in the queue and are skipped when they surface; a slot's sequence number
// tells a live entry from a stale one, so a slot is reused at once.
class LazyHeapTimers {
public:
    struct Id {
        uint32_t slot = 0;
        uint64_t gen = 0;
    };

    explicit LazyHeapTimers(std::shared_ptr<BF::IGetTime> clock) : clock_(std::move(clock)) {}

    Id Register(float firstTime, float intervalTime, int num, std::function<void()> fun) {
        const int64_t now = clock_->GetCurrentTime();
        uint32_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = uint32_t(slots_.size());
            slots_.emplace_back();
        }
        Slot& s = slots_[slot];
        s.gen = s.armed = ++seq_;
        s.interval = BF::TimerMgr::ToTicks(intervalTime);
        s.num = num;
        s.fun = std::move(fun);
        queue_.push({now + BF::TimerMgr::ToTicks(firstTime), s.armed, slot});
        return {slot, s.gen};
    }

    bool Cancel(Id id) {
        if (id.slot >= slots_.size() || slots_[id.slot].gen != id.gen) return false;
        Free(slots_[id.slot], id.slot);
        ++stale_;
        return true;
    }

    // Callbacks may cancel but not register (the slot array may move).
    void CheckTimer() {
        const int64_t now = clock_->GetCurrentTime();
        while (!queue_.empty() && queue_.top().due <= now) {
            const Entry e = queue_.top();
            queue_.pop();
            Slot& s = slots_[e.slot];
            if (s.armed != e.seq) {  // cancelled
                if (stale_ > 0) --stale_;
                continue;
            }
            --s.num;
            try {
                s.fun();
            } catch (...) {
            }
            if (s.armed != e.seq) continue;  // cancelled by its own call
            if (s.num >= 1) {
                s.armed = ++seq_;
                queue_.push({now + s.interval, s.armed, e.slot});
            } else {
                Free(s, e.slot);
            }
        }
    }

    // Drops the entries of cancelled timers (the benchmarks call it outside
    // the timed part, so the baseline never pays for its stale entries).
    void Compact() {
        if (stale_ * 2 < queue_.size()) return;
        stale_ = 0;
        std::vector<Entry> live;
        while (!queue_.empty()) {
            if (slots_[queue_.top().slot].armed == queue_.top().seq) live.push_back(queue_.top());
            queue_.pop();
        }
        for (const Entry& e : live) queue_.push(e);
    }

private:
    struct Entry {
        int64_t due;
        uint64_t seq;
        uint32_t slot;
        bool operator>(const Entry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct Slot {
        uint64_t gen = 0;    // the registration it serves; 0 while free
        uint64_t armed = 0;  // the sequence of its live queue entry
        int64_t interval = 0;
        int num = 0;
        std::function<void()> fun;
    };

    void Free(Slot& s, uint32_t slot) {
        s.gen = s.armed = 0;
        s.fun = nullptr;
        free_.push_back(slot);
    }

    std::shared_ptr<BF::IGetTime> clock_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    uint64_t seq_ = 0;
    size_t stale_ = 0;  // queue entries of cancelled timers
};

// The same calls on both structures.
struct Mgr {
    BF::TimerMgr t{ManualClock()};
    using Id = int;
    Id Register(float first, float interval, int num, std::function<void()> f) {
        return t.Register(first, interval, num, std::move(f));
    }
    void Cancel(Id id) { t.Cancel(id); }
    void CheckTimer() { t.CheckTimer(); }
    void Compact() {}
};
struct Base {
    LazyHeapTimers t{ManualClock()};
    using Id = LazyHeapTimers::Id;
    Id Register(float first, float interval, int num, std::function<void()> f) {
        return t.Register(first, interval, num, std::move(f));
    }
    void Cancel(Id id) { t.Cancel(id); }
    void CheckTimer() { t.CheckTimer(); }
    void Compact() { t.Compact(); }
};

// The CPU time of this thread, so that other processes on a loaded machine
// do not count against either side.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Thread CPU time and allocations of the timed parts of one side.
struct Tally {
    double seconds = 0;
    long allocs = 0;
    template <class F>
    double Time(F&& f) {
        const long a = g_allocs.load(std::memory_order_relaxed);
        const double t0 = ThreadSeconds();
        f();
        const double s = ThreadSeconds() - t0;
        allocs += g_allocs.load(std::memory_order_relaxed) - a;
        seconds += s;
        return s;
    }
};

void Report(benchmark::State& state, const Tally& ours, const Tally& base, double ops) {
    state.counters["ns/op"] = ours.seconds * 1e9 / ops;
    state.counters["base_ns/op"] = base.seconds * 1e9 / ops;
    state.counters["ratio"] = base.seconds > 0 ? ours.seconds / base.seconds : 0;
    state.counters["allocs/op"] = double(ours.allocs) / ops;
    state.counters["base_allocs/op"] = double(base.allocs) / ops;
}

// Far-future delays: the pending timers never come due during a run.
float FarDelay(std::mt19937_64& rng) {
    return std::uniform_real_distribution<float>(1e6f, 1e7f)(rng);
}

// One side's fixture: its structure with the pending timers, and a batch.
template <class S>
struct Side {
    S s;
    std::vector<typename S::Id> ids = std::vector<typename S::Id>(kBatch);
    std::mt19937_64 rng;
    Side(int pending, uint64_t seed) : rng(seed) {
        g_now = 0;
        for (int i = 0; i < pending; ++i) s.Register(FarDelay(rng), 1.f, 1, [] {});
    }
    void Fill(const std::vector<float>& delays) {
        for (int i = 0; i < kBatch; ++i) ids[i] = s.Register(delays[i], delays[i], 1, [] { ++g_fired; });
    }
    void Drop() {
        for (auto id : ids) s.Cancel(id);
    }
};

std::vector<float> FarDelays(std::mt19937_64& rng) {
    std::vector<float> d(kBatch);
    for (float& x : d) x = FarDelay(rng);
    return d;
}

// Both sides are warmed up first, so pools, tables and queues have grown to
// the working set: enough rounds for new ids to pass over every slot of the
// id table once (which moves the pending timers' ids to its overflow).
int WarmRounds(int pending) {
    return 20 + 4 * pending / kBatch;
}

void TimerSchedule(benchmark::State& state) {
    const int pending = int(state.range(0));
    Side<Mgr> a(pending, 1);
    Side<Base> b(pending, 1);
    std::mt19937_64 rng(11);
    const std::vector<float> delays = FarDelays(rng);
    for (int i = 0; i < WarmRounds(pending); ++i) {
        a.Fill(delays), a.Drop(), b.Fill(delays), b.Drop(), b.s.Compact();
    }
    Tally ours, base;
    for (auto _ : state) {
        state.SetIterationTime(ours.Time([&] { a.Fill(delays); }));
        a.Drop();
        base.Time([&] { b.Fill(delays); });
        b.Drop();
        b.s.Compact();
    }
    Report(state, ours, base, double(state.iterations()) * kBatch);
}

void TimerCancel(benchmark::State& state) {
    const int pending = int(state.range(0));
    Side<Mgr> a(pending, 2);
    Side<Base> b(pending, 2);
    std::mt19937_64 rng(12);
    const std::vector<float> delays = FarDelays(rng);
    std::vector<int> order(kBatch);
    for (int i = 0; i < kBatch; ++i) order[i] = i;
    auto shuffled = [&](auto& side) {
        side.Fill(delays);
        auto ids = side.ids;
        for (int i = 0; i < kBatch; ++i) side.ids[i] = ids[order[i]];
    };
    for (int i = 0; i < WarmRounds(pending); ++i) {
        shuffled(a), a.Drop(), shuffled(b), b.Drop(), b.s.Compact();
    }
    Tally ours, base;
    for (auto _ : state) {
        std::shuffle(order.begin(), order.end(), rng);
        shuffled(a);
        state.SetIterationTime(ours.Time([&] { a.Drop(); }));
        b.s.Compact();
        shuffled(b);
        base.Time([&] { b.Drop(); });
    }
    Report(state, ours, base, double(state.iterations()) * kBatch);
}

// A batch of one-shot timers due at random ticks within the next frame,
// fired by one check.
void TimerFire(benchmark::State& state) {
    const int pending = int(state.range(0));
    Side<Mgr> a(pending, 3);
    Side<Base> b(pending, 3);
    std::mt19937_64 rng(13);
    std::vector<float> delays(kBatch);
    auto round = [&](Tally* ours, Tally* base) {
        for (float& d : delays) d = std::uniform_real_distribution<float>(0.f, kFrame)(rng);
        const int64_t start = g_now;
        a.Fill(delays);
        g_now = start + BF::TimerMgr::ToTicks(kFrame);
        double t = 0;
        if (ours) t = ours->Time([&] { a.s.CheckTimer(); });
        else a.s.CheckTimer();
        g_now = start;
        b.Fill(delays);
        g_now = start + BF::TimerMgr::ToTicks(kFrame);
        if (base) base->Time([&] { b.s.CheckTimer(); });
        else b.s.CheckTimer();
        return t;
    };
    for (int i = 0; i < 3; ++i) round(nullptr, nullptr);
    Tally ours, base;
    for (auto _ : state) state.SetIterationTime(round(&ours, &base));
    Report(state, ours, base, double(state.iterations()) * kBatch);
    benchmark::DoNotOptimize(g_fired);
}

// A frame of churn: 1000 repeating timers with intervals of one to thirty
// frames fire and re-arm, and a few of them are cancelled and registered
// anew, next to the pending ones. Costs are per timer call.
template <class S>
struct Churn {
    Side<S> side;
    std::vector<typename S::Id> live;
    std::mt19937_64 rng{21};
    int calls = 0;
    Churn(int pending) : side(pending, 4) {
        for (int i = 0; i < kBatch; ++i) live.push_back(Add());
    }
    typename S::Id Add() {
        const float interval = kFrame * float(1 + rng() % 30);
        return side.s.Register(interval, interval, 1 << 30, [this] { ++calls; });
    }
    void Frame() {
        g_now += BF::TimerMgr::ToTicks(kFrame);
        side.s.CheckTimer();
        for (int i = 0; i < 4; ++i) {
            auto& id = live[rng() % live.size()];
            side.s.Cancel(id);
            id = Add();
        }
    }
};

void TimerChurn(benchmark::State& state) {
    const int pending = int(state.range(0));
    g_now = 0;
    Churn<Mgr> a(pending);
    Churn<Base> b(pending);
    for (int i = 0; i < 60 + 2 * std::min(pending, 10000); ++i) a.Frame(), b.Frame();
    a.calls = b.calls = 0;
    Tally ours, base;
    constexpr int kFrames = 30;
    for (auto _ : state) {
        const int64_t start = g_now;
        state.SetIterationTime(ours.Time([&] {
            for (int i = 0; i < kFrames; ++i) a.Frame();
        }));
        const int64_t end = g_now;
        g_now = start;
        base.Time([&] {
            for (int i = 0; i < kFrames; ++i) b.Frame();
        });
        g_now = end;
    }
    Report(state, ours, base, double(std::max(a.calls, 1)));
    state.counters["calls/frame"] = double(a.calls) / (double(state.iterations()) * kFrames);
    state.counters["base_calls/frame"] = double(b.calls) / (double(state.iterations()) * kFrames);
}

// A steady set of predicates that stay, walked once per frame.
void FrameUpdate(benchmark::State& state) {
    const int n = int(state.range(0));
    int calls = 0;
    BF::TimerFrame list;
    for (int i = 0; i < n; ++i) list.Add([&calls] { return ++calls > 0; });
    // The plain loop: call each, keep those that return true, in order.
    std::vector<std::function<bool()>> plain;
    for (int i = 0; i < n; ++i) plain.emplace_back([&calls] { return ++calls > 0; });
    auto walkPlain = [&] {
        size_t kept = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i]()) {
                if (kept != i) plain[kept] = std::move(plain[i]);
                ++kept;
            }
        plain.resize(kept);
    };
    for (int i = 0; i < 3; ++i) list.Update(), walkPlain();
    Tally ours, base;
    for (auto _ : state) {
        state.SetIterationTime(ours.Time([&] { list.Update(); }));
        base.Time(walkPlain);
    }
    Report(state, ours, base, double(state.iterations()) * n);
    list.Release();
    benchmark::DoNotOptimize(calls);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n = 1000; n <= 1000000; n *= 10) b->Arg(n);
    b->UseManualTime();
}

}  // namespace

BENCHMARK(TimerSchedule)->Name("sched/timers/schedule")->Apply(Sizes);
BENCHMARK(TimerCancel)->Name("sched/timers/cancel")->Apply(Sizes);
BENCHMARK(TimerFire)->Name("sched/timers/fire")->Apply(Sizes);
BENCHMARK(TimerChurn)->Name("sched/timers/churn")->Apply(Sizes);
BENCHMARK(FrameUpdate)->Name("sched/frame/update")->Arg(10000)->UseManualTime();
