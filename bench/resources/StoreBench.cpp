// Group "store": the on-demand store's lookups against a plain hash map of
// the same names, its start-up selection and archive matching over many
// entries, and small files fetched one after another from loopback nginx
// through the store against the same files fetched by bare downloads.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/threads/MagicThread.h"
#include "core/timers/IGetTime.h"
#include "core/timers/MainTimer.h"
#include "engine/files/AppFolders.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "resources/packs/Archive.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/MicroendStoreWriter.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/HttpFactory.h"
#include "tests/support/HttpServers.h"

namespace {

namespace fs = std::filesystem;
using BF::FileList;

// The lookup and start-up benchmarks fill a MicroendPack with generated records in memory, with a
// plain hash map of the same names as the lookup baseline. The fetch benchmarks share one nginx
// and its 1,000 files, and drive the downloads themselves by stepping the player until each file
// is done, one file at a time. MinOf adds the fastest repetition to the library's statistics,
// which needs more than one repetition to appear, and gives 0 for an empty set.
double MinOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
using BF::MicroendPack;

// The factor scatters the numbers so the names do not arrive in sorted order. The modulus is
// prime, so indexes below 1,000,003 give distinct names; index 127 gives 1,005,713 mod 1,000,003 =
// 5,710.
std::string NameOf(int64_t i) {
    return "Data/Config/table_" + std::to_string(i * 7919 % 1000003) + ".bytes";
}

struct Names {
    std::vector<std::string> names;
    explicit Names(int64_t n) {
        for (int64_t i = 0; i < n; ++i) names.push_back(NameOf(i));
    }
};

// The records describe files that are not written here: sizes cycle from 100 to 149 bytes and the
// index stands in as the CRC. The type decides how the store treats a record, Local for the find
// benchmarks and Server for the selection.
std::shared_ptr<MicroendPack> StoreOf(const Names& n, MicroendPack::Type type = MicroendPack::Type::Local) {
    auto store = std::make_shared<MicroendPack>();
    store->SetRoots("/tmp/duru-store-bench/", "http://127.0.0.1/");
    for (size_t i = 0; i < n.names.size(); ++i)
        store->SetRecord(n.names[i], type,
                         std::make_shared<const FileList::Info>(int32_t(100 + i % 50), uint32_t(i), 0, 0));
    return store;
}

void StoreFind(benchmark::State& state) {
    const Names n(state.range(0));
    auto store = StoreOf(n);
    size_t i = 0;
    for (auto _ : state) {
        int32_t offset = 0, length = 0;
        auto path = store->Find(n.names[i], offset, length);
        benchmark::DoNotOptimize(path);
        benchmark::DoNotOptimize(length);
        // The index wraps by comparison, which avoids a division in a loop this short. The view
        // lookup and the baseline step the same way, so this overhead is equal in all three.
        if (++i == n.names.size()) i = 0;
    }
}

// The view lookup: the path assembled in the store's own buffer.
void StoreFindView(benchmark::State& state) {
    const Names n(state.range(0));
    auto store = StoreOf(n);
    size_t i = 0;
    for (auto _ : state) {
        int32_t offset = 0, length = 0;
        auto path = store->FindView(n.names[i], offset, length);
        benchmark::DoNotOptimize(path);
        benchmark::DoNotOptimize(length);
        if (++i == n.names.size()) i = 0;
    }
}

// The baseline: the same names in a plain hash map.
void HashMapFind(benchmark::State& state) {
    const Names n(state.range(0));
    std::unordered_map<std::string, int32_t> map;
    // Names are copied into the map, and the lookups pass a ready std::string, so no key is built
    // inside the timed loop.
    for (size_t i = 0; i < n.names.size(); ++i) map.emplace(n.names[i], int32_t(i));
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(n.names[i]);
        benchmark::DoNotOptimize(it);
        if (++i == n.names.size()) i = 0;
    }
}

// Interleaved: store, its view lookup and the baseline at each size.
const bool kFindRegistered = [] {
    // This runs during static initialisation, before main. Benchmarks run in the order of
    // registration by default, so the three variants of one size run next to each other, where the
    // machine's state is most alike.
    for (int64_t n : {1000, 10000, 100000}) {
        benchmark::RegisterBenchmark("store/find", StoreFind)->Arg(n)->ComputeStatistics("min", MinOf);
        benchmark::RegisterBenchmark("store/find_view", StoreFindView)
            ->Arg(n)
            ->ComputeStatistics("min", MinOf);
        benchmark::RegisterBenchmark("store/find_baseline_hash_map", HashMapFind)
            ->Arg(n)
            ->ComputeStatistics("min", MinOf);
    }
    return true;
}();

