#pragma once
// Hands a camera's final image pass to other code: with `onRenderImage`
// set, it gets the source and destination and does the whole pass;
// without it (or when it raises, logged) the source goes to the
// destination unchanged. Main thread only.
#include <functional>
#include <span>

#include "engine/objects/Component.h"
#include "runtime/Object.h"

namespace engine {
class RenderTexture;
}

namespace BF {

class OnCameraRenderImage : public engine::Behaviour {
public:
    std::function<void(engine::RenderTexture* source, engine::RenderTexture* destination)> onRenderImage;

    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination);
    const engine::MessageTable* messageTable() const override;

private:
    void RenderImageMessage(std::span<const rt::Object> args);
};

}  // namespace BF
