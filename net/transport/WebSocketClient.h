#pragma once
// A transport over one WebSocket: one binary message is one packet (no
// length prefix). The client receives on the network's I/O threads into a
// queue; this side drains it on the main thread in the late frame
// (CheckState, through a late-frame predicate that Connect registers), so
// OnRecMessage and every other event run on the main thread.
//
// state: 0 closed, 1 connecting, 2 open. Make it with std::make_shared.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "net/transport/BitStream.h"
#include "net/transport/ISocketClient.h"

namespace BF::Network {

class WsClient;

class WebSocketClient final : public ISocketClient, public std::enable_shared_from_this<WebSocketClient> {
public:
    // Settings read by Connect (main thread).
    struct Options {
        std::string caFile;  // the CA certificates for wss://; empty: the system's store
        size_t readLimit;    // the largest message accepted
        // How long a closing handshake may take (ours, the server's, or the
        // one a protocol fault starts) before the TCP connection is cut.
        std::chrono::milliseconds closeBound{3000};
    };
    static Options& options();
    static void ResetOptions();  // back to the system's store, the network limit and 3 s

    WebSocketClient(std::string url, std::shared_ptr<SocketClientEvent> events);
    ~WebSocketClient() override;

    std::shared_ptr<SocketClientEvent> mDispatcher() const override;
    void mDispatcher(std::shared_ptr<SocketClientEvent> events) override;
    // Not available for WebSocket: throws rt::NotSupportedException "remote_ip".
    std::string remote_ip() const override;
    std::string mAddress() const override;
    int mPort() const override;
    const rt::Object& user_token() const override { return user_token_; }
    void user_token(rt::Object value) override { user_token_ = std::move(value); }

    // Nothing unless open; otherwise the packet as one binary message. An
    // error is logged and closes the connection.
    void SendMessageSync(IPacket& packet) override;
    // A client exists (opening or open).
    bool isConnected() const override;
    // Starts opening mAddress; an error while starting is only logged and
    // the state stays 0.
    void Connect() override;
    void Connect(const std::string& address, int port);
    // Closes and reports by state: 1 gives OnConnectedError "close" -1,
    // 2 gives OnOffline -1. State 0 afterwards.
    void Close() override;

    int state() const { return state_.load(std::memory_order_acquire); }
    // The late-frame predicate: false (ending it) in state 0, else CheckState.
    bool Update();
    void CheckState();

private:
    std::shared_ptr<SocketClientEvent> events() const;
    // Takes the client and the streams and sets state 0; answers the
    // state it had and the client.
    int Detach(std::shared_ptr<WsClient>& client);

    mutable std::mutex lock_;  // everything below but state_
    std::shared_ptr<WsClient> mSocket;
    std::string mAddress_;
    int mPort_ = 0;
    std::shared_ptr<SocketClientEvent> mDispatcher_;
    std::shared_ptr<BitStream> mRecevieStream;
    std::shared_ptr<BitStream> mSendStream;
    rt::Object user_token_;
    std::atomic<int> state_{0};
};

}  // namespace BF::Network
