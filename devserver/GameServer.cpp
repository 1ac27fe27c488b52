#include "devserver/GameServer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "core/log/Log.h"
#include "devserver/GameCoder.h"
#include "devserver/ProtoDescriptionWriter.h"
#include "net/codec/QuickLZ.h"

namespace devserver {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Size of the fixed header: 1 byte, flags (4), serial (8), 8 zero bytes, command (2) and module
// (2), which makes 25. Packet writes this layout and Handle reads it, so the two must change
// together.
constexpr size_t kHeader = 25;
// Set in the header's flags when the body is a QuickLZ block, for packets in both directions.
constexpr int32_t kCompressFlag = 1 << 1;
constexpr int32_t kErrorFlag = 1 << 16;
constexpr size_t kCompressFrom = 512;
constexpr size_t kMaxRecords = 100000;
constexpr size_t kMaxLogLines = 10000;
constexpr auto kSplitPause = std::chrono::milliseconds(50);
// Reading a frame starts with at most this much room and doubles it as the
// bytes arrive; a connection keeps a buffer this small between frames.
constexpr size_t kReadChunk = size_t(64) << 10;

// Taken from the steady clock, so a change of the system time cannot trigger or delay the idle
// stop. Just differences between two results mean anything.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Lower-case hex with the high half of a byte first: 0xA3 becomes "a3", and the 16 bytes of an MD5
// give 32 characters.
std::string Md5Hex(const std::vector<uint8_t>& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_md5(), nullptr);
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(kHex[md[i] >> 4]);
        out.push_back(kHex[md[i] & 15]);
    }
    return out;
}

// Appends the low `bytes` bytes of v, most significant first: v = 0x0102 with bytes = 2 appends 01
// 02. Higher bytes of v are dropped silently. Signed values are cast to the unsigned type of their
// width by the callers, and GetBE with the same casts brings them back.
void PutBE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// Does no bounds check: the caller must know that `bytes` bytes are readable at p.
uint64_t GetBE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Header and body of one packet, without the TCP length.
std::vector<uint8_t> Packet(int32_t flags, int64_t sn, int16_t module, int16_t cmd, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> p;
    p.reserve(kHeader + body.size());
    p.push_back(0);
    PutBE(p, uint32_t(flags), 4);
    PutBE(p, uint64_t(sn), 8);
    // These eight bytes are zero in what the server sends, and Handle skips them in what it
    // receives; they still have to be there, as the command starts at offset 21.
    PutBE(p, 0, 8);
    PutBE(p, uint16_t(cmd), 2);
    PutBE(p, uint16_t(module), 2);
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// The value at "a.b.c" inside objects; null pointer when a step is missing.
const json* Lookup(const json& v, const std::string& path) {
    // Walks one key per step: for "a.b" it finds "a", moves to its value, then finds "b" there.
    // Arrays are not entered, and a key that itself contains a dot cannot be reached. The result
    // points into v and lives no longer than v does.
    const json* at = &v;
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        std::string step = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!at->is_object()) return nullptr;
        auto it = at->find(step);
        if (it == at->end()) return nullptr;
        at = &*it;
        if (dot == std::string::npos) return at;
        start = dot + 1;
    }
}

// One unit of the send queue: the writer sends the packets, then does what `after` says. Keeping
// an answer, its pushes and the closing action together means that nothing queued by others can
// come between them.
struct Out {
    enum class After : uint8_t { None, Close, Reset };
    std::vector<std::vector<uint8_t>> packets;
    GameFault fault = GameFault::None;  // Split, Coalesce and BadPrefix shape the writes
    After after = After::None;
};

}  // namespace

// What the read buffers of all connections hold together, against the cap.
// Changed on the server thread only; read from any.
struct HeldBytes {
    size_t cap = 0;
    // Relaxed access is enough, because one thread does the changing and no other data is
    // published through this number.
    std::atomic<size_t> held{0};
};

// One client connection. Everything runs on the server's one thread: a
// reader coroutine that answers packets and a writer coroutine that drains
// the queue of what to send.
struct Conn : std::enable_shared_from_this<Conn> {
    Conn(net::io_context& ioc, int id, GameTransport transport) : id(id), transport(transport), signal(ioc), stall(ioc) {}
    // Gives back this connection's share of the budget, also when its coroutines are destroyed
    // without finishing. Giving back cannot fail, since the cap is checked just for growth.
    virtual ~Conn() { Hold(0); }

    // Makes `bytes` what this connection's buffers hold; false, holding what
    // it held, when that would take all connections above the cap.
    bool Hold(size_t bytes) {
        // Without a budget nothing is counted; Open sets it once the connection object exists.
        if (!budget) return true;
        const size_t all = budget->held.load(std::memory_order_relaxed);
        // Tests growth alone, so a connection can always shrink, and the subtraction cannot wrap.
        // With 100 held in all, 40 of it here, a wish for 70 asks whether 100 + 30 fits the cap.
        if (bytes > heldNow && all + (bytes - heldNow) > budget->cap) return false;
        budget->held.store(all - heldNow + bytes, std::memory_order_relaxed);
        heldNow = bytes;
        return true;
    }
    // Why the connection ends, for its closing line; the first reason stays.
    void Drop(std::string why) {
        // A cut makes the pending read fail with an error of its own; keeping the first reason
        // lets the log name the cause and not that consequence.
        if (drop.empty()) drop = std::move(why);
    }
    std::string OverCap(size_t frame) const {
        return "frame of " + std::to_string(frame) + " bytes would take what the connections hold above " +
               std::to_string(budget ? budget->cap : 0) + " bytes";
    }

    // One whole packet without a length prefix; false when the connection ended.
    virtual awaitable<bool> ReadPacket(std::vector<uint8_t>& out) = 0;
    // Called from the Writer coroutine alone, so two writes on one connection do not overlap.
    // Failures leave as exceptions, which Writer turns into a closed connection.
    virtual awaitable<void> WritePackets(const Out& out) = 0;
    // Closes at once; with `reset` the peer gets a TCP reset.
    virtual void Cut(bool reset) = 0;
    // Ends the connection in the transport's own way: a WebSocket goes through its closing
    // exchange first, while TCP has none and just shuts down.
    virtual awaitable<void> CloseOrderly() = 0;

    std::string Name() const { return std::string(GameTransportName(transport)) + " #" + std::to_string(id); }

