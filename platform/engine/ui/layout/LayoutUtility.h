#pragma once
// Reading a rect's layout sizes from the layout elements on its object.
#include <functional>

#include "engine/objects/ScratchVector.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace engine {

class Component;

class LayoutUtility {
public:
    static float GetMinSize(RectTransform* rect, int axis);
    static float GetPreferredSize(RectTransform* rect, int axis);
    static float GetFlexibleSize(RectTransform* rect, int axis);
    static float GetMinWidth(RectTransform* rect);
    static float GetPreferredWidth(RectTransform* rect);  // at least the min width
    static float GetFlexibleWidth(RectTransform* rect);
    static float GetMinHeight(RectTransform* rect);
    static float GetPreferredHeight(RectTransform* rect);
    static float GetFlexibleHeight(RectTransform* rect);
    // The value of `property` over the active layout elements by priority
    // (see LayoutInterfaces.h); `defaultValue` when none gives one.
    static float GetLayoutProperty(RectTransform* rect, const std::function<float(ILayoutElement&)>& property,
                                   float defaultValue, ILayoutElement** source = nullptr);

    // The enabled components of `rect`'s object implementing T.
    template <class T>
    static void Active(RectTransform* rect, std::vector<T*>& out);
};

// Whether a component takes part in layout now (enabled and active).
bool LayoutActive(Component* c);
void LayoutComponents(RectTransform* rect, std::vector<Component*>& out);

template <class T>
void LayoutUtility::Active(RectTransform* rect, std::vector<T*>& out) {
    out.clear();
    ScratchVector<Component*> scratch;
    std::vector<Component*>& all = *scratch;
    LayoutComponents(rect, all);
    for (Component* c : all)
        if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
}

}  // namespace engine
