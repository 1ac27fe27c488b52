#pragma once
// A loopback HTTP server for the update tests and the demo: serves the files
// of a folder (server info, version texts, file lists, program packages and
// patches) on 127.0.0.1 at an ephemeral port, with "Range: bytes=N-" (206,
// or 416 past the end) and faults that can be switched on per path. Every
// request is logged for tests to assert on.
//
// Its loops are bounded: a connection serves at most kMaxRequestsPerConnection
// requests and times out when idle, a stall lasts at most `stallSeconds`,
// and the server stops by itself after `idleSeconds` without a request (or
// when it is destroyed).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace devserver {

enum class Fault : uint8_t {
    None,
    IgnoreRange,  // answers 200 with the whole file, no Content-Range
    Answer416,    // answers 416 whatever was asked
    CutAfter,     // sends the headers of the full answer and `bytes` body bytes, then closes
    Stall,        // sends nothing (bytes 0) or the headers and `bytes` body bytes, then stays silent
    NotFound,     // 404 with an error page
    ServerError,  // 500 with an error page
    WrongBytes,   // the byte at file offset `bytes` is sent inverted
};
const char* FaultName(Fault f) noexcept;

struct Options {
    std::string root;            // the folder served; "" serves only what Put adds
    uint16_t port = 0;           // 0: an ephemeral port
    double idleSeconds = 120;    // stops after this long without a request
    double stallSeconds = 30;    // the longest a stalled answer keeps its connection
};

struct RequestRecord {
    std::string method;
    std::string target;  // as sent, query included
    std::string path;    // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 0;          // 0 when nothing was answered (a stall)
    int64_t bodyBytes = 0;   // body bytes sent
    int writes = 0;          // socket writes of the answer (head and body)
    Fault fault = Fault::None;

    // The value of a request header, "" when absent (case-insensitive).
    std::string Header(std::string_view name) const;
};

class UpdateServer {
public:
    static constexpr int kMaxRequestsPerConnection = 10000;

    explicit UpdateServer(Options options);
    ~UpdateServer();  // Stop()
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Binds 127.0.0.1 and starts serving on a thread of its own; false when
    // the port cannot be bound.
    bool Start();
    // Ends every connection and joins the thread; safe to call twice.
    void Stop();
    bool running() const noexcept { return running_.load(); }

    uint16_t port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>/" + path (path without its leading "/").
    std::string url(std::string_view path = {}) const;
    const std::string& root() const noexcept { return options_.root; }

    // Paths are those of the address without the query ("a/b.txt", no leading "/").
    // `times` answers are faulty, then the path is served normally; -1: all of them.
    void SetFault(std::string path, Fault fault, int64_t bytes = 0, int times = -1);
    void ClearFaults();
    // Serves these bytes at the path, in place of a file of the folder.
    void Put(std::string path, std::string bytes);
    // Adds a header to every answer of the path (e.g. "Set-Cookie").
    void SetHeader(std::string path, std::string name, std::string value);

    std::vector<RequestRecord> Requests() const;
    // Requests whose path is `path`.
    std::vector<RequestRecord> Requests(std::string_view path) const;
    void ClearRequests();

    struct Impl;

private:
    Options options_;
    std::shared_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    bool started_ = false;
    uint16_t port_ = 0;
};

}  // namespace devserver
