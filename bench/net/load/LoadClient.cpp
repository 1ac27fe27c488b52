// A load client for the game server over plain TCP: for each count of
// connections (10, 100 and 500 by default) every connection does the
// handshake (the description's digest, then the description), the login and
// then its requests one after another, each sent when the last one's reply
// has come. It reports requests per second (the requests after the login,
// over the time from the first connect to the last reply), the 50th and 99th
// percentile of a request's round trip, and lost requests: those without a
// reply when the run ends, plus every request of a connection that failed.
//
//   bench_net_load [--connect HOST:PORT] [--connections 10,100,500]
//                  [--requests 100] [--threads 4] [--seconds 60]
//
// Without --connect it starts the game server in this process on loopback,
// with the demo's catalogue and script and the per-request log line off
// (as the devserver runs with --quiet-requests). Exit code 1 when a request
// was lost.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devserver/GameServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int16_t kSystemModule = 1, kDigestCmd = 1, kDescriptionCmd = 2;
constexpr int16_t kAccountModule = 2, kLoginCmd = 1;
constexpr int16_t kRequestModule = 4, kRequestCmd = 1;  // no rule: answered with a null body
// Steps below this are set-up: their round trips are not recorded, and step 3 is the first
// measured request.
constexpr int kSteps = 3;                               // digest, description, login
// Upper bound on an announced length, 64 MiB. Receive fails the connection above it instead of
// buffering towards a size that a garbled prefix might claim.
constexpr size_t kMaxFrame = size_t(64) << 20;

struct Options {
    std::string host = "127.0.0.1";
    // Zero means no server was named; main then starts one and stores its port here.
    uint16_t port = 0;
    std::vector<int> connections = {10, 100, 500};
    int requests = 100;
    int threads = 4;
    double seconds = 60;
};

