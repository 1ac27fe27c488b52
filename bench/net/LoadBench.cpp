// Load ("load" group): 10, 100 and 500 TCP connections against the in-process
// game server on loopback, each doing the digest handshake, a login and 100
// requests one after another (the next request goes when the reply is in).
// The clients are a bare epoll loop on two threads of their own, so the
// figures are the server's: requests a second over the request phase, the
// 50th and 99th percentile round trip, and the requests that got no reply
// (lost, which must stay 0). The per-request log line is off, as for any
// load run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "devserver/GameServer.h"
#include "devserver/tests/LoginBody.h"
#include "engine/files/AppFolders.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequests = 100;
constexpr int kClientThreads = 2;
// The same numbers stand in the JSON of LoadOptions; a change on one side needs the same change on
// the other.
constexpr int16_t kSystemModule = 1, kMd5Command = 1, kAccountModule = 2, kLoginCommand = 1,
                  kRequestCommand = 5;
// 1 + 4 + 8 + 8 + 2 + 2 bytes. The four length bytes in front are not part of it.
constexpr int kHeader = 25;  // byte 0, flags, serial, 8 zero bytes, command, module
// A whole run may take this long before the missing replies count as lost.
constexpr auto kRunBound = std::chrono::seconds(20);

// Writes the lowest bytes of v, highest first: 0x0102 in 2 bytes becomes 01 02.
void PutBE(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// One TCP frame: length, header, body.
std::vector<uint8_t> Frame(int16_t module, int16_t cmd, int64_t sn, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> b;
    // The length leaves out its own four bytes: a one-byte body gives 25 + 1 = 26, and the frame
    // takes 30 bytes on the wire.
    PutBE(b, uint32_t(kHeader + body.size()), 4);
    b.push_back(0);
    PutBE(b, 0, 4);
    PutBE(b, uint64_t(sn), 8);
    PutBE(b, 0, 8);
    // On the wire the command comes before the module, the reverse of the parameter order.
    PutBE(b, uint16_t(cmd), 2);
    PutBE(b, uint16_t(module), 2);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

using testsupport::LoginBody;

devserver::GameOptions LoadOptions() {
    devserver::GameOptions o;
    o.catalogue = devserver::GameCatalogue::FromJson(nlohmann::json::parse(R"({
        "system": {"module": 1, "md5": 1, "request": 2}, "account": {"module": 2},
        "types": [{"code": 10, "name": "load.LoginReq", "fields": ["account", "password", "time"]},
                  {"code": 11, "name": "load.LoginResp", "fields": ["result", "name", "token"]}]})"));
    o.script = devserver::GameScript::FromJson(nlohmann::json::parse(R"({"rules":[
        {"module":2,"cmd":1,"login":{"type":"LoginResp","refused":7}},
        {"module":2,"cmd":5,"reply":5}]})"));
    // The account and password must match those Next passes to LoginBody, or the logins would not
    // be accepted.
    o.accounts = devserver::GameAccount::FromJson(nlohmann::json::parse(
        R"({"accounts":[{"account":"load-acct","password":"load-pw","name":"Load"}]})"));
    o.logRequests = false;
    o.log = [](const std::string&) {};
    o.idleSeconds = 60;
    return o;
}

// Names the reply a connection is waiting for. A connection moves from left to right up to Done,
// and Read can put it in Failed at any step before that.
enum class Phase : uint8_t { Handshake, Login, Requests, Done, Failed };

// Belongs to one loop thread while the run lasts, so its fields need no lock.
struct Conn {
    int fd = -1;
    Phase phase = Phase::Handshake;
    // Serial of the last frame sent. Read acts only on a reply that carries this number, which
    // also keeps one request in flight at a time.
    int64_t sn = 0;
    int sent = 0;  // requests sent
    Clock::time_point at;
    // Received bytes that do not yet make a whole frame stay here between reads.
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    // Bytes of out already sent; the rest waits for the socket to become writable.
    size_t outAt = 0;
};

// Connections split over a few epoll loops; each loop drives its share to
// the end or to the bound.
class LoadClients {
public:
    LoadClients(uint16_t port, int count) : port_(port), conns_(size_t(count)) {}

    // Opens all connections one by one before the first thread starts, and returns false as soon
    // as one cannot be opened. Otherwise it blocks until both loops have ended, and only then are
    // the totals complete.
    bool Run() {
        for (auto& c : conns_) {
            if (!Open(c)) return false;
        }
        // Rounded up so that no connection is left over: 5 connections are split into 3 and 2.
        // With a single one, the limits below give the second thread an empty range.
        const size_t per = (conns_.size() + kClientThreads - 1) / kClientThreads;
        std::vector<std::thread> threads;
        // Both slots exist before the threads start, so each thread fills its own list without a
        // lock and the outer vector does not move.
        latencies_.assign(kClientThreads, {});
        for (int t = 0; t < kClientThreads; ++t) {
            const size_t from = std::min(conns_.size(), size_t(t) * per);
            const size_t to = std::min(conns_.size(), from + per);
            threads.emplace_back([this, t, from, to] { Loop(t, from, to); });
        }
        for (auto& th : threads) th.join();
        for (auto& c : conns_) ::close(c.fd);
        return true;
    }

    // Runs from the earliest login reply to the moment the last connection finished, taken over
    // both threads. Handshakes before that point are left out.
    double requestSeconds() const {
        return std::chrono::duration<double>(lastReply_.load() - firstRequest_.load()).count();
    }
    long replies() const { return replies_.load(); }
    // Counts against the full plan, so requests never sent by a failed or late connection are lost
    // as well: 100 connections with 9,998 replies give 2.
    long lost() const { return long(conns_.size()) * kRequests - replies_.load(); }
    int failed() const { return failed_.load(); }
    double clientCpuSeconds() const { return clientCpu_.load(); }
    // Joins the lists of both threads in rising order, because Load picks its percentiles by
    // position.
    std::vector<double> Latencies() const {
        std::vector<double> all;
        for (auto& l : latencies_) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    bool Open(Conn& c) {
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (c.fd < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connects while the socket still blocks, so the result is known at once. The socket is
        // made non-blocking only afterwards, which the edge-triggered loop needs in order to read
        // until nothing is left.
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        // Turns off the delay that gathers small writes, which would otherwise show up in the
        // round-trip times.
        int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
        c.in.reserve(256);
        return true;
    }

    // Replaces the earlier frame outright. The next frame is sent only once the reply to the
    // previous one has come, so no unsent rest is expected.
    void Send(Conn& c, std::vector<uint8_t> frame) {
        c.out = std::move(frame);
        c.outAt = 0;
        Flush(c);
    }
    void Flush(Conn& c) {
        while (c.outAt < c.out.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error code; without it the
            // signal could end the whole process.
            const ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
            if (n <= 0) return;  // EAGAIN: the rest goes on the next wake-up
            c.outAt += size_t(n);
        }
    }

    // Handles the arrival of the awaited reply: records it according to the phase, then sends what
    // comes next. Read calls it after matching the serial.
    void Next(Conn& c, std::vector<double>& lat) {
        const auto now = Clock::now();
        switch (c.phase) {
            case Phase::Handshake:
                c.phase = Phase::Login;
                // The login takes serial 1, so the hundred requests that follow carry 2 to 101.
                Send(c, Frame(kAccountModule, kLoginCommand, ++c.sn, LoginBody("load-acct", "load-pw")));
                return;
            case Phase::Login: {
                c.phase = Phase::Requests;
                // Keeps the earliest time across both threads. A failed exchange reloads first, so
                // the loop ends once this time is stored or an earlier one is found there.
                auto first = firstRequest_.load();
                while (now < first && !firstRequest_.compare_exchange_weak(first, now)) {
                }
                break;
            }
            case Phase::Requests:
                lat.push_back(std::chrono::duration<double, std::micro>(now - c.at).count());
                replies_.fetch_add(1, std::memory_order_relaxed);
                break;
            default:
                return;
        }
        // Zero when the login reply arrives, so the first request goes out. It reaches 100 with
        // the last request, and the reply to that one ends the connection.
        if (c.sent == kRequests) {
            c.phase = Phase::Done;
            // The mirror image of firstRequest_: the latest finishing time wins.
            auto last = lastReply_.load();
            while (now > last && !lastReply_.compare_exchange_weak(last, now)) {
            }
            return;
        }
        ++c.sent;
        // Taken just before sending, so the time spent in the send call is part of the round trip.
        c.at = Clock::now();
        Send(c, Frame(kAccountModule, kRequestCommand, ++c.sn, {0x01}));
    }

    // Reads what came; each whole reply moves the connection on.
    void Read(Conn& c, std::vector<double>& lat) {
        uint8_t buf[4096];
        // With edge-triggered events, bytes left in the socket would cause no new wake-up, so it
        // reads until the call would block.
        for (;;) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                c.phase = Phase::Failed;
                return;
            }
            if (n < 0) break;
            c.in.insert(c.in.end(), buf, buf + n);
        }
        size_t at = 0;
        while (c.in.size() - at >= 4) {
            const uint32_t len = uint32_t(c.in[at]) << 24 | uint32_t(c.in[at + 1]) << 16 |
                                 uint32_t(c.in[at + 2]) << 8 | c.in[at + 3];
            // The lower limit guarantees that the serial read below lies inside the frame; the
            // upper one stops a bad length from making the connection wait for more than 1 MiB.
            if (len < kHeader || len > (1u << 20)) {
                c.phase = Phase::Failed;
                return;
            }
            // The frame is not complete yet; its start stays in c.in until the next read.
            if (c.in.size() - at < 4 + len) break;
            int64_t sn = 0;
            // The serial begins after the 4 length bytes, byte 0 and the 4 flag bytes, so it
            // covers offsets 9 to 16 of the frame, highest byte first.
            for (int i = 0; i < 8; ++i) sn = sn << 8 | c.in[at + 4 + 5 + size_t(i)];
            at += 4 + len;
            // Next raises c.sn, so any further frame in the same buffer is compared with the new
            // serial. Replies with another number are skipped.
            if (sn == c.sn) Next(c, lat);
        }
        // Removes all handled frames in one go, which moves the remaining bytes once and not once
        // per frame.
        c.in.erase(c.in.begin(), c.in.begin() + std::ptrdiff_t(at));
    }

    void Loop(int t, size_t from, size_t to) {
        // Measures the CPU time of this thread from here to the end of Loop and adds it on
        // destruction, before the thread can be joined. Load subtracts the sum from the process
        // time.
        struct CpuTally {
            std::atomic<double>& sum;
            timespec t0{};
            explicit CpuTally(std::atomic<double>& s) : sum(s) {
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
            }
            ~CpuTally() {
                timespec t1{};
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
                // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s it is
                // 1 - 0.8 = 0.2.
                const double d = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9;
                double v = sum.load();
                while (!sum.compare_exchange_weak(v, v + d)) {
                }
            }
        } tally(clientCpu_);
        const int ep = ::epoll_create1(0);
        std::vector<double>& lat = latencies_[size_t(t)];
        // Room for every reply this thread can get, so the list does not grow while round trips
        // are being timed.
        lat.reserve((to - from) * kRequests);
        for (size_t i = from; i < to; ++i) {
            epoll_event e{};
            // Both directions are registered once and never changed. Edge triggering keeps a
            // socket that is always writable from waking the loop over and over.
            e.events = EPOLLIN | EPOLLOUT | EPOLLET;
            e.data.u64 = i;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, conns_[i].fd, &e);
            // Serial 0 equals the initial sn of the connection, so Read accepts the handshake
            // reply.
            Send(conns_[i], Frame(kSystemModule, kMd5Command, 0, {0x01}));
        }
        size_t active = to - from;
        const auto bound = Clock::now() + kRunBound;
        std::array<epoll_event, 256> events{};
        while (active > 0 && Clock::now() < bound) {
            // Returns after 100 ms at the latest, so the time limit is checked even when nothing
            // arrives. An error gives a negative n and the inner loop is skipped.
            const int n = ::epoll_wait(ep, events.data(), int(events.size()), 100);
            for (int k = 0; k < n; ++k) {
                Conn& c = conns_[events[size_t(k)].data.u64];
                // A finished connection may still have events; skipping them keeps active from
                // being lowered twice for it.
                if (c.phase == Phase::Done || c.phase == Phase::Failed) continue;
                if (events[size_t(k)].events & EPOLLOUT) Flush(c);
                // Hang-ups and errors also go through Read, where recv reports them and sets the
                // phase.
                if (events[size_t(k)].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(c, lat);
                if (c.phase == Phase::Done) --active;
                if (c.phase == Phase::Failed) {
                    failed_.fetch_add(1);
                    --active;
                }
            }
        }
        ::close(ep);
    }

    uint16_t port_;
    std::vector<Conn> conns_;
    std::vector<std::vector<double>> latencies_;
    // Starts at the largest possible time, and lastReply_ at the smallest, so the first real time
    // replaces either.
    std::atomic<Clock::time_point> firstRequest_{Clock::time_point::max()};
    std::atomic<Clock::time_point> lastReply_{Clock::time_point::min()};
    std::atomic<long> replies_{0};
    std::atomic<int> failed_{0};
    std::atomic<double> clientCpu_{0};
};

// Covers all threads of the process, which includes both the server and the clients.
double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Room for 500 client sockets and as many on the server's side.
void RaiseFileLimit() {
    rlimit r{};
    // Raises the soft limit as far as the hard one, which a process may do without special rights.
    // If that fails, the old limit stays.
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

void Load(benchmark::State& state) {
    RaiseFileLimit();
    engine::AppFolders::SetRoot(bench::Folder());
    const int connections = int(state.range(0));
    double seconds = 0, p50 = 0, p99 = 0, lost = 0, requests = 0, serverCpu = 0;
    for (auto _ : state) {
        // Each iteration gets a new server, so no connection or login carries over from the one
        // before.
        devserver::GameServer server(LoadOptions());
        if (!server.Start()) {
            state.SkipWithError("the game server did not start");
            return;
        }
        LoadClients clients(server.tcpPort(), connections);
        const double cpu0 = ProcessCpuSeconds();
        const bool ran = clients.Run();
        // Takes the client loops out of the process time. What remains is the server plus the
        // little this thread spends on opening and closing connections.
        serverCpu += ProcessCpuSeconds() - cpu0 - clients.clientCpuSeconds();
        if (!ran) {
            state.SkipWithError("a connection to the game server failed");
            return;
        }
        const double s = clients.requestSeconds();
        // Reports only the request phase as the iteration's time; starting the server and opening
        // connections do not count.
        state.SetIterationTime(s);
        seconds += s;
        requests += double(clients.replies());
        lost += double(clients.lost());
        const auto l = clients.Latencies();
        if (!l.empty()) {
            // Keeps the worst iteration, not an average. With 10 connections and no losses there
            // are 1,000 sorted values, and positions 500 and 990 are taken.
            p50 = std::max(p50, l[l.size() / 2]);
            p99 = std::max(p99, l[std::min(l.size() - 1, l.size() * 99 / 100)]);
        }
        server.Stop();
    }
    state.counters["req_per_s"] = seconds > 0 ? requests / seconds : 0;
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["lost"] = lost;
    // The server's CPU time a request (the whole run, handshakes and logins
    // included): what a loaded machine does not change much.
    state.counters["server_cpu_us_per_req"] = requests > 0 ? serverCpu * 1e6 / requests : 0;
    // The counters are set first; lost requests then mark the whole run as an error.
    if (lost > 0) state.SkipWithError("requests were lost");
}
// The time comes from SetIterationTime, and the count is fixed at three full runs for each number
// of connections.
BENCHMARK(Load)
    ->Name("load/connections")
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