void GetNeedFiles(benchmark::State& state) {
    const Names n(state.range(0));
    auto store = StoreOf(n, MicroendPack::Type::Server);
    for (auto _ : state) {
        std::vector<MicroendPack::ResRef> needs;
        // The vector is new in each iteration and its one allocation is timed, but reserving room
        // for every name avoids repeated growth while the store fills it.
        needs.reserve(n.names.size());
        benchmark::DoNotOptimize(store->GetNeedFiles(needs, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GetNeedFiles)
    ->ComputeStatistics("min", MinOf)
    ->Name("store/get_need_files")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

// Builds a pack of n small entries in its own temporary folder and keeps the names, sizes and CRCs
// needed to make store records that agree with it. The folder goes away with the object, so it
// must outlive the benchmark loop.
struct PackOf {
    std::string folder, file;
    std::vector<std::string> names;
    std::vector<uint32_t> crcs;
    explicit PackOf(int64_t n) {
        std::string t = (fs::temp_directory_path() / "duru-bench-store-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer and
        // not a constant path.
        folder = mkdtemp(t.data());
        file = folder + "/p.awb";
        std::vector<std::string> contents;
        std::string crcEntry;
        for (int64_t i = 0; i < n; ++i) {
            names.push_back(NameOf(i));
            contents.push_back("content " + std::to_string(i));
            BF::Crc32 c;
            c.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(contents.back().data()),
                                              contents.back().size()));
            crcs.push_back(c.Value());
            // Each CRC is stored as four bytes, lowest first: 0x12345678 becomes 78 56 34 12.
            for (int b = 0; b < 4; ++b) crcEntry.push_back(char((c.Value() >> (8 * b)) & 0xFF));
        }
        std::vector<BF::Archive::Item> items;
        auto stream = [](const std::string& s) {
            return rt::MakeRef<rt::MemoryStream>(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        };
        // The streams are made only after contents is complete. A growing vector moves its
        // strings, and a span taken earlier over a short one would point at its old place.
        for (int64_t i = 0; i < n; ++i) items.push_back({names[size_t(i)], stream(contents[size_t(i)])});
        // The checksum entry comes last and holds one value per entry before it, in the same
        // order, so 1,000 entries give 4,000 bytes. It has no checksum of its own.
        items.push_back({"crc32", stream(crcEntry)});
        std::vector<uint8_t> buffer(1 << 16);
        BF::Archive::Generate(file, items, buffer);
        sizes.resize(size_t(n));
        for (int64_t i = 0; i < n; ++i) sizes[size_t(i)] = int32_t(contents[size_t(i)].size());
    }
    ~PackOf() {
        // The error_code overload reports a failed removal through ec, where the other overload
        // would throw out of a destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::vector<int32_t> sizes;
};

void InitByArchive(benchmark::State& state) {
    const PackOf pack(state.range(0));
    for (auto _ : state) {
        // Building the store and its records is untimed. Each iteration needs a fresh store, or it
        // would start from what the previous InitByArchive left behind.
        state.PauseTiming();
        auto store = std::make_shared<MicroendPack>();
        store->SetRoots(pack.folder + "/store/", "http://127.0.0.1/");
        for (size_t i = 0; i < pack.names.size(); ++i)
            store->SetRecord(pack.names[i], MicroendPack::Type::Server,
                             std::make_shared<const FileList::Info>(pack.sizes[i], pack.crcs[i], 0, 0));
        std::vector<std::unique_ptr<BF::Archive>> archives;
        archives.push_back(std::make_unique<BF::Archive>(pack.file, 0));
        state.ResumeTiming();
        // Timing resumes before this call, so the result includes loading the archive's table as
        // well as matching it against the records.
        archives[0]->InitDefault();
        store->InitByArchive(archives, true);
        benchmark::DoNotOptimize(store->resList().Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(InitByArchive)
    ->ComputeStatistics("min", MinOf)
    ->Name("store/init_by_archive")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Small files from loopback nginx, one after another.

int64_t s_now = 0;
// Nothing here changes s_now, so the main timer sees a time that stands still. Real time reaches
// the player through the clock in Frames.
int64_t Now() {
    return s_now;
}

// One frame whose time is the real time since the last one, so the
// downloads' stall rule measures what really passed.
struct Frames {
    // The clock is declared before the player because members are built in this order and the
    // player's initialiser uses it.
    engine::ManualClock clock;
    engine::Player player{clock};
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    int64_t count = 0;
    void Step() {
        const auto now = std::chrono::steady_clock::now();
        // The clock must advance before the player steps, so that the frame sees the time that led
        // up to it. The first step counts from the construction of Frames.
        clock.Advance(std::chrono::duration<double>(now - last).count());
        last = now;
        player.Step();
        ++count;
    }
};
// This is the limit for one file, not for the whole pass, so a stalled download ends the run
// instead of hanging it.
constexpr auto kFileLimit = std::chrono::seconds(30);

struct Fetched {
    std::unique_ptr<testsupport::Nginx> nginx;
    std::string root;
    FileList list;
    static constexpr int kFiles = 1000;
    Fetched() {
        engine::EngineLog::SetConsole(false);
        nginx = std::make_unique<testsupport::Nginx>();
        std::string t = (fs::temp_directory_path() / "duru-bench-fetch-XXXXXX").string();
        root = mkdtemp(t.data());
        engine::AppFolders::SetRoot(root);
        // Sizes run from 512 to 1,023 bytes, each file filled with one letter: file 600 has 600
        // bytes of 'c'. The writer also records each file in list, from which FetchThroughStore
        // takes its records.
        for (int i = 0; i < kFiles; ++i)
            BF::MicroendStoreWriter::WriteFile(nginx->root() + "/www/store",
                                               "Data/f" + std::to_string(i) + ".txt",
                                               std::string(512 + i % 512, char('a' + i % 26)), false, list);
    }
    ~Fetched() {
        nginx.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fetched& Served() {
    static Fetched f;
    return f;
}

void FetchThroughStore(benchmark::State& state) {
    // This test comes before Served(), whose constructor creates the nginx instance.
    if (!testsupport::Nginx::Binary()) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    Fetched& f = Served();
    auto frames = std::make_unique<Frames>();
    BF::MagicThread::CreateInstance();
    BF::MainTimer::CreateInstance();
    BF::MainTimer::Instance()->GetTime(std::make_shared<BF::TimeGet>(&Now));
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        // Emptying the store's folder makes each pass download its files again instead of finding
        // them on disk.
        fs::remove_all(f.root + "/store", ec);
        auto store = std::make_shared<MicroendPack>();
        store->SetRoots(f.root + "/store/", f.nginx->url("store/"));
        f.list.fileToCrc32.ForEach([&](const std::string& n, const FileList::InfoRef& i) {
            store->SetRecord(n, MicroendPack::Type::Server, i);
        });
        state.ResumeTiming();
        for (int i = 0; i < Fetched::kFiles && !failed; ++i) {
            bool done = false;
            // The callback sets done only when it is given a path. If the file is not available,
            // done stays false and the frames run on until the time limit.
            store->Find("Data/f" + std::to_string(i) + ".txt",
                        [&](const std::optional<std::string>& p, int32_t, int32_t) { done = p.has_value(); });
            const auto limit = std::chrono::steady_clock::now() + kFileLimit;
            while (!done && std::chrono::steady_clock::now() < limit) frames->Step();
            // A failure ends the inner loop and, through its condition, keeps later passes from
            // fetching anything.
            failed = !done;
        }
        store->SaveFileListNow();  // the one list save of the burst
    }
    if (failed) state.SkipWithError("a file did not arrive");
    MicroendPack::ResetNetCheck();
    // The instances are released in the reverse order of their creation, after the last store of
    // the loop is gone, and then one more frame runs.
    BF::MainTimer::ReleaseInstance();
    BF::MagicThread::ReleaseInstance();
    frames->Step();
    // The closing frame is part of the count, so 2,000 frames spent on one pass of 1,000 files
    // show as 2.001.
    state.counters["frames_per_file"] = double(frames->count) / double(state.iterations()) / Fetched::kFiles;
    state.SetItemsProcessed(state.iterations() * Fetched::kFiles);
}

// The baseline: the same files by bare downloads, polled once a frame.
void FetchByDownloads(benchmark::State& state) {
    if (!testsupport::Nginx::Binary()) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    Fetched& f = Served();
    auto frames = std::make_unique<Frames>();
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(f.root + "/plain", ec);
        // The target folder is made outside the timing, so this baseline measures the downloads
        // and not the folder setup.
        fs::create_directories(f.root + "/plain/Data", ec);
        state.ResumeTiming();
        for (int i = 0; i < Fetched::kFiles && !failed; ++i) {
            const std::string name = "Data/f" + std::to_string(i) + ".txt";
            auto d = BF::HttpFactory::Down(f.nginx->url("store/" + name), f.root + "/plain/" + name, 0, true);
            const auto limit = std::chrono::steady_clock::now() + kFileLimit;
            while (!d->isDone() && std::chrono::steady_clock::now() < limit) frames->Step();
            // A download counts as failed when it ran into the time limit or finished with an
            // error. The flag is read before OnDispose, which runs in either case.
            failed = !d->isDone() || d->error().has_value();
            d->OnDispose();
        }
    }
    if (failed) state.SkipWithError("a download failed");
    state.counters["frames_per_file"] = double(frames->count) / double(state.iterations()) / Fetched::kFiles;
    state.SetItemsProcessed(state.iterations() * Fetched::kFiles);
}

// One iteration already fetches 1,000 files, so the count is fixed and the library does not repeat
// the pass to fill its minimum time. Real time is used because much of a fetch is waiting, which
// CPU time would leave out.
BENCHMARK(FetchThroughStore)
    ->ComputeStatistics("min", MinOf)
    ->Name("store/fetch_1000_small_files")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FetchByDownloads)
    ->ComputeStatistics("min", MinOf)
    ->Name("store/fetch_1000_small_files_baseline_downloads")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
