/*
 * Provides ready-made sinks for a transport, so that a caller need not write its own
 * SocketClientEvent class. SCEvent passes each event to the matching std::function, on the thread
 * that raised it, and EmptyEvent drops it. They also differ in their answer to OnConnected, which
 * decides whether a TCP transport begins to receive.
 */
#pragma once
// Event adapters: SCEvent forwards to up to four optional callbacks;
// EmptyEvent does nothing.
#include <functional>
#include <memory>
#include <string>

#include "net/transport/ISocketClient.h"

namespace BF::Network {

class SCEvent final : public SocketClientEvent {
public:
    using ConnectFn = std::function<bool(ISocketClient&)>;
    using ConnectErrorFn = std::function<void(ISocketClient&, const std::string&, int)>;
    using OfflineFn = std::function<void(ISocketClient&, int)>;
    using MessageFn = std::function<void(ISocketClient&, BitStream&)>;

    // A missing callback does nothing; a missing OnConnect answers true.
    explicit SCEvent(ConnectFn onConnect = {}, ConnectErrorFn onConnectError = {}, OfflineFn onNetOffline = {},
                     MessageFn onNetMessage = {})
        : OnConnect(std::move(onConnect)),
          OnConnectError(std::move(onConnectError)),
          OnNetOffline(std::move(onNetOffline)),
          OnNetMessage(std::move(onNetMessage)) {}

    // Calling an empty std::function throws std::bad_function_call, hence the test here and in the
    // methods below.
    bool OnConnected(ISocketClient& client) override { return OnConnect ? OnConnect(client) : true; }
    void OnConnectedError(ISocketClient& client, const std::string& message, int error) override {
        if (OnConnectError) OnConnectError(client, message, error);
    }
    void OnOffline(ISocketClient& client, int error) override {
        if (OnNetOffline) OnNetOffline(client, error);
    }
    void OnRecMessage(ISocketClient& client, BitStream& stream) override {
        if (OnNetMessage) OnNetMessage(client, stream);
    }

    // Const, so a callback cannot be replaced while an I/O thread is calling it; to change one,
    // swap the transport's whole sink.
    const ConnectFn OnConnect;
    const ConnectErrorFn OnConnectError;
    const OfflineFn OnNetOffline;
    const MessageFn OnNetMessage;
};

class EmptyEvent final : public SocketClientEvent {
public:
    // False keeps SocketClient from starting its receive loop, so nothing is read from the
    // connection.
    bool OnConnected(ISocketClient&) override { return false; }
    void OnConnectedError(ISocketClient&, const std::string&, int) override {}
    void OnOffline(ISocketClient&, int) override {}
    void OnRecMessage(ISocketClient&, BitStream&) override {}

    // The shared instance (main thread); starts as a new EmptyEvent.
    static const std::shared_ptr<SocketClientEvent>& empty();
    static void empty(std::shared_ptr<SocketClientEvent> value);
};

}  // namespace BF::Network
