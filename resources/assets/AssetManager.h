#pragma once
// The asset manager: requests of assets by path, their reference counts and
// the bundles behind them.
#include <atomic>

namespace BF {

class AssetManager {
public:
    // The on-demand pack store is in use. Start-up sets it from the server
    // info; bundle opening and the version check read it, the update from
    // a pool thread.
    static inline std::atomic<bool> isMicroend{true};
};

}  // namespace BF
