// The threaded writer at its memory cap: a ring of a few records, a small
// long-text allowance and eight producers, so that callers wait for room all
// the time. Nothing may be lost, reordered within a producer, or left waiting.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "core/log/Logger.h"
#include "core/log/Logger_Thread.h"
#include "engine/log/EngineLog.h"

namespace fs = std::filesystem;
using engine::LogType;

namespace {

constexpr int kProducers = 8;
const Logger_Thread::Limits kSmall{16, 2048};

// The length of producer w's entry n: mostly short, every 7th past the kept
// text size, every 101st larger than the whole long-text allowance.
size_t PayloadSize(int w, int n) {
    if (n % 101 == 50) return 3000 + size_t(w);
    if (n % 7 == 3) return 300 + size_t(n % 500);
    return size_t(n % 40);
}

// The records of a log file, without its six head lines.
std::vector<std::string> Records(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string body = s.str();
    size_t pos = 0;
    for (int line = 0; line < 6 && pos != std::string::npos; ++line) {
        pos = body.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    std::vector<std::string> out;
    while (pos != std::string::npos && pos < body.size()) {
        size_t end = body.find("\r\n", pos);
        if (end == std::string::npos) end = body.size();
        out.push_back(body.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// Checks each record "... w{w} n{n} {payload}" and that every producer's
// entries follow on without a gap from where they stopped in earlier files.
// Returns the number of records.
size_t CheckSequence(const std::vector<std::string>& records, std::vector<int>& next) {
    for (const std::string& rec : records) {
        const size_t at = rec.find(" w");
        int w = -1, n = -1, used = 0;
        if (at == std::string::npos || std::sscanf(rec.c_str() + at, " w%d n%d %n", &w, &n, &used) != 2 || w < 0 ||
            w >= kProducers) {
            ADD_FAILURE() << "malformed record: " << rec.substr(0, 80);
            return 0;
        }
        if (n != next[w]) {
            ADD_FAILURE() << "producer " << w << ": entry " << n << " where " << next[w] << " was due";
            return 0;
        }
        const std::string payload = rec.substr(at + size_t(used));
        if (payload != std::string(PayloadSize(w, n), char('a' + w))) {
            ADD_FAILURE() << "producer " << w << " entry " << n << ": payload of " << payload.size() << " bytes";
            return 0;
        }
        ++next[w];
    }
    return records.size();
}

class LogRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/logring-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        engine::EngineLog::SetConsole(false);
    }
    void TearDown() override {
        Logger::Set(nullptr);
        engine::EngineLog::SetConsole(true);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Runs kProducers threads that each make up to `each` entries through
    // `log(w, n, payload)`; `during` runs on this thread meanwhile.
    template <class LogFn, class During>
    void Flood(int each, LogFn log, During during) {
        std::vector<std::thread> threads;
        for (int w = 0; w < kProducers; ++w)
            threads.emplace_back([w, each, &log] {
                for (int n = 0; n < each; ++n) log(w, n, std::string(PayloadSize(w, n), char('a' + w)));
            });
        during();
        for (auto& t : threads) t.join();
    }
    fs::path root_;
};

}  // namespace

TEST_F(LogRingTest, EightProducersAtTheCapLoseNothingAndKeepTheirOrder) {
    testsupport::Watchdog dog(std::chrono::seconds(120));
    constexpr int kEach = 5000;
    const fs::path path = root_ / "cap.log";
    Logger_Thread writer(path.string(), false, kSmall);
    ASSERT_TRUE(writer.HasThread());
    // The memory the ring holds: its records with their kept text buffers
    // (at most twice the kept size while a record is being filled), and the
    // long texts queued, at most the allowance or one larger entry.
    const size_t bound = kSmall.records * (128 + 2 * Logger_Thread::kKeptText + 1) + 2 * (kSmall.longText + 3100);
    std::atomic<bool> done{false};
    size_t peakBytes = 0;
    std::thread monitor([&] {
        while (!done.load()) {
            peakBytes = std::max(peakBytes, writer.PoolBytes());
            std::this_thread::yield();
        }
    });
    Flood(
        kEach,
        [&](int w, int n, const std::string& payload) {
            const rt::FormatArg args[] = {rt::FormatArg(w), rt::FormatArg(n), rt::FormatArg(payload)};
            if (n % 2)
                writer.LogInfo(LogType::Log, "w{0} n{1} {2}", args);
            else
                writer.LogInfo(LogType::Warning, "w" + std::to_string(w) + " n" + std::to_string(n) + " " + payload);
        },
        [] {});
    writer.Release();
    done = true;
    monitor.join();

    EXPECT_GT(writer.FullWaits(), 0u) << "the producers never reached the cap";
    // The largest entry: a 3007-byte payload behind "w7 n4999 ".
    EXPECT_LE(writer.PeakLongText(), std::max<size_t>(kSmall.longText, 3016)) << "long texts went past the allowance";
    EXPECT_LE(peakBytes, bound);
    std::vector<int> next(kProducers, 0);
    EXPECT_EQ(CheckSequence(Records(path), next), size_t(kProducers) * kEach);
}

// Restarts while the producers are held at the cap: entries refused by the
// writer being released go on to the one installed, so every entry reaches
// exactly one file and each producer's entries run on from file to file.
TEST_F(LogRingTest, RestartsAtTheCapLoseNothing) {
    testsupport::Watchdog dog(std::chrono::seconds(120));
    constexpr int kEach = 4000, kRestarts = 12;
    std::vector<fs::path> files;
    std::vector<std::shared_ptr<Logger_RunningThread>> writers;
    auto install = [&] {
        files.push_back(root_ / ("r" + std::to_string(files.size()) + ".log"));
        writers.push_back(std::make_shared<Logger_RunningThread>(files.back().string(), false, kSmall));
        Logger::Set(writers.back());
        if (writers.size() > 1) writers[writers.size() - 2]->Release();
    };
    install();
    std::atomic<int> made{0};
    Flood(
        kEach,
        [&](int w, int n, const std::string& payload) {
            Logger::LogDebug("w{0} n{1} {2}", w, n, payload);
            made.fetch_add(1);
        },
        [&] {
            for (int r = 0; r < kRestarts; ++r) {
                const int at = made.load();
                while (made.load() < at + 1000 && made.load() < kProducers * kEach) std::this_thread::yield();
                install();
            }
        });
    writers.back()->Release();

    size_t full = 0;
    for (auto& w : writers) full += w->FullWaits();
    EXPECT_GT(full, 0u) << "the producers never reached the cap";
    std::vector<int> next(kProducers, 0);
    size_t total = 0;
    for (const fs::path& f : files) total += CheckSequence(Records(f), next);
    EXPECT_EQ(total, size_t(kProducers) * kEach);
}

// A writer whose file fails while callers wait for room lets them all go.
TEST_F(LogRingTest, AFailedFileLetsWaitingProducersGo) {
    testsupport::Watchdog dog(std::chrono::seconds(60));
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    Logger_Thread writer((root_ / "full.log").string(), false, kSmall);
    Flood(
        3000, [&](int w, int n, const std::string& p) { writer.LogInfo(LogType::Log, "w" + std::to_string(w + n) + p); },
        [] {});
    // The producers are through; the writer may still be letting its file go.
    while (!writer.IsThreadEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_LE(fs::file_size(root_ / "full.log"), 64u * 1024);
    writer.Release();
}
