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

#include "app/host/App.h"
#include "bench/support/AllocCounter.h"
#include "bench/support/BenchFolder.h"
#include "core/threads/MsgDispatcher.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgr.h"
#include "core/timers/TimerMgrObj.h"
#include "devserver/GameServer.h"
#include "engine/files/AppFolders.h"
#include "net/connection/LoginSocket.h"
#include "net/connection/NetDispatcher.h"
#include "net/connection/NetMgr.h"

namespace {

using BF::Network::NetDispatcher;

constexpr int kThreads = 4;
// Divides evenly among the four threads, 25,000 posts each. The item count of the benchmark relies
// on the whole number being posted in every round.
constexpr int kPosts = 100000;

// Gives the posted handlers an effect the compiler has to keep. Relaxed order is enough, since
// nothing else is read on the strength of this sum.
std::atomic<long> g_sink{0};

// Four posting threads kept for the whole run, started once a round.
class Posters {
public:
    // The threads start in the constructor body, when the mutex, the conditions and the counters
    // declared after threads_ already exist. The queue is held by reference and must outlive this
    // object.
    explicit Posters(NetDispatcher& q) : q_(q) {
        for (int t = 0; t < kThreads; ++t) threads_.emplace_back([this, t] { Run(t); });
    }
    ~Posters() {
        {
            std::lock_guard lock(m_);
            // Run waits for round_ to change, not for stop_, so the round has to be raised as well
            // or the threads would sleep on and join would never return.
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
            // Reset under the same lock that opens the round, so no thread can report itself done
            // before the count is back at zero.
            done_ = 0;
            ++round_;
        }
        cv_.notify_all();
        std::unique_lock lock(m_);
        doneCv_.wait(lock, [this] { return done_ == kThreads; });
    }

private:
    void Run(int t) {
        // Equals the initial round_, so a thread that gets going only after the first Round call
        // still sees 1 against 0 and takes part. No later round can be missed, because Round waits
        // for all four threads.
        long seen = 0;
        for (;;) {
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return round_ != seen; });
                seen = round_;
                if (stop_) return;
            }
            // Each thread steps by four from its own index: thread 1 posts 1, 5, 9 and so on up to
            // 99,997. Together they post each value from 0 to 99,999 once.
            for (int i = t; i < kPosts; i += kThreads)
                q_.Message<int>([](int v) { g_sink.fetch_add(v, std::memory_order_relaxed); }, i);
            {
                std::lock_guard lock(m_);
                ++done_;
            }
            // Only the thread inside Round waits here, so one wake-up is enough; its condition
            // sends it back to sleep until the fourth thread is done.
            doneCv_.notify_one();
        }
    }

    NetDispatcher& q_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_, doneCv_;
    // round_, done_ and stop_ are read and written under m_ only.
    long round_ = 0;
    int done_ = 0;
    bool stop_ = false;
};

void DispatcherPostsFromFourThreads(benchmark::State& state) {
    // Declared before posters, so it is destroyed after the posting threads have been joined.
    NetDispatcher q;
    Posters posters(q);
    // Two warm rounds: the handler pool and both lists reach their size.
    for (int i = 0; i < 2; ++i) {
        posters.Round();
        q.Update();
    }
    long allocs = 0;
    for (auto _ : state) {
        // The window spans posting and draining, so allocations on the four threads count as well
        // as those of Update.
        const long a0 = benchsupport::g_allocs.load();
        posters.Round();
        q.Update();
        allocs += benchsupport::g_allocs.load() - a0;
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
    state.counters["allocs_per_frame"] = double(allocs) / double(state.iterations());
    benchmark::DoNotOptimize(g_sink.load());
}
// Wall-clock time is used because the posting happens on other threads, whose work this thread's
// CPU time would not show.
BENCHMARK(DispatcherPostsFromFourThreads)->Name("connection/dispatcher_100k_posts_4_threads")->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------
// Round trips: one request at a time against the in-process game server,
// the application's frame loop running until its reply has been delivered.


namespace {

void RoundTrips(benchmark::State& state, bool webSocket) {
    engine::AppFolders::SetRoot(bench::Folder());
    devserver::GameOptions o;
    // These numbers are repeated in the LoginSocket settings below, and the two sides must agree:
    // system module 1 with commands 1 and 2, and account module 2.
    o.catalogue.systemModule = 1;
    o.catalogue.md5Command = 1;
    o.catalogue.requestCommand = 2;
    o.catalogue.accountModule = 2;
    // Answers module 2, command 5 with the number 5; the timed loop sends exactly this pair.
    devserver::GameRule rule;
    rule.module = 2;
    rule.cmd = 5;
    rule.reply = nlohmann::json(5);
    o.script.rules.push_back(rule);
    o.log = [](const std::string&) {};
    devserver::GameServer server(std::move(o));
    if (!server.Start()) {
        state.SkipWithError("the game server did not start");
        return;
    }

    BF::App app;
    app.mainTimer(std::make_shared<BF::TimerMgr>());
    app.mainDispatcher(std::make_shared<BF::MsgDispatcher>());
    BF::TimerMgrObj::CreateInstance();
    app.frameMgr(BF::TimerMgrObj::Instance());
    auto queue = std::make_shared<BF::Network::NetDispatcher>();
    app.netDispatcher(queue);
    auto mgr = std::make_shared<BF::Network::NetMgr>(queue);
    mgr->OnRecMessage = [](BF::Network::NetMgr::IHandler& h, BF::Network::Packet& p) { h.Invoke(p); };
    auto login = std::make_shared<BF::Network::LoginSocket>(mgr, queue);
    login->SystemModule_MODULE(1);
    login->SystemModule_MD5_DESCRIPTION(1);
    login->SystemModule_REQUEST_DESCRIPTION(2);
    login->AccountModule_MODULE(2);
    login->OnNetOffline([] {});
    // One turn of the application: the clock first, so that timers see the current time, then the
    // two update steps. Connecting and waiting for replies both depend on this being called again
    // and again.
    auto frame = [&app] {
        BF::TimeReal::Update();
        app.Update();
        app.LateUpdate();
    };

    // -1 means no answer yet; the callback turns it into 0 for a failure or 1 for success.
    int connected = -1;
    frame();  // the clocks read now before the connect timer is set
    login->Connect(webSocket ? server.wsUrl() : server.tcpAddress(), 10, [&](bool ok) { connected = ok; });
    // Gives up after 100,000 frames without a result. Yielding lets other threads run between
    // frames.
    for (int i = 0; i < 100000 && connected < 0; ++i) {
        frame();
        std::this_thread::yield();
    }
    if (connected != 1) {
        state.SkipWithError(("no connection to the game server: result " + std::to_string(connected) + " state " + std::to_string(int(login->state()))).c_str());
    } else {
        for (auto _ : state) {
            // The callback holds a reference to this local, which stays alive because the pass
            // does not end before the flag is set.
            bool replied = false;
            login->SendRequest(2, 5, rt::Object(int32_t(1)), rt::TypeOf<int32_t>(),
                               [&replied](const rt::Object&) { replied = true; });
            while (!replied) frame();
        }
        state.SetItemsProcessed(state.iterations());
    }
    // The client closes its connection before the server it talks to is stopped.
    login->Close();
    server.Stop();
    BF::TimerMgrObj::ReleaseInstance();
}

void TcpRoundTrips(benchmark::State& state) { RoundTrips(state, false); }
void WebSocketRoundTrips(benchmark::State& state) { RoundTrips(state, true); }
BENCHMARK(TcpRoundTrips)->Name("connection/round_trips_tcp")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WebSocketRoundTrips)->Name("connection/round_trips_ws")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
