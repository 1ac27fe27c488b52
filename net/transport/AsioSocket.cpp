/*
 * Posts each operation to the strand, starts it there on the Asio socket and hands its outcome to
 * the caller's Completion by way of ToResult. The lambdas hold shared_from_this, so the object
 * must be owned by a shared_ptr, as Create and Wrap arrange, and it lives until its last handler
 * has run. Buffers are passed as views and not copied: the caller keeps them alive and in place
 * until the completion. The connected flag is atomic because the handlers and Close write it from
 * different threads.
 */
#include "net/transport/AsioSocket.h"

#include <cstring>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

namespace BF::Network {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const char* AddressFamilyName(AddressFamily family) {
    return family == AddressFamily::IPv6 ? "IPv6" : "IPv4";
}

// The socket takes the strand as its executor, so its handlers run there by default. This relies
// on `strand_` being declared before `socket_`.
AsioSocket::AsioSocket(asio::io_context& context) : strand_(asio::make_strand(context)), socket_(strand_) {}

std::shared_ptr<AsioSocket> AsioSocket::Create(IoService& io) { return std::make_shared<AsioSocket>(io.context()); }

std::shared_ptr<AsioSocket> AsioSocket::Wrap(tcp::socket socket, IoService& io) {
    auto s = std::make_shared<AsioSocket>(io.context());
    boost::system::error_code ec;
    // The peer's address is read before release(), after which `socket` no longer has a handle to
    // ask.
    const auto remote = socket.remote_endpoint(ec);
    if (!ec) {
        s->remoteAddress_ = remote.address().to_string();
        s->remotePort_ = remote.port();
    }
    const auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return s;  // not a usable socket: stays unconnected
    // A socket is bound to its context, so the native handle is released from the old one and
    // assigned to a socket on this service's context.
    s->socket_.assign(protocol, socket.release(), ec);
    if (!ec) s->connected_.store(true, std::memory_order_release);
    return s;
}

SocketResult AsioSocket::ToResult(const boost::system::error_code& ec, size_t bytes) {
    SocketResult r;
    r.bytes = bytes;
    // End of file keeps error 0; a receive that ends with no error and 0 bytes therefore means
    // that the peer has closed.
    if (!ec || ec == asio::error::eof) return r;
    r.error = ec.value();
    if (ec.category() == boost::system::system_category()) {
        // The lookup gives null for a number it does not know; the name then stays empty and the
        // message is used below.
        if (const char* name = strerrorname_np(ec.value())) r.name = name;
    }
    if (r.name.empty()) r.name = ec.message();
    return r;
}

bool AsioSocket::ConnectAsync(const std::string& address, int port, AddressFamily family, Completion done,
                              SocketResult&) {
    const auto ip = asio::ip::make_address(address);  // throws on a bad text
    // The text must match the family: "::1" with IPv4 throws. These checks run in the caller's
    // thread before anything is posted, so `done` is not called when they throw.
    if ((family == AddressFamily::IPv6) != ip.is_v6())
        throw boost::system::system_error(asio::error::address_family_not_supported);
    if (port < 0 || port > 65535) throw boost::system::system_error(asio::error::invalid_argument);
    const tcp::endpoint endpoint(ip, uint16_t(port));
    // Set once, before any handler runs; read-only afterwards.
    remoteAddress_ = ip.to_string();
    remotePort_ = port;
    asio::post(strand_, [self = shared_from_this(), endpoint, done = std::move(done)]() mutable {
        self->socket_.async_connect(endpoint, [self, done = std::move(done)](const boost::system::error_code& ec) {
            // Set before `done` runs, so the completion already sees Connected() as true.
            if (!ec) self->connected_.store(true, std::memory_order_release);
            done(ToResult(ec, 0));
        });
    });
    return true;
}

bool AsioSocket::ReceiveAsync(std::span<uint8_t> buffer, Completion done, SocketResult&) {
    asio::post(strand_, [self = shared_from_this(), buffer, done = std::move(done)]() mutable {
        self->socket_.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                      [self, done = std::move(done)](const boost::system::error_code& ec, size_t n) {
                                          // End of file leaves the flag set, since the peer may
                                          // have closed only its sending side.
                                          if (ec && ec != asio::error::eof)
                                              self->connected_.store(false, std::memory_order_release);
                                          done(ToResult(ec, n));
                                      });
    });
    return true;
}

bool AsioSocket::SendAsync(std::span<const uint8_t> bytes, Completion done, SocketResult&) {
    asio::post(strand_, [self = shared_from_this(), bytes, done = std::move(done)]() mutable {
        // One call may take fewer bytes than it was given, so the caller must look at the result's
        // count and send the rest.
        self->socket_.async_write_some(asio::buffer(bytes.data(), bytes.size()),
                                       [self, done = std::move(done)](const boost::system::error_code& ec, size_t n) {
                                           if (ec) self->connected_.store(false, std::memory_order_release);
                                           done(ToResult(ec, n));
                                       });
    });
    return true;
}

void AsioSocket::Shutdown() {
    asio::post(strand_, [self = shared_from_this()] {
        boost::system::error_code ec;
        self->socket_.shutdown(tcp::socket::shutdown_both, ec);
    });
}

void AsioSocket::Close() {
    // The flag falls at once in the calling thread, while the socket itself closes later on the
    // strand. Operations still pending then complete with an error.
    connected_.store(false, std::memory_order_release);
    asio::post(strand_, [self = shared_from_this()] {
        boost::system::error_code ec;
        self->socket_.close(ec);
    });
}

}  // namespace BF::Network
