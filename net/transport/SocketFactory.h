#pragma once
// Chooses a transport by address: "ws://..." and "wss://..." give a
// WebSocket client for the whole URL (port 0); anything else is
// "host:port", resolved through the platform's name resolution, and gives a
// TCP transport to the first address. Nothing is connected yet.
#include <memory>
#include <string>

#include "net/transport/ISocketClient.h"
#include "net/transport/StreamSocket.h"

namespace BF::Network {

class SocketFactory {
public:
    // Logs "socket connect ip:{0}:{1} type:{2}" for a TCP transport. A
    // malformed address or a host that does not resolve is logged and
    // answered with null.
    static std::shared_ptr<ISocketClient> Create(const std::string& url, std::shared_ptr<SocketClientEvent> events);

    // Splits at every ':': the first piece is the host, the second a decimal
    // port (0 to 65535). False, with nothing set, for anything else.
    static bool ParserIPAndPort(const std::string& address, std::string& ip, int& port);
    // Resolves `host` (numeric text needs no lookup) and gives the first
    // address's numeric text and family. A failure throws.
    static AddressFamily GetIP(const std::string& host, std::string& ip);
};

}  // namespace BF::Network
