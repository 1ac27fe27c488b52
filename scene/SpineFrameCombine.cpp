/*
 * Bakes the starting pose of an animation into a mesh and material that many renderers can share.
 * GetOrCreate looks the record up by key, has Create pose the one hidden skeleton when there is
 * none, and counts the caller as a user; each such call is to be matched by one SubRef. The map
 * holds a reference that refCount doesn't include, so the count reaching zero, not a dropped Ref,
 * is what frees the copies.
 */
#include "scene/SpineFrameCombine.h"

#include <vector>

#include "core/lang/KVString.h"
#include "core/log/Log.h"
#include "engine/content/Scene.h"
#include "engine/content/SceneManager.h"
#include "engine/objects/Transform.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

int64_t SpineFrameCombine::Key(const engine::SkeletonDataAsset* asset, const std::string& name) {
    // Both halves pass through uint32_t so a negative value can't spread its sign bits over the
    // other half: id 5 with hash -1 gives 0x00000005FFFFFFFF. A null asset counts as id 0.
    const uint32_t id = asset ? static_cast<uint32_t>(asset->GetInstanceID()) : 0u;
    const uint32_t hash = static_cast<uint32_t>(KVString::GetHashCode(name));
    return static_cast<int64_t>((static_cast<uint64_t>(id) << 32) | hash);
}

void SpineFrameCombine::Data::SubRef() {
    // Tests the count before the decrement: 2 becomes 1 and returns, 1 becomes 0 and goes on to
    // destroy, and a call at 0 only lowers the count.
    const int32_t before = refCount--;
    if (before != 1) return;
    auto it = datas.find(key);
    rt::Ref<Data> keep;  // this record outlives its erase
    // GetOrCreate may have put a newer record under the same key after this one's mesh was
    // destroyed; that one must stay.
    if (it != datas.end() && it->second.get() == this) {
        keep = it->second;
        datas.erase(it);
    }
    Destroy();
}

// Clearing the handles makes a second call do nothing, as when Release has destroyed a record and
// its last user calls SubRef later.
void SpineFrameCombine::Data::Destroy() {
    if (engine::Mesh* m = mesh.get()) engine::Object::DestroyImmediate(m);
    if (engine::Material* m = material.get()) engine::Object::DestroyImmediate(m);
    mesh.reset();
    material.reset();
}

engine::SkeletonAnimation* SpineFrameCombine::skeletonAnimation() {
    if (engine::SkeletonAnimation* s = skeleton_.get()) return s;
    // A skeleton destroyed on its own (every skeleton goes at the App's
    // tear-down) leaves its object: the new one goes there, not on another.
    engine::SceneObject* go = holder_.get();
    if (!go) {
        go = engine::SceneObject::Create("SpineFrameCombine");
        // Inactive before the component is added, so the scene doesn't run or draw the helper;
        // Create drives it by hand.
        go->SetActive(false);
        engine::Object::DontDestroyOnLoad(go);
        holder_ = go;
    }
    auto* s = go->AddComponent<engine::SkeletonAnimation>();
    s->updateMode = engine::SkeletonUpdateMode::FullUpdate;
    s->updateWhenInvisible = engine::SkeletonUpdateMode::FullUpdate;
    skeleton_ = s;
    return s;
}

rt::Ref<SpineFrameCombine::Data> SpineFrameCombine::GetOrCreate(engine::SkeletonDataAsset* asset,
                                                                const std::string& name) {
    if (!asset) return nullptr;
    const int64_t key = Key(asset, name);
    auto it = datas.find(key);
    if (it != datas.end() && !it->second->mesh) {
        datas.erase(it);  // its mesh was destroyed elsewhere: made again
        it = datas.end();
    }
    if (it == datas.end()) {
        rt::Ref<Data> made = Create(asset, name);
        // A failure isn't stored, so the next request tries again.
        if (!made) return nullptr;
        made->key = key;
        it = datas.emplace(key, std::move(made)).first;
    }
    // New records start at 0, so the first caller makes it 1 and a second caller 2.
    ++it->second->refCount;
    return it->second;
}

