#pragma once
// The demo's town: the "Map" scene's grid "Town" dressed from its stored
// layout (TownLayout.json in the map bundle): batched ground, road and wall
// tiles, six buildings and a walker, both depth sorted; the scene camera
// centred on it; taps on ground cells routed by the framework's router on
// its path thread (the town one terrain) and walked with the walker's
// facing. Main thread only; the router answers on the main queue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TownRoute.h"
#include "engine/math/Vector.h"

namespace TQ {

class TownMap {
public:
    struct Status {
        float progress = 0;  // 0 to 1 while it loads
        bool loaded = false;
        bool failed = false;
        bool walkerArrived = false;
        engine::Vector2Int walkerCell{0, 0};
        std::vector<engine::Vector2Int> lastRoute;
    };

    TownMap();
    ~TownMap();
    TownMap(const TownMap&) = delete;
    TownMap& operator=(const TownMap&) = delete;

    // Loads the map scene (added to the open ones) and dresses it over the
    // next frames; `changed` runs after each step with the new status.
    void Load(std::function<void(const Status&)> changed);
    const Status& status() const;
    // A tap on cell (x, y) of the town's grid, as the scene click gives it.
    void Tap(engine::Vector2Int cell);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace TQ
