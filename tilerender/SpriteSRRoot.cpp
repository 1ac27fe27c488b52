/*
 * Keeps pooled sprite records in groups that share a texture and rebuilds a group's batch after
 * something in it changed. SpriteSRRoot::Add takes a record from the pool, finds or makes its
 * group and links the two. A group's SetDirty passes up to the root, which books one late callback
 * for all its groups; that callback sweeps freed records back to the pool and hands the shown ones
 * to SpriteSRHelper. The record's link carries its state: the group while in use, null once freed
 * and waiting for the sweep.
 */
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

SpriteSRRoot::Renderer::~Renderer() {
    // Hot code reaches a group through a weak reference kept under this serial, so the entry has
    // to go together with the object.
    PlainRefs::Instance().Forget(refSerial);
}

rt::Object SpriteSR::Renderer::customRef() const {
    // The link may also be an owner's own data; the cast then gives null and hot code sees no
    // group.
    return rt::Object(dynamic_cast<SpriteSRRoot::Renderer*>(custom_));
}

// Lists the record but does not link it: the caller must set customObject to this group before the
// next rebuild, or FreeSR takes the record for a freed one and pools it.
void SpriteSRRoot::Renderer::Add(Record* record) {
    renderers.push_back(record);
    SetDirty();
}

// Freeing is lazy: the link is cleared here, and the record stays listed until FreeSR releases it
// in the next rebuild. A second Free of the same record finds a null link and is refused, so
// FreeCount counts it once.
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
    // The root is null after DestroySelf; a detached group is then marked and nothing is
    // scheduled.
    if (root) root->SetDirty();
}

// Splits the list by link and keeps the order: with A, B, C listed and B freed, A and C stay and B
// goes to the pool. The static scratch list is shared by all groups, so it is left empty on
// return.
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
    // Cleared before the build, so a SetDirty raised by a delegate during it is kept for another
    // rebuild.
    isDirty = false;
    // The sweep comes before the batch check, so freed records return to the pool even when the
    // batch object is already gone.
    if (FreeCount != 0) {
        FreeSR();
        FreeCount = 0;
    }
    SpriteSR* batch = sr.get();
    if (!batch) return;
    batch->Release();
    // Sorting by sprite id puts records of one sprite next to each other, which keeps the number
    // of runs low. Build below must get the same comparison, because the keys are taken while
    // collecting.
    SpriteSRHelper::Begin(SpriteSR::SortSpriteInstance());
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

// A record still linked here is only unlinked, since its holder may go on using it and now has to
// release it. One with a null link was freed and is pooled now, as no further sweep will come. One
// linked to something else is left alone.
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
    // Counts down first: from 2, one call leaves 1 and answers false, the next leaves 0 and goes
    // on to the teardown.
    if (--refCount > 0) return false;
    // A hook replaces the destruction completely; what happens to the root is then up to the hook.
    if (onSubRef) {
        onSubRef();
    } else {
        // Detaches the groups at once instead of waiting for the scene object to go. OnDestroy
        // calls DestroySelf again, which then finds empty record lists.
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
    // The material matters only if Get has to make a new group; an existing batch keeps the one it
    // was made with.
    if (!material) material = defaultMaterial.get();
    Renderer* group = Get(sprite, scale, z, material);
    group->Add(r);
    // Setting the link after the group's Add is early enough, because that call merely schedules
    // the rebuild.
    r->customObject(group);
    return r;
}

SpriteSRRoot::Renderer* SpriteSRRoot::GroupOfTexture(const engine::Texture* texture) const {
    if (!texture) return nullptr;
    auto it = textureToRenderer.find(texture->GetInstanceID());
    return it == textureToRenderer.end() ? nullptr : it->second;
}

// Looks up by sprite, then by texture, and makes a group when both fail. The sprite must be alive
// and have a texture, as nothing here checks it. Scale counts on a sprite's first call only, and z
// and material on the texture's first call only; later values are ignored.
SpriteSRRoot::Renderer* SpriteSRRoot::Get(engine::Sprite* sprite, float scale, float z,
                                          engine::Material* material) {
    const int32_t sid = sprite->GetInstanceID();
    if (auto it = spriteToRenderer.find(sid); it != spriteToRenderer.end()) return it->second;
    // Float32 throughout: rect × (scale / pixels per unit).
    const engine::Rect rect = sprite->rect();
    // For a sprite 64 pixels wide at 100 pixels per unit and scale 0.5, k is 0.005 and the quad is
    // 0.32 units wide.
    const float k = scale / sprite->pixelsPerUnit();
    const engine::Vector2 size(rect.width * k, rect.height * k);
    engine::Texture2D* texture = sprite->texture();
    const int32_t tid = texture->GetInstanceID();
    // A new sprite of a known texture joins that group, which only has to learn its size.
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
    // The maps hold this raw pointer. It stays valid when groups_ grows, because the vector moves
    // the unique_ptrs and not the groups.
    Renderer* g = group.get();
    groups_.push_back(std::move(group));
    spriteToRenderer[sid] = g;
    textureToRenderer[tid] = g;
    return g;
}

