#pragma once
// The TCP stream socket on Boost.Asio. Every operation, Shutdown and Close
// run on the socket's strand, so a Close from the main thread never meets a
// completion handler on an I/O thread. Asio never completes an operation
// inside the call that starts it: every operation answers pending.
#include <atomic>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "net/transport/IoService.h"
#include "net/transport/StreamSocket.h"

namespace BF::Network {

class AsioSocket final : public IStreamSocket, public std::enable_shared_from_this<AsioSocket> {
public:
    // A new, unconnected socket on the service's context.
    static std::shared_ptr<AsioSocket> Create(IoService& io = IoService::Shared());
    // Takes over a connected socket (from any context).
    static std::shared_ptr<AsioSocket> Wrap(boost::asio::ip::tcp::socket socket,
                                            IoService& io = IoService::Shared());

    // The result of an Asio error: 0 for none; end of file is an orderly
    // close (no error); otherwise the error's value and, for system errors,
    // its symbolic name ("ECONNREFUSED"), else its message.
    static SocketResult ToResult(const boost::system::error_code& ec, size_t bytes);

    bool ConnectAsync(const std::string& address, int port, AddressFamily family, Completion done,
                      SocketResult& result) override;
    bool ReceiveAsync(std::span<uint8_t> buffer, Completion done, SocketResult& result) override;
    bool SendAsync(std::span<const uint8_t> bytes, Completion done, SocketResult& result) override;
    bool Connected() const override { return connected_.load(std::memory_order_acquire); }
    void Shutdown() override;
    void Close() override;
    std::string RemoteAddress() const override { return remoteAddress_; }
    int RemotePort() const override { return remotePort_; }

    explicit AsioSocket(boost::asio::io_context& context);

private:
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::socket socket_;
    std::atomic<bool> connected_{false};
    std::string remoteAddress_;  // set once, before any operation starts
    int remotePort_ = 0;
};

}  // namespace BF::Network
