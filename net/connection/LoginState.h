#pragma once
// The states of the connection to the game server.
#include <cstdint>

namespace BF::Network {

enum class LoginState : int32_t {
    Null = 0,
    Connecting = 1,
    Connected = 2,
    SyncProto = 3,  // fetching or checking the server's protocol description
    ConnectError = 4,
};

}  // namespace BF::Network