void SpriteSRRoot::SetDirty() {
    // A callback is already booked and will visit all dirty groups, so many changes in one frame
    // cost one pass.
    if (refresh_update) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        // The group that called keeps its isDirty mark, so a RefreshNow by hand still rebuilds it.
        Log::Error("SpriteSRRoot.SetDirty: no TimerMgrObj; call RefreshNow");
        return;
    }
    // The callback holds a handle instead of this, so it does nothing if the root is gone by then.
    engine::Handle<SpriteSRRoot> self(this);
    refresh_update = mgr->AddLateUpdate([self]() {
        if (SpriteSRRoot* r = self.get()) r->RefreshNow();
    });
}

void SpriteSRRoot::RefreshNow() {
    // The booking is dropped before the rebuild; while it stood, SetDirty would return early and a
    // change made during the pass would not be scheduled.
    refresh_update.Cannel();
    refresh_update = nullptr;
    // By index: a group made by a caller during the rebuild is not missed.
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i]->isDirty) groups_[i]->RefreshNow();
}

// Groups release their records before losing their root pointer. Cancelling the callback keeps a
// booked rebuild from running on the detached groups.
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
    using Record = BF::SpriteSR::Renderer;
    using Group = BF::SpriteSRRoot::Renderer;
    // Records and groups are plain objects owned by their pools and roots;
    // hot code holds them as weak references (PlainRefs).
    rt::Class<Record>(m, "BF.SpriteSR+Renderer")
        .NestedIn<BF::SpriteSR>()
        .External(&BF::PlainRefs::Instance())
        .Field("localPosition", &Record::localPosition)
        .Field("color", &Record::color)
        .Field("state", &Record::state)
        .Field("textureInstance", &Record::textureInstance)
        .Field("spriteInstance", &Record::spriteInstance)
        .Property("enabled", static_cast<bool (Record::*)() const>(&Record::enabled),
                  static_cast<void (Record::*)(bool)>(&Record::enabled))
        .Property("sprite", static_cast<engine::Handle<engine::Sprite> (Record::*)() const>(&Record::spriteHandle),
                  static_cast<void (Record::*)(engine::Handle<engine::Sprite>)>(&Record::spriteHandle))
        .Property("custom", &Record::customRef)
        .StaticMethod("Create", &Record::Create)
        .Method("Release", &Record::Release)
        .Method("ToString", &Record::ToString);
    rt::Class<Group>(m, "BF.SpriteSRRoot+Renderer")
        .NestedIn<BF::SpriteSRRoot>()
        .External(&BF::PlainRefs::Instance())
        .Field("sr", &Group::sr)
        .Field("isDirty", &Group::isDirty)
        .Field("FreeCount", &Group::FreeCount)
        .Method("Add", +[](Group& g, Record* r) {
            // A null record would be stored in the list and dereferenced by the next rebuild.
            if (r) g.Add(r);
        })
        .Method("Free", +[](Group& g, Record* r) { g.Free(r); })
        .Method("SetDirty", &Group::SetDirty)
        .Method("RefreshNow", &Group::RefreshNow);
    engine::ComponentClass<BF::SpriteSRRoot>(m, "BF.SpriteSRRoot")
        .Base<engine::Behaviour>()
        .Field("defaultMaterial", &BF::SpriteSRRoot::defaultMaterial)
        .Field("refCount", &BF::SpriteSRRoot::refCount)
        .Method("AddRef", &BF::SpriteSRRoot::AddRef)
        .Method("Add",
                +[](BF::SpriteSRRoot& r, engine::Handle<engine::Sprite> sprite, float scale, engine::Vector3 at,
                    float z, engine::Handle<engine::Material> material) {
                    return r.Add(sprite.get(), scale, at, z, material.get());
                })
        .Method("Get",
                +[](BF::SpriteSRRoot& r, engine::Handle<engine::Sprite> sprite, float scale, float z,
                    engine::Handle<engine::Material> material) -> Group* {
                    // The C++ Get reads the sprite without checks, so the sprite is tested here
                    // before hot code's call goes through.
                    if (!engine::IsAlive(sprite.get()) || !sprite->texture()) {
                        Log::Error("SpriteSRRoot.Get: the sprite has no texture");
                        return nullptr;
                    }
                    return r.Get(sprite.get(), scale, z, material.get());
                })
        .Method("SubRef", &BF::SpriteSRRoot::SubRefNow)
        .Method("SetDirty", &BF::SpriteSRRoot::SetDirty)
        .Method("RefreshNow", &BF::SpriteSRRoot::RefreshNow)
        .Method("DestroySelf", &BF::SpriteSRRoot::DestroySelf);
}
