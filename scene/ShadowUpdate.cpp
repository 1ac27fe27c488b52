#include "scene/ShadowUpdate.h"

#include <exception>
#include <utility>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Switches a material's shader and gives it back the render queue it had
// (the engine puts the queue back to the shader's with a new shader).
void SwitchKeepingQueue(engine::Material& m, engine::Shader* shader) {
    const int32_t queue = m.renderQueue();
    m.shader(shader);
    m.renderQueue(queue);
}

struct Pair {
    const char* shader;
    const char* shadow;
};
constexpr Pair kPairs[] = {
    {"CharacterToon", "CharacterToonShadow"},
    {"CharacterToon_Low", "CharacterToonShadow_Low"},
    {"CharacterToon_Alpha", "CharacterToonShadow_Alpha"},
};
// Shadow shaders that also cut by height; they have no pair.
constexpr const char* kCutShadows[] = {"CharacterToonShadow CutY", "CharacterToonShadow_Alpha CutY"};

}  // namespace

// ---- shader pairs

engine::Shader* ShadowUpdate::FindShader(const std::string& name) {
    engine::Shader* s = ShaderLoad::Find(name);
    if (!s && sMissing.insert(name).second)
        Log::Error("ShadowUpdate.Init: no shader \"{0}\"; shadows that need it stay off", name);
    return s;
}

void ShadowUpdate::Init() {
    for (const Pair& p : kPairs) {
        engine::Shader* shader = FindShader(p.shader);
        engine::Shader* shadow = FindShader(p.shadow);
        if (shader && shadow) AddShader(shader, shadow);
    }
    for (const char* name : kCutShadows)
        if (engine::Shader* s = FindShader(name)) Shadows.insert(s->GetInstanceID());
}

void ShadowUpdate::AddShader(engine::Shader* shader, engine::Shader* shadow) {
    if (!shader || !shadow) return;
    ShaderToShadow[shader->GetInstanceID()] = shadow;
    ShadowToShader[shadow->GetInstanceID()] = shader;
    Shadows.insert(shadow->GetInstanceID());
}

bool ShadowUpdate::isShadowShader(const engine::Shader* shader) {
    return shader && Shadows.count(shader->GetInstanceID()) != 0;
}

bool ShadowUpdate::TryGetShadow(const engine::Shader* shader, engine::Shader*& shadow) {
    shadow = nullptr;
    if (!shader) return false;
    auto it = ShaderToShadow.find(shader->GetInstanceID());
    if (it == ShaderToShadow.end()) return false;
    shadow = it->second.get();
    return shadow != nullptr;
}

bool ShadowUpdate::TryGetShader(const engine::Shader* shadow, engine::Shader*& shader) {
    shader = nullptr;
    if (!shadow) return false;
    auto it = ShadowToShader.find(shadow->GetInstanceID());
    if (it == ShadowToShader.end()) return false;
    shader = it->second.get();
    return shader != nullptr;
}

bool ShadowUpdate::EnableShadow(engine::Material* material) {
    if (!engine::IsAlive(material)) return false;
    engine::Shader* current = material->shader();
    if (isShadowShader(current)) return true;
    engine::Shader* shadow = nullptr;
    if (!TryGetShadow(current, shadow)) return false;
    SwitchKeepingQueue(*material, shadow);
    return true;
}

void ShadowUpdate::DisableShadow(engine::Material* material) {
    if (!engine::IsAlive(material)) return;
    engine::Shader* shader = nullptr;
    if (TryGetShader(material->shader(), shader)) SwitchKeepingQueue(*material, shader);
}

void ShadowUpdate::DisableMaterials(std::vector<engine::Handle<engine::Material>>& list) {
    for (auto& m : list) DisableShadow(m.get());
    list.clear();
}

// ---- MatUpdate and Target

ShadowUpdate::Pool<ShadowUpdate::MatUpdate>::Ptr ShadowUpdate::MatUpdate::Create(
    const std::vector<engine::Material*>& materials) {
    auto u = Pool<MatUpdate>::Get();
    u->mats.clear();  // a spare let go without Free must not bring old materials
    if (!u->Set(materials)) {
        u->Free();
        return nullptr;  // the pointer went back to the pool
    }
    return u;
}

