#pragma once
// A uniform player over the engine's animators. `IAnimator` plays or
// cross-fades a state by name with an end callback, keeps a base animation
// that one-shots return to, and answers clip lengths, speed and enabling,
// whatever number of engine animators stands behind it:
//   - `AnimatorFactory::Create(root)`: every animator under an object; none
//     gives the shared `EmptyAnimator`, some an `AnimatorAgent`;
//   - `AnimatorAgent`: one `AnimHeler` per engine animator, the first leads
//     (only its end is reported); requests made in one frame merge into the
//     last one, carried out in the next late frame (group 0);
//   - `Animators`: one call fanned out to several players; an end callback
//     runs once, after the last member reported its end.
// End checks are late predicates of the frame-callback manager, group 0.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "engine/animation/Animator.h"
#include "engine/objects/Object.h"
#include "runtime/RefCounted.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

using AnimEnd = std::function<void()>;

class IAnimator : public rt::Instance {
public:
    ~IAnimator() override = default;
    virtual bool HasAnim(const std::string& name) = 0;
    virtual std::string baseAnimName() = 0;
    virtual void baseAnimName(const std::string& name) = 0;
    virtual std::vector<std::string> allAnimNames() = 0;
    virtual void Play(const std::string& name, float fixTime, AnimEnd onEnd) = 0;
    virtual void CrossFade(const std::string& name, float fadeTime, AnimEnd onEnd) = 0;
    virtual bool enabled() = 0;
    virtual void enabled(bool value) = 0;
    virtual float animSpeed() = 0;
    virtual void animSpeed(float value) = 0;
    virtual float GetAnimTime(const std::string& name) = 0;
    virtual void Release() = 0;
};

// Drives one engine animator: plays, cross-fades and its end check.
class AnimHeler {
public:
    static inline float minTime = 0.1f;        // seconds before the end that count as the end
    static inline float crossFadeTime = 0.2f;  // the default cross-fade
    // The one record every play and cross-fade fills and runs at once.
    struct __PlayInfo__ {
        std::string name;
        float time = 0.0f;
        engine::Handle<engine::Animator> animator;
        std::function<void()> playCrossFade;  // cross-fade to name over time (state lengths)
        std::function<void()> play;           // play name on any layer from normalised time
    };
    static __PlayInfo__& __play_info__();

    explicit AnimHeler(engine::Animator* animator);
    ~AnimHeler();
    AnimHeler(const AnimHeler&) = delete;
    AnimHeler& operator=(const AnimHeler&) = delete;

    engine::Handle<engine::Animator> animator;
    TimerFrame::Handle frame_update_onend;

    // With `onend`, an end check runs each late frame until the state is
    // near its end (none for a state the animator lacks, nor for one that
    // loops); during a cross-fade into the same state it waits for the new one.
    void Play(const std::string& name, float fixTime, AnimEnd onend);
    void CrossFade(const std::string& name, float fadeTime, AnimEnd onend);
    bool HasState(const std::string& name) const;
    void Rebind(const std::string& name);
    bool enabled() const;
    void enabled(bool value);
    float speed() const;
    void speed(float value);
    void Release();

    // The end check: true while it must run again.
    bool UpdateCheckEnd(const AnimEnd& onend, const std::string& name);
    // The same with the state's name hash, taken once at registration.
    bool UpdateCheckEnd(const AnimEnd& onend, int32_t nameHash);

private:
    void PlayCommon(const std::function<void()>& action, const std::string& name, AnimEnd onend);
    // The registered check: UpdateCheckEnd on the pending callback and hash,
    // kept inline so a late walk makes one call into it per helper.
    inline bool CheckPending();
    // The end of a check; the callback is called last.
    void EndCheck(bool call);
    // The animator, looked up again only after some object was destroyed.
    inline engine::Animator* Live();
    engine::Animator* live_ = nullptr;
    uint64_t seen_ = ~uint64_t(0);
    int32_t pendingHash_ = 0;  // the state the pending check waits on
    AnimEnd pendingEnd_;       // the end callback of the pending check
};

class AnimatorAgent final : public IAnimator {
public:
    enum class Mode : uint8_t { CrossFade = 0, Play = 1 };

    AnimatorAgent();
    ~AnimatorAgent() override;

    void AddAnimator(engine::Animator* animator);
    const std::vector<engine::AnimationClip>& GetAnimationClip();

    bool HasAnim(const std::string& name) override;
    std::string baseAnimName() override { return baseAnimName_; }
    void baseAnimName(const std::string& name) override { baseAnimName_ = name; }
    std::vector<std::string> allAnimNames() override;
    void Play(const std::string& name, float fixTime, AnimEnd onEnd) override;
    void CrossFade(const std::string& name, float fadeTime, AnimEnd onEnd) override;
    bool enabled() override;
    void enabled(bool value) override;
    float animSpeed() override { return animSpeed_; }
    void animSpeed(float value) override;
    float GetAnimTime(const std::string& name) override;
    void Release() override;

    std::vector<std::unique_ptr<AnimHeler>> elements;
    std::string CurrentName;
    float fadeTime = AnimHeler::crossFadeTime;
    float fixTime = 0.0f;
    Mode mode = Mode::CrossFade;
    TimerFrame::Handle late_update_anim;
    AnimEnd currentEnd;

private:
    void Request(const std::string& name, AnimEnd onEnd);
    void PlayNow();
    void OnPlayEnd();
    void PlayBasename();
    void LateUpadteAnim();

    std::string baseAnimName_;
    std::vector<engine::AnimationClip> animationClips_;
    bool clipsFetched_ = false;
    float animSpeed_ = 1.0f;
    // What the end actions and the deferral hold: a weak link to this agent,
    // cut by the destructor, so nothing runs on a gone agent.
    std::shared_ptr<AnimatorAgent*> self_;
    AnimEnd onPlayEnd, onPlayBasename;
};

// Fans out to its members (null ones are skipped); one end callback after
// the last non-null member ends. Answers come from the first member.
class Animators final : public IAnimator {
public:
    std::vector<rt::Ref<IAnimator>> animators;

    bool HasAnim(const std::string& name) override;
    std::string baseAnimName() override;
    void baseAnimName(const std::string& name) override;
    std::vector<std::string> allAnimNames() override;
    void Play(const std::string& name, float fixTime, AnimEnd onEnd) override;
    void CrossFade(const std::string& name, float fadeTime, AnimEnd onEnd) override;
    bool enabled() override;
    void enabled(bool value) override;
    float animSpeed() override;
    void animSpeed(float value) override;
    float GetAnimTime(const std::string& name) override;
    void Release() override;

private:
    IAnimator& First(const char* what);
    AnimEnd CountDown(AnimEnd onEnd);
};

class EmptyAnimator final : public IAnimator {
public:
    static rt::Ref<IAnimator>& instance();
    static const std::vector<std::string>& Emptys();

    bool HasAnim(const std::string&) override { return false; }
    std::string baseAnimName() override { return {}; }
    void baseAnimName(const std::string&) override {}
    std::vector<std::string> allAnimNames() override { return Emptys(); }
    void Play(const std::string&, float, AnimEnd) override {}
    void CrossFade(const std::string&, float, AnimEnd) override {}
    bool enabled() override { return false; }
    void enabled(bool) override {}
    float animSpeed() override { return 0.0f; }
    void animSpeed(float) override {}
    float GetAnimTime(const std::string&) override { return -1.0f; }
    void Release() override {}
};

class AnimatorFactory {
public:
    static rt::Ref<IAnimator> Create(engine::Transform* root);
    static rt::Ref<IAnimator> Create(engine::SceneObject* root);
};

}  // namespace BF
