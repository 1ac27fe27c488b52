#pragma once
// Animator sets and controllers put to work for list items:
//   - `AnimatorConfig`: the removal of one item of a list view, played on a
//     designer's set: the removed item slides out across the list, then the
//     items behind it close up by one place. A hosted hot instance with an
//     "Init" method does it its own way instead.
//   - `AutoAnimatorRAT`: an animator controller loaded by asset path and
//     bound to an animator (the asset stays referenced by the binding).
// Main thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "anim/AnimatorSet.h"
#include "app/host/ILScriptor.h"
#include "engine/animation/Animator.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "resources/assets/AutoRelease.h"
#include "runtime/Routine.h"

namespace zel::Animator {

// What the removal animation reads of a list view; the list view component
// implements it.
class IListAnimView {
public:
    virtual ~IListAnimView() = default;
    // The content rectangle of the view's scroll area.
    virtual engine::Rect contentRect() const = 0;
    // Whether the list scrolls horizontally.
    virtual bool isHorizontal() const = 0;
    // The spacing between items, and the size of an item, in x and y.
    virtual engine::Vector2 itemSpacing() const = 0;
    virtual engine::Vector2 defaultItemSize() const = 0;
};

class AnimatorConfig : public zel::ILScriptor {
public:
    using OnEnd = std::function<void()>;

    // Plays the removal of item `itemIndex` of `showItems` (the list's shown
    // items, in order; -1: nothing is removed, every item moves at once) on
    // `anim`; `onEnd` runs when the set finishes. `view` is the list view
    // component (an IListAnimView). With a hot instance: its "Init" gets
    // (view, anim, itemIndex, showItems, onEnd) and nothing else happens.
    void Init(engine::Component* view, AnimatorSet* anim, int32_t itemIndex,
              std::span<engine::Component* const> showItems, OnEnd onEnd);
    template <class T>
    void Init(engine::Component* view, AnimatorSet* anim, int32_t itemIndex, std::span<T* const> showItems,
              OnEnd onEnd) {
        std::vector<engine::Component*> items(showItems.begin(), showItems.end());
        Init(view, anim, itemIndex, std::span<engine::Component* const>(items), std::move(onEnd));
    }

private:
    // `anim` must be laid out as section 0 holding animation target 0 (the
    // removed item, its first list beginning with a RectTransformAP) and
    // animation target 1 (the items behind it, first list beginning with a
    // RectTransformOffsetAP). Another layout, or a view without the list
    // interface, is logged naming the set; nothing plays and onEnd runs at
    // once, so the list still carries on.
    void InitDefault(engine::Component* view, AnimatorSet* anim, int32_t itemIndex,
                     std::span<engine::Component* const> showItems, OnEnd onEnd);
};

class AutoAnimatorRAT final : public BF::AutoRelease<engine::Animator, engine::AnimatorController> {
public:
    using OnEnd = std::function<void(engine::Animator*, engine::AnimatorController*)>;

    // Binds the controller at `assetPath` and, once loaded, makes it the
    // animator's controller (none when it failed to load, logged, or the
    // path is empty; an empty path gives the bound asset back).
    static void Set(engine::Animator* animator, const std::string& assetPath);
    // The same binding; `onEnd` gets the animator and the controller, which
    // is not assigned.
    static void Set(engine::Animator* animator, const std::string& assetPath, OnEnd onEnd);
    // A task stepped once a frame: starts the binding and ends once `onEnd`
    // has run. It also ends (without `onEnd`) when the binding cannot finish:
    // no animator, the animator or its binding gone, or a later Set took
    // its place.
    static rt::Routine SetAsync(engine::Animator* animator, std::string assetPath, OnEnd onEnd);
};

}  // namespace zel::Animator
