#pragma once
// Small components of the start screen: the progress bar, the forwarder of
// the engine's GUI pass, and two markers (the forwarder of a module's open
// check, ModuleOpen, lives with the host: the UI's panels use it).
#include <functional>

#include "app/host/ILScriptor.h"
#include "app/host/ModuleOpen.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"

namespace BF {

// The start screen's bar: a fill whose width follows the value and a marker
// at its end. Values are not clamped.
class LoginProgress : public engine::Behaviour {
public:
    engine::Handle<engine::RectTransform> progress;  // the fill
    engine::Handle<engine::RectTransform> target;    // the marker
    float width = 0.0f;
    float value = 0.0f;

    // Value 0, width from the fill's parent rectangle, empty fill, marker at
    // the start, and the bar hidden.
    void Init();
    void SetValue(float v);
    float GetValue() const { return value; }
    void SetActive(bool active);
};

// Calls `ongui` in each of the engine's GUI passes.
class ONGUI : public engine::Behaviour {
public:
    std::function<void()> ongui;

protected:
    void OnGUI() override;
};

class ExceptionLayer : public engine::Behaviour {};
class XZDefaultLayout : public engine::Behaviour {};

}  // namespace BF
