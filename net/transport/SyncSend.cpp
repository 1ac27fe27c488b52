/*
 * Pushes framed bytes to the socket one stream at a time. A send that goes pending swaps the two
 * streams, and its completion clears the sent one and starts the next, so the chain runs on until
 * the write stream is empty or a send fails.
 */
#include "net/transport/SyncSend.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "core/log/Log.h"

namespace BF::Network {

SyncSend::SyncSend(std::shared_ptr<IStreamSocket> socket, Failed onFailed)
    : mSocket(socket),
      onFailed_(std::move(onFailed)),
      sendAsyncEventArgs(std::move(socket), [this](const SocketResult& r) { OnSendEnd(r); }) {}

SocketResult SyncSend::Send() {
    try {
        if (isSend_ || !mSocket->Connected() || write_->WritePos() == 0) return {};
        SocketResult result;
        if (sendAsyncEventArgs.Send(*write_, shared_from_this(), result)) {
            isSend_ = true;
            std::swap(write_, send_);
            return {};
        }
        // The send ended at once, so no swap took place: Finish empties the write stream itself,
        // and the Send it calls then finds nothing to do.
        return Finish(result);
    } catch (const std::exception& e) {
        // The socket failed to start a piece: what was framed cannot leave
        // whole any more, so the send ends as a failed one.
        Log::Exception(e);
        if (BitStream* sent = sendAsyncEventArgs.stream()) sent->Reset();
        sendAsyncEventArgs.Release();
        write_->Reset();
        SocketResult failed;
        failed.error = EIO;
        failed.name = "EIO";
        return failed;
    }
}

SocketResult SyncSend::Finish(const SocketResult& result) {
    if (BitStream* sent = sendAsyncEventArgs.stream()) sent->Reset();
    sendAsyncEventArgs.Release();
    isSend_ = false;
    if (!result.ok()) return result;
    return Send();
}

void SyncSend::OnSendEnd(const SocketResult& result) {
    SocketResult failure;
    {
        std::lock_guard lock(lock_);
        failure = Finish(result);
    }
    // The failure may belong to the send that ended or to the next one, which Finish started.
    if (!failure.ok() && onFailed_) onFailed_(failure);
}

}  // namespace BF::Network