// Appends the low n bytes of v, most significant first: v = 26 with n = 4 gives 00 00 00 1A.
void PutBE(std::vector<uint8_t>& out, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// A framed packet: length, header (reserved byte, flags, serial, reserved,
// command, module) and a null body.
std::vector<uint8_t> Request(int64_t sn, int16_t module, int16_t cmd) {
    std::vector<uint8_t> f;
    // The length leaves out its own four bytes: the header is 1 + 4 + 8 + 8 + 2 + 2 = 25 and the
    // null body 1, so the whole frame is 30 bytes. Receive depends on the same layout to find the
    // serial.
    PutBE(f, 25 + 1, 4);
    f.push_back(0);
    PutBE(f, 0, 4);
    PutBE(f, uint64_t(sn), 8);
    PutBE(f, 0, 8);
    PutBE(f, uint16_t(cmd), 2);
    PutBE(f, uint16_t(module), 2);
    f.push_back(0x01);
    return f;
}

// The reverse of PutBE, for n up to 8: 00 00 00 1A gives 26.
uint64_t GetBE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// One connection with at most one packet awaiting its reply, which is why a single sent time is
// enough. step picks the next packet and also gives its serial, step + 1. in keeps bytes not yet
// parsed, and out from outAt on is what the socket has not yet taken.
struct Conn {
    int fd = -1;
    int step = 0;  // packets answered so far
    bool failed = false;
    Clock::time_point sent;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t outAt = 0;
};

// Each worker thread fills its own Result, so no lock is needed; RunOnce merges them after the
// join.
struct Result {
    std::vector<double> latencies;  // microseconds, one per answered request
    long failedConnections = 0;
    Clock::time_point end;
};

// Drives its share of the connections from one thread. Run polls, Flush and Receive move bytes,
// and a matching reply makes Receive call Send for the next packet. The Options are held by
// reference and must outlive the worker.
class Worker {
public:
    Worker(const Options& o, int count) : o_(o), conns_(size_t(count)) {}

    // Connects one after another with blocking calls, then starts the first packet on each
    // connection that opened. The deadline is checked between polls, so the connecting phase is
    // not cut short by it.
    void Run(Clock::time_point deadline, Result& r) {
        for (auto& c : conns_) Open(c);
        for (auto& c : conns_)
            if (!c.failed) Send(c);
        std::vector<pollfd> fds;
        std::vector<Conn*> of;
        for (;;) {
            // Both lists are rebuilt each round and kept in step: fds[i] belongs to of[i]. The
            // pointers stay valid because conns_ is never resized after construction.
            fds.clear();
            of.clear();
            for (auto& c : conns_) {
                if (c.failed || c.step >= kSteps + o_.requests) continue;
                // POLLOUT is asked for only while bytes are left to send. An idle socket is nearly
                // always writable, so asking for it constantly would turn the poll into a busy
                // loop.
                fds.push_back({c.fd, short(POLLIN | (c.outAt < c.out.size() ? POLLOUT : 0)), 0});
                of.push_back(&c);
            }
            // An empty list means each connection has finished or failed. The 50 ms poll timeout
            // below makes sure the deadline is looked at even when no socket stirs.
            if (fds.empty() || Clock::now() > deadline) break;
            if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;
            for (size_t i = 0; i < fds.size(); ++i) {
                Conn& c = *of[i];
                if (fds[i].revents & POLLOUT) Flush(c);
                // Errors and hang-ups go to Receive too, where recv reports them and the
                // connection is marked failed. Left alone, they would make poll return at once,
                // round after round.
                if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) Receive(c, r);
            }
        }
        r.end = Clock::now();
        for (auto& c : conns_) {
            if (c.failed) ++r.failedConnections;
            if (c.fd >= 0) ::close(c.fd);
        }
    }

private:
    // Takes a numeric IPv4 address, since inet_pton resolves no names. On failure the connection
    // is only marked; Run closes the descriptor at the end.
    void Open(Conn& c) {
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(o_.port);
        if (c.fd < 0 || inet_pton(AF_INET, o_.host.c_str(), &at.sin_addr) != 1 ||
            ::connect(c.fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            c.failed = true;
            return;
        }
        // Turns off Nagle's algorithm, so a 30-byte request is not held back for an earlier
        // acknowledgement, which would distort the round trips.
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    void Send(Conn& c) {
        // Serials run from 1: the set-up packets take 1 to 3 and the requests start at 4. With 100
        // requests the last is 103.
        const int64_t sn = c.step + 1;
        if (c.step == 0)
            c.out = Request(sn, kSystemModule, kDigestCmd);
        else if (c.step == 1)
            c.out = Request(sn, kSystemModule, kDescriptionCmd);
        else if (c.step == 2)
            c.out = Request(sn, kAccountModule, kLoginCmd);
        else
            c.out = Request(sn, kRequestModule, kRequestCmd);
        c.outAt = 0;
        // Taken before the first send attempt, so time spent waiting for room in the socket buffer
        // counts towards the round trip.
        c.sent = Clock::now();
        Flush(c);
    }

    // Sends what the socket takes now and leaves the rest for the next POLLOUT. If 12 of 30 bytes
    // are taken, outAt is 12 and the next call goes on with the other 18. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a SIGPIPE that would end the process.
    void Flush(Conn& c) {
        while (c.outAt < c.out.size()) {
            const ssize_t n =
                ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                c.outAt += size_t(n);
            } else {
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
                c.failed = true;
                return;
            }
        }
    }

    // Empties the socket first and parses afterwards. The socket itself is in blocking mode, so
    // MSG_DONTWAIT is what ends the read loop.
    void Receive(Conn& c, Result& r) {
        uint8_t buf[65536];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                c.in.insert(c.in.end(), buf, buf + n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            c.failed = true;  // the server ended the connection early
            return;
        }
        // Parsed frames are passed over by moving at and erased together at the end, which avoids
        // shifting the buffer once per frame.
        size_t at = 0;
        while (c.in.size() - at >= 4) {
            const size_t length = size_t(GetBE(c.in.data() + at, 4));
            // 25 is the bare header; anything shorter could not hold the fields read below.
            if (length < 25 || length > kMaxFrame) {
                c.failed = true;
                return;
            }
            // An incomplete frame stays in c.in for the next call: a length of 26 needs 30 bytes
            // in the buffer.
            if (c.in.size() - at < 4 + length) break;
            // The serial follows the 4-byte length, the reserved byte and the 4 bytes of flags, so
            // it starts at offset 9.
            const int64_t sn = int64_t(GetBE(c.in.data() + at + 4 + 5, 8));
            at += 4 + length;
            if (sn != c.step + 1) continue;  // a push, or nothing of ours
            if (c.step >= kSteps)
                r.latencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - c.sent).count());
            // The step must advance before Send, which derives the next packet and serial from it,
            // and after the latency test, which asks about the packet just answered.
            ++c.step;
            if (c.step < kSteps + o_.requests) Send(c);
        }
        c.in.erase(c.in.begin(), c.in.begin() + std::ptrdiff_t(at));
    }

    const Options& o_;
    std::vector<Conn> conns_;
};

