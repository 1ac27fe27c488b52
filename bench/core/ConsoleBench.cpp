// The on-screen console's hand-in side: console/add/... hands in lines with
// AddText from 1 and 8 threads, console/baseline/... appends the same lines
// to a mutex-guarded vector; both emptied by the frame's taker every 256
// lines. console/readlist takes a batch of waiting lines into the shown list.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/console/ConsoleSelf.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"

namespace {

struct ConsoleWorld {
    engine::ManualClock clock;
    engine::Player player{clock};
    ConsoleWorld() {
        BF::ConsoleSelf::CreateInstance();
        player.Step();
    }
};

ConsoleWorld& World() {
    static ConsoleWorld w;
    return w;
}

const std::string kLine = "loaded 12 files from the update folder in 3.5 ms";

void Add(benchmark::State& state) {
    World();
    std::vector<std::string> taken;
    size_t n = 0;
    for (auto _ : state) {
        BF::ConsoleSelf::AddText(kLine);
        if ((++n & 255) == 0 && state.thread_index() == 0) {
            taken.clear();
            BF::ConsoleSelf::GetText(taken);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Add)->Name("console/add")->Threads(1)->Threads(8)->UseRealTime();

std::mutex gLock;
std::vector<std::string> gLines;

void Baseline(benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(gLock);
            gLines.push_back(kLine);
        }
        if ((++n & 255) == 0 && state.thread_index() == 0) {
            std::vector<std::string> taken;
            std::lock_guard lock(gLock);
            taken.swap(gLines);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Baseline)->Name("console/baseline")->Threads(1)->Threads(8)->UseRealTime();

// 10^4 lines handed in, then one ReadList: the waiting lines are kept to the
// last 60 as they come, so the take is bounded whatever was handed in.
void ReadList(benchmark::State& state) {
    World();
    BF::ConsoleSelf* console = BF::ConsoleSelf::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10000; ++i) BF::ConsoleSelf::AddText(kLine);
        state.ResumeTiming();
        console->ReadList();
        benchmark::DoNotOptimize(console->AllTextList.size());
    }
}
BENCHMARK(ReadList)->Name("console/readlist_1e4");

}  // namespace
