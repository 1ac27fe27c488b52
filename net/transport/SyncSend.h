#pragma once
// The send side of one TCP connection: framed packets collect in
// WriteStream; one send of a whole stream is in flight at a time, and while
// it is, the two streams have swapped roles, so packets framed meanwhile
// leave together in the next send, in the order they were given.
//
// The SyncSend's lock guards the streams, isSend and the completion
// bookkeeping. Send and the stream accessors are called with it held;
// nothing here calls the owner's code under it: failures are answered (or,
// for a send that ends later, given to the failure callback after the lock
// is released).
#include <functional>
#include <memory>
#include <mutex>

#include "net/transport/BitStream.h"
#include "net/transport/SocketAsyncEventArgsEx.h"
#include "net/transport/StreamSocket.h"

namespace BF::Network {

class SyncSend : public std::enable_shared_from_this<SyncSend> {
public:
    using Failed = std::function<void(const SocketResult&)>;

    // Make it with std::make_shared: pending sends hold it.
    SyncSend(std::shared_ptr<IStreamSocket> socket, Failed onFailed);
    SyncSend(const SyncSend&) = delete;
    SyncSend& operator=(const SyncSend&) = delete;

    std::recursive_mutex& lock() { return lock_; }
    // Under the lock.
    BitStream& WriteStream() { return *write_; }
    BitStream& SendStream() { return *send_; }
    bool isSend() const { return isSend_; }

    // Under the lock: nothing while a send is in flight, the socket is not
    // connected or WriteStream is empty; otherwise sends WriteStream. Answers
    // the failure of a send that ended at once (ok otherwise), for the
    // caller to report once the lock is released. An exception from the
    // socket is logged and answered as a failure (EIO).
    SocketResult Send();

private:
    // Under the lock: the in-flight send has ended.
    SocketResult Finish(const SocketResult& result);
    void OnSendEnd(const SocketResult& result);

    std::recursive_mutex lock_;
    std::shared_ptr<IStreamSocket> mSocket;
    Failed onFailed_;
    SocketAsyncEventArgsEx sendAsyncEventArgs;
    BitStream streamA_{1024};
    BitStream streamB_{1024};
    BitStream* write_ = &streamA_;
    BitStream* send_ = &streamB_;
    bool isSend_ = false;
};

}  // namespace BF::Network
