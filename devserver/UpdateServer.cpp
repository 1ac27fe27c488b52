/*
 * Serves files over HTTP on the loopback address, from memory or a folder, and can spoil answers
 * by rules set per path. One thread runs the io_context: an accept loop starts a coroutine for
 * each connection, which reads requests in turn and has each answered before reading the next. An
 * answer takes the path's fault, logs the request, opens the source and sends head and body in
 * pieces. Fault rules, memory files, extra headers and the log are shared with the calling threads
 * under one mutex. Stopping joins the thread before the io_context and the coroutines it holds are
 * destroyed.
 */
#include "devserver/UpdateServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

namespace devserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
using Clock = std::chrono::steady_clock;

namespace {

// The largest piece of a body read and written at once, which bounds an answer's buffer whatever
// the file's size: 600 KiB go as 256, 256 and 88 KiB.
constexpr size_t kChunk = 256 * 1024;
constexpr auto kIoTimeout = std::chrono::seconds(30);

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A path of the address as a name below the root: no empty, "." or ".."
// step, no backslash or NUL.
bool SafePath(std::string_view p) {
    if (p.empty() || p.find('\\') != std::string_view::npos || p.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash is seen: for "a/" the last round starts at 2, the
    // size, finds an empty step and refuses the path.
    while (start <= p.size()) {
        auto slash = p.find('/', start);
        auto step = p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

// Turns %XX into one byte; an escape that is cut short or is not hexadecimal stays as it is, so
// "%zz" comes out unchanged. A '+' is not turned into a space.
std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int v = 0;
            auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
            if (r.ec == std::errc() && r.ptr == s.data() + i + 3) {
                out.push_back(static_cast<char>(v));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// "bytes=N-" or "bytes=N-M"; none for anything else (several ranges, suffixes).
std::optional<std::pair<int64_t, int64_t>> ParseRange(std::string_view v) {
    if (!v.starts_with("bytes=")) return std::nullopt;
    v.remove_prefix(6);
    if (v.find(',') != std::string_view::npos) return std::nullopt;
    // A last of -1 stands for an open end: "bytes=100-" gives {100, -1} and "bytes=0-99" gives {0,
    // 99}.
    int64_t first = 0, last = -1;
    auto r = std::from_chars(v.data(), v.data() + v.size(), first);
    // A suffix such as "bytes=-500" is read as the number -500 with no '-' left after it, so it
    // ends here. The end is tested before the pointer is read.
    if (r.ec != std::errc() || r.ptr == v.data() + v.size() || *r.ptr != '-') return std::nullopt;
    const char* rest = r.ptr + 1;
    if (rest != v.data() + v.size()) {
        auto r2 = std::from_chars(rest, v.data() + v.size(), last);
        if (r2.ec != std::errc() || r2.ptr != v.data() + v.size() || last < first) return std::nullopt;
    }
    return std::make_pair(first, last);
}

// What a body is read from: bytes put in memory, or a file of the folder.
struct Source {
    // Shared ownership keeps these bytes alive for an answer in progress even when Put replaces
    // the entry meanwhile.
    std::shared_ptr<const std::string> memory;
    int fd = -1;
    int64_t size = 0;
    Source() = default;
    // Copying is forbidden because the destructor closes fd, and two copies would close it twice.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        if (fd >= 0) ::close(fd);
    }
    // Returns the bytes read, which may be fewer than n, 0 at the end, or -1 on failure. The
    // position is passed in with each call, so nothing has to be rewound for a range.
    int64_t Read(int64_t offset, uint8_t* out, size_t n) const {
        if (memory) {
            if (offset >= int64_t(memory->size())) return 0;
            n = std::min<size_t>(n, memory->size() - size_t(offset));
            std::memcpy(out, memory->data() + offset, n);
            return int64_t(n);
        }
        ssize_t got = ::pread(fd, out, n, offset);
        return got < 0 ? -1 : got;
    }
};

struct FaultRule {
    Fault fault = Fault::None;
    // Its meaning depends on the fault: for CutAfter and Stall the number of body bytes sent
    // first, for WrongBytes a position in the whole file.
    int64_t bytes = 0;
    // Uses left; a negative number is never counted down.
    int times = -1;
};

}  // namespace

const char* FaultName(Fault f) noexcept {
    switch (f) {
        case Fault::None: return "none";
        case Fault::IgnoreRange: return "ignore-range";
        case Fault::Answer416: return "answer-416";
        case Fault::CutAfter: return "cut-after";
        case Fault::Stall: return "stall";
        case Fault::NotFound: return "404";
        case Fault::ServerError: return "500";
        case Fault::WrongBytes: return "wrong-bytes";
    }
    return "?";
}

std::string RequestRecord::Header(std::string_view name) const {
    // The first header of that name wins. A missing header and an empty one both give an empty
    // string.
    for (auto& [n, v] : headers)
        if (EqualsNoCase(n, name)) return v;
    return {};
}

// State shared by the owner, the server thread and the connections. Each Session holds a
// shared_ptr to it while the io_context owned here holds the Session, a cycle that Stop breaks by
// destroying the io_context.
struct UpdateServer::Impl : std::enable_shared_from_this<UpdateServer::Impl> {
    explicit Impl(Options o)
        : options(std::move(o)), ioc(std::make_unique<net::io_context>()),
          acceptor(std::make_unique<tcp::acceptor>(*ioc)) {}

    Options options;
    // Dropped by Stop once the thread has ended: that ends every connection.
    std::unique_ptr<net::io_context> ioc;
    // Uses *ioc, so it is declared after it, and is therefore destroyed before it.
    std::unique_ptr<tcp::acceptor> acceptor;
    std::atomic<int64_t> lastActivity{0};  // steady clock, in milliseconds

    mutable std::mutex mutex;  // guards what follows: the tests' thread sets and reads them
    // Keys of the three maps must be in the form Answer looks up: percent-decoded, without query
    // or leading slash, as in "a/b.bin". The setters store a key just as it is given.
    std::map<std::string, FaultRule> faults;
    std::map<std::string, std::shared_ptr<const std::string>> puts;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> extraHeaders;
    std::vector<RequestRecord> log;
    size_t logBase = 0;  // requests trimmed from the front of the log

    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }
    void Touch() { lastActivity.store(NowMs()); }

    FaultRule TakeFault(const std::string& path) {
        std::lock_guard lock(mutex);
        auto it = faults.find(path);
        if (it == faults.end()) return {};
        FaultRule rule = it->second;
        // The rule was copied first because erase ends the entry. With times 2, the first request
        // leaves 1 and the second removes the rule, yet both get the fault.
        if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
        return rule;
    }

    // The log keeps the latest kLogLimit requests; indices given out before a
    // trim then update nothing.
    static constexpr size_t kLogLimit = 100000;
    size_t Record(RequestRecord r) {
        std::lock_guard lock(mutex);
        // Dropping half at once keeps the costly move of the remaining entries rare. At 100000
        // entries the front 50000 go and logBase rises by 50000, so the new entry sits at position
        // 50000 but still gets index 100000.
        if (log.size() >= kLogLimit) {
            log.erase(log.begin(), log.begin() + kLogLimit / 2);
            logBase += kLogLimit / 2;
        }
        log.push_back(std::move(r));
        return logBase + log.size() - 1;
    }
    void Update(size_t index, int status, int64_t bodyBytes, int writes = 1) {
        std::lock_guard lock(mutex);
        // An index below logBase belongs to an entry already trimmed or cleared. That test must
        // come first, since the unsigned subtraction would wrap around.
        if (index >= logBase && index - logBase < log.size()) {
            log[index - logBase].status = status;
            log[index - logBase].bodyBytes = bodyBytes;
            log[index - logBase].writes = writes;
        }
    }

    bool Open(const std::string& path, Source& src) {
        {
            // Bytes given by Put win over a file of the same path, and are found even without a
            // root folder.
            std::lock_guard lock(mutex);
            auto it = puts.find(path);
            if (it != puts.end()) {
                src.memory = it->second;
                src.size = int64_t(it->second->size());
                return true;
            }
        }
        // The path arrives already percent-decoded, so a step written as "%2e%2e" is checked here
        // as "..".
        if (options.root.empty() || !SafePath(path)) return false;
        const std::string full = options.root + "/" + path;
        int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        // The open descriptor is examined, not the name, so the check and the later reads concern
        // the same file. A directory can be opened for reading too and is refused here.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        // From here the Source closes the descriptor; the failing branch above had to do it
        // itself.
        src.fd = fd;
        src.size = st.st_size;
        return true;
    }

    // Ends the server after idleSeconds without activity, looking every 200 ms, so it may stop
    // that much late. An accepted connection, a request read and a body piece written count as
    // activity; a silent stall does not.
    awaitable<void> Watch() {
        net::steady_timer timer(*ioc);
        const auto limit = int64_t(options.idleSeconds * 1000);
        for (;;) {
            timer.expires_after(std::chrono::milliseconds(200));
            boost::system::error_code ec;
            co_await timer.async_wait(net::redirect_error(use_awaitable, ec));
            if (ec) co_return;
            if (NowMs() - lastActivity.load() >= limit) {
                std::fprintf(stderr, "devserver: idle for %.0f s, stopping\n", options.idleSeconds);
                // Makes run() return on the server thread, which then clears running_. The sockets
                // stay with the io_context until Stop destroys it.
                ioc->stop();
                co_return;
            }
        }
    }

    awaitable<void> Accept() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket = co_await acceptor->async_accept(net::redirect_error(use_awaitable, ec));
            if (ec) {
                // A cancelled accept or a closed listener ends the loop; other errors concern a
                // single attempt, and the next one is made.
                if (ec == net::error::operation_aborted || !acceptor->is_open()) co_return;
                continue;
            }
            Touch();
            // Answers are written whole; a small one must not wait for the
            // peer's delayed acknowledgement of the one before.
            socket.set_option(tcp::no_delay(true), ec);
            net::co_spawn(*ioc, Session(shared_from_this(), std::move(socket)), net::detached);
        }
    }