    int id;
    GameTransport transport;
    // Filled by Enqueue and drained by Writer, both on the server thread, so it needs no lock.
    std::deque<Out> queue;
    net::steady_timer signal;  // wakes the writer
    net::steady_timer stall;   // a silent connection's wait
    // Once set, Enqueue refuses new output, Writer drops what is still queued and Serve leaves its
    // loop.
    bool closed = false;
    // Set by the Silence fault: Serve stops reading, Writer discards output, and the socket stays
    // open until the stall timer ends.
    bool silent = false;
    // Set when a handshake has been answered, later than handshakeSeen, which is set on arrival.
    // PushAll passes over connections where it is still false.
    bool handshakeDone = false;
    bool handshakeSeen = false;  // a handshake packet arrived
    bool firstRequest = false;  // a request after the handshake was seen
    HeldBytes* budget = nullptr;
    size_t heldNow = 0;  // what this connection's buffers hold, in the budget
    std::string drop;
    std::vector<std::vector<uint8_t>> held;  // pushes waiting for that request
};

namespace {

// Turns off Nagle's algorithm, so small packets, and the pieces of a split one, leave without
// waiting for earlier data to be acknowledged. A failure is ignored, as it costs nothing but
// timing.
void Disable(tcp::socket& s) {
    boost::system::error_code ec;
    s.set_option(tcp::no_delay(true), ec);
}

void CutSocket(tcp::socket& s, bool reset) {
    boost::system::error_code ec;
    // Makes a second cut harmless: Writer, the handshake watch and Serve's ending may each cut the
    // same connection.
    if (!s.is_open()) return;
    // Lingering for zero seconds makes the close below discard unsent data and send a TCP reset in
    // place of the normal ending.
    if (reset) s.set_option(net::socket_base::linger(true, 0), ec);
    else s.shutdown(tcp::socket::shutdown_both, ec);
    s.close(ec);
}

awaitable<void> Pause(std::chrono::milliseconds d) {
    net::steady_timer t(co_await net::this_coro::executor);
    t.expires_after(d);
    boost::system::error_code ec;
    co_await t.async_wait(net::redirect_error(use_awaitable, ec));
}

struct TcpConn final : Conn {
    TcpConn(net::io_context& ioc, int id, tcp::socket s) : Conn(ioc, id, GameTransport::Tcp), socket(std::move(s)) {}

    awaitable<bool> ReadPacket(std::vector<uint8_t>& out) override {
        // The length first, from what an earlier read took past the last
        // frame and then from reads of up to the staging buffer's size, so
        // a small frame usually comes in one read with its length.
        boost::system::error_code ec;
        // With nothing left over, the next read gets the whole staging buffer again.
        if (stageAt == stageEnd) stageAt = stageEnd = 0;
        while (stageEnd - stageAt < 4) {
            // Moves a partial length to the front to make room. With stageAt at 4094 and stageEnd
            // at 4096, two bytes of the length are here and no space follows them, so the read
            // below would have an empty buffer.
            if (stageAt > 0) {
                std::memmove(stage, stage + stageAt, stageEnd - stageAt);
                stageEnd -= stageAt;
                stageAt = 0;
            }
            const size_t n =
                co_await socket.async_read_some(net::buffer(stage + stageEnd, sizeof stage - stageEnd),
                                                net::redirect_error(use_awaitable, ec));
            if (ec) {
                // A peer that closes before a whole length has arrived gets no drop reason, so
                // Serve logs a plain close; other errors are named.
                if (ec != net::error::eof) Drop(ec.message());
                co_return false;
            }
            stageEnd += n;
        }
        // The prefix counts header and body but not its own four bytes. It is read as signed, so
        // FF FF FF FF becomes -1 and falls to the lower limit below, before the conversion to
        // size_t could make it huge.
        const int32_t length = int32_t(uint32_t(GetBE(stage + stageAt, 4)));
        stageAt += 4;
        if (length < int32_t(kHeader) || size_t(length) > GameCoder::kMaxBytes) {
            Drop("frame length " + std::to_string(length));
            co_return false;
        }
        // The buffer grows with the bytes that arrive: a length alone
        // reserves no more than the first chunk.
        const size_t want = size_t(length);
        size_t have = 0;
        out.clear();
        while (have < want) {
            if (have == out.size()) {
                // For a frame of 200000 bytes the buffer grows to 65536, then 131072, then 200000,
                // one step each time the bytes received have filled it.
                const size_t next = std::min(want, std::max(kReadChunk, out.size() * 2));
                // Asks the budget before the memory is taken. `out` may still have capacity from
                // the previous frame, and that larger figure is what counts then.
                if (!Hold(std::max(next, out.capacity()))) {
                    Drop(OverCap(want));
                    co_return false;
                }
                out.reserve(next);
                out.resize(next);
            }
            size_t n;
            // Staged bytes must be used up before the socket is read again, or the frame's bytes
            // would land out of order. Taking no more than the frame still needs leaves the start
            // of the next frame in the stage.
            if (stageAt < stageEnd) {
                n = std::min(stageEnd - stageAt, out.size() - have);
                std::memcpy(out.data() + have, stage + stageAt, n);
                stageAt += n;
            } else {
                // Reads straight into the frame's buffer and asks for no more than its free part,
                // so this read cannot run past the frame's end.
                n = co_await socket.async_read_some(net::buffer(out.data() + have, out.size() - have),
                                                    net::redirect_error(use_awaitable, ec));
                if (ec) {
                    Drop(ec == net::error::eof ? "closed inside a frame" : ec.message());
                    co_return false;
                }
            }
            have += n;
        }
        co_return true;
    }

    // Bytes read past the frame being read: a fixed buffer of each
    // connection, never sized by what a peer announces.
    uint8_t stage[4096];
    size_t stageAt = 0, stageEnd = 0;

    // Puts the length in front of a packet. With badPrefix the length is FF FF FF FF, while the
    // packet behind it stays whole.
    static std::vector<uint8_t> Framed(const std::vector<uint8_t>& p, bool badPrefix) {
        std::vector<uint8_t> f;
        f.reserve(p.size() + 4);
        PutBE(f, badPrefix ? 0xFFFFFFFFu : uint32_t(p.size()), 4);
        f.insert(f.end(), p.begin(), p.end());
        return f;
    }

