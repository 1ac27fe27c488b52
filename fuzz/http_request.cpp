// The update server's request reading over arbitrary bytes: its HTTP
// parser, paths (percent escapes, unsafe steps), methods, keep-alive and
// the "Range" header. A connection on loopback sends the input as it is and
// ends its side; the server must answer what it can and close, with every
// 206 inside the file, and go on serving others.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "FuzzCheck.h"
#include "devserver/UpdateServer.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const std::string kVersion = "0123456789";

devserver::UpdateServer& Server() {
    static devserver::UpdateServer* server = [] {
        devserver::Options o;
        o.idleSeconds = 1e9;
        o.stallSeconds = 1;
        auto* s = new devserver::UpdateServer(o);
        s->Put("v/version.txt", kVersion);
        s->Put("big.bin", std::string(300 * 1024, 'b'));
        s->Put("a b/c%.txt", "spaces and percent");
        if (!s->Start()) __builtin_trap();
        return s;
    }();
    return *server;
}

// Sends `bytes`, ends the sending side, and answers what came back.
std::string Exchange(const std::vector<uint8_t>& bytes) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    boost::system::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), Server().port()}, ec);
    if (ec) return {};
    asio::write(socket, asio::buffer(bytes), ec);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    std::string got;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        pollfd p{socket.native_handle(), POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[4096];
        const size_t n = socket.read_some(asio::buffer(buf), ec);
        if (ec || n == 0) break;
        got.append(buf, n);
    }
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    devserver::UpdateServer& server = Server();
    server.ClearRequests();
    const std::string answer = Exchange(std::vector<uint8_t>(data, data + size));
    fuzz::Check(answer.empty() || answer.starts_with("HTTP/1."));
    for (const auto& r : server.Requests()) {
        // What a file's answer sent never passes the file.
        const bool file = r.status == 200 || r.status == 206;
        if (file && r.path == "v/version.txt") fuzz::Check(r.bodyBytes <= int64_t(kVersion.size()));
        if (file) fuzz::Check(r.bodyBytes <= 300 * 1024);
    }
    // The server goes on serving.
    static int runs = 0;
    if (++runs % 64 == 0) {
        const std::string ok = Exchange(
            std::vector<uint8_t>({'G',  'E', 'T', ' ', '/', 'v', '/', 'v', 'e',  'r',  's',  'i', 'o', 'n',
                                  '.',  't', 'x', 't', ' ', 'H', 'T', 'T', 'P',  '/',  '1',  '.', '1', '\r',
                                  '\n', 'H', 'o', 's', 't', ':', ' ', 'x', '\r', '\n', '\r', '\n'}));
        fuzz::Check(ok.starts_with("HTTP/1.1 200") && ok.ends_with(kVersion));
    }
    return 0;
}
