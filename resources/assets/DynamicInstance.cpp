/*
 * Loads templates and places copies of them, in two ways. DynamicInstance starts its load from
 * OnEnable or CheckDone, and OnLoadEnd places the copy under its own transform and reports it.
 * DynamicCreate is driven by calls to Load and places its copy under the parent it was given. Both
 * number their loads, so that an end arriving late can be told from the current one, and both
 * reach themselves through handles in the callbacks because the component may be destroyed
 * meanwhile.
 */
#include "resources/assets/DynamicInstance.h"

#include <exception>
#include <utility>

#include "core/log/LOG.h"
#include "core/uitools/UITools.h"
#include "core/util/UtilityObjects.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/RALoad.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
// Runs a caller's callback, if there is one, and logs what it throws, so a failing callback does
// not break the load code around it.
template <class F, class... A>
void Call(const F& f, A&&... a) {
    if (!f) return;
    try {
        f(std::forward<A>(a)...);
    } catch (...) {
        LOG::Exception(std::current_exception());
    }
}
}  // namespace

// ---- DynamicInstance

void DynamicInstance::StartLoad(AssetEnd end) {
    engine::Handle<DynamicInstance> self(this);
    // A released load may be served again by the same pooled handle; its
    // number keeps its end from placing a second copy.
    const uint32_t number = ++loadNumber_;
    // End callbacks never run inside the load call, so asset is already set when OnLoadEnd
    // compares the handle with it.
    asset =
        AssetManager::Load<engine::Template>(assetPath, [self, number, end = std::move(end)](IAsset* handle) {
            if (DynamicInstance* d = self.get(); d && d->loadNumber_ == number) d->OnLoadEnd(handle);
            // Runs after OnLoadEnd, so a caller of CheckDone finds the copy in place. It also runs
            // when the component is gone or the load is outdated.
            Call(end, handle);
        });
}

void DynamicInstance::OnEnable() {
    // A handle that is already held, pending or done, blocks a second load, so enabling the object
    // again makes no second copy.
    if (!asset && !assetPath.empty()) StartLoad(nullptr);
}

void DynamicInstance::OnLoadEnd(IAsset* handle) {
    if (!handle || handle != asset) return;
    // Done means ended, not succeeded: without a usable template the copy stays null, and
    // onInstance still gets that null.
    isDone_ = true;
    engine::SceneObject* copy = nullptr;
    if (auto* tpl = dynamic_cast<engine::Template*>(handle->asset())) {
        copy = engine::Instantiate(tpl, transform());
        if (copy) {
            engine::Transform* t = copy->transform();
            t->localPosition(localPosition);
            t->localEulerAngles(localEulerAngles);
            t->localScale(localScale);
            UITools::SetLayer(t, sceneObject()->layer());
            if (auto* group = sceneObject()->GetComponentInParent<IChildrenCollect>(true))
                group->CollectChildrenAgain();
        }
    } else if (handle->asset()) {
        LOG::Error("DynamicInstance {0}: {1} is not an object template", name(), assetPath);
    }
    instance = engine::Handle<engine::SceneObject>(copy);
    if (onInstance) {
        // Moved out before the call, so it fires once and the callback may set a new onInstance
        // for a later load.
        auto f = std::exchange(onInstance, nullptr);
        Call(f, copy);
    }
}

void DynamicInstance::CheckDone(std::function<void()> onEnd) {
    if (!onEnd) {
        LOG::Error("DynamicInstance.CheckDone without a callback");
        return;
    }
    if (isDone_) {
        Call(onEnd);
    } else if (asset) {
        asset->AddEnd([onEnd = std::move(onEnd)](IAsset*) { Call(onEnd); });
    } else if (assetPath.empty()) {
        LOG::Error("DynamicInstance {0}: no asset path", name());
    } else {
        StartLoad([onEnd = std::move(onEnd)](IAsset*) { Call(onEnd); });
    }
}

