#pragma once
// Which requests raise the busy overlay while they wait for their reply:
// every request, except those of a module in Modules or of a command in
// Protos (keys NetMgr::Combine(module, cmdid)). Both sets start empty; the
// hot-update code fills them on the main thread.
#include <cstdint>
#include <unordered_set>

namespace BF::Network {

class ShieldProto {
public:
    static std::unordered_set<int32_t>& Protos();
    static std::unordered_set<int16_t>& Modules();

    static bool isShield(int module, int cmdid);
};

}  // namespace BF::Network
