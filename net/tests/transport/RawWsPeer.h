#pragma once
// A WebSocket server of one connection for the fault tests: it accepts the
// opening handshake, then writes bytes of the test's choosing (frames a real
// server would never send) and keeps its socket open, reading and dropping
// what comes, until the client ends the TCP connection or the peer is
// destroyed. Every wait is bounded.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

namespace nettest {

// Polls `fd` for input in 20 ms steps until `until`, or until `stop` is set.
inline bool WaitReadable(int fd, std::chrono::steady_clock::time_point until,
                         const std::atomic<bool>* stop = nullptr) {
    while (!(stop && *stop) && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
}

// Accepts one client on a listening, non-blocking acceptor, answers its
// opening handshake and writes `bytes` as they are, which may be any frames
// at all. False when a step fails or no client comes by `until`; the socket
// is then not connected.
inline bool AcceptRawWs(boost::asio::ip::tcp::acceptor& acceptor, boost::asio::ip::tcp::socket& socket,
                        std::span<const uint8_t> bytes, std::chrono::steady_clock::time_point until,
                        const std::atomic<bool>* stop = nullptr) {
    if (!WaitReadable(acceptor.native_handle(), until, stop)) return false;
    boost::system::error_code ec;
    acceptor.accept(socket, ec);
    if (ec) return false;
    socket.non_blocking(false);
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket&> ws(socket);
    ws.accept(ec);
    if (ec) return false;
    boost::asio::write(socket, boost::asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
}

class RawWsPeer {
public:
    // Listens on 127.0.0.1 at once; serves one client on a thread.
    explicit RawWsPeer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), acceptor_(ioc_) {
        using tcp = boost::asio::ip::tcp;
        const tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(at.protocol());
        acceptor_.bind(at);
        acceptor_.listen();
        acceptor_.non_blocking(true);
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawWsPeer() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return port_; }
    // The client ended the TCP connection (the peer read its end).
    bool clientClosed() const { return clientClosed_.load(); }

private:
    void Serve() {
        using tcp = boost::asio::ip::tcp;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        tcp::socket socket(ioc_);
        if (!AcceptRawWs(acceptor_, socket, bytes_, deadline, &stop_)) return;
        // Holds the socket; what the client sends (its close frame) is dropped.
        while (WaitReadable(socket.native_handle(), deadline, &stop_)) {
            uint8_t buf[512];
            const ssize_t n = ::read(socket.native_handle(), buf, sizeof buf);
            if (n <= 0) {
                clientClosed_ = true;
                break;
            }
        }
        // Kept open until the peer is destroyed.
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<uint8_t> bytes_;
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clientClosed_{false};
    std::thread thread_;
};

}  // namespace nettest
