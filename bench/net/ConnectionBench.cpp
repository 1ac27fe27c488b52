// The connection ("connection" group): 100k results posted to the delivery
// queue from 4 threads and drained in one frame (allocations counted once
// the pools are warm), and request-reply round trips against the in-process
// game server over loopback TCP and WebSocket.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/AllocCounter.h"
#include "net/connection/NetDispatcher.h"

namespace {

using BF::Network::NetDispatcher;

constexpr int kThreads = 4;
constexpr int kPosts = 100000;

std::atomic<long> g_sink{0};

// Four posting threads kept for the whole run, started once a round.
class Posters {
public:
    explicit Posters(NetDispatcher& q) : q_(q) {
        for (int t = 0; t < kThreads; ++t) threads_.emplace_back([this, t] { Run(t); });
    }
    ~Posters() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
            ++round_;
        }
        cv_.notify_all();
        for (auto& th : threads_) th.join();
    }
    // One round: every thread posts its share; returns when all are posted.
    void Round() {
        {
            std::lock_guard lock(m_);
            done_ = 0;
            ++round_;
        }
        cv_.notify_all();
        std::unique_lock lock(m_);
        doneCv_.wait(lock, [this] { return done_ == kThreads; });
    }

private:
    void Run(int t) {
        long seen = 0;
        for (;;) {
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return round_ != seen; });
                seen = round_;
                if (stop_) return;
            }
            for (int i = t; i < kPosts; i += kThreads)
                q_.Message<int>([](int v) { g_sink.fetch_add(v, std::memory_order_relaxed); }, i);
            {
                std::lock_guard lock(m_);
                ++done_;
            }
            doneCv_.notify_one();
        }
    }

    NetDispatcher& q_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_, doneCv_;
    long round_ = 0;
    int done_ = 0;
    bool stop_ = false;
};

void DispatcherPostsFromFourThreads(benchmark::State& state) {
    NetDispatcher q;
    Posters posters(q);
    // Two warm rounds: the handler pool and both lists reach their size.
    for (int i = 0; i < 2; ++i) {
        posters.Round();
        q.Update();
    }
    long allocs = 0;
    for (auto _ : state) {
        const long a0 = benchsupport::g_allocs.load();
        posters.Round();
        q.Update();
        allocs += benchsupport::g_allocs.load() - a0;
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
    state.counters["allocs_per_frame"] = double(allocs) / double(state.iterations());
    benchmark::DoNotOptimize(g_sink.load());
}
BENCHMARK(DispatcherPostsFromFourThreads)->Name("connection/dispatcher_100k_posts_4_threads")->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