    // Static, with the shared_ptr taken by value: it lives in the coroutine's frame and so keeps
    // the Impl alive as long as the connection.
    static awaitable<void> Session(std::shared_ptr<Impl> self, tcp::socket socket) {
        beast::tcp_stream stream(std::move(socket));
        // Kept across requests because a read may already have taken in the start of the next
        // request, which would be lost with a buffer made anew each round.
        beast::flat_buffer buffer;
        for (int n = 0; n < kMaxRequestsPerConnection; ++n) {
            // A parser serves one message only, so each request gets its own.
            http::request_parser<http::string_body> parser;
            parser.body_limit(64 * 1024);
            stream.expires_after(kIoTimeout);
            boost::system::error_code ec;
            co_await http::async_read(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
            // A peer that has closed, a request not complete within the time limit, a malformed
            // one and a body over 64 KiB all end the connection here, without an answer.
            if (ec) break;
            self->Touch();
            bool keep = false;
            try {
                // A failed write throws out of Answer; catching it ends this connection alone and
                // still lets the shutdown below run.
                keep = co_await self->Answer(stream, parser.get());
            } catch (const std::exception&) {
                keep = false;
            }
            if (!keep) break;
        }
        boost::system::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.socket().close(ignored);
    }

    // Writes the answer; true when the connection may serve another request.
    awaitable<bool> Answer(beast::tcp_stream& stream, const http::request<http::string_body>& req) {
        RequestRecord rec;
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        const auto q = rec.target.find('?');
        // The query is cut before decoding, so an encoded "%3F" stays part of the name:
        // "/a/b.bin?v=3" gives "a/b.bin". Without a '?' q is npos and the whole target is taken.
        std::string path = PercentDecode(std::string_view(rec.target).substr(0, q));
        while (path.starts_with('/')) path.erase(0, 1);
        rec.path = path;
        for (auto& f : req) rec.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        // Each request for the path uses up one count of the rule, whatever its method.
        const FaultRule rule = TakeFault(path);
        rec.fault = rule.fault;
        // Logged before anything is sent, so a request that stalls or fails is on record too. The
        // index lets Update fill in the outcome later.
        const size_t index = Record(rec);
        const bool keepAlive = req.keep_alive();
        const unsigned version = req.version();

        // Copied under the lock, since the mutex must not be held while the coroutine is suspended
        // in a write, and the map may change meanwhile.
        std::vector<std::pair<std::string, std::string>> extra;
        {
            std::lock_guard lock(mutex);
            auto it = extraHeaders.find(path);
            if (it != extraHeaders.end()) extra = it->second;
        }

        // With 0 bytes not even the head is sent; a larger count is handled at the end, after the
        // head and that many bytes.
        if (rule.fault == Fault::Stall && rule.bytes == 0) {
            co_await Silence(stream);
            co_return false;
        }

        // Captures locals by reference, so each call must be awaited before Answer returns, as the
        // calls below do.
        auto errorPage = [&](http::status status) -> awaitable<bool> {
            std::string body = "<html><body><h1>" + std::to_string(int(status)) + " " +
                               std::string(http::obsolete_reason(status)) + "</h1></body></html>";
            http::response<http::string_body> res{status, version};
            res.set(http::field::server, "duru-devserver");
            res.set(http::field::content_type, "text/html");
            // insert adds a header line beside one of the same name and does not replace it.
            for (auto& [n, v] : extra) res.insert(n, v);
            res.body() = body;
            res.keep_alive(keepAlive);
            // Derives Content-Length from the body, so it comes after the body is set.
            res.prepare_payload();
            Update(index, int(status), int64_t(body.size()));
            stream.expires_after(kIoTimeout);
            co_await http::async_write(stream, res, use_awaitable);
            co_return keepAlive;
        };

        if (req.method() != http::verb::get && req.method() != http::verb::head)
            co_return co_await errorPage(http::status::method_not_allowed);
        if (rule.fault == Fault::NotFound) co_return co_await errorPage(http::status::not_found);
        if (rule.fault == Fault::ServerError) co_return co_await errorPage(http::status::internal_server_error);

        Source src;
        if (!Open(path, src)) co_return co_await errorPage(http::status::not_found);

        // For an empty source last is -1, which makes the length below 0.
        int64_t first = 0, last = src.size - 1;
        bool partial = false;
        auto rangeHeader = req.find(http::field::range);
        if (rule.fault == Fault::Answer416 ||
            (rangeHeader != req.end() && rule.fault != Fault::IgnoreRange)) {
            // Answer416 also applies without a Range header, when rangeHeader is the end iterator,
            // so it is tested before the header is read.
            auto r = rule.fault == Fault::Answer416 ? std::nullopt : ParseRange(std::string_view(rangeHeader->value().data(), rangeHeader->value().size()));
            if (rule.fault == Fault::Answer416 || (r && r->first >= src.size)) {
                http::response<http::string_body> res{http::status::range_not_satisfiable, version};
                res.set(http::field::server, "duru-devserver");
                res.set(http::field::content_range, "bytes */" + std::to_string(src.size));
                res.set(http::field::content_type, "text/html");
                for (auto& [n, v] : extra) res.insert(n, v);
                res.body() = "<html><body><h1>416 Requested Range Not Satisfiable</h1></body></html>";
                res.keep_alive(keepAlive);
                res.prepare_payload();
                Update(index, 416, int64_t(res.body().size()));
                stream.expires_after(kIoTimeout);
                co_await http::async_write(stream, res, use_awaitable);
                co_return keepAlive;
            }
            // A range that could not be parsed is ignored and the whole source goes out with 200.
            if (r) {
                partial = true;
                first = r->first;
                // An end beyond the source is cut back: "bytes=900-1999" of 1000 bytes gives 900
                // to 999, so 100 bytes and "bytes 900-999/1000". An open end keeps the last byte.
                if (r->second >= 0) last = std::min(r->second, src.size - 1);
            }
        }
        const int64_t length = std::max<int64_t>(0, last - first + 1);

        // Serves only to make the head; the body is written by hand below, which lets the faults
        // send less than was announced.
        http::response<http::empty_body> res{partial ? http::status::partial_content : http::status::ok, version};
        res.set(http::field::server, "duru-devserver");
        res.set(http::field::content_type, "application/octet-stream");
        res.set(http::field::accept_ranges, "bytes");
        if (partial)
            res.set(http::field::content_range, "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(src.size));
        for (auto& [n, v] : extra) res.insert(n, v);
        res.content_length(uint64_t(length));
        res.keep_alive(keepAlive);
        std::ostringstream headerText;
        headerText << res.base();
        const std::string head = headerText.str();
        const int status = partial ? 206 : 200;

        // What is really sent, as against the announced length. CutAfter with 100 bytes of a
        // 1000-byte file still says Content-Length 1000, so the client sees a broken-off body;
        // HEAD announces the length and sends none.
        int64_t limit = length;
        if (req.method() == http::verb::head) limit = 0;
        if (rule.fault == Fault::CutAfter || rule.fault == Fault::Stall) limit = std::min(limit, rule.bytes);
        std::vector<uint8_t> chunk(size_t(std::min<int64_t>(int64_t(kChunk), limit)));
        // The answer's status is on record before its first byte leaves, so a
        // client that has read the whole answer always finds it in the log.
        Update(index, status, 0, 0);
        // The head goes with the first piece of the body in one write.
        int64_t sent = 0;
        int writes = 0;
        // Makes the loop run at least once, so the head goes out even when there is no body to
        // send.
        bool firstPiece = true;
        while (firstPiece || sent < limit) {
            const size_t want = size_t(std::min<int64_t>(int64_t(kChunk), limit - sent));
            const int64_t got = want ? src.Read(first + sent, chunk.data(), want) : 0;
            if (want && got <= 0) co_return false;  // the file shrank or cannot be read: end the connection
            if (rule.fault == Fault::WrongBytes) {
                // Turns the position in the file into one in this piece. For byte 300000 of a
                // whole download, the second piece starts at 262144, so index 37856 is flipped.
                // With a range the same file byte is hit, or none if it lies outside.
                const int64_t at = rule.bytes - (first + sent);
                // The XOR makes the byte differ whatever it was; chunk is a copy, so the source
                // keeps its bytes.
                if (at >= 0 && at < got) chunk[size_t(at)] ^= 0xFF;
            }
            stream.expires_after(kIoTimeout);
            // After the first piece the head's buffer has length 0 and adds nothing to the write.
            std::array<net::const_buffer, 2> pieces{net::buffer(head.data(), firstPiece ? head.size() : 0),
                                                    net::buffer(chunk.data(), size_t(got))};
            co_await net::async_write(stream.socket(), pieces, use_awaitable);
            firstPiece = false;
            sent += got;
            ++writes;
            Touch();
            // The counts are set once the write is done, so a client that has just read the last
            // byte may briefly find older counts in the log.
            Update(index, status, sent, writes);
        }
        // Comes before the two faults below, so CutAfter, and Stall with a byte count, leave a
        // HEAD answer and its connection alone.
        if (req.method() == http::verb::head) co_return keepAlive;
        // The connection ends even when the count covered the whole body.
        if (rule.fault == Fault::CutAfter) co_return false;
        if (rule.fault == Fault::Stall) {
            co_await Silence(stream);
            co_return false;
        }
        co_return keepAlive;
    }

    // Keeps the connection open without a word, at most stallSeconds.
    awaitable<void> Silence(beast::tcp_stream& stream) {
        // Only the timer is awaited and nothing is read, so a peer that hangs up is not noticed
        // before the time is over. The callers then close the connection.
        net::steady_timer timer(*ioc);
        timer.expires_after(std::chrono::milliseconds(int64_t(options.stallSeconds * 1000)));
        boost::system::error_code ec;
        co_await timer.async_wait(net::redirect_error(use_awaitable, ec));
    }
};

UpdateServer::UpdateServer(Options options) : options_(std::move(options)) {
    while (options_.root.size() > 1 && options_.root.ends_with('/')) options_.root.pop_back();
    // Impl takes its own copy of the options, so the trailing slashes must be gone by now; Open
    // adds the one slash between root and path.
    impl_ = std::make_shared<Impl>(options_);
}

UpdateServer::~UpdateServer() { Stop(); }

bool UpdateServer::Start() {
    // Only the first call tries to listen; later ones report whether the server still runs, also
    // after a failed start.
    if (started_) return running_.load();
    started_ = true;
    boost::system::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), options_.port);
    impl_->acceptor->open(endpoint.protocol(), ec);
    // Must be set before bind to have an effect; it lets a fixed port be taken again while old
    // connections on it are still winding down.
    if (!ec) impl_->acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor->bind(endpoint, ec);
    if (!ec) impl_->acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "devserver: cannot listen on 127.0.0.1:%u: %s\n", unsigned(options_.port),
                     ec.message().c_str());
        return false;
    }
    // Read back from the socket because with port 0 the system chooses the number.
    port_ = impl_->acceptor->local_endpoint().port();
    // lastActivity starts at 0, which Watch would take for a long idle time at its first look.
    impl_->Touch();
    net::co_spawn(*impl_->ioc, impl_->Accept(), net::detached);
    net::co_spawn(*impl_->ioc, impl_->Watch(), net::detached);
    // Set before the thread exists; set afterwards, it could overwrite the false of a thread that
    // had already ended.
    running_ = true;
    // The lambda uses this for running_, so the object must outlive the thread; the destructor
    // sees to that by joining in Stop.
    thread_ = std::thread([impl = impl_, this] {
        impl->ioc->run();
        running_ = false;
    });
    return true;
}

