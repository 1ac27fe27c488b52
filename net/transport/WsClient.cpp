/*
 * Splits a WebSocket URL into the parts a session needs and starts the matching session. Parse
 * throws on what it cannot use, so a WsUri it returns has a host, a port and a target. Open then
 * picks the plain or the TLS session and returns while the connection is still being made.
 */
#include "net/transport/WsClient.h"

#include "net/transport/WsSession.h"

namespace BF::Network {

using namespace ws;

// ---------------------------------------------------------------------------
// URLs

WsUri WsUri::Parse(const std::string& url) {
    WsUri uri;
    std::string_view rest(url);
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    if (lower(rest.substr(0, 5)) == "ws://") {
        rest.remove_prefix(5);
    } else if (lower(rest.substr(0, 6)) == "wss://") {
        uri.secure = true;
        rest.remove_prefix(6);
    } else {
        throw rt::ArgumentException("WebSocket url:" + url + " is not ws:// or wss://");
    }
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos)
        throw rt::ArgumentException("WebSocket url:" + url + " carries user information");
    uri.hostHeader.assign(authority);
    std::string_view portText;
    // Brackets shield the colons of an IPv6 literal: "[::1]:8080" gives host "::1" and port
    // "8080".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            throw rt::ArgumentException("WebSocket url:" + url + " bad host");
        uri.host.assign(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw rt::ArgumentException("WebSocket url:" + url + " bad host");
            portText = after.substr(1);
        }
    } else {
        const size_t colon = authority.find(':');
        uri.host.assign(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (uri.host.empty()) throw rt::ArgumentException("WebSocket url:" + url + " has no host");
    if (portText.empty()) {
        uri.port = uri.secure ? "443" : "80";
    } else {
        int value = 0;
        for (char c : portText) {
            // Testing value before the next digit is added keeps it at 655359 or less, so a long
            // digit string cannot overflow the int.
            if (c < '0' || c > '9' || value > 65535)
                throw rt::ArgumentException("WebSocket url:" + url + " bad port");
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) throw rt::ArgumentException("WebSocket url:" + url + " bad port");
        // Rewriting the number drops leading zeros, so "0080" becomes "80".
        uri.port = std::to_string(value);
    }
    // The fragment is cut off: "/a?b#c" is requested as "/a?b".
    const size_t hash = tail.find('#');
    uri.target.assign(tail.substr(0, hash));
    if (uri.target.empty() || uri.target.front() != '/') uri.target.insert(0, "/");
    return uri;
}

std::shared_ptr<WsClient> WsClient::Open(const WsUri& uri, const WsOptions& options) {
    // The session's handlers run on this strand one at a time, so its strand-only flags need no
    // lock.
    auto strand = asio::make_strand(IoService::Shared().context());
    if (uri.secure) return OpenSecure(strand, uri, options);
    auto session = std::make_shared<WsSession<PlainWs>>(strand, uri, options);
    session->Start();
    return session;
}

}  // namespace BF::Network
