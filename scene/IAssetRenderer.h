#pragma once
// IAssetRenderer: the visual of a scene building. The building keeps one in
// a named child object and asks SBAssetFactory for a new one when the
// current one rejects its asset. The virtual slots keep this order (hot code
// and data reach them by position as well as by name).
//
// AssetRendererRef holds one as a weak reference: it reads as null once the
// renderer's component is destroyed.
#include <functional>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"

namespace BF {

class SceneBuilding;

class IAssetRenderer {
public:
    virtual ~IAssetRenderer() = default;
    // 0: whether this renderer can show `asset` (it stays when true).
    virtual bool isVaild(engine::Object* asset) = 0;
    // 1: the renderer's own transform (the named child under the building).
    virtual engine::Transform* transform() const noexcept = 0;
    // 2, 3: the tint.
    virtual engine::Color color() = 0;
    virtual void color(engine::Color value) = 0;
    // 4: the transform whose mesh filter holds the drawn mesh.
    virtual engine::Transform* rendererTarget() = 0;
    // 5: destroys the renderer's object.
    virtual void DestroySelf() = 0;
    // 6: shows the asset.
    virtual void Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                         float scale) = 0;
    // 7: re-applies offset and scale.
    virtual void ResetOffset(engine::Vector2& rendererOffset, float scale) = 0;
    // 8: the shadow part, where there is one.
    virtual void ShadowEnable(bool value) = 0;
    // 9: builds the drawn mesh now (skeletons).
    virtual void ForceUpdate() = 0;
    // 10, 11
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // 12: the building moved.
    virtual void OnSetPosition() = 0;
    // 13: the building's layer changed.
    virtual void OnSetLayer() = 0;
};

// A weak reference to an asset renderer through its component.
class AssetRendererRef {
public:
    AssetRendererRef() = default;
    AssetRendererRef(IAssetRenderer* renderer);

    IAssetRenderer* get() const noexcept { return owner_ ? renderer_ : nullptr; }
    IAssetRenderer* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    engine::Component* component() const noexcept { return owner_.get(); }
    void reset() noexcept {
        owner_.reset();
        renderer_ = nullptr;
    }

private:
    engine::Handle<engine::Component> owner_;
    IAssetRenderer* renderer_ = nullptr;
};

// Alpha operations on any asset renderer.
struct IAssetRendererExpent {
    static float GetAlpha(IAssetRenderer* renderer);
    static void SetAlpha(IAssetRenderer* renderer, float value);
    // Sets alpha to `start`, then tweens it to `end` over `time`; onEnd (when
    // given) runs on completion. The tween stops when the renderer goes.
    static void DOAlpha(IAssetRenderer* renderer, float start, float end, float time,
                        std::function<void()> onEnd = {});
};

}  // namespace BF
