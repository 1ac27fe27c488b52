// Registration of the render and UI data components.
#include "engine/content/EngineTypes.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"
#include "runtime/Registry.h"

namespace engine {

DURU_REGISTER_TYPES(RegisterRenderTypes) {
    ComponentClass<Camera>(m, "OrrinEngine.Camera").Base<Behaviour>().Field("allowHDR", &Camera::allowHDR);
    ComponentClass<Text>(m, "OrrinEngine.UI.Text").Base<Behaviour>().Field("text", &Text::text);
}

}  // namespace engine
