#pragma once
// The application's connection to the game server. Connect opens a
// transport and runs the handshake that brings the server's protocol
// description into the codec (from the cache "proto.bytes" when the
// server's digest matches it); afterwards every received packet is
// decompressed and routed by the NetMgr, which decodes it on the receive
// thread and delivers it through the NetDispatcher on the main thread.
//
// Threads: the public operations run on the main thread. The transport
// events run on its I/O threads (TCP) or on the main thread (WebSocket).
// state, the module gate and the module ids are atomic; the current
// transport and the pending connect result are each under a small lock;
// everything else belongs to the main thread. Decompression and decoding hold the
// codec's decoder lock. Make it with std::make_shared.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "net/connection/ILoginSocket.h"
#include "net/transport/ISocketClient.h"

namespace BF::Network {

class NetDispatcher;
class NetMgr;
class Packet;

class LoginSocket final : public ILoginSocket,
                          public SocketClientEvent,
                          public std::enable_shared_from_this<LoginSocket> {
public:
    // Makes the transport for an address (SocketFactory::Create unless a
    // test replaces it; an empty function restores it).
    using TransportFactory =
        std::function<std::shared_ptr<ISocketClient>(const std::string&, std::shared_ptr<SocketClientEvent>)>;
    static void SetTransportFactory(TransportFactory factory);

    // Over the application's router and delivery queue.
    LoginSocket();
    LoginSocket(std::shared_ptr<NetMgr> netMgr, std::shared_ptr<NetDispatcher> netDispatcher);
    ~LoginSocket() override;
    LoginSocket(const LoginSocket&) = delete;
    LoginSocket& operator=(const LoginSocket&) = delete;

    // ---- ILoginSocket
    LoginState state() const override { return state_.load(std::memory_order_acquire); }
    // The result comes once: true from the handshake's end, false from a
    // connect error, a loss before Connected, or the timer on the main
    // timer after `timeout` seconds (the attempt goes on; a later handshake
    // still reaches Connected without a second call). An address the
    // transports cannot use ends at once as a connect error.
    void Connect(const std::string& url, float timeout, Result result) override;
    // Stops the watchdog, drops the transport (its later events go nowhere)
    // and the pending requests; state Null, gate closed.
    void Close() override;
    int16_t SystemModule_MD5_DESCRIPTION() const override { return md5Cmd_.load(); }
    void SystemModule_MD5_DESCRIPTION(int16_t v) override { md5Cmd_.store(v); }
    int16_t SystemModule_REQUEST_DESCRIPTION() const override { return requestCmd_.load(); }
    void SystemModule_REQUEST_DESCRIPTION(int16_t v) override { requestCmd_.store(v); }
    int16_t SystemModule_MODULE() const override { return systemModule_.load(); }
    void SystemModule_MODULE(int16_t v) override { systemModule_.store(v); }
    int16_t AccountModule_MODULE() const override { return accountModule_.load(); }
    void AccountModule_MODULE(int16_t v) override { accountModule_.store(v); }
    const std::function<void()>& OnReconnect() const override { return OnReconnect_; }
    void OnReconnect(std::function<void()> v) override { OnReconnect_ = std::move(v); }
    const std::function<void()>& OnNetOffline() const override { return OnNetOffline_; }
    void OnNetOffline(std::function<void()> v) override { OnNetOffline_ = std::move(v); }
    bool isInitModelDataEnd() const override { return isInitModelDataEnd_.load(std::memory_order_acquire); }
    void isInitModelDataEnd(bool v) override { isInitModelDataEnd_.store(v, std::memory_order_release); }
    void SendRequest(int module, int cmdid, const rt::Object& message, const rt::Type* replyType,
                     ReplyCallback callback) override;
    bool isForcedOffline() const override { return isForcedOffline_; }
    void isForcedOffline(bool v) override { isForcedOffline_ = v; }
    bool isKickOut() const override { return isKickOut_; }
    void isKickOut(bool v) override { isKickOut_ = v; }
    float last_send_timer() const override { return last_send_timer_; }

    // ---- the rest
    // A one-way message (serial 0). Without a connected transport it logs
    // an error and sends nothing.
    void Send(int module, int cmdid, const rt::Object& data);
    void Reconnect();
    void OnSend(int, int) {}
    bool isOffline() const { return isOffline_; }
    void isOffline(bool v) { isOffline_ = v; }
    bool isReconnecting() const { return isReconnecting_; }
    void isReconnecting(bool v) { isReconnecting_ = v; }
    int32_t reconnect_key() const { return reconnect_key_; }
    void reconnect_key(int32_t v) { reconnect_key_ = v; }

    // The watchdog: a predicate in late group 0 of the frame-callback
    // manager while Connected.
    void BeginCheckTimeout();
    void EndCheckTimeout();
    // One late frame of the watchdog: false (ending it) once a reply is
    // overdue, after closing the transport; the loss then goes the offline way.
    bool Update();
    const TimerFrame::Handle& check_timeout_frame() const { return check_timeout_frame_; }

    // The current transport, null when there is none.
    std::shared_ptr<ISocketClient> socket() const;
    const std::shared_ptr<NetMgr>& netMgr() const { return netMgr_; }
    // Whether a connect result is still to be delivered.
    bool hasConnectResult() const;

    // The event sink installed on abandoned transports.
    static const std::shared_ptr<SocketClientEvent>& SCE();
    // The buffer received bodies are decompressed into: 1 MiB at first,
    // grown by the decompressor when a body needs more. Guarded by the
    // codec's decoder lock.
    static std::vector<uint8_t>& decompress_bytes();

    // ---- SocketClientEvent (the transport's threads)
    bool OnConnected(ISocketClient& client) override;
    void OnConnectedError(ISocketClient& client, const std::string& message, int error) override;
    void OnOffline(ISocketClient& client, int error) override;
    void OnRecMessage(ISocketClient& client, BitStream& stream) override;

private:
    bool IsCurrent(const ISocketClient& client) const { return socket().get() == &client; }
    // Clears the transport when it is the current one, detaches and closes it.
    void Abandon(ISocketClient& client);
    Result TakeConnectResult();
    void OfflineStep(uint64_t connection);
    void HandshakeEnd(const std::shared_ptr<ISocketClient>& client, const Result& result);
    void Handshake(ISocketClient& client, const Packet& packet, std::span<const uint8_t> body);
    void SendSystem(ISocketClient& client, int16_t cmdid);

    const std::shared_ptr<NetMgr> netMgr_;
    const std::shared_ptr<NetDispatcher> netDispatcher_;

    // The current transport, under a lock of its own that nothing else is
    // taken under. Changes of state that depend on which transport is
    // current (Close, a connect error) and the connection count read with
    // an offline report are made under it too.
    mutable std::mutex socketLock_;
    std::shared_ptr<ISocketClient> socket_;
    // Swaps in `next` and answers the transport it replaces.
    std::shared_ptr<ISocketClient> ExchangeSocket(std::shared_ptr<ISocketClient> next);
    std::atomic<LoginState> state_{LoginState::Null};
    std::atomic<bool> isInitModelDataEnd_{false};
    std::atomic<int16_t> systemModule_{0}, md5Cmd_{0}, requestCmd_{0}, accountModule_{0};
    // Counts Connect and Close, so an offline report of an earlier
    // connection that is delivered late changes nothing now.
    std::atomic<uint64_t> connection_{0};

    mutable std::mutex resultLock_;
    Result onConnectResult;  // guarded by resultLock_

    // Main thread.
    bool isOffline_ = false;
    bool isKickOut_ = false;
    bool isForcedOffline_ = false;
    bool isReconnecting_ = false;
    int32_t reconnect_key_ = 0;
    float last_send_timer_ = 0;
    std::function<void()> OnNetOffline_;
    std::function<void()> OnReconnect_;
    TimerFrame::Handle check_timeout_frame_;
    // Cancels the pending connect's finisher (its timer and its caller).
    std::function<void()> cancelConnect_;
};

}  // namespace BF::Network
