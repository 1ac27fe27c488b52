// The WebSocket client's reader over arbitrary server bytes. A server on
// loopback answers the opening handshake, then writes the input as it is
// (frames, masks, fragments, control frames, lengths) and ends its sending
// side. The client must hand on only messages within its read limit and end
// with an error text within its bounds, whatever the bytes; the sanitizers
// watch every read and write on the way.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "FuzzCheck.h"
#include "core/log/Log.h"
#include "net/tests/transport/RawWsPeer.h"
#include "net/transport/WsClient.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr size_t kLimit = 4096;

class Server {
public:
    Server() : acceptor_(ioc_) {
        const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(at.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(at);
        acceptor_.listen();
        acceptor_.non_blocking(true);
        port_ = acceptor_.local_endpoint().port();
    }
    int port() const { return port_; }

    // One client: the upgrade, the bytes, the end of our side, then what
    // the client sends until it closes (all bounded).
    void ServeOne(std::span<const uint8_t> bytes) {
        const auto until = Clock::now() + std::chrono::seconds(10);
        tcp::socket socket(ioc_);
        if (!nettest::AcceptRawWs(acceptor_, socket, bytes, until)) return;
        boost::system::error_code ec;
        socket.shutdown(tcp::socket::shutdown_send, ec);
        while (nettest::WaitReadable(socket.native_handle(), until)) {
            uint8_t buf[1024];
            if (socket.read_some(asio::buffer(buf), ec) == 0 || ec) break;
        }
    }

private:
    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    int port_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server* server = [] {
        Log::Set(nullptr);
        return new Server();
    }();
    const std::vector<uint8_t> bytes(data, data + size);
    std::thread peer([&] { server->ServeOne(bytes); });

    using namespace BF::Network;
    WsOptions options{"", kLimit, "fuzz", 0, std::chrono::milliseconds(50)};
    auto client =
        WsClient::Open(WsUri::Parse("ws://127.0.0.1:" + std::to_string(server->port()) + "/"), options);
    std::string error;
    std::vector<uint8_t> message;
    const auto until = Clock::now() + std::chrono::seconds(10);
    bool ended = false;
    while (Clock::now() < until) {
        while (client->TryDequeue(message)) fuzz::Check(message.size() <= kLimit);
        if (client->Error(error)) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    while (client->TryDequeue(message)) fuzz::Check(message.size() <= kLimit);
    client->Close();
    peer.join();
    // The server ended its side: the client always learns of it.
    fuzz::Check(ended);
    return 0;
}
