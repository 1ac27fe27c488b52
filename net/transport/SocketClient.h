#pragma once
// One TCP connection to the game server. Every packet on the wire is a
// signed 32-bit big-endian length and that many bytes; received frames are
// handed on in place (the receive stream narrowed to the frame) on the
// thread of the receive completion, one receive at a time.
//
// A SocketClient serves one connection and is then thrown away; offline is
// reported at most once. Make it with std::make_shared (pending operations
// hold it). Close may be called from any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/transport/BitStream.h"
#include "net/transport/ISocketClient.h"
#include "net/transport/StreamSocket.h"
#include "net/transport/SyncSend.h"

namespace BF::Network {

class SocketClient final : public ISocketClient, public std::enable_shared_from_this<SocketClient> {
public:
    static constexpr int ReceiveChunk = 8192;
    // The receive stream is compacted once this many bytes have been consumed.
    static constexpr int CompactAt = 512;

    // An outgoing connection, not yet connected. `socket`, when given, is the
    // unconnected socket Connect uses in place of a new AsioSocket.
    SocketClient(std::string address, int port, std::shared_ptr<SocketClientEvent> events, AddressFamily family,
                 std::shared_ptr<IStreamSocket> socket = nullptr);
    // Wraps a connected socket: address and port from the socket. Receiving
    // starts with StartReceiving.
    SocketClient(std::shared_ptr<IStreamSocket> connected, std::shared_ptr<SocketClientEvent> events);
    // Wraps a connected socket, calls `onStart` (when given) with the new
    // transport and starts receiving.
    static std::shared_ptr<SocketClient> Start(std::shared_ptr<IStreamSocket> connected,
                                               std::shared_ptr<SocketClientEvent> events,
                                               const std::function<void(SocketClient&)>& onStart);
    ~SocketClient() override;

    std::shared_ptr<SocketClientEvent> mDispatcher() const override;
    void mDispatcher(std::shared_ptr<SocketClientEvent> events) override;
    std::string remote_ip() const override { return mAddress_; }
    std::string mAddress() const override { return mAddress_; }
    int mPort() const override { return mPort_; }
    AddressFamily family() const { return family_; }
    const rt::Object& user_token() const override { return user_token_; }
    void user_token(rt::Object value) override { user_token_ = std::move(value); }

    // Frames the packet into the send buffer and sends; dropped silently when
    // not connected. An encoding or socket error is logged and closes the
    // connection.
    void SendMessageSync(IPacket& packet) override;
    bool isConnected() const override;
    // Starts the connect. An error while starting is only logged (the
    // owner's connect timeout ends the attempt); a second call is refused.
    void Connect() override;
    // Shuts down and closes the socket; a pending receive then completes
    // with an error and reports offline.
    void Close() override;
    void StartReceiving();

    bool isOffline() const;
    // The receive stream (tests and benchmarks; receive thread only).
    const BitStream& receiveStream() const { return mRecevieStream; }

private:
    std::shared_ptr<IStreamSocket> socket() const;
    std::shared_ptr<SocketClientEvent> events() const;
    void OnConnectDone(const SocketResult& result);
    // One receive's outcome; true when receiving goes on.
    bool OnReceive(const SocketResult& result);
    void ExtractFrames();
    void OnOffline(int error);
    void OnSendFailed(const SocketResult& result);
    std::shared_ptr<SyncSend> MakeSync(const std::shared_ptr<IStreamSocket>& s);

    mutable std::mutex lock_;  // mSocket, mSync, mDispatcher
    std::shared_ptr<IStreamSocket> mSocket;
    std::shared_ptr<IStreamSocket> unconnected_;
    std::shared_ptr<SyncSend> mSync;
    std::shared_ptr<SocketClientEvent> mDispatcher_;
    bool connectStarted_ = false;

    const std::string mAddress_;
    const int mPort_ = 0;
    const AddressFamily family_ = AddressFamily::IPv4;
    rt::Object user_token_;

    // Receive side: used by one receive completion at a time.
    std::vector<uint8_t> mTemp;
    BitStream mRecevieStream{1024};
    const bool wrapped_ = false;

    mutable std::mutex offline_lock;
    bool isOffline_ = false;
};

}  // namespace BF::Network
