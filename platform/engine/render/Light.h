#pragma once
// A scene light. The software renderer draws unlit, so a light changes no
// pixel; its settings are real and stored, and code that reads or sets them
// (the App adds a layer to the main scene's light) sees them as set.
//   auto* light = object->AddComponent<engine::Light>();
//   light->cullingMask(light->cullingMask() | (1 << 20));
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"

namespace engine {

enum class LightType : int32_t { Spot = 0, Directional = 1, Point = 2, Area = 3 };

class Light : public Behaviour {
public:
    LightType type() const noexcept { return type_; }
    void type(LightType v) noexcept { type_ = v; }
    Color color() const noexcept { return color_; }
    void color(Color v) noexcept { color_ = v; }
    // At least 0 (a negative or NaN intensity is stored as 0).
    float intensity() const noexcept { return intensity_; }
    void intensity(float v) noexcept;
    // The layers the light reaches (every layer by default).
    int32_t cullingMask() const noexcept { return cullingMask_; }
    void cullingMask(int32_t v) noexcept { cullingMask_ = v; }

private:
    friend struct LightRegistration;
    LightType type_ = LightType::Directional;
    Color color_ = Color::white();
    float intensity_ = 1.0f;
    int32_t cullingMask_ = -1;
};

}  // namespace engine