void DynamicInstance::Release() {
    isDone_ = false;
    // Outdates a pending load: if that was number 1, this makes 2 and the next StartLoad 3, so the
    // end of load 1 no longer matches.
    ++loadNumber_;
    if (engine::SceneObject* copy = instance.get()) engine::Object::Destroy(copy);
    instance.reset();
    // The field is cleared before the reference goes back, so OnDestroy cannot give it back a
    // second time.
    if (IAsset* a = std::exchange(asset, nullptr)) a->SubRef();
    onInstance = nullptr;
    sceneObject()->SetActive(false);
}

void DynamicInstance::OnDestroy() {
    // Only the reference is given back; the copy is a child of this object and is not destroyed
    // separately.
    if (IAsset* a = std::exchange(asset, nullptr)) a->SubRef();
}

// ---- DynamicCreate

void DynamicCreate::Create(engine::SceneObject* parent, const std::string& assetPath, End onEnd) {
    if (!engine::IsAlive(parent)) {
        LOG::Error("DynamicCreate.Create without a parent, path:{0}", assetPath);
        return;
    }
    DynamicCreate* c = parent->GetComponent<DynamicCreate>();
    if (!c) c = parent->AddComponent<DynamicCreate>();
    c->Load(parent, assetPath, std::move(onEnd));
}

void DynamicCreate::Load(engine::SceneObject* parent, const std::string& assetPath, End onEnd) {
    // The old copy goes at once, not when the new one arrives, so the parent shows none while the
    // load runs.
    if (engine::SceneObject* copy = instance.get()) engine::Object::Destroy(copy);
    instance.reset();
    if (assetPath.empty()) {
        // For an empty path no load starts, and the callback gets the parent's own transform, or
        // null when the parent is gone.
        Call(onEnd, engine::IsAlive(parent) ? parent->transform() : nullptr);
        return;
    }
    const int32_t number = ++currentLoadCount;
    engine::Handle<DynamicCreate> self(this);
    engine::Handle<engine::SceneObject> under(parent);
    RALoad::LoadPrefab(assetPath, [self, under, number, onEnd = std::move(onEnd)](IAsset* handle) {
        DynamicCreate* c = self.get();
        // With loads 1 and 2 under way the count is 2, so the end of load 1 stops here. The early
        // returns in this callback leave onEnd uncalled.
        if (!c || c->currentLoadCount != number || !handle) return;
        engine::SceneObject* p = under.get();
        if (!p) return;  // the parent went before the template arrived
        engine::SceneObject* copy = handle->Instantiate();
        if (!copy) return;
        c->instance = engine::Handle<engine::SceneObject>(copy);
        Utility::SetLayer(copy, p->layer());
        engine::Transform* t = copy->transform();
        t->SetParent(p->transform(), false);
        // Set after the parenting because local values are relative to the parent; the template's
        // own offset, rotation and scale are dropped.
        t->localPosition(engine::Vector3::zero());
        t->localEulerAngles(engine::Vector3::zero());
        t->localScale(engine::Vector3::one());
        Call(onEnd, t);
    });
}

void DynamicCreate::OnDestroy() {
    ++currentLoadCount;
    // Destroyed explicitly because the parent given to Load may be another object than the one
    // carrying this component.
    if (engine::SceneObject* copy = instance.get()) engine::Object::Destroy(copy);
    instance.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDynamicInstance) {
    using BF::DynamicInstance;
    engine::ComponentClass<DynamicInstance>(m, "BF.DynamicInstance")
        .Base<engine::Behaviour>()
        .Field("assetPath", &DynamicInstance::assetPath)
        .Field("localPosition", &DynamicInstance::localPosition)
        .Field("localScale", &DynamicInstance::localScale)
        .Field("localEulerAngles", &DynamicInstance::localEulerAngles);
    engine::ComponentClass<BF::DynamicCreate>(m, "BF.DynamicCreate").Base<engine::Behaviour>();
}
