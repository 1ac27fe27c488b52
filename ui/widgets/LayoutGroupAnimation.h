#pragma once
// An entry animation over the children of a layout group: the group's
// animator set drives one animator set per child through its play-sets
// step, with the layout computed once and then frozen (the group and its
// size fitter switched off) until the animation ends. Main thread only.
#include <functional>

namespace engine {
class Component;
class LayoutGroup;
}  // namespace engine

namespace zel::Animator {
class AnimatorSet;
}

namespace BF {

class LayoutGroupAnimation {
public:
    // Plays the children (those active in themselves, in child order or,
    // with `childReverse`, last first) forwards, or backwards with
    // `animReverse`. Nothing happens without an animator set on the group's
    // object. `onendPlay` runs once at the end, after the group and the
    // fitter are switched back on.
    static void PlayAnim(engine::LayoutGroup* layout, bool childReverse, bool animReverse,
                         std::function<void()> onendPlay);
    // The object's animator set; when it has none, a stopped set with a
    // pulse step that plays nothing when enabled.
    static zel::Animator::AnimatorSet* GetOrCreate(engine::Component* object);
};

}  // namespace BF
