#pragma once
// A model that renders itself into a texture for a view in the UI
// (RTInterface), implemented by hot modules. The members keep this order.
#include <functional>
#include <string>

#include "runtime/Object.h"

namespace engine {
class Texture;
class Transform;
}  // namespace engine

namespace BF {

class IRT {
public:
    using Callback = std::function<void()>;
    using TextureCallback = std::function<void(engine::Texture*)>;

    virtual ~IRT() = default;
    virtual void SetEffectPosition(float x, float y) = 0;
    virtual void refreshSizeY(float value) = 0;
    virtual void refreshPositionY(float value) = 0;
    virtual float angle() const = 0;
    virtual void angle(float value) = 0;
    virtual float uiScale() const = 0;
    virtual void uiScale(float value) = 0;
    virtual float refreshTopAlpha() const = 0;
    virtual void refreshTopAlpha(float value) = 0;
    virtual float refreshBottomAlpha() const = 0;
    virtual void refreshBottomAlpha(float value) = 0;
    virtual void uvScale(float value) = 0;
    virtual void Play() = 0;
    virtual void Play(const std::string& name, Callback func = nullptr) = 0;
    virtual void CrossFade(const std::string& name, Callback onend = nullptr) = 0;
    // Renders the model into a texture; `onTexture` gets it once it is ready.
    virtual void Load(TextureCallback onTexture) = 0;
    virtual void Release() = 0;
    virtual Callback onDirty() const = 0;
    virtual void onDirty(Callback value) = 0;
    virtual engine::Transform* root() const = 0;
    virtual rt::Object info() const = 0;
    virtual float animSpeed() const = 0;
    virtual void animSpeed(float value) = 0;
};

}  // namespace BF
