/*
 * Reads, sets and tweens the alpha of an asset renderer, with a weak reference guarding the
 * tween's callbacks.
 */
#include "scene/IAssetRenderer.h"

#include "engine/tween/Tween.h"

namespace BF {

AssetRendererRef::AssetRendererRef(IAssetRenderer* renderer) {
    // The interface is not itself a component, so this casts across to the object's component
    // side; null or a non-component leaves the reference empty.
    auto* c = dynamic_cast<engine::Component*>(renderer);
    if (!c) return;
    owner_ = c;
    renderer_ = renderer;
}

float IAssetRendererExpent::GetAlpha(IAssetRenderer* renderer) {
    return renderer ? renderer->color().a : 0.0f;
}

void IAssetRendererExpent::SetAlpha(IAssetRenderer* renderer, float value) {
    if (!renderer) return;
    engine::Color c = renderer->color();
    c.a = value;
    renderer->color(c);
}

void IAssetRendererExpent::DOAlpha(IAssetRenderer* renderer, float start, float end, float time,
                                   std::function<void()> onEnd) {
    if (!renderer) return;
    SetAlpha(renderer, start);
    // Both lambdas copy the weak reference, so after the renderer is destroyed they read 0 and
    // write nothing.
    AssetRendererRef ref(renderer);
    engine::Tween t = engine::TweenDriver::To([ref] { return GetAlpha(ref.get()); },
                                              [ref](float v) { SetAlpha(ref.get(), v); }, end, time);
    t.SetTarget(ref.component());
    if (onEnd) t.OnComplete(std::move(onEnd));
}

}  // namespace BF
