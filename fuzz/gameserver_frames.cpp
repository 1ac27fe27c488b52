// The game server's reading of inbound TCP frames over arbitrary bytes: the
// length prefix, the growing read buffer and its cap, the header, QuickLZ
// bodies, the coder and the rules that answer (echo writes what was read).
// A connection on loopback sends the input as it is and ends its side; the
// server must answer what it can, close, and go on serving others.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "FuzzCheck.h"
#include "core/log/Log.h"
#include "devserver/GameServer.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

devserver::GameServer& Server() {
    static devserver::GameServer* server = [] {
        Log::Set(nullptr);
        devserver::GameOptions o;
        o.catalogue = devserver::GameCatalogue::FromJson(json::parse(R"({
            "system": {"module": 1, "md5": 1, "request": 2},
            "account": {"module": 2},
            "enums": [{"code": 1, "name": "game.proto.Color", "values": ["Red", "Green", "Blue"]}],
            "types": [
                {"code": 10, "name": "game.proto.LoginReq", "fields": ["account", "password", "time"]},
                {"code": 11, "name": "game.proto.LoginResp", "fields": ["result", "name", "token"]},
                {"code": 12, "name": "game.proto.Item", "fields": ["id", "count"]}
            ]})"));
        o.script = devserver::GameScript::FromJson(json::parse(R"({"rules": [
            {"module": 2, "cmd": 1, "login": {"type": "LoginResp", "refused": 1}},
            {"module": 3, "echo": true},
            {"module": 4, "when": {"id": 7}, "reply": {"$type": "Item", "id": 7, "count": {"$long": 1}}}
        ]})"));
        o.accounts = devserver::GameAccount::FromJson(
            json::parse(R"({"accounts": [{"account": "ada", "password": "pw", "name": "Ada"}]})"));
        o.idleSeconds = 1e9;
        o.maxHeldBytes = size_t(1) << 20;
        o.logRequests = false;
        o.log = [](const std::string&) {};
        auto* s = new devserver::GameServer(std::move(o));
        if (!s->Start()) __builtin_trap();
        return s;
    }();
    return *server;
}

// Sends `bytes`, ends the sending side, and reads until the server closes.
size_t Exchange(const std::vector<uint8_t>& bytes) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    boost::system::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), Server().tcpPort()}, ec);
    if (ec) return 0;
    asio::write(socket, asio::buffer(bytes), ec);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    size_t got = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        pollfd p{socket.native_handle(), POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        uint8_t buf[4096];
        const size_t n = socket.read_some(asio::buffer(buf), ec);
        if (ec || n == 0) break;
        got += n;
    }
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    devserver::GameServer& server = Server();
    Exchange(std::vector<uint8_t>(data, data + size));
    // The server goes on: a handshake on a fresh connection is answered.
    static int runs = 0;
    if (++runs % 64 == 0) {
        std::vector<uint8_t> handshake = {0, 0, 0, 26, 0, 0, 0, 0, 0};
        handshake.resize(4 + 21, 0);
        handshake.insert(handshake.end(), {0, 1, 0, 1, 0x01});  // command 1, module 1, body 01
        fuzz::Check(Exchange(handshake) > 25);
    }
    fuzz::Check(server.running());
    return 0;
}
