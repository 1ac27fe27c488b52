// Registration of the render and UI data components.
#include "engine/content/EngineTypes.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "runtime/Registry.h"

namespace engine {

DURU_REGISTER_TYPES(RegisterRenderTypes) {
    ComponentClass<Camera>(m, "OrrinEngine.Camera").Base<Behaviour>().Field("allowHDR", &Camera::allowHDR);
    ComponentClass<Text>(m, "OrrinEngine.UI.Text").Base<Behaviour>().Field("text", &Text::text).Field("font", &Text::font);
    ComponentClass<Button>(m, "OrrinEngine.UI.Button")
        .Base<Behaviour>()
        .Field("onClick", &Button::onClick)
        .Field("interactable", &Button::interactable)
        .Method("Press", &Button::Press);
    ComponentClass<Image>(m, "OrrinEngine.UI.Image").Base<Behaviour>().Field("sprite", &Image::sprite);
    ComponentClass<RawImage>(m, "OrrinEngine.UI.RawImage").Base<Behaviour>().Field("texture", &RawImage::texture);
}

}  // namespace engine