    awaitable<void> WritePackets(const Out& out) override {
        // Both faults send the whole unit as one buffer, so several frames can reach the peer in a
        // single read. With BadPrefix the first frame alone gets the wrong length.
        if (out.fault == GameFault::Coalesce || out.fault == GameFault::BadPrefix) {
            std::vector<uint8_t> all;
            for (size_t i = 0; i < out.packets.size(); ++i) {
                auto f = Framed(out.packets[i], out.fault == GameFault::BadPrefix && i == 0);
                all.insert(all.end(), f.begin(), f.end());
            }
            co_await net::async_write(socket, net::buffer(all), use_awaitable);
            co_return;
        }
        for (auto& p : out.packets) {
            auto f = Framed(p, false);
            if (out.fault != GameFault::Split) {
                co_await net::async_write(socket, net::buffer(f), use_awaitable);
                continue;
            }
            // Three writes a moment apart: the length's first byte, half of
            // the rest, the remainder.
            const size_t a = 1, b = 1 + (f.size() - 1) / 2;
            co_await net::async_write(socket, net::buffer(f.data(), a), use_awaitable);
            co_await Pause(kSplitPause);
            co_await net::async_write(socket, net::buffer(f.data() + a, b - a), use_awaitable);
            co_await Pause(kSplitPause);
            co_await net::async_write(socket, net::buffer(f.data() + b, f.size() - b), use_awaitable);
        }
    }

    void Cut(bool reset) override { CutSocket(socket, reset); }
    awaitable<void> CloseOrderly() override {
        CutSocket(socket, false);
        co_return;
    }

    tcp::socket socket;
};

// Carries one packet per binary message, so the message boundary takes the place of the TCP length
// prefix. `Next` is the layer below: a plain TCP stream, or a TLS stream over one.
template <class Next>
struct WsConn final : Conn {
    WsConn(net::io_context& ioc, int id, GameTransport t, websocket::stream<Next> s)
        : Conn(ioc, id, t), ws(std::move(s)) {}

    awaitable<bool> ReadPacket(std::vector<uint8_t>& out) override {
        while (true) {
            // A piece at a time, so what the message holds is counted as it grows.
            beast::flat_buffer buffer;
            boost::system::error_code ec;
            do {
                co_await ws.async_read_some(buffer, kReadChunk, net::redirect_error(use_awaitable, ec));
                if (ec) {
                    if (ec != websocket::error::closed && ec != net::error::eof) Drop(ec.message());
                    co_return false;
                }
                // The message buffer and `out` exist side by side until the copy below, so both
                // are counted. The check follows the read, which takes in at most about one chunk
                // per round.
                if (!Hold(buffer.capacity() + out.capacity())) {
                    Drop(OverCap(buffer.size()));
                    co_return false;
                }
            } while (!ws.is_message_done());
            // Goes round with a fresh buffer; the next Hold replaces the figure counted for the
            // skipped message.
            if (!ws.got_binary()) continue;  // text messages are not packets
            auto data = buffer.cdata();
            // No minimum size is checked here: Handle turns away a message shorter than a header
            // and the connection goes on.
            out.assign(static_cast<const uint8_t*>(data.data()), static_cast<const uint8_t*>(data.data()) + data.size());
            co_return true;
        }
    }

    awaitable<void> WritePackets(const Out& out) override {
        size_t first = 0;
        if (out.fault == GameFault::BadPrefix) {
            // A message too short for a header.
            static const uint8_t kShort[3] = {0, 0, 0};
            co_await ws.async_write(net::buffer(kShort), use_awaitable);
            // The short message takes the place of the first packet, the reply; pushes in the same
            // unit follow unharmed.
            first = 1;
        }
        for (size_t i = first; i < out.packets.size(); ++i) {
            const auto& p = out.packets[i];
            if (out.fault == GameFault::Split && p.size() > 1) {
                // One message in two frames a moment apart.
                const size_t half = p.size() / 2;
                // False leaves the message unfinished and true below marks its last frame, so the
                // peer still receives one message. A packet of 26 bytes goes out as 13 and 13.
                co_await ws.async_write_some(false, net::buffer(p.data(), half), use_awaitable);
                co_await Pause(kSplitPause);
                co_await ws.async_write_some(true, net::buffer(p.data() + half, p.size() - half), use_awaitable);
            } else {
                co_await ws.async_write(net::buffer(p), use_awaitable);
            }
        }
    }

    // Closes the TCP socket under the WebSocket and TLS layers, so the peer gets neither a close
    // frame nor a TLS ending.
    void Cut(bool reset) override { CutSocket(beast::get_lowest_layer(ws).socket(), reset); }

    awaitable<void> CloseOrderly() override {
        boost::system::error_code ec;
        // Errors are ignored, because the socket is cut next whatever the closing exchange came
        // to.
        co_await ws.async_close(websocket::close_code::normal, net::redirect_error(use_awaitable, ec));
        Cut(false);
    }

    websocket::stream<Next> ws;
};

}  // namespace

struct GameServer::Impl {
    explicit Impl(const GameOptions& o) : options(o), coder(options.catalogue) {}

    // Refers to the options stored in the owning GameServer, as do the two pointers below to its
    // description and digest. That server must therefore outlive the running thread, which its
    // destructor ensures through Stop.
    const GameOptions& options;
    const std::vector<uint8_t>* description = nullptr;
    const std::string* digest = nullptr;

    // Before the context, whose coroutines hold connections that count in it.
    HeldBytes heldBytes{options.maxHeldBytes};
    // The hint 1 tells Asio that a single thread runs this context. The unlocked state of Impl
    // relies on that too: a second thread in run() would race on connections, queues and coder.
    std::unique_ptr<net::io_context> ioc = std::make_unique<net::io_context>(1);
    std::unique_ptr<tcp::acceptor> tcpAcceptor, wsAcceptor, wssAcceptor;
    std::unique_ptr<ssl::context> tls;
    GameCoder coder;  // the server thread's own

    // Weak pointers, so the map keeps no connection alive: the Serve and Writer coroutines own it,
    // and Serve removes the entry when it ends.
    std::map<int, std::weak_ptr<Conn>> conns;  // server thread only
    int nextId = 0;
    std::atomic<int> open{0};
    // Time from NowMs of the last accept, packet or close; Watch compares it with the idle limit.
    std::atomic<int64_t> lastActivity{0};

