#pragma once
// Limits on what a peer (the game server, or a cached copy of what it sent)
// may make this side allocate or walk. Every size read from the network is
// checked against these before memory is reserved for it.
#include <cstddef>

namespace BF::Network {

struct NetLimits {
    // The largest decompressed block, inflated description or received body
    // the client accepts: 16 MiB.
    static constexpr std::size_t MaxPeerBytes = std::size_t(16) << 20;
};

}  // namespace BF::Network
