#include "net/transport/SocketAsyncEventArgsEx.h"

#include <algorithm>
#include <cerrno>

namespace BF::Network {

bool SocketAsyncEventArgsEx::Send(BitStream& stream, const std::shared_ptr<void>& keep, SocketResult& result) {
    stream_ = &stream;
    offset_ = 0;
    end_ = stream.WritePos();
    return Continue(keep, result);
}

bool SocketAsyncEventArgsEx::Continue(const std::shared_ptr<void>& keep, SocketResult& result) {
    while (offset_ < end_) {
        pieceSize_ = std::min(maxValue, end_ - offset_);
        const auto piece = stream_->Buffer().subspan(size_t(offset_), size_t(pieceSize_));
        // Nothing of this object may be touched once the piece is pending:
        // its completion may already be running on an I/O thread.
        if (socket_->SendAsync(piece, [this, keep](const SocketResult& r) { OnPiece(r, keep); }, result))
            return true;
        if (!Advance(result)) return false;
    }
    result = SocketResult{};
    return false;
}

bool SocketAsyncEventArgsEx::Advance(SocketResult& result) {
    if (!result.ok()) return false;
    if (result.bytes == 0 || result.bytes > size_t(pieceSize_)) {
        // A socket that takes nothing without an error would loop forever.
        result.error = EPIPE;
        result.name = "EPIPE";
        return false;
    }
    offset_ += int(result.bytes);
    return true;
}

void SocketAsyncEventArgsEx::OnPiece(const SocketResult& piece, const std::shared_ptr<void>& keep) {
    SocketResult result = piece;
    if (Advance(result) && Continue(keep, result)) return;  // the next piece is pending
    onFinished_(result);
}

}  // namespace BF::Network
