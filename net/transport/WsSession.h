// The WebSocket session behind WsClient, one class template for both kinds
// of stream. Only WsClient.cpp (plain) and WsClientSecure.cpp (TLS) include
// it: each instantiates one stream type, so the two heaviest halves of the
// code compile as two units side by side.
#pragma once
#include "net/transport/WsClient.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

#include <openssl/ssl.h>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/log/Log.h"
#include "net/transport/IoService.h"
#include "runtime/TypeErrors.h"

namespace BF::Network::ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// ---------------------------------------------------------------------------
// The session

constexpr auto OpenTimeout = std::chrono::seconds(30);

using Strand = asio::strand<asio::io_context::executor_type>;
using TcpStream = beast::basic_stream<tcp, Strand>;

// A stream layer that passes reads and writes through and bounds the end of
// a connection. After a close frame (ours, the peer's, or the one the
// WebSocket layer sends on a protocol fault) that layer waits for the peer
// to end the TCP connection (or the TLS session) before it reports
// anything; a peer that keeps its socket open would hold it there for
// ever. Here the wait lasts at most `closeBound`, then the socket is cut and
// the teardown counts as done, so the reader reports the fault it saw.
template <class Next>
class BoundedClose {
public:
    using executor_type = typename Next::executor_type;
    using next_layer_type = Next;

    template <class... Args>
    explicit BoundedClose(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_read_some(buffers, std::forward<Handler>(handler));
    }
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_write_some(buffers, std::forward<Handler>(handler));
    }

    std::chrono::milliseconds closeBound{3000};

private:
    Next next_;
};

template <class Next, class Handler>
void async_teardown(beast::role_type role, BoundedClose<Next>& stream, Handler&& handler) {
    struct Cut {
        explicit Cut(const typename Next::executor_type& ex) : timer(ex) {}
        asio::steady_timer timer;
        bool fired = false;
    };
    auto cut = std::make_shared<Cut>(stream.get_executor());
    cut->timer.expires_after(stream.closeBound);
    // The stream outlives the teardown: the operation that runs it holds
    // the session. The timer's handler touches it only when it fires, and
    // the teardown's end cancels the timer first.
    cut->timer.async_wait([cut, &stream](const error_code& ec) {
        if (ec) return;
        cut->fired = true;
        error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
    });
    auto ex = asio::get_associated_executor(handler, stream.get_executor());
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(),
                   asio::bind_executor(ex, [cut, h = std::forward<Handler>(handler)](error_code ec) mutable {
                       cut->timer.cancel();
                       // Cut by the bound: the teardown is over all the same.
                       if (cut->fired) ec = {};
                       h(ec);
                   }));
}

using PlainWs = websocket::stream<BoundedClose<TcpStream>>;
using SecureWs = websocket::stream<BoundedClose<beast::ssl_stream<TcpStream>>>;

// The parts shared by both kinds of stream: the state the main thread polls.
class WsState : public WsClient {
public:
    bool IsOpen() const override { return open_.load(std::memory_order_acquire); }
    bool Error(std::string& text) const override {
        std::lock_guard lock(mutex_);
        if (!error_) return false;
        text = *error_;
        return true;
    }
    bool TryDequeue(std::vector<uint8_t>& message) override {
        std::lock_guard lock(mutex_);
        if (received_.empty()) return false;
        message = std::move(received_.front());
        received_.pop_front();
        return true;
    }

protected:
    // The first error wins; later ones (the fallout of the first) are dropped.
    void SetError(std::string text) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::move(text);
    }
    void Queue(std::vector<uint8_t> message) {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(message));
    }

    std::atomic<bool> open_{false};

private:
    mutable std::mutex mutex_;
    std::optional<std::string> error_;
    std::deque<std::vector<uint8_t>> received_;
};

template <class Ws>
class WsSession final : public WsState, public std::enable_shared_from_this<WsSession<Ws>> {
public:
    // Plain.
    WsSession(Strand strand, WsUri uri, WsOptions options) requires std::is_same_v<Ws, PlainWs>
        : strand_(strand),
          resolver_(strand),
          timer_(strand),
          ws_(strand),
          uri_(std::move(uri)),
          options_(std::move(options)) {}
    // Secure.
    WsSession(Strand strand, WsUri uri, WsOptions options,
              std::unique_ptr<asio::ssl::context> tls) requires std::is_same_v<Ws, SecureWs>
        : strand_(strand),
          resolver_(strand),
          timer_(strand),
          tls_(std::move(tls)),
          ws_(strand, *tls_),
          uri_(std::move(uri)),
          options_(std::move(options)) {}

    void Start() {
        asio::post(strand_, [self = this->shared_from_this()] {
            self->resolver_.async_resolve(self->uri_.host, self->uri_.port,
                                          [self](const error_code& ec, tcp::resolver::results_type results) {
                                              self->OnResolve(ec, std::move(results));
                                          });
        });
    }

    void Send(std::vector<uint8_t> message) override {
        asio::post(strand_, [self = this->shared_from_this(), message = std::move(message)]() mutable {
            if (self->closing_ || self->failed_) return;
            self->writes_.push_back(std::move(message));
            if (!self->writing_) self->WriteNext();
        });
    }