bool ShadowUpdate::MatUpdate::Set(const std::vector<engine::Material*>& materials) {
    for (engine::Material* m : materials)
        if (EnableShadow(m)) mats.emplace_back(m);
    return !mats.empty();
}

void ShadowUpdate::MatUpdate::Update(const engine::Vector4& plane) {
    static const int32_t id = _Plane();
    for (auto& h : mats)
        if (engine::Material* m = h.get()) m->SetVector(id, plane);
}

void ShadowUpdate::MatUpdate::Free() {
    DisableMaterials(mats);
}

std::unique_ptr<ShadowUpdate::Target> ShadowUpdate::Target::Get() {
    return Buff<Target>::Get();
}

void ShadowUpdate::Target::Destroy(std::unique_ptr<Target>& target) {
    if (!target) return;
    if (engine::Transform* t = target->shadow1.get()) engine::Object::Destroy(t->sceneObject());
    Buff<Target>::Free(target);
}

// ---- owners

void ShadowUpdate::Add(ITarget* owner, const Creator& creator) {
    if (!owner) return;
    Remove(owner);
    UpdatePtr update;
    if (creator) update = creator();
    if (!update) return;
    Places[owner] = Materials.size();
    Materials.push_back({owner, std::move(update)});
    if (update_frame) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("ShadowUpdate.Add: no frame-callback manager; planes are not updated");
        return;
    }
    update_frame = mgr->AddLateUpdate(2, &ShadowUpdate::LatePass);
}

void ShadowUpdate::Add(ITarget* owner, const std::vector<engine::Material*>& materials) {
    Add(owner, [&materials]() -> UpdatePtr { return MatUpdate::Create(materials); });
}

bool ShadowUpdate::Remove(ITarget* owner) {
    if (!owner) return false;
    auto it = Places.find(owner);
    if (it == Places.end()) return false;
    const size_t place = it->second;
    Places.erase(it);
    UpdatePtr update = std::move(Materials[place].update);
    if (place + 1 != Materials.size()) {
        Materials[place] = std::move(Materials.back());
        Places[Materials[place].owner] = place;
    }
    Materials.pop_back();
    if (Materials.empty()) {
        update_frame.Cannel();
        update_frame = nullptr;
    }
    // Freed after the entry is gone, so an updater that reaches back in
    // finds the map as it stays.
    update->Free();
    return true;
}

bool ShadowUpdate::Has(const ITarget* owner) {
    return owner && Places.count(owner) != 0;
}

engine::Vector4 ShadowUpdate::PlaneOf(const engine::Transform& t) {
    const engine::Matrix4x4& m = t.localToWorldMatrix();
    a = m.MultiplyPoint3x4(point1);
    b = m.MultiplyPoint3x4(point2);
    c = m.MultiplyPoint3x4(point3);
    temp = engine::Vector3::Cross(b - a, c - a).normalized();
    shader_plane = engine::Vector4(temp.x, temp.y, temp.z, engine::Vector3::Dot(temp, a));
    return shader_plane;
}

void ShadowUpdate::UpdateOne(Entry& entry, engine::Transform* t) {
    const engine::Vector4 plane = PlaneOf(*t);
    entry.update->Update(plane);
}

void ShadowUpdate::ManualUpdate() {
    // By place, read again after each owner: an owner's code may add or
    // remove owners, which then show on the next pass.
    for (size_t i = 0; i < Materials.size(); ++i) {
        ITarget* owner = Materials[i].owner;
        engine::Transform* t = owner->GetLocalToWorldMatrix();
        if (!t) continue;  // owners hand out their frame through a handle: null once destroyed
        if (i >= Materials.size() || Materials[i].owner != owner) continue;
        UpdateOne(Materials[i], t);
    }
}

void ShadowUpdate::Update(ITarget* owner) {
    auto it = owner ? Places.find(owner) : Places.end();
    if (it == Places.end()) return;
    engine::Transform* t = owner->GetLocalToWorldMatrix();
    if (!t) return;
    it = Places.find(owner);
    if (it == Places.end()) return;
    UpdateOne(Materials[it->second], t);
}

