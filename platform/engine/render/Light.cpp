/*
 * Keeps a light's intensity at 0 or above and registers the light type and the component with the
 * runtime under their "OrrinEngine" names, so that reflected code can read and set them.
 */
#include "engine/render/Light.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace engine {

// The NaN test is needed because NaN < 0 is false and would let NaN through; positive infinity
// passes unchanged.
void Light::intensity(float v) noexcept { intensity_ = (std::isnan(v) || v < 0) ? 0.0f : v; }

struct LightRegistration {
    static void Add(rt::ModuleBuilder& m) {
        rt::Enum<LightType>(m, "OrrinEngine.LightType")
            .Value("Spot", LightType::Spot)
            .Value("Directional", LightType::Directional)
            .Value("Point", LightType::Point)
            .Value("Area", LightType::Area);
        // The fields bind straight to the private members, which is why Light befriends this
        // struct. The get_ and set_ methods go through the public accessors, so set_intensity(-2)
        // stores 0.
        ComponentClass<Light>(m, "OrrinEngine.Light")
            .Base<Behaviour>()
            .Field("m_Type", &Light::type_).NonPublic().Attr<SerializeField>()
            .Field("m_Color", &Light::color_).NonPublic().Attr<SerializeField>()
            .Field("m_Intensity", &Light::intensity_).NonPublic().Attr<SerializeField>()
            .Field("m_CullingMask", &Light::cullingMask_).NonPublic().Attr<SerializeField>()
            .Method("get_type", +[](Light& l) { return l.type(); })
            .Method("set_type", +[](Light& l, LightType v) { l.type(v); })
            .Method("get_color", +[](Light& l) { return l.color(); })
            .Method("set_color", +[](Light& l, Color v) { l.color(v); })
            .Method("get_intensity", +[](Light& l) { return l.intensity(); })
            .Method("set_intensity", +[](Light& l, float v) { l.intensity(v); })
            .Method("get_cullingMask", +[](Light& l) { return l.cullingMask(); })
            .Method("set_cullingMask", +[](Light& l, int32_t v) { l.cullingMask(v); });
    }
};

DURU_REGISTER_TYPES(RegisterLight) {
    LightRegistration::Add(m);
}

}  // namespace engine
