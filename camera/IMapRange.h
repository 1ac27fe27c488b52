#pragma once
// The map that bounds the scene camera, and the default range.
#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"

namespace engine {
class Transform;
}

namespace BF {

class IMapRange {
public:
    virtual ~IMapRange() = default;
    // The map's root object, or null.
    virtual engine::Transform* root() = 0;
    // The camera centre moved to `pos`.
    virtual void ShowPosition(engine::Vector2 pos) = 0;
    virtual void ShowAll() = 0;
    virtual bool isLoaded() = 0;
    virtual void BeginBattle() = 0;
    virtual void EndBattle() = 0;
    // The map rectangle; the camera keeps its centre at least half a view
    // inside it. Callers may change it in place.
    virtual xRect& scene_rect() = 0;
};

// 0 to 50 on both axes; nothing loaded, nothing to show.
class MapRange : public IMapRange {
public:
    xRect sceneRect{0, 0, 50, 50};

    engine::Transform* root() override { return nullptr; }
    void ShowPosition(engine::Vector2) override {}
    void ShowAll() override {}
    bool isLoaded() override { return true; }
    void BeginBattle() override {}
    void EndBattle() override {}
    xRect& scene_rect() override { return sceneRect; }
};

}  // namespace BF
