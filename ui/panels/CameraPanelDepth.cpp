/*
 * Keeps a panel's cameras layered while the whole panel moves in depth. Init gathers and sorts
 * them once, and SetPanelDepth then spreads them from the panel's depth by position in that list.
 * The getters read either the live depths or the recorded ones, which are on a scale 100 times
 * larger.
 */
#include "ui/panels/CameraPanelDepth.h"

#include <algorithm>

#include "core/log/Log.h"

namespace BF {

namespace {

// The negated test also catches NaN, for which both comparisons are false. The cast rounds toward
// zero, so -0.5 gives 0.
int32_t Truncate(float v) {
    // Out-of-range or NaN depths read as 0 rather than overflow.
    if (!(v > -2.1e9f && v < 2.1e9f)) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

void CameraPanelDepth::Init(engine::Camera* root, std::span<engine::Camera* const> other,
                            std::span<engine::Camera* const> other1, engine::SceneObject* go) {
    std::vector<engine::Camera*> cameras;
    if (go) go->GetComponentsInChildren<engine::Camera>(cameras, true);
    // Skips null or destroyed cameras and those already gathered, so a root that also sits below
    // go gets one position.
    auto add = [&](engine::Camera* c) {
        if (engine::IsAlive(c) && std::find(cameras.begin(), cameras.end(), c) == cameras.end()) cameras.push_back(c);
    };
    add(root);
    for (engine::Camera* c : other) add(c);
    for (engine::Camera* c : other1) add(c);
    // Stable, so cameras of equal depth stay in gathering order: children of go, root, other,
    // other1.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const engine::Camera* a, const engine::Camera* b) { return a->depth() < b->depth(); });
    defaultPanelDepth.clear();
    defaultPanelDepth.reserve(cameras.size());
    // A depth of 1.25 is recorded as 125. The live depth is read, so a repeated Init after a move
    // records the moved values.
    for (engine::Camera* c : cameras) defaultPanelDepth.push_back({c, Truncate(c->depth() * 100.0f)});
}

void CameraPanelDepth::InitDefaultDepth(engine::Camera* root, std::span<engine::Camera* const> other,
                                        std::span<engine::Camera* const> other1, engine::SceneObject* go) {
    Init(root, other, other1, go);
    if (hasCamera()) AddDepth(0);
}

void CameraPanelDepth::AddDepth(int32_t depth) {
    if (!hasCamera()) return;
    // Set here only; calling SetPanelDepth directly moves the cameras but leaves currentDepth as
    // it was.
    currentDepth = depth;
    SetPanelDepth(depth);
}

void CameraPanelDepth::SetPanelDepth(int32_t depth) {
    // A destroyed camera keeps its position, so the others don't shift: at depth 3 the third
    // camera gets 3.02 even if the second is gone.
    for (size_t i = 0; i < defaultPanelDepth.size(); ++i)
        if (engine::Camera* c = defaultPanelDepth[i].camera.get())
            c->depth(static_cast<float>(depth) + DepthSpace * static_cast<float>(i));
}

int32_t CameraPanelDepth::GetMinDepth() const {
    engine::Camera* c = hasCamera() ? defaultPanelDepth.front().camera.get() : nullptr;
    if (!c) {
        Log::Error("CameraPanelDepth.GetMinDepth: no camera");
        return 0;
    }
    return Truncate(c->depth());
}

int32_t CameraPanelDepth::GetMaxDepth() const {
    engine::Camera* c = hasCamera() ? defaultPanelDepth.back().camera.get() : nullptr;
    if (!c) {
        Log::Error("CameraPanelDepth.GetMaxDepth: no camera");
        return 0;
    }
    // The fraction is dropped: with three cameras at panel depth 3 the last stands at 3.02 and
    // this gives 3, the same as GetMinDepth.
    return Truncate(c->depth());
}

int32_t CameraPanelDepth::GetStartMinDepth() const {
    if (!hasCamera()) {
        Log::Error("CameraPanelDepth.GetStartMinDepth: no camera");
        return 0;
    }
    // Reads the stored number, not the camera, so it is times 100 and unaffected by later moves.
    return defaultPanelDepth.front().depth;
}

int32_t CameraPanelDepth::GetStartMaxDepth() const {
    if (!hasCamera()) {
        Log::Error("CameraPanelDepth.GetStartMaxDepth: no camera");
        return 0;
    }
    return defaultPanelDepth.back().depth;
}

void CameraPanelDepth::EachPanel(const std::function<void(engine::Camera*)>& action) const {
    if (!action) return;
    // By index, reading the size at each step: the action may re-Init.
    for (size_t i = 0; i < defaultPanelDepth.size(); ++i)
        if (engine::Camera* c = defaultPanelDepth[i].camera.get()) action(c);
}

}  // namespace BF