    mutable std::mutex mutex;  // guards what follows
    mutable std::condition_variable recorded;
    GameScript script;
    std::deque<GameRequest> records;
    // Goes on counting when old records are dropped at the cap, so WaitForRequests can wait for
    // numbers above it.
    size_t recordCount = 0;  // since the last ClearRequests
    std::deque<std::string> lines;
    std::vector<std::string> tokens;  // handed out by login rules; only with keepValues

    void Touch() { lastActivity.store(NowMs()); }

    // Takes the mutex, so it must not be called with the mutex held. The lock is released before
    // options.log runs, which lets that callback read LogLines without a deadlock.
    void Log(const std::string& text) {
        const std::string line = "game server: " + text;
        {
            std::lock_guard lock(mutex);
            lines.push_back(line);
            if (lines.size() > kMaxLogLines) lines.pop_front();
        }
        if (options.log) options.log(line);
        else ::Log::Debug(line);
    }

    // ---- listeners ----

    bool Listen(std::unique_ptr<tcp::acceptor>& acceptor, uint16_t port, uint16_t& bound, const char* what) {
        // Each step runs when the ones before it succeeded, so the message logged carries the
        // first error.
        boost::system::error_code ec;
        acceptor = std::make_unique<tcp::acceptor>(*ioc);
        tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
        acceptor->open(endpoint.protocol(), ec);
        if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            Log(std::string("cannot listen for ") + what + " on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
            return false;
        }
        // Asked from the socket, because port 0 lets the system choose one and callers need the
        // real number.
        bound = acceptor->local_endpoint().port();
        return true;
    }

    awaitable<void> Accept(tcp::acceptor& acceptor, GameTransport transport) {
        while (true) {
            boost::system::error_code ec;
            tcp::socket socket = co_await acceptor.async_accept(net::redirect_error(use_awaitable, ec));
            if (ec) {
                // Closing the acceptor, as Watch does, is the way out of this loop; after another
                // error it goes on accepting.
                if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
                continue;
            }
            Disable(socket);
            Touch();
            // Runs apart from this loop, so a slow TLS or WebSocket handshake does not hold up the
            // next client.
            net::co_spawn(*ioc, Open(std::move(socket), transport), net::detached);
        }
    }

