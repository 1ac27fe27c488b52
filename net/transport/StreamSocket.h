#pragma once
// The stream socket under the TCP transport: the few asynchronous operations
// it needs, with the runtime's "completes at once" contract. An operation
// answers true when it is pending (its completion runs later, on an I/O
// thread) and false when it completed at once (the outcome is in `result`
// and the completion is never called). AsioSocket is the real one; tests put
// a scripted socket in its place.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace BF::Network {

enum class AddressFamily { IPv4, IPv6 };
const char* AddressFamilyName(AddressFamily family);

// The outcome of one operation: error 0 is success; otherwise the platform's
// error code and its name. A receive of 0 bytes without error is the peer's
// orderly close.
struct SocketResult {
    int error = 0;
    std::string name;
    size_t bytes = 0;
    bool ok() const { return error == 0; }
};

class IStreamSocket {
public:
    using Completion = std::function<void(const SocketResult&)>;
    virtual ~IStreamSocket() = default;

    // `address` is numeric text; a bad one throws at once.
    virtual bool ConnectAsync(const std::string& address, int port, AddressFamily family, Completion done,
                              SocketResult& result) = 0;
    // Receives up to buffer.size() bytes. The buffer must outlive the operation.
    virtual bool ReceiveAsync(std::span<uint8_t> buffer, Completion done, SocketResult& result) = 0;
    // Sends some of the bytes (result.bytes tells how many). They must
    // outlive the operation.
    virtual bool SendAsync(std::span<const uint8_t> bytes, Completion done, SocketResult& result) = 0;
    // Connected and neither closed nor failed.
    virtual bool Connected() const = 0;
    // Shuts both directions down.
    virtual void Shutdown() = 0;
    // Closes the socket: pending operations complete with an error.
    virtual void Close() = 0;
    // The peer's numeric address and port (empty and 0 when unknown).
    virtual std::string RemoteAddress() const = 0;
    virtual int RemotePort() const = 0;
};

}  // namespace BF::Network
