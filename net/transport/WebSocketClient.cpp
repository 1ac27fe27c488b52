/*
 * Drives one WebSocket connection by polling. Connect opens a WsClient and registers Update, which
 * runs CheckState in the late frame; that moves state 1 to 2 once the handshake is done and from
 * then on hands queued messages to the event object. Close and a failed opening both go through
 * Detach, which empties the shared members and sets state 0 under the lock. Events are raised with
 * the lock released, so handlers may call back into the client.
 */
#include "net/transport/WebSocketClient.h"

#include <exception>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "net/NetLimits.h"
#include "net/transport/WsClient.h"
#include "runtime/Stream.h"

namespace BF::Network {

WebSocketClient::Options& WebSocketClient::options() {
    static Options value{{}, NetLimits::MaxPeerBytes};
    return value;
}

void WebSocketClient::ResetOptions() { options() = Options{{}, NetLimits::MaxPeerBytes}; }

WebSocketClient::WebSocketClient(std::string url, std::shared_ptr<SocketClientEvent> events)
    : mAddress_(std::move(url)), mDispatcher_(std::move(events)) {}

WebSocketClient::~WebSocketClient() {
    // Without events: whoever dropped the transport is not told.
    if (mSocket) mSocket->Close();
}

std::shared_ptr<SocketClientEvent> WebSocketClient::mDispatcher() const { return events(); }

void WebSocketClient::mDispatcher(std::shared_ptr<SocketClientEvent> events) {
    std::lock_guard lock(lock_);
    mDispatcher_ = std::move(events);
}

std::shared_ptr<SocketClientEvent> WebSocketClient::events() const {
    std::lock_guard lock(lock_);
    return mDispatcher_;
}

std::string WebSocketClient::remote_ip() const { throw rt::NotSupportedException("remote_ip"); }

std::string WebSocketClient::mAddress() const {
    std::lock_guard lock(lock_);
    return mAddress_;
}

int WebSocketClient::mPort() const {
    std::lock_guard lock(lock_);
    return mPort_;
}

bool WebSocketClient::isConnected() const {
    std::lock_guard lock(lock_);
    return mSocket != nullptr;
}

void WebSocketClient::Connect(const std::string& address, int port) {
    {
        std::lock_guard lock(lock_);
        mAddress_ = address;
        // Kept for mPort and the log lines only; the port that is dialled comes from the address.
        mPort_ = port;
    }
    Connect();
}

void WebSocketClient::Connect() {
    try {
        if (state() != 0) {
            Log::Error("WebSocketClient.Connect {0}: already connecting or open", mAddress());
            return;
        }
        const std::shared_ptr<TimerMgrObj>& frames = TimerMgrObj::Instance();
        // Checked before opening, because without the late frame nobody would poll the session.
        if (!frames) throw std::runtime_error("WebSocketClient.Connect: no frame-callback manager");
        const std::string url = mAddress();
        // A bad URL throws here and a bad CA file in Open, both before mSocket and the state are
        // touched, so the object stays closed.
        const WsUri uri = WsUri::Parse(url);
        WsOptions settings{options().caFile, options().readLimit, url, 0, options().closeBound};
        auto client = WsClient::Open(uri, settings);
        {
            std::lock_guard lock(lock_);
            mSocket = std::move(client);
        }
        // Set before registering: Update answers false in state 0, which would end the predicate.
        state_.store(1, std::memory_order_release);
        frames->AddLateUpdate([self = shared_from_this()]() -> bool { return self->Update(); });
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

bool WebSocketClient::Update() {
    if (state() == 0) return false;
    CheckState();
    return true;
}

void WebSocketClient::CheckState() {
    std::shared_ptr<WsClient> client;
    {
        std::lock_guard lock(lock_);
        client = mSocket;
    }
    if (!client) return;
    std::string error;
    if (state() == 1) {
        if (client->IsOpen()) {
            {
                std::lock_guard lock(lock_);
                // The streams exist before state 2 is published, since sending and draining in
                // that state rely on them.
                mSendStream = std::make_shared<BitStream>(256);
                mRecevieStream = std::make_shared<BitStream>(0);
            }
            state_.store(2, std::memory_order_release);
            try {
                if (auto ev = events()) ev->OnConnected(*this);  // the answer does not matter here
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        } else if (client->Error(error)) {
            // Closed before the report, so a handler that closes too does
            // not report the same failure again as "close".
            Detach(client);
            if (client) client->Close();
            try {
                if (auto ev = events()) ev->OnConnectedError(*this, error, -1);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
        // Messages already queued wait for a later call, after OnConnected has returned.
        return;
    }
    // The state is read again for each message because a handler may have closed the connection.
    while (state() == 2) {
        std::vector<uint8_t> message;
        if (!client->TryDequeue(message)) {
            // The error is looked at only once the queue is empty, so messages that arrived before
            // a loss are delivered ahead of OnOffline.
            if (client->Error(error)) Close();
            return;
        }
        std::shared_ptr<BitStream> stream;
        {
            std::lock_guard lock(lock_);
            stream = mRecevieStream;
        }
        if (!stream) return;
        // The copy keeps the stream alive for a handler that closes.
        const int size = int(message.size());
        stream->Reset(std::move(message));
        stream->WritePos(size);
        try {
            // The same stream carries the next message, so a handler must not keep the reference.
            if (auto ev = events()) ev->OnRecMessage(*this, *stream);
        } catch (...) {
            Log::Error("ip:{0}:{1}", mAddress(), mPort());
            Log::Exception(std::current_exception());
        }
        stream->Detach();
    }
}

void WebSocketClient::SendMessageSync(IPacket& packet) {
    bool failed = false;
    {
        std::lock_guard lock(lock_);
        if (state() != 2 || !mSocket || !mSendStream) return;
        try {
            // Runs under lock_, which is not recursive, so a packet's encoding must not call back
            // into this client's locking methods.
            packet.WriteNoLength(*mSendStream);
            mSocket->Send(mSendStream->GetBytes());
        } catch (...) {
            Log::Exception(std::current_exception());
            failed = true;
        }
        // Each packet starts from an empty stream, as one message carries one packet.
        mSendStream->Reset();
    }
    if (failed) Close();
}

int WebSocketClient::Detach(std::shared_ptr<WsClient>& client) {
    std::lock_guard lock(lock_);
    client = std::move(mSocket);
    mSocket.reset();
    mSendStream.reset();
    mRecevieStream.reset();
    // The client and the old state are taken under one lock, so of two racing Close calls only one
    // gets a client, and only that one reports.
    return state_.exchange(0, std::memory_order_acq_rel);
}

void WebSocketClient::Close() {
    std::shared_ptr<WsClient> client;
    const int was = Detach(client);
    if (!client) return;
    try {
        client->Close();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    try {
        if (auto ev = events()) {
            if (was == 1) ev->OnConnectedError(*this, "close", -1);
            else if (was == 2) ev->OnOffline(*this, -1);
        }
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

}  // namespace BF::Network
