#pragma once
// The WebSocket client under WebSocketClient, on Boost.Beast: ws:// and
// wss:// (certificate chain and host name checked against the system's
// store or a CA file), no subprotocol, binary messages.
//
// All its work runs on a strand of the network's I/O service: opening,
// reading (each binary message is queued, in arrival order, under a lock),
// and writing (messages handed over by Send leave one at a time, in order).
// The main thread polls it: IsOpen, the error text, TryDequeue. A message
// above the read limit is refused by the reader before its payload is
// buffered, and ends the connection.
//
// Every closing handshake is bounded by closeBound: our own Close, a close
// frame from the peer, and the close the reader sends on a protocol fault
// (a masked frame, a length above the limit, a bad fragment). When the peer
// does not end the TCP connection within the bound, it is cut. A lost
// connection is logged ("ip:{0}:{1}" and the reason) once, then its error
// text is set.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace BF::Network {

struct WsUri {
    bool secure = false;
    std::string host;        // without brackets for an IPv6 literal
    std::string port;        // "80" / "443" when not given
    std::string target;      // path and query, "/" when empty
    std::string hostHeader;  // the authority as written

    // Throws rt::ArgumentException for anything but ws:// or wss://, a
    // missing host, user information or a bad port.
    static WsUri Parse(const std::string& url);
};

struct WsOptions {
    std::string caFile;      // empty: the system's store
    size_t readLimit = 0;    // the largest message accepted
    std::string logAddress;  // for "ip:{0}:{1}" when the connection is lost
    int logPort = 0;
    // How long a closing handshake may take, ours or the peer's, before the
    // TCP connection is cut.
    std::chrono::milliseconds closeBound{3000};
};

class WsClient {
public:
    virtual ~WsClient() = default;
    // Starts opening; a bad CA file throws here.
    static std::shared_ptr<WsClient> Open(const WsUri& uri, const WsOptions& options);

    // True once the handshake has completed (stays true).
    virtual bool IsOpen() const = 0;
    // The error text: the error's message, or for a close by the peer its
    // reason (the close code when it gave none). False while there is none.
    virtual bool Error(std::string& text) const = 0;
    // The oldest received message, false when none waits.
    virtual bool TryDequeue(std::vector<uint8_t>& message) = 0;
    // Queues one binary message.
    virtual void Send(std::vector<uint8_t> message) = 0;
    // Closes: after the queued writes, a close handshake, bounded; a client
    // still opening is cut off at once.
    virtual void Close() = 0;
};

}  // namespace BF::Network
