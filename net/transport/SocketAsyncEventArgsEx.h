#pragma once
// One reusable asynchronous send of a whole stream: its bytes from 0 to the
// write position leave in pieces of at most maxValue bytes, each piece
// started when the one before it has completed (at once, or later from its
// completion). A piece the socket took only in part continues with the rest.
// The first error ends the send: later bytes would reach the peer with a
// gap in the stream.
//
// One send is in flight at a time; its owner serialises Send. The piece
// chain runs without the owner's lock.
#include <functional>
#include <memory>

#include "net/transport/BitStream.h"
#include "net/transport/StreamSocket.h"

namespace BF::Network {

class SocketAsyncEventArgsEx {
public:
    static constexpr int maxValue = 2048;
    // Runs when a send that was pending has ended (all sent, or failed), on
    // the thread of the last completion.
    using Finished = std::function<void(const SocketResult&)>;

    SocketAsyncEventArgsEx(std::shared_ptr<IStreamSocket> socket, Finished onFinished)
        : socket_(std::move(socket)), onFinished_(std::move(onFinished)) {}
    SocketAsyncEventArgsEx(const SocketAsyncEventArgsEx&) = delete;
    SocketAsyncEventArgsEx& operator=(const SocketAsyncEventArgsEx&) = delete;

    // Records `stream` as in flight and starts sending it. Answers true when
    // some piece is pending (onFinished will run); false when the send ended
    // at once, with the outcome in `result`. `keep` is held by every pending
    // piece: the owner of the stream and of this object.
    bool Send(BitStream& stream, const std::shared_ptr<void>& keep, SocketResult& result);
    // The stream in flight (null when none).
    BitStream* stream() const { return stream_; }
    // Forgets the recorded stream.
    void Release() { stream_ = nullptr; }

private:
    // Sends pieces until one is pending (true) or the stream has ended
    // (false, with the outcome in `result`).
    bool Continue(const std::shared_ptr<void>& keep, SocketResult& result);
    // Applies one piece's outcome; false when it ends the send.
    bool Advance(SocketResult& result);
    void OnPiece(const SocketResult& piece, const std::shared_ptr<void>& keep);

    std::shared_ptr<IStreamSocket> socket_;
    Finished onFinished_;
    BitStream* stream_ = nullptr;
    int offset_ = 0;
    int end_ = 0;
    int pieceSize_ = 0;
};

}  // namespace BF::Network