    Clock::duration HandshakeTime() const {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options.handshakeSeconds));
    }

    awaitable<void> Open(tcp::socket socket, GameTransport transport) {
        const int id = ++nextId;
        // Taken once, so TLS handshake, WebSocket upgrade and the game's own handshake share one
        // time allowance and do not get a full one each.
        const Clock::time_point deadline = Clock::now() + HandshakeTime();
        std::shared_ptr<Conn> c;
        try {
            if (transport == GameTransport::Tcp) {
                c = std::make_shared<TcpConn>(*ioc, id, std::move(socket));
            } else if (transport == GameTransport::Ws) {
                websocket::stream<beast::tcp_stream> ws(std::move(socket));
                co_await Upgrade(ws, deadline);
                c = std::make_shared<WsConn<beast::tcp_stream>>(*ioc, id, transport, std::move(ws));
            } else {
                websocket::stream<ssl::stream<beast::tcp_stream>> ws(beast::tcp_stream(std::move(socket)), *tls);
                beast::get_lowest_layer(ws).expires_at(deadline);
                co_await ws.next_layer().async_handshake(ssl::stream_base::server, use_awaitable);
                co_await Upgrade(ws, deadline);
                c = std::make_shared<WsConn<ssl::stream<beast::tcp_stream>>>(*ioc, id, transport, std::move(ws));
            }
        } catch (const std::exception& e) {
            // The connection was not yet in `conns` or counted in `open`, so there is nothing to
            // undo; the socket closes as its owner goes out of scope.
            Log(std::string(GameTransportName(transport)) + " #" + std::to_string(id) + " refused: " + e.what());
            co_return;
        }
        c->budget = &heldBytes;
        net::co_spawn(*ioc, WatchHandshake(c, deadline), net::detached);
        co_await Serve(std::move(c));
    }

    // Closes a connection that has not sent its handshake by the deadline.
    awaitable<void> WatchHandshake(std::weak_ptr<Conn> weak, Clock::time_point deadline) {
        // Holds a weak pointer while it waits, so a connection that ends early is released at once
        // and not at the deadline.
        net::steady_timer timer(*ioc);
        timer.expires_at(deadline);
        boost::system::error_code ec;
        co_await timer.async_wait(net::redirect_error(use_awaitable, ec));
        auto c = weak.lock();
        if (!c || c->closed || c->handshakeSeen) co_return;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", options.handshakeSeconds);
        // The reason is set before the cut. The cut makes Serve's pending read fail, and Serve
        // then logs this text.
        c->Drop(std::string("no handshake within ") + seconds + " s");
        c->Cut(false);
    }

    // Does the WebSocket accept under the deadline. The TCP stream's own timer must be off
    // afterwards, since the WebSocket timeouts set next take over and an old deadline would end a
    // healthy connection.
    template <class WS>
    awaitable<void> Upgrade(WS& ws, Clock::time_point deadline) {
        beast::get_lowest_layer(ws).expires_at(deadline);
        co_await ws.async_accept(use_awaitable);
        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.read_message_max(GameCoder::kMaxBytes);
        ws.binary(true);
    }

    // ---- one connection ----

    awaitable<void> Serve(std::shared_ptr<Conn> c) {
        // Registers the connection, starts its writer and then reads until something ends it. One
        // packet is handled before the next is read, so requests of a connection are matched and
        // recorded in order of arrival.
        conns[c->id] = c;
        ++open;
        Log(c->Name() + " connected");
        net::co_spawn(*ioc, Writer(c), net::detached);
        std::vector<uint8_t> packet;
        while (!c->closed) {
            bool ok = false;
            try {
                ok = co_await c->ReadPacket(packet);
            } catch (const std::exception& e) {
                c->Drop(e.what());
                ok = false;
            }
            if (!ok) {
                if (!c->drop.empty()) Log(c->Name() + " " + c->drop + ": closing");
                break;
            }
            Touch();
            try {
                // An exception costs this one packet; the connection stays open and the next
                // packet is read.
                Handle(c, packet);
            } catch (const std::exception& e) {
                Log(c->Name() + " packet not handled: " + e.what());
            }
            // A large frame's buffer goes; a small one is kept for the next.
            if (packet.capacity() > kReadChunk) std::vector<uint8_t>().swap(packet);
            c->Hold(packet.capacity());
            // No more reads from here on: the peer sees an open connection without answers until
            // stallSeconds pass or CloseAll cancels the wait, and then it is closed.
            if (c->silent) {
                c->stall.expires_after(std::chrono::milliseconds(int64_t(options.stallSeconds * 1000)));
                boost::system::error_code ec;
                co_await c->stall.async_wait(net::redirect_error(use_awaitable, ec));
                break;
            }
        }
        // `closed` is set before the writer is woken, so that it finds the flag and ends. The cut
        // also makes a write in progress fail. The share of the budget goes back here, as Writer
        // may keep the object alive a little longer.
        c->closed = true;
        c->signal.cancel();
        c->Cut(false);
        std::vector<uint8_t>().swap(packet);
        c->Hold(0);
        conns.erase(c->id);
        --open;
        Touch();
        Log(c->Name() + " closed");
    }

    // The one place that sends, which keeps packets whole and in queue order, as Asio and Beast do
    // not allow overlapping writes on a stream.
    awaitable<void> Writer(std::shared_ptr<Conn> c) {
        while (true) {
            if (c->queue.empty()) {
                if (c->closed) co_return;
                // The timer serves as a wake-up signal: it is set never to expire, and Enqueue or
                // Serve cancels it. No wake-up is lost, because other code on this thread cannot
                // run between the empty check and the wait.
                c->signal.expires_at(net::steady_timer::time_point::max());
                boost::system::error_code ec;
                co_await c->signal.async_wait(net::redirect_error(use_awaitable, ec));
                continue;
            }
            Out out = std::move(c->queue.front());
            c->queue.pop_front();
            if (c->silent || c->closed) continue;
            try {
                // A unit without packets, such as a bare close, has nothing to write. The
                // exception lets the WebSocket BadPrefix message out even then.
                if (!out.packets.empty() || out.fault == GameFault::BadPrefix) co_await c->WritePackets(out);
            } catch (const std::exception& e) {
                Log(c->Name() + " send failed: " + e.what());
                c->closed = true;
                c->Cut(false);
                co_return;
            }
            if (out.after == Out::After::Close) {
                Log(c->Name() + " closing");
                // Set before the wait, so nothing more is queued while the closing exchange is
                // under way.
                c->closed = true;
                co_await c->CloseOrderly();
                co_return;
            }
            if (out.after == Out::After::Reset) {
                Log(c->Name() + " reset");
                c->closed = true;
                c->Cut(true);
                co_return;
            }
        }
    }

    void Enqueue(const std::shared_ptr<Conn>& c, Out out) {
        if (c->closed) return;
        c->queue.push_back(std::move(out));
        // Wakes the writer if it waits. If it is busy sending, the cancel does nothing, and the
        // writer finds the new entry when it looks at the queue again.
        c->signal.cancel();
    }

    // ---- packets ----

    // The body as it leaves: compressed from 512 bytes.
    std::vector<uint8_t> Frame(int32_t flags, int64_t sn, int16_t module, int16_t cmd, std::vector<uint8_t> body,
                               bool damage = false) {
        // A body of 511 bytes goes out plain and one of 512 compressed, while damage compresses at
        // any length. If compression fails, the body leaves as it is, without the flag.
        if (damage || body.size() >= kCompressFrom) {
            std::vector<uint8_t> block;
            // Gives the compressor something to work on, so an empty body can be damaged too.
            if (body.empty()) body.push_back(0x01);
            auto r = coder.qlz().Compress(body, block);
            if (r) {
                block.resize(r.size);
                // A damaged block loses its last bytes: its size field no
                // longer matches what follows.
                if (damage) block.resize(block.size() > 4 ? block.size() - 4 : 1);
                body = std::move(block);
                flags |= kCompressFlag;
            }
        }
        return Packet(flags, sn, module, cmd, body);
    }

    std::vector<uint8_t> PushPacket(const GamePush& p) {
        // The serial 0 marks a packet that answers no request.
        return Frame(p.error ? kErrorFlag : 0, 0, p.module, p.cmd, coder.Encode(p.body));
    }

    // Returns the first rule in script order that fits, with its index, so earlier rules hide
    // later ones. The rule is copied, because another thread may replace the script once the lock
    // is released.
    std::optional<std::pair<GameRule, int>> Match(int16_t module, int16_t cmd, const json& value) {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < script.rules.size(); ++i) {
            GameRule& r = script.rules[i];
            // `times` counts down: a rule with 2 matches twice, is then skipped at 0, and later
            // rules get their turn. A negative value stays as it is and matches without limit.
            if (r.times == 0) continue;
            if (r.module && *r.module != module) continue;
            if (r.cmd && *r.cmd != cmd) continue;
            bool all = true;
            // Every path in `when` must be present and equal after both sides pass through Plain.
            // An empty `when` sets no condition, while a value that is not an object fails any
            // condition.
            for (auto& [path, expected] : r.when.items()) {
                const json* actual = Lookup(value, path);
                if (!actual || GameCoder::Plain(*actual) != GameCoder::Plain(expected)) {
                    all = false;
                    break;
                }
            }
            if (!all) continue;
            if (r.times > 0) --r.times;
            return std::make_pair(r, int(i));
        }
        return std::nullopt;
    }

    // The answer of a login rule. Only the outcome is logged: the account,
    // the password and the token stay out of every line.
    json LoginReply(const GameRule& rule, const json& value, const std::string& who) {
        // Requires rule.loginType to be set. Account and password must both be strings and match
        // one entry exactly; if two entries match, the later one counts.
        const json* account = Lookup(value, "account");
        const json* password = Lookup(value, "password");
        const GameAccount* found = nullptr;
        if (account && password && account->is_string() && password->is_string())
            for (auto& a : options.accounts)
                if (a.account == account->get<std::string>() && a.password == password->get<std::string>()) found = &a;
        json reply = {{"$type", *rule.loginType}};
        if (!found) {
            reply["result"] = rule.loginRefused;
            Log(who + " login refused");
            return reply;
        }
        unsigned char raw[16];
        // The exception reaches Answer, which logs it and sends no reply, so no token is issued
        // without random bytes. The 16 bytes become 32 hex digits below.
        if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes for a session token");
        static const char* const kHex = "0123456789abcdef";
        std::string token;
        for (unsigned char b : raw) {
            token.push_back(kHex[b >> 4]);
            token.push_back(kHex[b & 15]);
        }
        reply["result"] = 0;
        reply["name"] = found->name;
        reply["token"] = token;
        if (options.keepValues) {
            std::lock_guard lock(mutex);
            tokens.push_back(token);
        }
        Log(who + " login accepted");
        return reply;
    }

    // Searches down from 32767 for a command that is neither the request's own nor one of the two
    // handshake commands. With three values excluded it ends by 32764 at the latest.
    int16_t OtherCommand(int16_t cmd) const {
        const auto& cat = options.catalogue;
        for (int16_t c = 0x7FFF;; --c)
            if (c != cmd && c != cat.md5Command && c != cat.requestCommand) return c;
    }

    // The lowest code from 30000 up that the catalogue does not define.
    int UnusedTypeCode() const {
        for (int c = 30000;; ++c)
            if (!options.catalogue.FindType(c)) return c;
    }

    // Takes one packet from header to queued answer: parse, unpack, decode, match, record, then
    // Answer. It does not suspend, so no other connection's work comes in between.
    void Handle(const std::shared_ptr<Conn>& c, const std::vector<uint8_t>& packet) {
        const auto& cat = options.catalogue;
        GameRequest req;
        req.transport = c->transport;
        req.connection = c->id;
        // Must come before the reads at fixed offsets below. Such a packet is logged but neither
        // recorded nor answered.
        if (packet.size() < kHeader) {
            Log(c->Name() + " packet of " + std::to_string(packet.size()) + " bytes, shorter than a header");
            return;
        }
        req.flags = int32_t(uint32_t(GetBE(packet.data() + 1, 4)));
        req.sn = int64_t(GetBE(packet.data() + 5, 8));
        req.cmd = int16_t(uint16_t(GetBE(packet.data() + 21, 2)));
        req.module = int16_t(uint16_t(GetBE(packet.data() + 23, 2)));
        req.size = packet.size() - kHeader;
        req.handshake = req.module == cat.systemModule && (req.cmd == cat.md5Command || req.cmd == cat.requestCommand);
        // Set before the body is read, so a handshake with an unreadable body still satisfies
        // WatchHandshake.
        if (req.handshake) c->handshakeSeen = true;

        const uint8_t* body = packet.data() + kHeader;
        size_t bodySize = req.size;
        // Owns the unpacked bytes that `body` may point into, so it has to live until decoding is
        // done.
        std::vector<uint8_t> plain;
        std::string unreadable;
        if ((req.flags & kCompressFlag) && bodySize > 0) {
            auto r = coder.qlz().Decompress({body, bodySize}, plain);
            if (r) {
                body = plain.data();
                bodySize = r.size;
            } else {
                unreadable = std::string("compressed body: ") + BF::Network::QuickLZErrorText(r.error);
            }
        }
        json value;
        if (unreadable.empty()) {
            try {
                value = coder.Decode(body, bodySize);
            } catch (const std::exception& e) {
                unreadable = e.what();
            }
        }
        // For a handshake with an unreadable body, value stays null: it can still match a rule by
        // module and command, but not one with conditions in `when`.
        req.decoded = unreadable.empty();

        // A body that cannot be read matches no rule (the handshake's bodies
        // are not looked at).
        auto match = req.decoded || req.handshake ? Match(req.module, req.cmd, value) : std::nullopt;
        req.rule = match ? match->second : -1;
        if (options.logRequests) {
            std::string line = c->Name() + " request module:" + std::to_string(req.module) + " cmd:" +
                               std::to_string(req.cmd) + " sn:" + std::to_string(req.sn) + " size:" +
                               std::to_string(req.size);
            if (req.handshake) line += " handshake";
            if (match) line += " rule:" + std::to_string(match->second);
            if (match && match->first.fault != GameFault::None) line += std::string(" fault:") + GameFaultName(match->first.fault);
            Log(line);
        }
        if (!unreadable.empty()) Log(c->Name() + " body unreadable: " + unreadable);
        {
            std::lock_guard lock(mutex);
            // Recorded before the answer is built, so a caller woken by WaitForRequests may look
            // while the reply is still on its way.
            records.push_back(req);
            if (options.keepValues) records.back().value = value;
            if (records.size() > kMaxRecords) records.pop_front();
            ++recordCount;
        }
        recorded.notify_all();
        if (!req.decoded && !req.handshake) {
            // The request failed here: the error flag, as for a failed handler.
            if (req.sn != 0) {
                Out out;
                out.packets.push_back(Frame(kErrorFlag, req.sn, req.module, req.cmd, {0x01}));
                Enqueue(c, std::move(out));
            }
            return;
        }
        Answer(c, req, value, match ? &match->first : nullptr);
    }

    void Answer(const std::shared_ptr<Conn>& c, const GameRequest& req, const json& value, const GameRule* rule) {
        const auto& cat = options.catalogue;
        const GameFault fault = rule ? rule->fault : GameFault::None;
        const bool postHandshake = !req.handshake;
        // Returns before firstRequest is set, so a one-way message without a rule does not release
        // held pushes.
        if (postHandshake && req.sn == 0 && !rule) return;  // one-way messages get no answer of their own

        if (fault == GameFault::Silence) {
            Log(c->Name() + " silent");
            c->silent = true;
            return;
        }
        Out out;
        out.fault = fault;
        // Neither reply nor pushes are sent and delayMs is not applied. The action still goes
        // through the queue, so packets queued earlier leave first.
        if (fault == GameFault::Close || fault == GameFault::Reset) {
            out.after = fault == GameFault::Close ? Out::After::Close : Out::After::Reset;
            Enqueue(c, std::move(out));
            return;
        }
        if (fault == GameFault::CloseAfter) out.after = Out::After::Close;

        if (fault != GameFault::NoReply) {
            std::vector<uint8_t> body;
            try {
                // Order decides here: the fault beats the rule's bodies, then come rawBody, echo,
                // login and reply. Without any of these the handshake gets the digest or the
                // description, and other requests the one byte 0x01.
                if (fault == GameFault::UnknownCodes) {
                    body.push_back(0xF0);
                    GameCoder::PutVarint(body, uint64_t(UnusedTypeCode()));
                    body.push_back(0);
                } else if (rule && rule->rawBody) {
                    body = *rule->rawBody;
                } else if (rule && rule->echo) {
                    body = coder.Encode(value);
                } else if (rule && rule->loginType) {
                    body = coder.Encode(LoginReply(*rule, value, c->Name()));
                } else if (rule && rule->reply) {
                    body = coder.Encode(*rule->reply);
                } else if (req.handshake && req.cmd == cat.md5Command) {
                    body = coder.Encode(json(*digest));
                } else if (req.handshake) {
                    body = *description;
                } else {
                    body = {0x01};
                }
            } catch (const std::exception& e) {
                Log(c->Name() + " reply of rule " + std::to_string(req.rule) + " cannot be written: " + e.what());
                // Leaves before the connection's flags are touched: no reply, no pushes, and held
                // pushes go on waiting.
                return;
            }
            int16_t cmd = rule && rule->replyCmd ? *rule->replyCmd : req.cmd;
            // A replyCmd given by the rule wins over this fault.
            if (fault == GameFault::WrongCommand && !(rule && rule->replyCmd)) cmd = OtherCommand(req.cmd);
            int64_t sn = req.sn;
            // Moves the serial away from the one asked for: a request with 5 is answered with
            // 1000000012.
            if (fault == GameFault::UnknownSerial) sn = req.sn + 1000000007;
            const int32_t flags = rule && rule->error ? kErrorFlag : 0;
            out.packets.push_back(Frame(flags, sn, req.module, cmd, std::move(body), fault == GameFault::DamagedQuickLZ));
        }

        std::vector<std::vector<uint8_t>> pushes;
        if (rule) {
            for (auto& p : rule->pushes) {
                try {
                    // Encoded one by one, so a push that cannot be written is left out and the
                    // others still go.
                    pushes.push_back(PushPacket(p));
                } catch (const std::exception& e) {
                    Log(c->Name() + " push of rule " + std::to_string(req.rule) + " cannot be written: " + e.what());
                }
            }
        }
        if (req.handshake) c->handshakeDone = true;
        // Suppose a handshake rule pushes A, PushAll adds B, and the first request's rule pushes
        // C. A and B wait in `held`; the first request then sends its reply, C, A and B, in that
        // order. EarlyPush releases at once, even behind the handshake's answer.
        const bool release = fault == GameFault::EarlyPush || (postHandshake && !c->firstRequest);
        if (postHandshake) c->firstRequest = true;
        if (release) {
            for (auto& p : c->held) pushes.push_back(std::move(p));
            c->held.clear();
        }
        if (c->firstRequest || fault == GameFault::EarlyPush) {
            for (auto& p : pushes) out.packets.push_back(std::move(p));
        } else {
            for (auto& p : pushes) c->held.push_back(std::move(p));
        }

        const int delay = rule ? rule->delayMs : 0;
        if (delay <= 0) {
            Enqueue(c, std::move(out));
            return;
        }
        // The wait runs in a coroutine of its own, so reading goes on and later answers or pushes
        // may overtake this one. The lambda is passed uncalled, because co_spawn then keeps it,
        // and with it the captures, alive until the coroutine ends.
        net::co_spawn(
            *ioc,
            [this, c, out = std::move(out), delay]() mutable -> awaitable<void> {
                co_await Pause(std::chrono::milliseconds(delay));
                Enqueue(c, std::move(out));
            },
            net::detached);
    }

    // Runs on the server thread and encodes once for all receivers. A connection without an
    // answered handshake is passed over and does not get the push later; one still before its
    // first request keeps it in `held`.
    void PushAll(const GamePush& p) {
        std::vector<uint8_t> packet;
        try {
            packet = PushPacket(p);
        } catch (const std::exception& e) {
            Log(std::string("push cannot be written: ") + e.what());
            return;
        }
        for (auto& [id, weak] : conns) {
            auto c = weak.lock();
            if (!c || c->closed || !c->handshakeDone) continue;
            if (c->firstRequest) {
                Out out;
                out.packets.push_back(packet);
                Enqueue(c, std::move(out));
            } else {
                c->held.push_back(packet);
            }
        }
    }

    void CloseAll() {
        for (auto& [id, weak] : conns)
            if (auto c = weak.lock()) {
                Out out;
                // Queued like other output, so packets already waiting go out before the close.
                out.after = Out::After::Close;
                Enqueue(c, std::move(out));
                // The writer of a silent connection discards the queued close, so ending its stall
                // wait is what closes it.
                c->stall.cancel();
            }
    }

    // Checks ten times a second and ends the server after idleSeconds without activity; 2.5
    // seconds become 2500 ms.
    awaitable<void> Watch() {
        net::steady_timer timer(*ioc);
        const int64_t idleMs = int64_t(options.idleSeconds * 1000);
        while (true) {
            timer.expires_after(std::chrono::milliseconds(100));
            boost::system::error_code ec;
            co_await timer.async_wait(net::redirect_error(use_awaitable, ec));
            // Idle: no connection, packet or close for that long, whether
            // clients are connected or not.
            if (NowMs() - lastActivity.load() >= idleMs) {
                Log("idle, stopping");
                // Clients see their connections end, not a server that
                // stopped answering.
                for (auto& [id, weak] : conns)
                    if (auto c = weak.lock()) c->Cut(false);
                boost::system::error_code ignored;
                for (auto* a : {tcpAcceptor.get(), wsAcceptor.get(), wssAcceptor.get()})
                    if (a) a->close(ignored);
                ioc->stop();
                co_return;
            }
        }
    }
};

