/*
 * Plays one animation on a skeleton and returns to a base animation afterwards. The agent does
 * this by giving the skeleton an end callback, and it reaches the skeleton through a handle that
 * it checks before each use. The component makes the agent on waking or on the first setter call,
 * then routes its setters through Init so that a lost skeleton is looked up again first.
 */
#include "scene/SpineAnimAgent.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace BF {

SpineAnimAgent::SpineAnimAgent(engine::SkeletonAnimation* a, std::string base)
    : animation(a), baseAnimName(std::move(base)) {}

engine::SkeletonAnimation* SpineAnimAgent::Live(const char* what) const {
    engine::SkeletonAnimation* a = animation.get();
    if (!a) Log::Error("SpineAnimAgent.{0}: the skeleton is missing or destroyed; nothing plays", what);
    return a;
}

void SpineAnimAgent::Start() {
    engine::SkeletonAnimation* a = Live("Start");
    if (!a) return;
    a->loop = true;
    a->AnimationName(baseAnimName);
}

void SpineAnimAgent::Play(const std::string& name, bool loop) {
    engine::SkeletonAnimation* a = Live("Play");
    if (!a) return;
    a->loop = loop;
    // Only this case needs no end callback, since there is no base to return to. A non-looping
    // play without a base name still takes the path below and ends by setting the empty name.
    if (loop && baseAnimName.empty()) {
        a->AnimationName(name);
        return;
    }
    // The callback holds a handle and its own copy of the base name, not the agent. It can
    // therefore run after the agent is gone, and a later change of baseAnimName does not alter
    // where this play returns to.
    engine::Handle<engine::SkeletonAnimation> h(a);
    a->Play(name, [h, base = baseAnimName] {
        engine::SkeletonAnimation* s = h.get();
        if (!s) return;
        s->loop = true;
        s->AnimationName(base);
    });
}

void SpineAnimAgent::PlayEnd(const std::string& name, std::function<void()> onEnd) {
    engine::SkeletonAnimation* a = Live("PlayEnd");
    if (!a) return;
    a->loop = false;
    a->Play(name, std::move(onEnd));
}

bool SpineAnimAgent::hasAnim(const std::string& name) const {
    const engine::SkeletonAnimation* a = animation.get();
    const engine::SkeletonDataAsset* d = a ? a->skeletonDataAsset.get() : nullptr;
    return d && d->FindAnimation(name);
}

void SpineAnimAgentMono::Init() {
    // An agent is tied to the skeleton it was made with, so finding a new skeleton drops the old
    // agent and one is made below.
    if (!skeletonAnimation) {
        skeletonAnimation = sceneObject()->GetComponent<engine::SkeletonAnimation>();
        spineAnimAgent = nullptr;
    } else if (spineAnimAgent) {
        return;
    }
    if (!skeletonAnimation) {
        Log::Error("SpineAnimAgentMono.Init: {0} has no skeleton; no agent made", sceneObject()->name());
        return;
    }
    spineAnimAgent = rt::New<SpineAnimAgent>(skeletonAnimation.get(), baseName);
    spineAnimAgent->Play(baseName, true);
}

void SpineAnimAgentMono::SetBaseName(const std::string& name) {
    Init();
    if (!spineAnimAgent) return;
    // The new name is stored on the agent only. An agent that Init makes later starts again from
    // the component's baseName.
    spineAnimAgent->baseAnimName = name;
    spineAnimAgent->Play(name, true);
}

void SpineAnimAgentMono::SetAnimName(const std::string& name) {
    Init();
    if (spineAnimAgent) spineAnimAgent->Play(name, loop);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpineAnimAgent) {
    using BF::SpineAnimAgent;
    using BF::SpineAnimAgentMono;
    rt::Class<SpineAnimAgent>(m, "BF.SpineAnimAgent")
        .Ctor<engine::Handle<engine::SkeletonAnimation>, std::string>()
        .Field("animation", &SpineAnimAgent::animation)
        .Field("baseAnimName", &SpineAnimAgent::baseAnimName)
        .Method("Start", &SpineAnimAgent::Start)
        .Method("Play", &SpineAnimAgent::Play)
        .Method(
            "PlayEnd",
            +[](SpineAnimAgent& a, std::string name, rt::Ref<rt::Delegate> onEnd) {
                std::function<void()> call;
                // The lambda keeps a reference to the delegate until the animation ends; without a
                // delegate an empty function is passed on.
                if (onEnd) call = [onEnd] { onEnd->Call(); };
                a.PlayEnd(name, std::move(call));
            })
        .Method("hasAnim", &SpineAnimAgent::hasAnim);
    engine::ComponentClass<SpineAnimAgentMono>(m, "BF.SpineAnimAgentMono")
        .Base<engine::Behaviour>()
        .Field("skeletonAnimation", &SpineAnimAgentMono::skeletonAnimation)
        .Field("baseName", &SpineAnimAgentMono::baseName)
        .Field("animName", &SpineAnimAgentMono::animName)
        .Field("loop", &SpineAnimAgentMono::loop)
        .Method("Init", &SpineAnimAgentMono::Init)
        .Method("SetBaseName", &SpineAnimAgentMono::SetBaseName)
        .Method("SetAnimName", &SpineAnimAgentMono::SetAnimName);
}
