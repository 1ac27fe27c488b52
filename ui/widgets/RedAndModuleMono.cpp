/*
 * Begins and ends groups of child components, with one pair of templates serving both kinds. A
 * begin stores what it found in the member list, and the end works from that list instead of
 * searching again, so a component moved elsewhere in between still gets its End. A red point
 * passes either call by name to its hosted instance.
 */
#include "ui/widgets/RedAndModuleMono.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Refills `list` with every T at or below `owner` (inactive ones included)
// and begins each. The list is taken first, so a Begin that adds or removes
// badges does not disturb the walk.
template <class T>
void BeginAll(const engine::Component* owner, std::vector<engine::Handle<T>>& list) {
    std::vector<T*> found;
    owner->GetComponentsInChildren<T>(found, true);
    list.clear();
    list.reserve(found.size());
    for (T* t : found) list.emplace_back(t);
    // The walk uses its own copy because a Begin may lead back into this object and change the
    // member list. Each handle is resolved at its turn, so a component destroyed by an earlier
    // Begin is skipped.
    const auto snapshot = list;
    for (const auto& h : snapshot)
        if (T* t = h.get()) t->Begin();
}

template <class T>
void EndAll(std::vector<engine::Handle<T>>& list) {
    // Taken out before the walk, so an End that leads back here finds an empty list and nothing is
    // ended twice.
    auto taken = std::move(list);
    list.clear();
    for (const auto& h : taken)
        if (T* t = h.get()) t->End();
}

}  // namespace

void RedAndModuleMono::BeginCheckRedPoint() { BeginAll(this, RedPointPrompts); }
void RedAndModuleMono::EndCheckRedPoint() { EndAll(RedPointPrompts); }
void RedAndModuleMono::BeginCheckMoudleOpen() { BeginAll(this, MoudleOpens); }
void RedAndModuleMono::EndCheckMoudleOpen() { EndAll(MoudleOpens); }

AnyObject& RedAndModuleMono::anyObj() {
    if (!anyObj_) anyObj_ = std::make_unique<AnyObject>();
    return *anyObj_;
}

void RedPointPrompt::Begin() {
    // Without a hosted instance the call does nothing.
    if (auto r = refType()) r->InvokeMethod("Begin", {});
}

void RedPointPrompt::End() {
    if (auto r = refType()) r->InvokeMethod("End", {});
}

DURU_REGISTER_TYPES(RegisterRedAndModuleMono) {
    engine::ComponentClass<RedPointPrompt>(m, "BF.RedPointPrompt")
        .Base<zel::ILScriptor>()
        .Method("Begin", &RedPointPrompt::Begin)
        .Method("End", &RedPointPrompt::End);
    engine::ComponentClass<RedAndModuleMono>(m, "BF.RedAndModuleMono")
        .Base<engine::Behaviour>()
        .Method("BeginCheckRedPoint", &RedAndModuleMono::BeginCheckRedPoint)
        .Method("EndCheckRedPoint", &RedAndModuleMono::EndCheckRedPoint)
        .Method("BeginCheckMoudleOpen", &RedAndModuleMono::BeginCheckMoudleOpen)
        .Method("EndCheckMoudleOpen", &RedAndModuleMono::EndCheckMoudleOpen);
}

}  // namespace BF