GameServer::GameServer(GameOptions options) : options_(std::move(options)) {
    ProtoDescriptionWriter w;
    // Enums come before types in the description, and the digest is taken over exactly these
    // bytes, the same ones a description request is answered with.
    for (auto& e : options_.catalogue.enums) w.Enum(e.code, e.name, e.values);
    for (auto& t : options_.catalogue.types) w.Type(t.code, t.name, t.fields);
    description_ = w.Build();
    digest_ = Md5Hex(description_);
    // Built from the stored options_, as the parameter has been moved from and Impl keeps a
    // reference.
    impl_ = std::make_shared<Impl>(options_);
    impl_->description = &description_;
    impl_->digest = &digest_;
    // A copy of its own: the `times` counters run down there and options_.script keeps its values.
    impl_->script = options_.script;
}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start() {
    // The start is tried once. A later call, also after a failure or Stop, starts nothing and
    // reports whether the server is running.
    if (started_) return running_.load();
    started_ = true;
    Impl& i = *impl_;
    if (!options_.certFile.empty()) {
        try {
            i.tls = std::make_unique<ssl::context>(ssl::context::tls_server);
            i.tls->use_certificate_chain_file(options_.certFile);
            i.tls->use_private_key_file(options_.keyFile, ssl::context::pem);
        } catch (const std::exception& e) {
            i.Log(std::string("certificate unusable: ") + e.what());
            return false;
        }
    }
    // Stops at the first listener that fails. Binding happens before the thread exists, so the
    // port numbers are final when Start returns and early clients wait in the backlog.
    if (!i.Listen(i.tcpAcceptor, options_.tcpPort, tcpPort_, "tcp") ||
        !i.Listen(i.wsAcceptor, options_.wsPort, wsPort_, "ws") ||
        (i.tls && !i.Listen(i.wssAcceptor, options_.wssPort, wssPort_, "wss")))
        return false;
    // Sets the idle clock before Watch first looks; from its initial 0 the server could seem idle
    // at once.
    i.Touch();
    net::co_spawn(*i.ioc, i.Accept(*i.tcpAcceptor, GameTransport::Tcp), net::detached);
    net::co_spawn(*i.ioc, i.Accept(*i.wsAcceptor, GameTransport::Ws), net::detached);
    if (i.tls) net::co_spawn(*i.ioc, i.Accept(*i.wssAcceptor, GameTransport::Wss), net::detached);
    net::co_spawn(*i.ioc, i.Watch(), net::detached);
    std::string where = "listening tcp " + tcpAddress() + ", " + wsUrl();
    if (i.tls) where += ", " + wssUrl();
    i.Log(where);
    // Set before the thread starts. Set afterwards, it could overwrite the false that the thread
    // writes when run() ends early.
    running_ = true;
    thread_ = std::thread([impl = impl_, this] {
        impl->ioc->run();
        running_ = false;
    });
    return true;
}

