/*
 * Takes a game connection from transport through handshake to live traffic, and on to its loss or
 * close. A successful connect moves the state from Null through Connecting and SyncProto to
 * Connected, and messages go to netMgr_ only once the handshake is over. Transport events count
 * only when they come from the transport held in socket_. Messages arrive on the transport's
 * receive thread, while connect results are posted to the main thread. A failed attempt leaves
 * ConnectError behind, so Close has to come before the next Connect.
 */
#include "net/connection/LoginSocket.h"

#include <exception>
#include <utility>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/timers/ITimerMgr.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtoDescribe.h"
#include "net/codec/ProtocolHelper.h"
#include "net/codec/QuickLZ.h"
#include "net/connection/NetDispatcher.h"
#include "net/connection/NetMgr.h"
#include "net/connection/ShieldProto.h"
#include "net/transport/BitStream.h"
#include "net/transport/SCEvent.h"
#include "net/transport/SocketFactory.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/TypeErrors.h"

namespace BF::Network {

namespace {

LoginSocket::TransportFactory& Factory() {
    // Empty until SetTransportFactory fills it; while empty, Connect falls back to SocketFactory.
    static LoginSocket::TransportFactory factory;
    return factory;
}

// The receive side's decompressor, guarded by the decoder lock with the
// buffer it writes.
QuickLZ& Decompressor() {
    static QuickLZ qlz;
    return qlz;
}

// The connect result's once-only finisher: the first call cancels the
// connect timer and answers the caller; later calls answer false.
struct Finisher {
    bool done = false;
    int timerId = 0;
    std::weak_ptr<ITimerMgr> timer;
    ILoginSocket::Result result;

