#include "engine/animation/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"

namespace engine {

namespace {

struct State {
    bool manual = false;
    std::map<std::string, int32_t, std::less<>> requests;
    int32_t spacing = 0;
    int64_t steps = 0;       // manual steps counted
    int32_t lastFrame = -1;  // the frame whose automatic step was decided
    bool lastFrameAdvances = true;
    std::vector<Handle<SkeletonAnimation>> live;
};

State& S() {
    static State s;
    return s;
}

void Recompute() {
    int32_t m = 0;
    for (const auto& [key, n] : S().requests) m = std::max(m, n);
    S().spacing = m;
}

bool Spaced(int64_t step) {
    return S().spacing > 0 && step % (int64_t(S().spacing) + 1) != 0;
}

}  // namespace

void SkeletonAnimation::SetAnimation(std::string name, bool loopValue) {
    animationName = std::move(name);
    loop = loopValue;
    time_ = 0.0f;
    pending_ = 0.0f;
}

void SkeletonAnimation::Advance(float seconds) {
    if (std::isfinite(seconds)) pending_ += seconds;
    time_ += pending_ * timeScale;
    pending_ = 0.0f;
    ++advances_;
}

void SkeletonAnimation::OnEnable() {
    S().live.emplace_back(this);
}

void SkeletonAnimation::OnDisable() {
    std::erase_if(S().live, [this](const Handle<SkeletonAnimation>& h) { return !h || h.get() == this; });
}

void SkeletonAnimation::Update() {
    if (S().manual) return;
    const float dt = Time::deltaTime();
    if (Skeletons::TakeStep()) {
        Advance(dt);
    } else {
        pending_ += dt;
    }
}

void Skeletons::SetManual(bool manual) {
    S().manual = manual;
}
bool Skeletons::manual() {
    return S().manual;
}

bool Skeletons::TakeStep() {
    // The frame loop updates each skeleton once per frame: decide once per frame.
    const int32_t frame = Time::frameCount();
    if (frame != S().lastFrame) {
        S().lastFrame = frame;
        S().lastFrameAdvances = !Spaced(frame);
    }
    return S().lastFrameAdvances;
}

void Skeletons::Update(float deltaTime) {
    const bool advance = !Spaced(S().steps++);
    // By index, reading the size at each step: a skeleton's step may enable
    // or disable others.
    auto& live = S().live;
    for (size_t i = 0; i < live.size(); ++i) {
        SkeletonAnimation* s = live[i].get();
        if (!s) continue;
        if (advance) {
            s->Advance(deltaTime);
        } else if (std::isfinite(deltaTime)) {
            s->pending_ += deltaTime;
        }
    }
}

void Skeletons::LateUpdate(float) {}

void Skeletons::SetUpdateSpacing(std::string_view key, int32_t n) {
    auto it = S().requests.find(key);
    if (n <= 0) {
        if (it != S().requests.end()) S().requests.erase(it);
    } else if (it != S().requests.end()) {
        it->second = n;
    } else {
        S().requests.emplace(std::string(key), n);
    }
    Recompute();
}

int32_t Skeletons::updateSpacing() {
    return S().spacing;
}

void Skeletons::ResetSpacing() {
    S().requests.clear();
    S().spacing = 0;
    S().steps = 0;
    S().lastFrame = -1;
}

void Skeletons::DestroyAll() {
    for (SkeletonAnimation* s : FindObjectsOfType<SkeletonAnimation>(true)) Object::DestroyImmediate(s);
    S().live.clear();
}

DURU_REGISTER_TYPES(RegisterSkeletons) {
    ComponentClass<SkeletonAnimation>(m, "OrrinEngine.SkeletonAnimation")
        .Base<Behaviour>()
        .Field("animationName", &SkeletonAnimation::animationName)
        .Field("loop", &SkeletonAnimation::loop)
        .Field("timeScale", &SkeletonAnimation::timeScale);
}

}  // namespace engine