// May be called again, as the missing context ends it at once. It must not run on the server
// thread, for example from the options.log callback, because a thread cannot join itself.
void GameServer::Stop() {
    Impl& i = *impl_;
    if (!i.ioc) return;
    // Handlers never block, so the thread leaves run() as soon as the
    // handler in flight returns.
    i.ioc->stop();
    if (thread_.joinable()) thread_.join();
    running_ = false;
    i.conns.clear();
    // Acceptors use the context, so they have to be gone before it is destroyed; the thread is
    // joined by now, so nothing else touches them.
    i.tcpAcceptor.reset();
    i.wsAcceptor.reset();
    i.wssAcceptor.reset();
    // Destroys the pending coroutines and with them every connection.
    i.ioc.reset();
    i.tls.reset();
}

// The addresses use the ports found by Start, so they are meaningful after it has succeeded.
std::string GameServer::tcpAddress() const { return "127.0.0.1:" + std::to_string(tcpPort_); }
std::string GameServer::wsUrl() const { return "ws://127.0.0.1:" + std::to_string(wsPort_) + "/"; }
std::string GameServer::wssUrl() const { return "wss://localhost:" + std::to_string(wssPort_) + "/"; }

// Replaces the rules together with their remaining `times`. A request already matched goes on with
// its own copy of the old rule.
void GameServer::SetScript(GameScript script) {
    std::lock_guard lock(impl_->mutex);
    impl_->script = std::move(script);
}

