// Group "update": a 256 MB download from the loopback update server into a
// file with CRC-32 on, polled by a frame loop paced at 60 Hz. Reports the
// throughput and the main thread's CPU time per frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "devserver/UpdateServer.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/web/WebRequest.h"
#include "resources/transfer/HttpFactory.h"

namespace {

namespace fs = std::filesystem;

// Owns a temporary folder with the 256 MiB file and the server that hands it out. Building it is
// slow, so the benchmark holds one for all its budgets.
struct Served {
    std::string folder;
    std::unique_ptr<devserver::UpdateServer> server;
    Served() {
        std::string t = (fs::temp_directory_path() / "duru-bench-dl-XXXXXX").string();
        folder = mkdtemp(t.data());
        fs::create_directories(folder + "/www");
        std::ofstream f(folder + "/www/big.bin", std::ios::binary);
        std::vector<uint8_t> block(1 << 20);
        uint32_t seed = 1;
        // A linear congruential generator with a fixed seed, so each run serves the same bytes.
        // The shift takes bits 16 to 23, because the low bits of such a generator repeat after
        // short periods.
        for (auto& b : block) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        for (int i = 0; i < 256; ++i) {
            // Writes the block's number, 0 to 255, into its first byte, so no two of the 256
            // blocks are equal.
            block[0] = uint8_t(i);
            f.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        }
        server = std::make_unique<devserver::UpdateServer>(devserver::Options{folder + "/www", 0, 600, 30});
        server->Start();
    }
    ~Served() {
        // The server goes first, since it serves files from the folder removed next.
        server.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// CPU time of the calling thread alone: sleeping and the work of other threads do not count.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The argument is the engine's poll budget in MiB (0: none).
void Download256MB(benchmark::State& state) {
    static Served served;
    // The budget is a static setting shared by the process, so it is saved here and put back after
    // the loop.
    const size_t budgetBefore = engine::WebRequest::pollBudgetBytes;
    engine::WebRequest::pollBudgetBytes = size_t(state.range(0)) << 20;
    const std::string target = served.folder + "/down/big.bin";
    const auto frame = std::chrono::microseconds(16667);
    int64_t frames = 0, bytes = 0;
    double cpu = 0, wall = 0, worstCpu = 0;
    for (auto _ : state) {
        std::error_code ec;
        // Each iteration starts with no target file left from the one before. On the first there
        // is nothing to remove, which is no error.
        fs::remove(target, ec);
        engine::ManualClock clock;
        engine::Player player(clock);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        auto d = BF::HttpFactory::Down(served.server->url("big.bin"), target, 0, true);
        while (!d->isDone()) {
            // The deadline moves on from the last deadline and not from the present time, so a
            // late frame is followed by a shorter sleep and the pace holds at 60 Hz on average.
            next += frame;
            std::this_thread::sleep_until(next);
            const double c0 = ThreadCpuSeconds();
            clock.Advance(1.0 / 60);
            player.Step();
            // Called for its cost, which belongs to the frame; the call in the loop condition
            // falls outside the measured span.
            d->isDone();
            const double used = ThreadCpuSeconds() - c0;
            cpu += used;
            worstCpu = std::max(worstCpu, used);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (d->error()) state.SkipWithError(d->error()->c_str());
        bytes += d->bytesDownloaded();
        benchmark::DoNotOptimize(d->crc32());
    }
    engine::WebRequest::pollBudgetBytes = budgetBefore;
    // Divides by 2^20, so the unit is MiB. The wall time includes the sleeps between frames.
    state.counters["MB/s"] = double(bytes) / (1 << 20) / wall;
    // A download done before its first frame leaves frames at 0, and the check avoids dividing by
    // it.
    state.counters["cpu_ms_per_frame"] = frames ? cpu / double(frames) * 1000 : 0;
    state.counters["worst_cpu_ms"] = worstCpu * 1000;
    state.counters["frames"] = double(frames) / double(state.iterations());
}
// Real time is used because this thread mostly sleeps, so its CPU time would say little about the
// download's length.
BENCHMARK(Download256MB)->Name("update/download_256MB_crc_60Hz")->ArgName("budget_MiB")
    ->Arg(2)->Arg(4)->Arg(8)->Arg(32)->Arg(0)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
