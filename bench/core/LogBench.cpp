// Producer-side cost of the log: entries queued through Log into the threaded
// file writer, from one and from eight producer threads, and the latency of a
// single entry (p50/p99). After each run the writer is released, which writes
// out the queue; the number of records in the file is checked against the
// number of entries made ("lost" must be 0). Also the memory the writer keeps
// after a burst.
//
// log/ring/... and log/plain/... run the writer side by side with a plain
// baseline, a mutex and condition-variable queue (std::deque) drained by one
// thread that writes the same records: sustained entries per second until
// everything is written, enqueue latency p50/p99/p999 with 1, 4 and 8
// producers, the most memory each queue held (queue_MB), peak resident
// memory and heap allocations per entry. The ring's rows carry their ratio to
// the baseline row run just before. log/md5_* time one MD5 per call in its
// text form and in its fixed-array form, with the allocations per call.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/log/Log.h"
#include "core/log/LoggerFormat.h"
#include "core/log/Logger.h"
#include "core/log/LoggerCreate.h"
#include "core/log/Logger_Thread.h"
#include "core/util/Md5.h"
#include "engine/files/AppFolders.h"
#include "runtime/DateTime.h"
#include "runtime/ThreadId.h"

namespace fs = std::filesystem;

namespace {

// A scratch application root for the run, removed when the program ends.
struct ScratchRoot {
    fs::path path;
    ScratchRoot() {
        char tmpl[] = "/tmp/logbench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        path = made ? fs::path(made) : fs::temp_directory_path() / "logbench";
    }
    ~ScratchRoot() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

fs::path BenchRoot() {
    static const ScratchRoot root;
    return root.path;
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

// Memory the writer keeps after a burst of 10^6 entries: its ring of
// Logger_Thread::kPoolMax records and the text buffers they keep
// (pool_bytes).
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

// [SECTION] Side by side with a plain queue

// The baseline: a mutex and condition-variable queue without a bound, one
// writer thread that swaps the queue out and writes it in 64 KiB chunks.
class PlainQueue {
public:
    explicit PlainQueue(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~PlainQueue() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
        std::fclose(file_);
    }
    void Log(engine::LogType level, std::string_view format, rt::FormatArgs args) {
        Logger::LogData d;
        Logger::ComposeInto(d.text, format, args);
        d.level = level;
        d.time = rt::DateTime::Now();
        d.threadid = rt::CurrentThreadId();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(d));
            peak_ = std::max(peak_, queue_.size());
        }
        cv_.notify_one();
    }
    // The most memory the queue held: its records and their text buffers
    // (texts of these rows take one 32-byte heap block each).
    size_t PeakBytes() {
        std::lock_guard lock(mutex_);
        return peak_ * (sizeof(Logger::LogData) + 32);
    }

private:
    void Run() {
        std::deque<Logger::LogData> batch;
        std::string buffer;
        std::unique_lock lock(mutex_);
        while (true) {
            cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty() && stop_) break;
            batch.swap(queue_);
            lock.unlock();
            for (const Logger::LogData& d : batch) {
                logger_format::AppendRecord(buffer, d);
                if (buffer.size() >= 64 * 1024) {
                    std::fwrite(buffer.data(), 1, buffer.size(), file_);
                    buffer.clear();
                }
            }
            std::fwrite(buffer.data(), 1, buffer.size(), file_);
            buffer.clear();
            batch.clear();
            lock.lock();
        }
    }
    std::FILE* file_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Logger::LogData> queue_;
    size_t peak_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

// The ring behind the same face.
class Ring {
public:
    explicit Ring(const std::string& path) : writer_(path, false) {}
    void Log(engine::LogType level, std::string_view format, rt::FormatArgs args) {
        writer_.LogInfo(level, format, args);
    }
    Logger_Thread& writer() { return writer_; }

private:
    Logger_Thread writer_;
};

// Peak resident memory since the last reset, in MB (Linux: VmHWM). Memory an
// earlier row freed but the allocator kept counts too, so queue_MB (what the
// queue itself held at most) is the figure to compare.
// Memory freed by earlier rows goes back to the system first.
void ResetPeakRss() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakRssMB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

int64_t CountRecords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int64_t n = 0;
    while (std::getline(in, line))
        if (line.rfind("tid:", 0) == 0) ++n;
    return n;
}

// Results of the baseline rows, by producer count, for the ratios.
std::map<std::pair<std::string, int>, double> g_plain;

struct RunResult {
    double seconds = 0;  // until everything is written
    std::vector<float> latency;  // ns per entry, when measured
    long allocs = 0;
    double peakMB = 0;
    int64_t written = 0;
    size_t fullWaits = 0;
    size_t queueBytes = 0;  // the most the queue held
};