void GameServer::AddRule(GameRule rule) {
    std::lock_guard lock(impl_->mutex);
    // Goes to the end of the list, so it applies where no earlier rule matches.
    impl_->script.rules.push_back(std::move(rule));
}

void GameServer::ClearRules() {
    std::lock_guard lock(impl_->mutex);
    // Without rules the handshake is still answered from the digest and the description, and other
    // requests with a serial get the default body.
    impl_->script.rules.clear();
}

void GameServer::Push(GamePush push) {
    if (!impl_->ioc) return;
    // Handed to the server thread, which owns the connections and the coder, so the call returns
    // before anything is sent. The raw pointer is enough, since Impl owns the context that holds
    // this handler; a shared one would make a cycle.
    net::post(*impl_->ioc, [impl = impl_.get(), push = std::move(push)] { impl->PushAll(push); });
}

void GameServer::CloseAll() {
    if (!impl_->ioc) return;
    net::post(*impl_->ioc, [impl = impl_.get()] { impl->CloseAll(); });
}

// Counts connections being served; one still in its TLS or WebSocket handshake is not included.
int GameServer::connections() const { return impl_->open.load(); }

size_t GameServer::heldBytes() const {
    return impl_->heldBytes.held.load(std::memory_order_relaxed);
}

std::vector<GameRequest> GameServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    // A copy made under the lock, oldest first, with at most kMaxRecords entries.
    return {impl_->records.begin(), impl_->records.end()};
}

std::vector<GameRequest> GameServer::Requests(int16_t module, int16_t cmd) const {
    std::vector<GameRequest> out;
    for (auto& r : Requests())
        if (r.module == module && r.cmd == cmd) out.push_back(r);
    return out;
}

std::vector<std::string> GameServer::IssuedTokens() const {
    // Filled just with keepValues on, and not emptied by ClearRequests.
    std::lock_guard lock(impl_->mutex);
    return impl_->tokens;
}

void GameServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
    // Reset with the records, so after this call WaitForRequests(1) waits for a new request.
    impl_->recordCount = 0;
}

bool GameServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Handshakes and unreadable requests count as well, packets shorter than a header do not. The
    // result is true at once if the count is already reached, and false if the time runs out
    // first.
    return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->recordCount >= count; });
}

std::vector<std::string> GameServer::LogLines() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->lines.begin(), impl_->lines.end()};
}

std::vector<uint8_t> GameServer::Encode(const nlohmann::json& value) const {
    // A coder of its own for the call, as the one in Impl belongs to the server thread; Decode
    // does the same.
    GameCoder coder(options_.catalogue);
    return coder.Encode(value);
}

nlohmann::json GameServer::Decode(const uint8_t* data, size_t size) const {
    GameCoder coder(options_.catalogue);
    return coder.Decode(data, size);
}

}  // namespace devserver
