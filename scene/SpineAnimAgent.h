#pragma once
// A base animation for 2D skeletons: plays an animation and falls back to
// the base one when it ends.
//
//   SpineAnimAgent    plain object over a skeleton and the name to return to
//   SpineAnimAgentMono the component form: sets up an agent over its skeleton
//                     (its own when none is set) and plays `baseName` on it
//
// A skeleton destroyed under an agent is reported and nothing plays.
#include <functional>
#include <string>

#include "engine/animation/Skeleton.h"
#include "runtime/Object.h"

namespace BF {

class SpineAnimAgent final : public rt::Instance {
public:
    SpineAnimAgent() = default;
    SpineAnimAgent(engine::SkeletonAnimation* animation, std::string baseAnimName);
    SpineAnimAgent(engine::Handle<engine::SkeletonAnimation> animation, std::string baseAnimName)
        : animation(std::move(animation)), baseAnimName(std::move(baseAnimName)) {}

    engine::Handle<engine::SkeletonAnimation> animation;
    std::string baseAnimName;

    // Loop on; the current animation becomes the base one.
    void Start();
    // The skeleton's loop flag becomes `loop`. Looping without a base name:
    // `name` becomes the current animation. Otherwise `name` plays and, when
    // it completes, loop goes on and the base animation is current again
    // (a looping play with a base name returns after its first pass).
    void Play(const std::string& name, bool loop);
    // Loop off; `name` plays and `onEnd` runs when it completes.
    void PlayEnd(const std::string& name, std::function<void()> onEnd);
    // Whether the skeleton's data holds an animation of that name.
    bool hasAnim(const std::string& name) const;

private:
    engine::SkeletonAnimation* Live(const char* what) const;
};

class SpineAnimAgentMono : public engine::Behaviour {
public:
    engine::Handle<engine::SkeletonAnimation> skeletonAnimation;
    std::string baseName = "1";
    std::string animName;  // kept for scenes; not read here
    bool loop = false;
    rt::Ref<SpineAnimAgent> spineAnimAgent;

    // Without a skeleton: takes its own and forgets any agent; with one and
    // an agent: nothing; then makes an agent with `baseName` and plays it looping.
    void Init();
    void SetBaseName(const std::string& name);
    void SetAnimName(const std::string& name);

protected:
    void Awake() override { Init(); }
};

}  // namespace BF
