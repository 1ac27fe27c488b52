#include "tilerender/SpriteSRRoot.h"

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

// Groups ----------------------------------------------------------------------

void SpriteSRRoot::Renderer::Add(Record* record) {
    renderers.push_back(record);
    SetDirty();
}

void SpriteSRRoot::Renderer::Free(ISpriteSRRecord* record) {
    auto* r = dynamic_cast<Record*>(record);
    if (!r || r->customObject() != this) {
        Log::Error("SpriteSRRoot.Renderer.Free: the record is not in this group");
        return;
    }
    ++FreeCount;
    r->customObject(nullptr);
    SetDirty();
}

void SpriteSRRoot::Renderer::SetDirty() {
    isDirty = true;
    if (root) root->SetDirty();
}

void SpriteSRRoot::Renderer::FreeSR() {
    sRenderers.clear();
    for (Record* r : renderers) {
        if (r->customObject())
            sRenderers.push_back(r);
        else
            r->Release();
    }
    renderers.swap(sRenderers);
    sRenderers.clear();
}

void SpriteSRRoot::Renderer::RefreshNow() {
    isDirty = false;
    if (FreeCount != 0) {
        FreeSR();
        FreeCount = 0;
    }
    SpriteSR* batch = sr.get();
    if (!batch) return;
    batch->Release();
    SpriteSRHelper::Begin();
    for (Record* r : renderers) {
        if (r->state != 0) continue;
        // A record whose sprite was changed to one this root never saw has no
        // size: it is left out, and said once per sprite.
        if (!sizes.contains(r->spriteInstance)) {
            if (reported_.insert(r->spriteInstance).second)
                Log::Error("SpriteSRRoot: sprite {0} was never added to this root; its records are not drawn",
                           engine::IsAlive(r->sprite_) ? r->sprite_->name() : std::string("null"));
            continue;
        }
        SpriteSRHelper::Collect(r);
    }
    SpriteSRHelper::Build(SpriteSR::SortSpriteInstance(), getSR_, getSize_);
}

void SpriteSRRoot::Renderer::OnDestroy() {
    for (Record* r : renderers) {
        if (r->customObject() == this)
            r->customObject(nullptr);
        else if (!r->customObject())
            r->Release();  // freed by its holder, not yet pooled
    }
    renderers.clear();
    FreeCount = 0;
}

// The root ------------------------------------------------------------------

bool SpriteSRRoot::SubRefNow() {
    if (--refCount > 0) return false;
    if (onSubRef) {
        onSubRef();
    } else {
        DestroySelf();
        UITools::Destroy(sceneObject());
    }
    return true;
}

SpriteSR::Renderer* SpriteSRRoot::Add(engine::Sprite* sprite, float scale, engine::Vector3 localPosition,
                                      float z, engine::Material* material) {
    if (!engine::IsAlive(sprite) || !sprite->texture()) {
        Log::Error("SpriteSRRoot.Add: the sprite {0} has no texture; no record is made",
                   engine::IsAlive(sprite) ? sprite->name() : std::string("null"));
        return nullptr;
    }
    Record* r = Record::Create();
    r->sprite(sprite);
    r->localPosition = localPosition;
    if (!material) material = defaultMaterial.get();
    Renderer* group = Get(sprite, scale, z, material);
    group->Add(r);
    r->customObject(group);
    return r;
}

SpriteSRRoot::Renderer* SpriteSRRoot::GroupOfTexture(const engine::Texture* texture) const {
    if (!texture) return nullptr;
    auto it = textureToRenderer.find(texture->GetInstanceID());
    return it == textureToRenderer.end() ? nullptr : it->second;
}

SpriteSRRoot::Renderer* SpriteSRRoot::Get(engine::Sprite* sprite, float scale, float z,
                                          engine::Material* material) {
    const int32_t sid = sprite->GetInstanceID();
    if (auto it = spriteToRenderer.find(sid); it != spriteToRenderer.end()) return it->second;
    // Float32 throughout: rect × (scale / pixels per unit).
    const engine::Rect rect = sprite->rect();
    const float k = scale / sprite->pixelsPerUnit();
    const engine::Vector2 size(rect.width * k, rect.height * k);
    engine::Texture2D* texture = sprite->texture();
    const int32_t tid = texture->GetInstanceID();
    if (auto it = textureToRenderer.find(tid); it != textureToRenderer.end()) {
        it->second->sizes[sid] = size;
        spriteToRenderer[sid] = it->second;
        return it->second;
    }
    auto group = std::make_unique<Renderer>();
    group->root = this;
    group->sizes[sid] = size;
    engine::SceneObject* child = engine::SceneObject::Create(texture->name());
    child->layer(sceneObject()->layer());
    engine::Transform* t = child->transform();
    t->SetParent(transform(), false);
    t->localRotation(engine::Quaternion::identity());
    t->localPosition(engine::Vector3(0, 0, z));
    t->localScale(engine::Vector3(1, 1, 1));
    child->AddComponent<engine::MeshFilter>();
    child->AddComponent<engine::MeshRenderer>();
    SpriteSR* sr = child->AddComponent<SpriteSR>();
    sr->Init(texture, material);
    group->sr = sr;
    Renderer* g = group.get();
    groups_.push_back(std::move(group));
    spriteToRenderer[sid] = g;
    textureToRenderer[tid] = g;
    return g;
}

void SpriteSRRoot::SetDirty() {
    if (refresh_update) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("SpriteSRRoot.SetDirty: no TimerMgrObj; call RefreshNow");
        return;
    }
    engine::Handle<SpriteSRRoot> self(this);
    refresh_update = mgr->AddLateUpdate([self]() {
        if (SpriteSRRoot* r = self.get()) r->RefreshNow();
    });
}

void SpriteSRRoot::RefreshNow() {
    refresh_update.Cannel();
    refresh_update = nullptr;
    // By index: a group made by a caller during the rebuild is not missed.
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i]->isDirty) groups_[i]->RefreshNow();
}

void SpriteSRRoot::DestroySelf() {
    for (auto& g : groups_) {
        g->OnDestroy();
        g->root = nullptr;
    }
    textureToRenderer.clear();
    spriteToRenderer.clear();
    // The groups themselves stay until the root goes, so a stale pointer a
    // caller still holds reaches a live, detached object.
    refresh_update.Cannel();
    refresh_update = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpriteSRRoot) {
    engine::ComponentClass<BF::SpriteSRRoot>(m, "BF.SpriteSRRoot")
        .Base<engine::Behaviour>()
        .Field("defaultMaterial", &BF::SpriteSRRoot::defaultMaterial)
        .Field("refCount", &BF::SpriteSRRoot::refCount)
        .Method("AddRef", &BF::SpriteSRRoot::AddRef)
        .Method("SubRef", &BF::SpriteSRRoot::SubRefNow)
        .Method("SetDirty", &BF::SpriteSRRoot::SetDirty)
        .Method("RefreshNow", &BF::SpriteSRRoot::RefreshNow)
        .Method("DestroySelf", &BF::SpriteSRRoot::DestroySelf);
}
