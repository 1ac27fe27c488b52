/*
 * Implements the clip side of the value timeline. A clip makes a playable whose behaviour points
 * back to it; a mixer finds the clip through that behaviour and asks it for eased progress.
 * Exceptions thrown on the way end in the logger here.
 */
#include "anim/TimelineBase.h"

#include <exception>

#include "core/log/Log.h"

namespace timelinedetail {

void LogEvaluationError(const engine::Object* track) {
    const std::string name = track ? track->name() : std::string();
    try {
        // Rethrows the exception in flight to learn its type, so this may only be called from
        // inside a catch block; elsewhere a bare throw ends the program.
        throw;
    } catch (const std::exception& e) {
        ::Log::Error("Timeline track '{0}': a clip could not be evaluated and is skipped: {1}", name,
                     e.what());
    } catch (...) {
        ::Log::Error("Timeline track '{0}': a clip could not be evaluated and is skipped", name);
    }
}

}  // namespace timelinedetail

engine::Playable* BaseClip::CreatePlayable(engine::PlayableGraph& graph, engine::SceneObject* owner) {
    return CreatePlayableBehaviour(graph, owner);
}

engine::ClipCaps BaseClip::clipCaps() const {
    return engine::ClipCaps::All & ~(engine::ClipCaps::SpeedMultiplier | engine::ClipCaps::AutoScale);
}

engine::Playable* BaseClip::CreatePlayableBehaviour(engine::PlayableGraph& graph, engine::SceneObject*) {
    engine::Playable* p = graph.CreatePlayable<BasePlayableBehaviour>(0);
    if (!p) return nullptr;
    if (auto* b = p->GetBehaviour<BasePlayableBehaviour>()) b->clip = engine::Handle<BaseClip>(this);
    if (engine::PlayableDirector* d = graph.director()) OnCreatePlayable(d);
    return p;
}

float BaseClip::GetProgress(float time, float duration) const {
    const float p = GetProgressByLoop(time, duration);
    if (easing) return easing->Get(p);
    // Built on first use and shared by every clip without an easing.
    static const zel::Animator::EaseType byDefault;
    return byDefault.Get(p);
}

zel::Animator::Path* CurveMoveClip::Path() {
    if (!path) return nullptr;
    // Runs on every call, so GetPoint works on caches checked for this evaluation.
    path->Check();
    return path.get();
}