bool ShadowUpdate::LatePass() {
    // The handle of this call. The pass may change it: the last owner
    // leaving cancels this predicate, a new owner then registers another.
    const TimerFrame::Handle self = update_frame;
    try {
        if (!IsDisable.isZero() && IsForceUpdate.isZero()) return true;
        ManualUpdate();
        if (!Materials.empty()) return true;
        if (update_frame == self) update_frame = nullptr;
        return false;
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("ShadowUpdate: the late pass failed");
    }
    // The manager drops this callback; its handle is forgotten so the next
    // Add registers anew and nothing cancels a frame serving another
    // callback. A predicate registered during the pass stays known.
    if (update_frame == self) update_frame = nullptr;
    return false;
}

void ShadowUpdate::Release() {
    // Every updater first, so no shared material stays on a shadow shader.
    std::vector<Entry> entries = std::move(Materials);
    Materials.clear();
    Places.clear();
    for (Entry& e : entries) {
        try {
            e.update->Free();
        } catch (const std::exception& ex) {
            Log::Exception(ex);
        } catch (...) {
            Log::Error("ShadowUpdate.Release: an updater failed to free");
        }
    }
    entries.clear();
    IsDisable.SetZero();
    IsForceUpdate.SetZero();
    ShaderToShadow.clear();
    ShadowToShader.clear();
    Shadows.clear();
    sMissing.clear();
    update_frame.Cannel();
    update_frame = nullptr;
}

int32_t ShadowUpdate::_Plane() {
    static const int32_t id = engine::Shader::PropertyToID("_Plane");
    return id;
}

int32_t ShadowUpdate::_PlaneMatrixs() {
    static const int32_t id = engine::Shader::PropertyToID("_PlaneMatrixs");
    return id;
}

// ---- ShadowMaterial

ShadowMaterial::Data* ShadowMaterial::FindBySourceMat(const engine::Material* material) {
    for (Data& d : Datas)
        if (material && d.source == material) return &d;
    return nullptr;
}

ShadowMaterial::Data* ShadowMaterial::FindByShadowMat(const engine::Material* material, int32_t& index) {
    for (size_t i = 0; i < Datas.size(); ++i)
        if (material && Datas[i].shadowMaterial == material) {
            index = int32_t(i);
            return &Datas[i];
        }
    index = -1;
    return nullptr;
}

engine::Material* ShadowMaterial::ToShadow(engine::Material* material) {
    if (!engine::IsAlive(material)) return nullptr;
    // A record whose copy was destroyed can be recovered by no one and must
    // not hand out the dead copy: it goes, and its source gets a new one.
    std::erase_if(Datas, [](const Data& d) { return !d.shadowMaterial; });
    Data* d = FindBySourceMat(material);
    if (!d) {
        engine::Material* copy = engine::Material::Create(material);
        if (!copy) return nullptr;
        ShadowUpdate::EnableShadow(copy);
        Datas.push_back({NextIndex(), material, copy, 0});
        d = &Datas.back();
    }
    ++d->refCount;
    return d->shadowMaterial.get();
}

engine::Material* ShadowMaterial::Recover(engine::Material* shadowMaterial) {
    int32_t index = -1;
    Data* d = FindByShadowMat(shadowMaterial, index);
    if (!d) return shadowMaterial;
    engine::Material* source = d->source.get();
    if (d->refCount-- <= 1) Datas.erase(Datas.begin() + index);
    return source;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterShadowUpdate) {
    using BF::ShadowMaterial;
    using BF::ShadowUpdate;
    rt::Class<ShadowUpdate>(m, "BF.ShadowUpdate")
        .Static()
        .StaticMethod("Init", &ShadowUpdate::Init)
        .StaticMethod("ManualUpdate", &ShadowUpdate::ManualUpdate)
        .StaticMethod("Release", &ShadowUpdate::Release);
    rt::Class<ShadowMaterial>(m, "BF.ShadowMaterial")
        .Static()
        .StaticMethod(
            "ToShadow",
            +[](engine::Handle<engine::Material> mat) {
                return engine::Handle<engine::Material>(ShadowMaterial::ToShadow(mat.get()));
            })
        .StaticMethod(
            "Recover", +[](engine::Handle<engine::Material> mat) {
                return engine::Handle<engine::Material>(ShadowMaterial::Recover(mat.get()));
            });
}
