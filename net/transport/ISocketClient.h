#pragma once
// A transport to the game server (TCP or WebSocket), the sink of its events
// and the packets it sends.
//
// Events: TCP raises them on I/O threads (or on the calling thread when an
// operation completes at once), WebSocket on the main thread in the late
// frame. A transport holds its sink through a shared pointer that the owner
// may swap at any time to detach; a swap takes effect for the next event.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/Object.h"

namespace BF::Network {

class BitStream;
class ISocketClient;

class SocketClientEvent {
public:
    virtual ~SocketClientEvent() = default;
    // The connect succeeded; true makes a TCP transport start receiving.
    virtual bool OnConnected(ISocketClient& client) = 0;
    // The connect failed: the platform's error name and code (WebSocket: the
    // client's error text and -1).
    virtual void OnConnectedError(ISocketClient& client, const std::string& message, int error) = 0;
    // An established connection was lost; raised once per transport.
    virtual void OnOffline(ISocketClient& client, int error) = 0;
    // One whole packet is readable in `stream`, from just after the length
    // prefix to the end of the packet. The stream is the transport's own:
    // valid only during the call.
    virtual void OnRecMessage(ISocketClient& client, BitStream& stream) = 0;
};

class IPacket {
public:
    virtual ~IPacket() = default;
    virtual int16_t moduleid() const = 0;
    virtual int16_t cmdid() const = 0;
    virtual const rt::Object& obj() const = 0;
    virtual void obj(rt::Object value) = 0;
    virtual int64_t sn() const = 0;
    virtual void sn(int64_t value) = 0;
    // Frames the packet with its 4-byte length prefix (TCP).
    virtual void Write(BitStream& stream) = 0;
    // Frames the packet without a prefix (one WebSocket message).
    virtual void WriteNoLength(BitStream& stream) = 0;
};

class ISocketClient {
public:
    virtual ~ISocketClient() = default;
    virtual std::shared_ptr<SocketClientEvent> mDispatcher() const = 0;
    virtual void mDispatcher(std::shared_ptr<SocketClientEvent> events) = 0;
    virtual std::string remote_ip() const = 0;
    virtual std::string mAddress() const = 0;
    virtual int mPort() const = 0;
    // A slot for the owner; the transport never reads it. Main thread only.
    virtual const rt::Object& user_token() const = 0;
    virtual void user_token(rt::Object value) = 0;
    virtual void SendMessageSync(IPacket& packet) = 0;
    virtual bool isConnected() const = 0;
    virtual void Connect() = 0;
    virtual void Close() = 0;
};

}  // namespace BF::Network