// Nearest-rank percentile: for 100 values and p = 0.99, 0.99 x 99 + 0.5 = 98.51 gives index 98.
// nth_element reorders v, which does no harm to a later call on the same vector. No values give 0.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
    return v[k];
}

// One run with `count` connections; false when a request was lost.
bool RunOnce(const Options& o, int count) {
    // Never more threads than connections, so each worker has at least one. The remainder goes to
    // the first workers: 10 connections on 4 threads are split 3, 3, 2, 2.
    const int threads = std::max(1, std::min(o.threads, count));
    std::vector<Result> results(static_cast<size_t>(threads));
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < threads; ++t)
        workers.push_back(std::make_unique<Worker>(o, count / threads + (t < count % threads)));
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    std::vector<std::thread> running;
    // t is captured by value because the loop changes it while earlier threads may still be
    // starting. results has its full size already, so the references handed out stay valid.
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] { workers[size_t(t)]->Run(deadline, results[size_t(t)]); });
    for (auto& th : running) th.join();

    std::vector<double> all;
    long failed = 0;
    auto end = start;
    for (auto& r : results) {
        all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        failed += r.failedConnections;
        end = std::max(end, r.end);
    }
    // Loss is worked out from what is absent, so timeouts and failed connections need no separate
    // count: 10 connections x 100 requests with 990 latencies give 10 lost.
    const long expected = long(count) * o.requests;
    const long lost = expected - long(all.size());
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double p50 = Percentile(all, 0.50), p99 = Percentile(all, 0.99);
    std::printf(
        "%5d connections x %d requests: %9.0f requests/s  p50 %7.1f us  p99 %8.1f us  lost %ld"
        "  (%.3f s, %ld connections failed)\n",
        count, o.requests, double(all.size()) / seconds, p50, p99, lost, seconds, failed);
    std::fflush(stdout);
    return lost == 0;
}

// Returns nothing for an unknown option, a missing value or a number out of range. Text that is no
// number makes stoi or stod throw, which main treats the same way.
std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--connect" && more) {
            const std::string v = argv[++i];
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos) return std::nullopt;
            o.host = v.substr(0, colon);
            o.port = uint16_t(std::stoi(v.substr(colon + 1)));
        } else if (a == "--connections" && more) {
            o.connections.clear();
            std::string v = argv[++i];
            // Without a further comma, comma becomes v.size() and at ends one past it, which stops
            // the loop. An empty piece, as in "10,", still reaches stoi and is rejected.
            for (size_t at = 0; at <= v.size();) {
                const size_t comma = std::min(v.find(',', at), v.size());
                const int n = std::stoi(v.substr(at, comma - at));
                if (n <= 0 || n > 10000) return std::nullopt;
                o.connections.push_back(n);
                at = comma + 1;
            }
        } else if (a == "--requests" && more) {
            o.requests = std::stoi(argv[++i]);
        } else if (a == "--threads" && more) {
            o.threads = std::stoi(argv[++i]);
        } else if (a == "--seconds" && more) {
            o.seconds = std::stod(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    if (o.requests <= 0 || o.requests > 1000000 || o.threads <= 0 || o.threads > 64 || o.seconds <= 0)
        return std::nullopt;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> o;
    try {
        o = Parse(argc, argv);
    } catch (const std::exception&) {
        o.reset();
    }
    if (!o) {
        std::fprintf(
            stderr,
            "usage: bench_net_load [--connect HOST:PORT] [--connections 10,100,500] [--requests 100]\n"
            "                      [--threads 4] [--seconds 60]\n");
        return 2;
    }
    std::unique_ptr<devserver::GameServer> server;
    // The in-process server must have started before its port is read, and the unique_ptr keeps it
    // alive through the runs below.
    if (o->port == 0) {
        devserver::GameOptions g;
        try {
            g.catalogue = devserver::GameCatalogue::Load(DURU_SOURCE_DIR "/devserver/game/catalogue.json");
            g.script = devserver::GameScript::Load(DURU_SOURCE_DIR "/devserver/game/script.json");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the demo's game files cannot be read: %s\n", e.what());
            return 2;
        }
        g.logRequests = false;
        g.log = [](const std::string&) {};
        server = std::make_unique<devserver::GameServer>(std::move(g));
        if (!server->Start()) {
            std::fprintf(stderr, "the game server did not start\n");
            return 2;
        }
        o->port = server->tcpPort();
    }
    bool ok = true;
    // RunOnce stands on the left of && so that the remaining counts still run after one has lost
    // requests.
    for (int count : o->connections) ok = RunOnce(*o, count) && ok;
    if (server) server->Stop();
    return ok ? 0 : 1;
}
