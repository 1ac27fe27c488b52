#pragma once
// A relay on a UI element: it calls one action when the element's rectangle
// changes size, one just before its parent changes and one after. Fitters
// that follow another element's size listen here. Main thread only.
#include <functional>

#include "engine/objects/Component.h"

namespace engine {
class RectTransform;
}

namespace BF {

class RectTransformEvent : public engine::Behaviour {
public:
    std::function<void()> onRectTransformDimensionsChange;
    std::function<void()> onBeforeTransformParentChanged;
    std::function<void()> onTransformParentChanged;

    // The relay on `rect`'s object, added when missing (null for no rect).
    static RectTransformEvent* Get(engine::RectTransform* rect);
    // Destroys the relay on `rect`'s object at once, when there is one.
    static void DestroyRTE(engine::RectTransform* rect);

protected:
    const engine::MessageTable* messageTable() const override;

private:
    void OnRectTransformDimensionsChange();
    void OnBeforeTransformParentChanged();
    void OnTransformParentChanged();
    // Runs one of the actions; what it throws is logged.
    void Call(const std::function<void()>& action, const char* what);
};

}  // namespace BF
