// Producer-side cost of the log: entries queued through Log into the threaded
// file writer, from one and from eight producer threads, and the latency of a
// single entry (p50/p99). After each run the writer is released, which writes
// out the queue; the number of records in the file is checked against the
// number of entries made ("lost" must be 0). Also the memory the writer keeps
// after a burst.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log/Log.h"
#include "core/log/Logger.h"
#include "core/log/LoggerCreate.h"
#include "core/log/Logger_Thread.h"
#include "engine/files/AppFolders.h"
#include "runtime/DateTime.h"

namespace fs = std::filesystem;

namespace {

fs::path BenchRoot() {
    static const fs::path root = [] {
        char tmpl[] = "/tmp/logbench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return fs::path(made ? made : "/tmp/logbench");
    }();
    return root;
}

void Start() {
    engine::AppFolders::SetRoot(BenchRoot().string());
    BF::LoggerCreate::Init();
}

// Releases the writer and counts the records it wrote.
int64_t StopAndCount() {
    const std::string path = Logger::file();
    BF::LoggerCreate::Release();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int64_t n = 0;
    while (std::getline(in, line))
        if (line.rfind("tid:", 0) == 0) ++n;
    return n;
}

std::atomic<int64_t> g_made{0};

void BM_Enqueue(benchmark::State& state) {
    if (state.thread_index() == 0) {
        g_made = 0;
        Start();
    }
    int64_t n = 0;
    for (auto _ : state) {
        Log::Debug("player {0} moved to {1}", n, 42);
        ++n;
    }
    g_made += n;
    state.SetItemsProcessed(n);
    if (state.thread_index() == 0) {
        // Other threads' counts arrive before the program moves on; wait for them.
        while (g_made.load() < n * state.threads()) {
        }
        const int64_t written = StopAndCount();
        state.counters["lost"] = static_cast<double>(g_made.load() - written);
    }
}
BENCHMARK(BM_Enqueue)->Name("log/enqueue")->Threads(1)->Threads(8)->UseRealTime();

void BM_EnqueueText(benchmark::State& state) {
    Start();
    for (auto _ : state) Log::Debug("a plain text entry without arguments");
    state.SetItemsProcessed(state.iterations());
    state.counters["lost"] = static_cast<double>(static_cast<int64_t>(state.iterations()) - StopAndCount());
}
BENCHMARK(BM_EnqueueText)->Name("log/enqueue_text");

// Latency of single entries, measured one by one. `warm` first fills the
// writer's record pool, as a running application has it after its first
// passes; without it every record and text is new memory.
void Latency(benchmark::State& state, bool warm) {
    Start();
    if (warm) {
        for (int i = 0; i < (1 << 20); ++i) Log::Debug("player {0} moved to {1}", i, 42);
        std::this_thread::sleep_for(std::chrono::milliseconds(450));  // two writer passes
    }
    std::vector<double> ns;
    ns.reserve(1 << 21);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Log::Debug("player {0} moved to {1}", 7, 42);
        auto t1 = std::chrono::steady_clock::now();
        if (ns.size() < ns.capacity())
            ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return ns.empty() ? 0.0 : ns[static_cast<size_t>(q * double(ns.size() - 1))]; };
    state.counters["p50_ns"] = at(0.50);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p999_ns"] = at(0.999);
    const int64_t made = static_cast<int64_t>(state.iterations()) + (warm ? (1 << 20) : 0);
    state.counters["lost"] = static_cast<double>(made - StopAndCount());
}
void BM_Latency(benchmark::State& state) {
    Latency(state, true);
}
void BM_LatencyCold(benchmark::State& state) {
    Latency(state, false);
}
BENCHMARK(BM_LatencyCold)->Name("log/latency_cold");
BENCHMARK(BM_Latency)->Name("log/latency");

// Memory the writer keeps after a burst of 10^6 entries: once the burst is
// written, its spare-record pool holds at most Logger_Thread::kPoolMax
// records (pool_bytes: their nodes and text buffers).
void BM_PoolAfterBurst(benchmark::State& state) {
    constexpr int kBurst = 1'000'000;
    size_t bytes = 0, records = 0;
    for (auto _ : state) {
        Logger_Thread writer((BenchRoot() / "burst" / "burst.log").string(), false);
        for (int i = 0; i < kBurst; ++i) writer.LogInfo(engine::LogType::Log, "player {0} moved to {1}, a burst entry");
        while (writer.QueuedCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!writer.IsEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bytes = writer.PoolBytes();
        records = writer.PoolCount();
        writer.Release();
    }
    state.counters["pool_bytes"] = static_cast<double>(bytes);
    state.counters["pool_records"] = static_cast<double>(records);
    state.counters["entries"] = kBurst;
}
BENCHMARK(BM_PoolAfterBurst)->Name("log/pool_after_burst")->Iterations(1)->Unit(benchmark::kMillisecond);

// The clock the writer stamps each entry with.
void BM_Now(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rt::DateTime::Now());
}
BENCHMARK(BM_Now)->Name("log/clock_now")->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
