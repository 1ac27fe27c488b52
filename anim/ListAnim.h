#pragma once
// Animator sets put to work for list views: the list's own set that plays
// every item's set with staggered delays (`PlayListViewAnim`), its settings
// (`PlayListViewAnim::AnimData`, also carried by `PlayAnimData`), and the
// re-basing of an item's steps on the item's current position
// (`SetAnimStepTemplator`). Main thread only.
#include <functional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "anim/AnimatorSet.h"
#include "anim/EffectSteps.h"
#include "engine/objects/Component.h"

namespace engine {
class LayoutGroup;
}

namespace zel::Animator {

class PlayListViewAnim final : public engine::Behaviour {
public:
    enum class Group : int32_t { Single = 0, Flexible = 1 };
    struct AnimData {
        float space = 0.0f;  // seconds between successive delays
        Group group = Group::Single;
        float childAnimTime = 0.0f;  // <= 0: each item's set keeps its own duration
        AnimData() = default;
        AnimData(float space, Group group) : space(space), group(group), childAnimTime(-1.0f) {}
        // Sets the driving step's delays for `items` (in order) as laid out
        // by `layout` (a vertical main axis for a vertical group or a grid
        // filling columns first; horizontal otherwise).
        void SetDelay(PlayAnimatorSets* playSets, engine::LayoutGroup* layout,
                      std::span<engine::Component* const> items) const;
    };

    AnimData animData{0.2f, Group::Single};
    std::string itemAnim;

    // The list's set and its driving step on self's object, made afresh
    // (every step there destroyed first) when the set has no such step.
    static void CheckAnimatorSet(engine::Component* self, AnimatorSet*& animator,
                                 PlayAnimatorSets*& playSets);
};

class PlayAnimData final : public engine::Behaviour {
public:
    PlayListViewAnim::AnimData animData;
};

class SetAnimStepTemplator {
public:
    using Action = std::function<void(StepBase&)>;
    // For every animation target of the set that animates the set's own
    // object, every step is re-based on the object's current value.
    static void Set(AnimatorSet* animSet);
    static std::unordered_map<std::type_index, Action>& Alls();

private:
    static void Set(StepBase& step);
    template <class T>
    static void Reg(Action action);
    template <class T, class V>
    static void Reg(V (*get)(T&));
};

}  // namespace zel::Animator