    bool Finish(bool value) {
        if (done) return false;
        // Set before the callback runs, so a callback that closes or connects again cannot cause a
        // second answer.
        done = true;
        if (timerId != 0) {
            if (std::shared_ptr<ITimerMgr> t = timer.lock()) t->Cancel(&timerId);
            timerId = 0;
        }
        // Moved out before the call, so the callback's captures are released when this function
        // ends, even if a timer still holds the finisher.
        ILoginSocket::Result r = std::move(result);
        result = nullptr;
        if (r) r(value);
        return true;
    }
    // Close: the caller is not answered any more; the timer goes.
    void Cancel() {
        if (done) return;
        done = true;
        if (timerId != 0) {
            if (std::shared_ptr<ITimerMgr> t = timer.lock()) t->Cancel(&timerId);
            timerId = 0;
        }
        result = nullptr;
    }
};

}  // namespace

void LoginSocket::SetTransportFactory(TransportFactory factory) { Factory() = std::move(factory); }

const std::shared_ptr<SocketClientEvent>& LoginSocket::SCE() { return EmptyEvent::empty(); }

std::vector<uint8_t>& LoginSocket::decompress_bytes() {
    // Starts at 1 MiB (0x100000 is 1048576 bytes) and stays grown after a larger message, so its
    // size says nothing about the length of the current one.
    static std::vector<uint8_t> buffer(0x100000);
    return buffer;
}

LoginSocket::LoginSocket()
    : LoginSocket(App::my() ? App::my()->netMgr() : nullptr, App::my() ? App::my()->netDispatcher() : nullptr) {}

LoginSocket::LoginSocket(std::shared_ptr<NetMgr> netMgr, std::shared_ptr<NetDispatcher> netDispatcher)
    : netMgr_(std::move(netMgr)), netDispatcher_(std::move(netDispatcher)) {}

LoginSocket::~LoginSocket() {
    // Transports hold this object as their sink, so it only goes once
    // every transport was abandoned; one left over is detached here.
    if (std::shared_ptr<ISocketClient> t = ExchangeSocket(nullptr)) {
        // An exception leaving a destructor would end the program, so none may get out of here.
        try {
            t->mDispatcher(SCE());
            t->Close();
        } catch (...) {
        }
    }
}

std::shared_ptr<ISocketClient> LoginSocket::socket() const {
    std::lock_guard lock(socketLock_);
    return socket_;
}

std::shared_ptr<ISocketClient> LoginSocket::ExchangeSocket(std::shared_ptr<ISocketClient> next) {
    std::lock_guard lock(socketLock_);
    // The previous transport is handed back, so it is released by the caller and not under the
    // lock.
    std::swap(socket_, next);
    return next;
}

bool LoginSocket::hasConnectResult() const {
    std::lock_guard lock(resultLock_);
    return bool(onConnectResult);
}

ILoginSocket::Result LoginSocket::TakeConnectResult() {
    std::lock_guard lock(resultLock_);
    Result r = std::move(onConnectResult);
    // A moved-from std::function has an unspecified value; the explicit null makes the next take,
    // and hasConnectResult, find nothing.
    onConnectResult = nullptr;
    return r;
}

// ---------------------------------------------------------------------------
// Connect and close (main thread)

void LoginSocket::Connect(const std::string& url, float timeout, Result result) {
    // ConnectError is refused as well as a live connection, and nothing has been changed when this
    // raises.
    if (state() != LoginState::Null) throw rt::Exception("Connect is not State.Null!");
    isOffline_ = false;
    // Connect and Close both step this number, which lets OfflineStep recognise an old report. If
    // this call makes it 5 and Close makes it 6, a loss queued with 5 is ignored.
    connection_.fetch_add(1, std::memory_order_acq_rel);

    auto finisher = std::make_shared<Finisher>();
    finisher->result = std::move(result);
    App* app = App::my();
    if (std::shared_ptr<ITimerMgr> timer = app ? app->mainTimer() : nullptr) {
        finisher->timer = timer;
        // The timer and the pending result share one finisher, so whichever comes first answers
        // the caller and the other finds done already set.
        finisher->timerId = timer->Register(timeout, 1, [finisher] { finisher->Finish(false); });
    } else {
        Log::Error("LoginSocket.Connect {0}: no main timer, the connect has no time limit", url);
    }
    // Held weakly, so this entry does not keep a finished attempt and its captures alive.
    cancelConnect_ = [weak = std::weak_ptr<Finisher>(finisher)] {
        if (std::shared_ptr<Finisher> f = weak.lock()) f->Cancel();
    };
    Result replaced = [finisher](bool value) { finisher->Finish(value); };
    {
        std::lock_guard lock(resultLock_);
        // A leftover older result lands in `replaced`, which is destroyed after the lock is
        // released.
        std::swap(onConnectResult, replaced);
    }

    // Must be set before the transport starts, because OnConnected and OnConnectedError ignore a
    // report that arrives in another state.
    state_.store(LoginState::Connecting, std::memory_order_release);
    const TransportFactory& make = Factory();
    std::shared_ptr<ISocketClient> transport =
        make ? make(url, shared_from_this()) : SocketFactory::Create(url, shared_from_this());
    if (!transport) {
        // The factory logged why; the attempt ends as a connect error.
        state_.store(LoginState::ConnectError, std::memory_order_release);
        if (Result r = TakeConnectResult()) App::__AddMainThread__([r] { r(false); });
        return;
    }
    // Stored before Connect, since an event from a transport that is not in socket_ is discarded.
    ExchangeSocket(transport);
    transport->Connect();
}

void LoginSocket::Close() {
    EndCheckTimeout();
    // The caller of a connect still unanswered is not answered after Close:
    // neither its timer nor a result already on its way reaches it.
    if (std::function<void()> cancel = std::exchange(cancelConnect_, nullptr)) cancel();
    TakeConnectResult();
    isInitModelDataEnd(false);
    std::shared_ptr<ISocketClient> t;
    {
        // In one step with the transport's own checks (OnOffline,
        // OnConnectedError), so a report racing this Close either comes
        // first or finds the transport gone.
        std::lock_guard lock(socketLock_);
        t = std::move(socket_);
        state_.store(LoginState::Null, std::memory_order_release);
        connection_.fetch_add(1, std::memory_order_acq_rel);
    }
    if (t) {
        // The sink is swapped for the empty one before closing, so a report raised by this close
        // does not come back here as a loss.
        t->mDispatcher(SCE());
        t->Close();
        isOffline_ = false;
    }
    // Requests of this connection get no reply any more; their records
    // would trip the next connection's watchdog.
    if (netMgr_) netMgr_->Release();
}

void LoginSocket::Reconnect() {
    if (OnReconnect_) OnReconnect_();
}

// ---------------------------------------------------------------------------
// Transport events

void LoginSocket::Abandon(ISocketClient& client) {
    std::shared_ptr<ISocketClient> dropped;  // released outside the lock
    {
        std::lock_guard lock(socketLock_);
        // If a Close or a newer connect has already replaced this transport, socket_ is left alone
        // and only the client itself is silenced and closed.
        if (socket_.get() == &client) dropped = std::move(socket_);
    }
    client.mDispatcher(SCE());
    client.Close();
}

void LoginSocket::SendSystem(ISocketClient& client, int16_t cmdid) {
    Packet packet(SystemModule_MODULE(), cmdid);
    // Number 0, because no reply record is made: Handshake recognises the answer by its command
    // id.
    packet.sn(0);
    client.SendMessageSync(packet);
}

bool LoginSocket::OnConnected(ISocketClient& client) {
    if (!IsCurrent(client)) return false;
    LoginState expected = LoginState::Connecting;
    // Succeeds only from Connecting, so a connect report that comes after Close, or twice, cannot
    // restart the handshake.
    if (!state_.compare_exchange_strong(expected, LoginState::SyncProto, std::memory_order_acq_rel)) return false;
    // With a cached description only the digest is requested; without one the whole description
    // is.
    SendSystem(client, ProtoDescribe::Has() ? SystemModule_MD5_DESCRIPTION() : SystemModule_REQUEST_DESCRIPTION());
    return true;
}

void LoginSocket::OnConnectedError(ISocketClient& client, const std::string& message, int error) {
    {
        std::lock_guard lock(socketLock_);
        // Check and state change happen under the lock that Close also takes, so a late error
        // cannot overwrite Close's Null with ConnectError.
        if (socket_.get() != &client || state() != LoginState::Connecting) return;
        state_.store(LoginState::ConnectError, std::memory_order_release);
    }
    Log::Warning("LoginSocket connect error:{0}({1})", message, error);
    Abandon(client);
    if (Result r = TakeConnectResult()) App::__AddMainThread__([r] { r(false); });
}

void LoginSocket::OnOffline(ISocketClient& client, int error) {
    if (!App::my()) return;
    uint64_t connection = 0;
    {
        // The connection is read with the check, so a Close after it makes
        // the report stale.
        std::lock_guard lock(socketLock_);
        if (socket_.get() != &client || state() == LoginState::ConnectError) return;
        connection = connection_.load(std::memory_order_acquire);
    }
    Abandon(client);
    if (!netDispatcher_) {
        Log::Error("LoginSocket.OnOffline error:{0}: no delivery queue!", error);
        return;
    }
    // Through the delivery queue, so it runs after the messages that came before it.
    std::weak_ptr<LoginSocket> weak = weak_from_this();
    netDispatcher_->Message([weak, connection] {
        if (std::shared_ptr<LoginSocket> self = weak.lock()) self->OfflineStep(connection);
    });
}

void LoginSocket::OfflineStep(uint64_t connection) {
    // A report of a connection that was closed (and maybe replaced) since.
    if (connection != connection_.load(std::memory_order_acquire)) return;
    // A kick-out swallows one loss: the flag is used up here, and neither OnNetOffline nor a
    // pending connect result is called.
    if (isKickOut_) {
        isKickOut_ = false;
        return;
    }
    // Stays set until the next Connect, or a Close that still has a transport, so the handler runs
    // once for a lost connection.
    if (isOffline_) return;
    isOffline_ = true;
    if (!OnNetOffline_) throw rt::NullReferenceException("LoginSocket.OnNetOffline is not set");
    OnNetOffline_();
    // A loss after the handshake leaves the state at Connected and is left to the handler. A loss
    // during SyncProto goes on to ConnectError and answers the waiting connect with false.
    if (state() == LoginState::Connected) return;
    state_.store(LoginState::ConnectError, std::memory_order_release);
    if (Result r = TakeConnectResult()) r(false);
}

// ---------------------------------------------------------------------------
// Receiving (the transport's receive thread)

void LoginSocket::OnRecMessage(ISocketClient& client, BitStream& stream) {
    if (!IsCurrent(client)) return;
    Packet packet;
    packet.Read(stream);

    // Held until the message is handled, because the decompressor and its buffer are shared by all
    // LoginSocket objects and `bytes` may point into that buffer. The lock is recursive, so
    // ProtocolHelper can take it again inside.
    std::lock_guard lock(ProtocolHelper::decodeLock());
    std::span<const uint8_t> bytes;
    int start = 0;
    int length = 0;
    if (packet.isCompress) {
        const std::span<const uint8_t> readable = stream.Readable();
        const size_t blockSize = QuickLZ::SizeCompressed(readable);
        // Zero means the header could not be read; a size above what is readable means the block
        // was cut short, for example a block of 500 bytes with 300 present.
        if (blockSize == 0 || blockSize > readable.size())
            throw rt::Exception(rt::Format("{0}: damaged compressed body: {1} bytes of a block of {2}",
                                           packet.toString(), readable.size(), blockSize));
        std::vector<uint8_t>& out = decompress_bytes();
        // Cut to the block's own size, because Decompress demands an exact match and would answer
        // SizeMismatch if bytes followed the block.
        const QuickLZResult r = Decompressor().Decompress(readable.first(blockSize), out);
        if (!r)
            throw rt::Exception(
                rt::Format("{0}: damaged compressed body: {1}", packet.toString(), QuickLZErrorText(r.error)));
        // The span covers the whole reusable buffer and only `length` bounds the message: a body
        // of 10 bytes still gives a span of at least 1 MiB. Bytes past `length` may belong to
        // earlier messages.
        bytes = std::span<const uint8_t>(out.data(), out.size());
        length = int(r.size);
    } else {
        // An uncompressed body is not copied; it is read in place, from where packet.Read stopped.
        bytes = stream.Buffer();
        start = stream.ReadPos();
        length = stream.ReadSize();
    }

    if (state() != LoginState::SyncProto) {
        // Until the initial model data is complete, only the system and account modules get
        // through.
        if (!isInitModelDataEnd() && packet.moduleid() != SystemModule_MODULE() &&
            packet.moduleid() != AccountModule_MODULE())
            return;  // the gate: silently dropped
        if (netMgr_) netMgr_->Message(packet, bytes, start, length);
        return;
    }
    // The subspan drops both the offset and the stale tail, so Handshake sees a body that starts
    // at 0 and has its exact size.
    Handshake(client, packet, bytes.subspan(size_t(start), size_t(length)));
}

void LoginSocket::Handshake(ISocketClient& client, const Packet& packet, std::span<const uint8_t> body) {
    std::vector<uint8_t> description;
    const int16_t cmd = packet.cmdid();
    if (cmd == SystemModule_MD5_DESCRIPTION()) {
        static const rt::Type* const stringType = rt::TypeOf<std::string>();
        const rt::Object value = ProtocolHelper::DeserializeObject(stringType, body, 0, int(body.size()));
        const std::string digest = value.IsNull() ? std::string() : value.ToString();
        std::string cachedDigest;
        // On a match `description` already holds the cached bytes and is loaded below. Otherwise
        // the full description is requested, and the handshake continues when that reply arrives
        // in a later call.
        if (!ProtoDescribe::GetCurrent(description, cachedDigest) || !ProtoDescribe::SameDigest(cachedDigest, digest)) {
            SendSystem(client, SystemModule_REQUEST_DESCRIPTION());
            return;
        }
    } else if (cmd == SystemModule_REQUEST_DESCRIPTION()) {
        // Copied, since `body` is only a view into the stream or the shared decompression buffer.
        description.assign(body.begin(), body.end());
        ProtoDescribe::Save(description, 0, int(description.size()));
    } else {
        Log::Error("错误:{0} 协议描述信息同步过程中，接收到其他协议！", packet.toString());
        client.Close();
        return;
    }
    // A description that does not load raises here; the transport logs it
    // and the state stays SyncProto until the connect timer answers.
    ProtocolHelper::Describe(description);

    // Taking the result here means a repeated description cannot finish the connect twice. If the
    // transport turns out to be replaced, nothing is posted, but a running connect timer still
    // holds the finisher.
    if (Result r = TakeConnectResult()) {
        std::shared_ptr<ISocketClient> current = socket();
        if (current.get() != &client) return;
        std::weak_ptr<LoginSocket> weak = weak_from_this();
        // The queued step does not keep this object alive, but it does hold the transport, so the
        // pointer compared in HandshakeEnd cannot belong to a new transport at a reused address.
        App::__AddMainThread__([weak, current, r] {
            if (std::shared_ptr<LoginSocket> self = weak.lock()) self->HandshakeEnd(current, r);
        });
    }
}

void LoginSocket::HandshakeEnd(const std::shared_ptr<ISocketClient>& client, const Result& result) {
    // A Close or a loss between posting and running has removed the transport from socket_;
    // Connected must not be set then.
    if (socket() != client) return;
    state_.store(LoginState::Connected, std::memory_order_release);
    BeginCheckTimeout();
    struct StopUnlessConnected {
        LoginSocket* self;
        // The callback may close the connection or throw; as a destructor this runs either way,
        // and it stops the watchdog if the state is no longer Connected.
        ~StopUnlessConnected() {
            if (self->state() != LoginState::Connected) self->EndCheckTimeout();
        }
    } stop{this};
    result(true);
}

// ---------------------------------------------------------------------------
// Sending (main thread)

void LoginSocket::Send(int module, int cmdid, const rt::Object& data) {
    std::shared_ptr<ISocketClient> t = socket();
    // Without a connection the message is logged and dropped, not queued for later.
    if (!t || !t->isConnected()) {
        Log::Error("Send {0} without a connection!", Packet::toString(int16_t(module), int16_t(cmdid), 0));
        return;
    }
    Packet packet{int16_t(module), int16_t(cmdid)};
    packet.obj(data);
    packet.sn(0);
    t->SendMessageSync(packet);
}

void LoginSocket::SendRequest(int module, int cmdid, const rt::Object& message, const rt::Type* replyType,
                              ReplyCallback callback) {
    std::shared_ptr<ISocketClient> t = socket();
    if (!t || !t->isConnected()) {
        Log::Error("SendRequest " + Packet::toString(int16_t(module), int16_t(cmdid), 0) + " is dis!");
        return;
    }
    const auto module16 = int16_t(module);
    // The same test as the gate in OnRecMessage, which would drop the reply to such a request
    // anyway.
    if (!isInitModelDataEnd() && module16 != SystemModule_MODULE() && module16 != AccountModule_MODULE()) {
        Log::Error("模块未初始完成，就开始请求模块数据!{0}", Packet::toString(module16, int16_t(cmdid), 0));
        return;
    }
    if (!netMgr_) {
        Log::Error("SendRequest {0}: no router!", Packet::toString(module16, int16_t(cmdid), 0));
        return;
    }
    const int64_t sn = netMgr_->GetNextSN();
    // The record exists before the packet leaves, so the reply always finds it.
    netMgr_->AddMessageRec(sn, replyType, std::move(callback), ShieldProto::isShield(module, cmdid));
    try {
        Packet packet(module16, int16_t(cmdid));
        packet.obj(message);
        packet.sn(sn);
        t->SendMessageSync(packet);
    } catch (...) {
        // The request never left: its record would otherwise wait for a reply
        // until Close, and trip the watchdog.
        netMgr_->RemoveMessageRec(sn);
        throw;
    }
    // Reached only when the transport took the packet without raising; Send leaves this time
    // unchanged.
    last_send_timer_ = TimeReal::realtimeSinceStartup();
}

// ---------------------------------------------------------------------------
// The watchdog (main thread)

void LoginSocket::BeginCheckTimeout() {
    // One watch at a time: a second call while one is registered changes nothing.
    if (check_timeout_frame_) return;
    const std::shared_ptr<TimerMgrObj>& frames = TimerMgrObj::Instance();
    if (!frames) {
        Log::Error("LoginSocket.BeginCheckTimeout: no frame-callback manager, requests are not watched");
        return;
    }
    std::weak_ptr<LoginSocket> weak = weak_from_this();
    // The weak pointer keeps the frame manager from holding this object alive; once the object is
    // gone the callback answers false.
    check_timeout_frame_ = frames->AddLateUpdate([weak]() -> bool {
        std::shared_ptr<LoginSocket> self = weak.lock();
        return self && self->Update();
    });
}

void LoginSocket::EndCheckTimeout() {
    check_timeout_frame_.Cannel();
    check_timeout_frame_ = nullptr;
}

bool LoginSocket::Update() {
    // True means keep watching, which is also the answer when there is no router to ask.
    if (!netMgr_ || !netMgr_->isNetTimeout()) return true;
    Log::Error("前端发送协议请求，超时间未接收到服务器返回，可能网络有问题，触发掉线处理!");
    // Closes the transport only. Unlike LoginSocket::Close, this does not itself touch the state,
    // the pending connect result or the request records.
    if (std::shared_ptr<ISocketClient> t = socket()) t->Close();
    // The handle is dropped so that a later BeginCheckTimeout can register a new watch.
    check_timeout_frame_ = nullptr;
    return false;
}

}  // namespace BF::Network
