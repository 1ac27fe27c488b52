/*
 * Turns an address string into a transport object. WebSocket URLs are passed on whole and
 * unchecked, while other text is split into host and port and the host is resolved on the spot.
 * Failures on that second path are logged and come back as null, so the caller sees no exception
 * from a bad host.
 */
#include "net/transport/SocketFactory.h"

#include <charconv>
#include <exception>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/log/Log.h"
#include "net/transport/SocketClient.h"
#include "net/transport/WebSocketClient.h"

namespace BF::Network {

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Pieces after the second are ignored, so "a:80:x" gives host "a" and port 80, while an IPv6
// literal such as "::1" fails on its empty first piece.
bool SocketFactory::ParserIPAndPort(const std::string& address, std::string& ip, int& port) {
    std::vector<std::string_view> pieces;
    std::string_view rest(address);
    for (;;) {
        const size_t colon = rest.find(':');
        pieces.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (pieces.size() < 2 || pieces[0].empty() || pieces[1].empty()) return false;
    int value = 0;
    const auto* first = pieces[1].data();
    const auto* last = first + pieces[1].size();
    const auto [end, ec] = std::from_chars(first, last, value);
    // from_chars accepts a minus sign and stops at the first non-digit, so "-1" needs the range
    // test and "80x" the end test.
    if (ec != std::errc() || end != last || value < 0 || value > 65535) return false;
    ip.assign(pieces[0]);
    port = value;
    return true;
}

AddressFamily SocketFactory::GetIP(const std::string& host, std::string& ip) {
    // The context is never run: resolve blocks the calling thread until the lookup ends.
    boost::asio::io_context context;
    boost::asio::ip::tcp::resolver resolver(context);
    const auto results = resolver.resolve(host, "");  // throws when nothing resolves
    const auto address = results.begin()->endpoint().address();
    ip = address.to_string();
    return address.is_v6() ? AddressFamily::IPv6 : AddressFamily::IPv4;
}

std::shared_ptr<ISocketClient> SocketFactory::Create(const std::string& url,
                                                     std::shared_ptr<SocketClientEvent> events) {
    // A malformed URL still yields a client here; its Connect parses the URL and logs the error.
    if (StartsWith(url, "ws://") || StartsWith(url, "wss://"))
        return std::make_shared<WebSocketClient>(url, std::move(events));
    std::string host;
    int port = 0;
    if (!ParserIPAndPort(url, host, port)) {
        Log::Error("socket address:{0} is not host:port", url);
        return nullptr;
    }
    std::string ip;
    AddressFamily family;
    try {
        family = GetIP(host, ip);
    } catch (const std::exception& e) {
        Log::Error("socket host:{0} {1}", host, e.what());
        return nullptr;
    }
    Log::Warning("socket connect ip:{0}:{1} type:{2}", ip, port, AddressFamilyName(family));
    return std::make_shared<SocketClient>(ip, port, std::move(events), family);
}

}  // namespace BF::Network