    void Close() override {
        asio::post(strand_, [self = this->shared_from_this()] {
            if (self->closing_) return;
            self->closing_ = true;
            // Bound everything that follows: whatever is still running then
            // is cut off with the socket.
            self->timer_.expires_after(self->options_.closeBound);
            self->timer_.async_wait([self](const error_code& ec) {
                if (!ec) self->CutOff();
            });
            if (!self->open_.load(std::memory_order_acquire) || self->failed_) {
                self->CutOff();
                return;
            }
            if (!self->writing_) self->CloseHandshake();
        });
    }

private:
    auto& lowest() { return beast::get_lowest_layer(ws_); }

    void Fail(const error_code& ec) {
        if (failed_) return;
        failed_ = true;
        SetError(ec.message());
    }

    void CutOff() {
        resolver_.cancel();
        error_code ignored;
        lowest().socket().close(ignored);
        timer_.cancel();
    }

    void OnResolve(const error_code& ec, tcp::resolver::results_type results) {
        if (ec) return Fail(ec);
        if (closing_) return;
        lowest().expires_after(OpenTimeout);
        lowest().async_connect(results,
                               [self = this->shared_from_this()](const error_code& e, const tcp::endpoint&) {
                                   self->OnConnect(e);
                               });
    }

    void OnConnect(const error_code& ec) {
        if (ec) return Fail(ec);
        if (closing_) return;
        if constexpr (std::is_same_v<Ws, SecureWs>) {
            auto& tls = ws_.next_layer().next_layer();
            // The server name for virtual hosting, and the name the
            // certificate must carry.
            if (!SSL_set_tlsext_host_name(tls.native_handle(), uri_.host.c_str())) {
                return Fail(error_code(int(::ERR_get_error()), asio::error::get_ssl_category()));
            }
            tls.set_verify_mode(asio::ssl::verify_peer);
            tls.set_verify_callback(asio::ssl::host_name_verification(uri_.host));
            tls.async_handshake(asio::ssl::stream_base::client,
                                [self = this->shared_from_this()](const error_code& e) { self->OnTls(e); });
        } else {
            Handshake();
        }
    }

    void OnTls(const error_code& ec) {
        if (ec) return Fail(ec);
        if (closing_) return;
        Handshake();
    }

    void Handshake() {
        // From here on the WebSocket layer keeps its own timeouts.
        lowest().expires_never();
        ws_.next_layer().closeBound = options_.closeBound;
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws_.read_message_max(options_.readLimit);
        ws_.binary(true);
        ws_.async_handshake(uri_.hostHeader, uri_.target,
                            [self = this->shared_from_this()](const error_code& e) { self->OnHandshake(e); });
    }

    void OnHandshake(const error_code& ec) {
        if (ec) return Fail(ec);
        open_.store(true, std::memory_order_release);
        if (closing_) {
            if (!writing_) CloseHandshake();
            return;
        }
        Read();
    }

    void Read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](const error_code& ec, size_t n) {
            self->OnRead(ec, n);
        });
    }

    void OnRead(const error_code& ec, size_t) {
        if (ec) {
            // The end of our own Close needs no word.
            if (closing_) return CutOff();
            Log::Error("ip:{0}:{1}", options_.logAddress, options_.logPort);
            if (ec == websocket::error::closed) {
                const websocket::close_reason& reason = ws_.reason();
                const std::string text(reason.reason.data(), reason.reason.size());
                Log::Error("WebSocket closed by the server: code {0} {1}", int(reason.code), text);
                failed_ = true;
                SetError(text.empty() ? std::to_string(int(reason.code)) : text);
            } else {
                if (ec == websocket::error::message_too_big)
                    Log::Error("WebSocket message above the limit of {0} bytes", options_.readLimit);
                else
                    Log::Error("WebSocket connection lost: {0}", ec.message());
                Fail(ec);
            }
            return CutOff();
        }
        if (ws_.got_binary()) {
            const auto data = buffer_.cdata();
            const auto* p = static_cast<const uint8_t*>(data.data());
            Queue(std::vector<uint8_t>(p, p + data.size()));
        } else {
            Log::Warning("WebSocket text message of {0} bytes ignored", buffer_.size());
        }
        buffer_.consume(buffer_.size());
        Read();
    }

    void WriteNext() {
        if (writes_.empty()) {
            writing_ = false;
            if (closing_) CloseHandshake();
            return;
        }
        writing_ = true;
        ws_.async_write(asio::buffer(writes_.front()),
                        [self = this->shared_from_this()](const error_code& ec, size_t) {
                            self->writes_.pop_front();
                            if (ec) {
                                self->writing_ = false;
                                self->writes_.clear();
                                return self->Fail(ec);
                            }
                            self->WriteNext();
                        });
    }

    void CloseHandshake() {
        if (closeSent_ || failed_ || !open_.load(std::memory_order_acquire)) return CutOff();
        closeSent_ = true;
        ws_.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](const error_code&) { self->CutOff(); });
    }

    Strand strand_;
    tcp::resolver resolver_;
    asio::steady_timer timer_;
    std::unique_ptr<asio::ssl::context> tls_;  // before ws_, which refers to it
    Ws ws_;
    WsUri uri_;
    WsOptions options_;
    beast::flat_buffer buffer_;
    std::deque<std::vector<uint8_t>> writes_;
    // Strand only.
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool failed_ = false;
};

// Opens a TLS session (WsClientSecure.cpp); throws for a bad CA file.
std::shared_ptr<WsClient> OpenSecure(Strand strand, const WsUri& uri, const WsOptions& options);

}  // namespace BF::Network::ws