void UpdateServer::Stop() {
    // A missing io_context marks an earlier Stop, so a second call, such as the destructor's, does
    // nothing.
    if (!impl_->ioc) return;
    impl_->ioc->stop();
    // The join comes before the resets because the thread may still be inside run(). It is skipped
    // when Start never made a thread. The Impl itself stays, so the log can be read afterwards.
    if (thread_.joinable()) thread_.join();
    running_ = false;
    // Closes the listening socket and, with the pending work, every connection.
    impl_->acceptor.reset();
    impl_->ioc.reset();
}

// Uses the port found by Start, so it is meaningful only after that. The path is not
// percent-encoded.
std::string UpdateServer::url(std::string_view path) const {
    while (path.starts_with('/')) path.remove_prefix(1);
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

void UpdateServer::SetFault(std::string path, Fault fault, int64_t bytes, int times) {
    Impl& i = *impl_;
    std::lock_guard lock(i.mutex);
    // None or 0 uses removes the path's rule; otherwise the new rule replaces the old one with its
    // remaining count.
    if (fault == Fault::None || times == 0) i.faults.erase(path);
    else i.faults[std::move(path)] = FaultRule{fault, bytes, times};
}

void UpdateServer::ClearFaults() {
    Impl& i = *impl_;
    std::lock_guard lock(i.mutex);
    i.faults.clear();
}

void UpdateServer::Put(std::string path, std::string bytes) {
    Impl& i = *impl_;
    std::lock_guard lock(i.mutex);
    // A new string is stored and the old one left untouched, so answers already reading it finish
    // with the old bytes.
    i.puts[std::move(path)] = std::make_shared<const std::string>(std::move(bytes));
}

void UpdateServer::SetHeader(std::string path, std::string name, std::string value) {
    Impl& i = *impl_;
    std::lock_guard lock(i.mutex);
    // Appends, so setting the same name twice sends two header lines.
    i.extraHeaders[std::move(path)].emplace_back(std::move(name), std::move(value));
}

std::vector<RequestRecord> UpdateServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy made under the lock, which the caller can read while the server goes on
    // logging.
    return impl_->log;
}

std::vector<RequestRecord> UpdateServer::Requests(std::string_view path) const {
    std::vector<RequestRecord> out;
    // Filters a copy, so the lock is not held during the comparison. The path must be in the
    // decoded form without a leading slash.
    for (auto& r : Requests())
        if (r.path == path) out.push_back(r);
    return out;
}

void UpdateServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    // Moves the base past the removed entries so that answers still in progress cannot write into
    // new ones: after clearing 3 entries from base 0, index 2 is ignored and the next request gets
    // 3.
    impl_->logBase += impl_->log.size();
    impl_->log.clear();
}

}  // namespace devserver