// `producers` threads make `each` entries; with `timed` each entry is timed.
template <class Q>
RunResult RunQueue(int producers, int each, bool timed) {
    const std::string path = (BenchRoot() / "side.log").string();
    RunResult r;
    ResetPeakRss();
    std::vector<std::vector<float>> lat(static_cast<size_t>(producers));
    for (auto& v : lat) v.reserve(timed ? size_t(each) : 0);
    const long allocs0 = benchsupport::g_allocs.load();
    const auto t0 = std::chrono::steady_clock::now();
    {
        Q q(path);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] {
                ready.fetch_add(1);
                while (ready.load() < producers) {
                }
                std::vector<float>& mine = lat[size_t(p)];
                for (int i = 0; i < each; ++i) {
                    const rt::FormatArg args[] = {rt::FormatArg(i), rt::FormatArg(42)};
                    if (timed) {
                        const auto a = std::chrono::steady_clock::now();
                        q.Log(engine::LogType::Log, "player {0} moved to {1}", args);
                        const auto b = std::chrono::steady_clock::now();
                        mine.push_back(float(std::chrono::duration<double, std::nano>(b - a).count()));
                    } else {
                        q.Log(engine::LogType::Log, "player {0} moved to {1}", args);
                    }
                }
            });
        for (auto& t : threads) t.join();
        if constexpr (std::is_same_v<Q, Ring>) {
            r.fullWaits = q.writer().FullWaits();
            r.queueBytes = q.writer().PoolBytes();  // fixed records and the text buffers they kept
            q.writer().Release();
        } else {
            // The peak is known once everything was queued; the queue drains on.
            r.queueBytes = q.PeakBytes();
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.allocs = benchsupport::g_allocs.load() - allocs0;
    r.peakMB = PeakRssMB();
    r.written = CountRecords(path);
    for (auto& v : lat) r.latency.insert(r.latency.end(), v.begin(), v.end());
    std::sort(r.latency.begin(), r.latency.end());
    return r;
}

double Quantile(const std::vector<float>& sorted, double q) {
    return sorted.empty() ? 0.0 : double(sorted[size_t(q * double(sorted.size() - 1))]);
}

template <class Q>
void Sustained(benchmark::State& state, int producers) {
    const int each = 2'000'000 / producers;
    RunResult r;
    for (auto _ : state) {
        r = RunQueue<Q>(producers, each, false);
        state.SetIterationTime(r.seconds);
    }
    const double total = double(producers) * each;
    const double rate = total / r.seconds;
    state.counters["entries_per_s"] = rate;
    state.counters["lost"] = total - double(r.written);
    state.counters["peak_rss_MB"] = r.peakMB;
    state.counters["queue_MB"] = double(r.queueBytes) / (1 << 20);
    state.counters["allocs_per_entry"] = double(r.allocs) / total;
    if constexpr (std::is_same_v<Q, Ring>) {
        state.counters["full_waits"] = double(r.fullWaits);
        if (auto it = g_plain.find({"rate", producers}); it != g_plain.end())
            state.counters["rate_x_baseline"] = rate / it->second;
    } else {
        g_plain[{"rate", producers}] = rate;
    }
}

template <class Q>
void Latencies(benchmark::State& state, int producers) {
    const int each = 200'000;
    RunResult r;
    for (auto _ : state) {
        r = RunQueue<Q>(producers, each, true);
        state.SetIterationTime(r.seconds);
    }
    const double p99 = Quantile(r.latency, 0.99);
    state.counters["p50_ns"] = Quantile(r.latency, 0.50);
    state.counters["p99_ns"] = p99;
    state.counters["p999_ns"] = Quantile(r.latency, 0.999);
    state.counters["peak_rss_MB"] = r.peakMB;
    state.counters["queue_MB"] = double(r.queueBytes) / (1 << 20);
    state.counters["lost"] = double(producers) * each - double(r.written);
    if constexpr (std::is_same_v<Q, Ring>) {
        state.counters["full_waits"] = double(r.fullWaits);
        if (auto it = g_plain.find({"p99", producers}); it != g_plain.end() && p99 > 0)
            state.counters["p99_x_baseline"] = p99 / it->second;
    } else {
        g_plain[{"p99", producers}] = p99;
    }
}

// Baseline rows first for each producer count, so the ring's rows can give
// their ratio.
void SideBySide() {
    auto add = [](std::string name, int p, void (*fn)(benchmark::State&, int)) {
        benchmark::RegisterBenchmark((name + "/producers:" + std::to_string(p)).c_str(),
                                     [fn, p](benchmark::State& s) { fn(s, p); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (int p : {1, 4, 8}) {
        add("log/plain/sustained", p, Sustained<PlainQueue>);
        add("log/ring/sustained", p, Sustained<Ring>);
        add("log/plain/latency", p, Latencies<PlainQueue>);
        add("log/ring/latency", p, Latencies<Ring>);
    }
}
const int g_sideBySide = (SideBySide(), 0);

// [SECTION] Md5 per call: the text form and the fixed-array form, with the
// heap allocations each call makes.
void Md5Text(benchmark::State& state) {
    const std::vector<uint8_t> data(size_t(state.range(0)), 0x5a);
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) benchmark::DoNotOptimize(BF::Md5::GetMd5(data));
    state.counters["allocs_per_call"] = double(benchsupport::g_allocs.load() - before) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Md5Text)->Name("log/md5_text")->Arg(64)->Arg(4096);

void Md5Digest(benchmark::State& state) {
    const std::vector<uint8_t> data(size_t(state.range(0)), 0x5a);
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) benchmark::DoNotOptimize(BF::Md5::ToHex(BF::Md5::ComputeMd5(data)));
    state.counters["allocs_per_call"] = double(benchsupport::g_allocs.load() - before) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Md5Digest)->Name("log/md5_digest")->Arg(64)->Arg(4096);

}  // namespace
