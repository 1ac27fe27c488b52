/*
 * Runs one stream connection from connect to close. Connect leads to OnConnectDone, which makes
 * the sender and, if the sink agrees, starts the receive loop: StartReceiving reads into mTemp,
 * OnReceive appends that to mRecevieStream, and ExtractFrames hands whole packets to the sink.
 * lock_ guards the socket, sender and sink pointers, offline_lock the offline flag, and the sink
 * is called with neither held. Close empties mSocket, which is how the receive loop learns to
 * stop. Pending operations hold the client through shared_from_this, so a shared pointer must own
 * it.
 */
#include "net/transport/SocketClient.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"
#include "net/NetLimits.h"
#include "net/transport/AsioSocket.h"
#include "net/transport/Converter.h"

namespace BF::Network {

namespace {

// An IPv6 literal has colons and an IPv4 one has none; text without a colon, even empty, counts as
// IPv4.
AddressFamily FamilyOf(const std::string& address) {
    return address.find(':') != std::string::npos ? AddressFamily::IPv6 : AddressFamily::IPv4;
}

}  // namespace

SocketClient::SocketClient(std::string address, int port, std::shared_ptr<SocketClientEvent> events,
                           AddressFamily family, std::shared_ptr<IStreamSocket> socket)
    : unconnected_(std::move(socket)),
      mDispatcher_(std::move(events)),
      mAddress_(std::move(address)),
      mPort_(port),
      family_(family),
      mTemp(ReceiveChunk) {}

// Wraps a socket that is already connected. connectStarted_ is set so that Connect refuses to run,
// and wrapped_ lets SendMessageSync make the sender that OnConnectDone would otherwise have made.
SocketClient::SocketClient(std::shared_ptr<IStreamSocket> connected, std::shared_ptr<SocketClientEvent> events)
    : mSocket(connected),
      mDispatcher_(std::move(events)),
      connectStarted_(true),
      mAddress_(connected ? connected->RemoteAddress() : std::string()),
      mPort_(connected ? connected->RemotePort() : 0),
      family_(FamilyOf(mAddress_)),
      mTemp(ReceiveChunk),
      wrapped_(bool(connected)) {}

std::shared_ptr<SyncSend> SocketClient::MakeSync(const std::shared_ptr<IStreamSocket>& s) {
    // The client owns the sender, so a strong pointer in the sender's callback would form a cycle
    // and neither would ever be freed.
    std::weak_ptr<SocketClient> weak = weak_from_this();
    return std::make_shared<SyncSend>(s, [weak](const SocketResult& r) {
        if (auto self = weak.lock()) self->OnSendFailed(r);
    });
}

std::shared_ptr<SocketClient> SocketClient::Start(std::shared_ptr<IStreamSocket> connected,
                                                  std::shared_ptr<SocketClientEvent> events,
                                                  const std::function<void(SocketClient&)>& onStart) {
    auto client = std::make_shared<SocketClient>(std::move(connected), std::move(events));
    // Runs before the first read, because a read that completes at once can raise events before
    // Start returns.
    if (onStart) onStart(*client);
    client->StartReceiving();
    return client;
}

SocketClient::~SocketClient() {
    // Only reached once no operation is pending (each holds the client), so
    // this releases the socket of a connection that was never closed.
    std::shared_ptr<IStreamSocket> s = std::move(mSocket);
    if (s) {
        // An exception that left the destructor would end the program.
        try {
            s->Close();
        } catch (...) {
        }
    }
}

std::shared_ptr<SocketClientEvent> SocketClient::mDispatcher() const { return events(); }

void SocketClient::mDispatcher(std::shared_ptr<SocketClientEvent> events) {
    std::lock_guard lock(lock_);
    mDispatcher_ = std::move(events);
}

std::shared_ptr<SocketClientEvent> SocketClient::events() const {
    // The caller gets its own reference, so a sink in use stays alive while the owner swaps in
    // another.
    std::lock_guard lock(lock_);
    return mDispatcher_;
}

std::shared_ptr<IStreamSocket> SocketClient::socket() const {
    std::lock_guard lock(lock_);
    return mSocket;
}

bool SocketClient::isConnected() const {
    auto s = socket();
    return s && s->Connected();
}

bool SocketClient::isOffline() const {
    std::lock_guard lock(offline_lock);
    return isOffline_;
}

// ---------------------------------------------------------------------------
// Connect

void SocketClient::Connect() {
    std::shared_ptr<IStreamSocket> s;
    try {
        {
            std::lock_guard lock(lock_);
            if (connectStarted_) {
                Log::Error("SocketClient.Connect ip:{0}:{1}: a transport serves one connection", mAddress_, mPort_);
                return;
            }
            // Stays set after a failed connect as well, so another attempt needs a new client.
            connectStarted_ = true;
            s = unconnected_ ? std::move(unconnected_) : AsioSocket::Create();
            mSocket = s;
        }
        SocketResult result;
        auto self = shared_from_this();
        // False means the connect ended at once with its outcome in `result`, which is then
        // handled on this thread.
        if (!s->ConnectAsync(mAddress_, mPort_, family_, [self](const SocketResult& r) { self->OnConnectDone(r); },
                             result))
            OnConnectDone(result);
    } catch (const std::exception& e) {
        Log::Error(e.what());
        std::lock_guard lock(lock_);
        // Clears only the socket of this attempt; a Close may already have emptied mSocket.
        if (mSocket == s) mSocket.reset();
    }
}

void SocketClient::OnConnectDone(const SocketResult& result) {
    auto ev = events();
    if (!result.ok()) {
        try {
            if (ev) ev->OnConnectedError(*this, result.name, result.error);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        return;
    }
    {
        std::lock_guard lock(lock_);
        // Made before OnConnected runs, because the sink may send from inside that call and
        // SendMessageSync drops packets while there is no sender. If Close came first, none is
        // made.
        if (mSocket) mSync = MakeSync(mSocket);
    }
    bool receive = false;
    try {
        receive = ev && ev->OnConnected(*this);
    } catch (...) {
        Log::Exception(std::current_exception());
        Close();
        return;
    }
    if (receive) StartReceiving();
}

// ---------------------------------------------------------------------------
// Receive

void SocketClient::StartReceiving() {
    for (;;) {
        // Fetched again on each pass, so a Close between two reads ends the loop.
        auto s = socket();
        if (!s) {
            OnOffline(0);
            return;
        }
        SocketResult result;
        try {
            auto self = shared_from_this();
            // True means the read is pending and its callback carries the loop on. mTemp belongs
            // to that read until then, so only one receive may be outstanding.
            if (s->ReceiveAsync(mTemp, [self](const SocketResult& r) {
                    if (self->OnReceive(r)) self->StartReceiving();
                }, result))
                return;
        } catch (const std::exception& e) {
            Log::Exception(e);
            OnOffline(0);
            Close();
            return;
        }
        // Completed at once: handled here, in a loop rather than by recursion.
        if (!OnReceive(result)) return;
    }
}

bool SocketClient::OnReceive(const SocketResult& result) {
    // Zero bytes without an error is the peer's end of the stream and is treated like a lost
    // connection.
    if (!result.ok() || result.bytes == 0) {
        OnOffline(result.error);
        Close();
        return false;
    }
    try {
        mRecevieStream.Write(mTemp, 0, int(std::min(result.bytes, mTemp.size())));
        ExtractFrames();
    } catch (...) {
        Log::Error("ip:{0}:{1}", mAddress_, mPort_);
        Log::Exception(std::current_exception());
        Close();
    }
    // A handler, a broken prefix or the catch above may have closed the socket; the offline event
    // is then raised here, and OnOffline ignores it if one went out before.
    if (socket()) return true;
    OnOffline(result.error);
    return false;
}

void SocketClient::ExtractFrames() {
    BitStream& s = mRecevieStream;
    // Four prefix bytes and at least one more; a bare prefix waits for the next read.
    while (s.ReadSize() >= 5) {
        const int start = s.ReadPos();
        const int32_t length = Converter::GetBigEndian(s.ReadInt32());
        if (length < 0 || size_t(length) > NetLimits::MaxPeerBytes) {
            // Nothing after a broken prefix can be framed again: drop the
            // buffered bytes and end the connection.
            Log::Error("ip:{0}:{1}", mAddress_, mPort_);
            Log::Error("frame length:{0} outside 0..{1}", length, NetLimits::MaxPeerBytes);
            s.Reset();
            Close();
            return;
        }
        if (s.ReadSize() < length) {
            // Puts the prefix back for the next read. With 24 bytes buffered and a prefix of 35,
            // only 20 of the 35 are there.
            s.ReadPos(start);
            break;
        }
        const int end = s.ReadPos() + length;
        const int w = s.WritePos();
        // Hides the following packets from the handler. With start 0, length 35 and w 60, it sees
        // bytes 4 to 39; afterwards the positions become 39 and 60, leaving 21 bytes for the next
        // pass.
        s.WritePos(end);
        try {
            // The sink is looked up for every packet, so a swap takes effect in the middle of a
            // batch. A handler that throws loses only its own packet.
            if (auto ev = events()) ev->OnRecMessage(*this, s);
        } catch (...) {
            Log::Error("ip:{0}:{1}", mAddress_, mPort_);
            Log::Exception(std::current_exception());
        }
        // Whatever the handler read, the next frame starts at this one's end.
        s.WritePos(w);
        s.ReadPos(end);
    }
    // Without this, consumed bytes would pile up at the front and the array would keep growing.
    // The threshold avoids moving the rest after every read.
    if (s.ReadPos() >= CompactAt) s.Move(s.ReadPos());
}

// ---------------------------------------------------------------------------
// Send, offline, close

void SocketClient::SendMessageSync(IPacket& packet) {
    std::shared_ptr<IStreamSocket> s;
    std::shared_ptr<SyncSend> sync;
    {
        std::lock_guard lock(lock_);
        s = mSocket;
        // A wrapped socket's sender is made on first use: it needs the
        // client's own shared pointer, which a constructor cannot see.
        if (s && !mSync && wrapped_) mSync = MakeSync(s);
        sync = mSync;
    }
    // Without an open connection the packet is dropped, with no event and no exception.
    if (!s || !s->Connected() || !sync) return;
    SocketResult failure;
    try {
        // Framing and sending share one hold of the lock, so packets from two threads cannot mix
        // in the write stream.
        std::lock_guard lock(sync->lock());
        packet.Write(sync->WriteStream());
        failure = sync->Send();
    } catch (...) {
        Log::Exception(std::current_exception());
        Close();
        return;
    }
    // Handled after the sender's lock is released, because the sink may call back into this client
    // from OnOffline.
    if (!failure.ok()) OnSendFailed(failure);
}

void SocketClient::OnSendFailed(const SocketResult& result) {
    OnOffline(result.error);
    Close();
}

void SocketClient::OnOffline(int error) {
    {
        std::lock_guard lock(offline_lock);
        if (isOffline_) return;
        // Set before the event is raised, so when a read and a send fail together, the first one
        // in reports its error and the other returns.
        isOffline_ = true;
    }
    try {
        if (auto ev = events()) ev->OnOffline(*this, error);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

void SocketClient::Close() {
    std::shared_ptr<IStreamSocket> s;
    {
        std::lock_guard lock(lock_);
        // Taken out under the lock, so of several callers only one gets the socket and the rest
        // return below. The shutdown itself runs without the lock.
        s = std::move(mSocket);
        mSocket.reset();
    }
    if (!s) return;
    try {
        if (s->Connected()) s->Shutdown();
        s->Close();
    } catch (...) {
    }
}

}  // namespace BF::Network
