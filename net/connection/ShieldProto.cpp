/*
 * Decides whether a request raises the busy overlay by looking up its module, then its combined
 * key, in two exclusion sets created on first use.
 */
#include "net/connection/ShieldProto.h"

#include "net/connection/NetMgr.h"

namespace BF::Network {

std::unordered_set<int32_t>& ShieldProto::Protos() {
    static std::unordered_set<int32_t> set;
    return set;
}

std::unordered_set<int16_t>& ShieldProto::Modules() {
    static std::unordered_set<int16_t> set;
    return set;
}

bool ShieldProto::isShield(int module, int cmdid) {
    // The module is cut to 16 bits for this lookup, so 65537 is looked up as 1.
    if (Modules().count(int16_t(module))) return false;
    return Protos().count(NetMgr::Combine(module, cmdid)) == 0;
}

}  // namespace BF::Network