rt::Ref<SpineFrameCombine::Data> SpineFrameCombine::Create(engine::SkeletonDataAsset* asset,
                                                           const std::string& name) {
    if (!asset) return nullptr;
    if (!asset->FindAnimation(name)) {
        Log::Error("SpineFrameCombine.Create: the skeleton data {0} has no animation \"{1}\"; no frame made",
                   asset->name(), name);
        return nullptr;
    }
    engine::SkeletonAnimation* s = skeletonAnimation();
    // The skeleton still carries the previous request's state, so it is cleared around the change
    // of asset. No time is advanced before the mesh is built, which leaves the animation at its
    // start.
    s->ClearState();
    s->skeletonDataAsset = asset;
    s->Initialize(true);
    s->ClearState();
    s->AnimationName(name);
    s->LateUpdateMesh();
    auto data = rt::New<Data>();
    data->asset = asset;
    data->name = name;
    if (const engine::Mesh* pose = s->currentMesh()) {
        // Copied because the next Create poses the same skeleton again and would change a borrowed
        // mesh.
        engine::Mesh* copy = engine::Mesh::Create(pose);
        copy->name(asset->name() + "_" + name);
        data->mesh = copy;
    } else {
        Log::Error("SpineFrameCombine.Create: {0}: no mesh was built for \"{1}\"", asset->name(), name);
        return nullptr;
    }
    const engine::MeshRenderer* r = s->meshRenderer();
    if (const engine::Material* m = r ? r->sharedMaterial() : nullptr) {
        engine::Material* copy = engine::Material::Create(m);
        copy->name(m->name());
        data->material = copy;
    }
    return data;
}

engine::SceneObject* SpineFrameCombine::Find(const std::string& name) {
    if (engine::SceneObject* active = engine::SceneObject::Find(name)) return active;
    // Only root objects are compared here, so an inactive object deeper in a scene isn't found.
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        const engine::Scene scene = engine::SceneManager::GetSceneAt(i);
        for (engine::SceneObject* root : scene.GetRootObjects())
            if (root && root->name() == name) return root;
    }
    return nullptr;
}

void SpineFrameCombine::Release() {
    // The map is emptied before the records are destroyed, so no lookup can return a dying one;
    // clear() follows because a moved-from map has no guaranteed contents.
    std::unordered_map<int64_t, rt::Ref<Data>> gone = std::move(datas);
    datas.clear();
    for (auto& [key, d] : gone) d->Destroy();
    if (engine::SceneObject* go = holder_.get()) engine::Object::DestroyImmediate(go);
    skeleton_.reset();
    holder_.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpineFrameCombine) {
    using BF::SpineFrameCombine;
    using Data = BF::SpineFrameCombine::Data;
    rt::Class<SpineFrameCombine>(m, "BF.SpineFrameCombine")
        .StaticMethod(
            "GetOrCreate",
            +[](engine::Handle<engine::SkeletonDataAsset> asset, std::string name) {
                return SpineFrameCombine::GetOrCreate(asset.get(), name);
            })
        .StaticMethod(
            "Create", +[](engine::Handle<engine::SkeletonDataAsset> asset,
                          std::string name) { return SpineFrameCombine::Create(asset.get(), name); })
        .StaticMethod(
            "Find",
            +[](std::string name) {
                return engine::Handle<engine::SceneObject>(SpineFrameCombine::Find(name));
            })
        .StaticMethod(
            "get_skeletonAnimation", +[] {
                return engine::Handle<engine::SkeletonAnimation>(SpineFrameCombine::skeletonAnimation());
            });
    rt::Class<Data>(m, "BF.SpineFrameCombine+Data")
        .Field("key", &Data::key)
        .Field("asset", &Data::asset)
        .Field("mesh", &Data::mesh)
        .Field("material", &Data::material)
        .Field("name", &Data::name)
        .Field("refCount", &Data::refCount)
        .Method("SubRef", &Data::SubRef)
        .Method("Destroy", &Data::Destroy);
}
