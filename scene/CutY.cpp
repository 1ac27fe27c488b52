/*
 * Swaps materials between a base shader and its cut variant, and feeds the cut either a height or
 * a plane. The first enable of a CutY records the renderers below it, which already switches their
 * materials; later enables switch the kept records back to the cut shaders. Values then pass from
 * CutY through its renderer records to the materials, and the per-frame call repeats this, in
 * height mode just after a change. Disabling restores the source shaders but keeps the records
 * until a new Collect or destruction. CutPlane uses no records and writes global shader values
 * instead.
 */
#include "scene/CutY.h"

#include <string_view>
#include <unordered_set>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Changes a material's shader, then gives it back the render queue and the
// keyword list it had (the engine resets the queue with the shader).
void SwitchShader(engine::Material& m, engine::Shader* shader) {
    if (!shader || m.shader() == shader) return;
    // Queue and keywords have to be read before the shader changes, because afterwards the queue
    // would already be the one reset by the switch.
    const int32_t queue = m.renderQueue();
    std::vector<std::string> keywords = m.shaderKeywords();
    m.shader(shader);
    m.renderQueue(queue);
    m.shaderKeywords(keywords);
}

// A shader through the shader table; a name that is missing is logged once.
engine::Shader* FindCutShader(const std::string& name) {
    static std::unordered_set<std::string> reported;
    engine::Shader* s = ShaderLoad::Find(name);
    // A name enters the set just when its lookup fails, and insert reports true the first time, so
    // twenty materials lacking the same variant give one log line.
    if (!s && reported.insert(name).second)
        Log::Error("CutY: no shader \"{0}\"; its materials keep the shader they have", name);
    return s;
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The length test comes first because for a text shorter than the ending the unsigned
    // subtraction would wrap around.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

engine::Vector4 Point4(engine::Vector3 v) {
    return engine::Vector4(v.x, v.y, v.z, 0);
}

}  // namespace

// ---- Data::Mat

void CutY::Data::Mat::Reset(engine::Material* material) {
    mat = material;
    engine::Shader* shader = material ? material->shader() : nullptr;
    // Both shaders start as the current one, so when a lookup below fails, Set and Restore find
    // nothing to change.
    srcShader = shader;
    dstShader = shader;
    renderQueue = material ? material->renderQueue() : 0;
    if (!shader) return;
    const std::string& name = shader->name();
    const std::string_view key = mask_key;
    // A material can arrive on its cut shader, for example when Collect runs again while enabled,
    // since the old records are freed without a restore. The suffix is then removed to find the
    // source: "Fog CutY" has 8 characters, minus 5 leaves "Fog", which Restore will apply. A plain
    // "Fog" goes the other way and is switched to "Fog CutY" at once.
    if (!EndsWith(name, key)) {
        if (engine::Shader* cut = FindCutShader(name + mask_key)) dstShader = cut;
        SwitchShader(*material, dstShader.get());
    } else if (engine::Shader* base = FindCutShader(name.substr(0, name.size() - key.size()))) {
        srcShader = base;  // the material stays on its cut shader
    }
}

void CutY::Data::Mat::Set() {
    if (engine::Material* m = mat.get()) SwitchShader(*m, dstShader.get());
}

void CutY::Data::Mat::Restore() {
    if (engine::Material* m = mat.get()) SwitchShader(*m, srcShader.get());
}

void CutY::Data::Mat::Free() {
    mat.reset();
    srcShader.reset();
    dstShader.reset();
    renderQueue = 0;
}

// ---- Data

void CutY::Data::Reset(engine::Renderer* r) {
    // Old material records go first, even when the new renderer is null, so a reused record does
    // not mix the materials of two renderers.
    Buff<Mat>::Free(mats);
    mats.clear();
    renderer = r;
    if (!r) return;
    // The scratch list is static and shared by the records; it is cleared at the end so that no
    // raw material pointers outlast this call.
    s_mats = r->materials();
    for (engine::Material* m : s_mats) {
        if (!m) continue;
        Buff<Mat>::Ptr rec = Buff<Mat>::Get();
        rec->Reset(m);
        mats.push_back(std::move(rec));
    }
    s_mats.clear();
}

bool CutY::Data::isShown() const {
    engine::Renderer* r = renderer.get();
    return r && r->enabled() && r->sceneObject()->activeInHierarchy();
}

void CutY::Data::UpdateY(float y) {
    for (auto& rec : mats)
        if (engine::Material* m = rec->mat.get()) m->SetFloat(CutYId(), y);
}

void CutY::Data::UpdatePlane(engine::Vector3 position, engine::Vector3 normal) {
    for (auto& rec : mats)
        if (engine::Material* m = rec->mat.get()) {
            // The keyword travels with the vectors, so turning isPlane on while enabled takes
            // effect at the next per-frame call without a new Collect.
            m->EnableKeyword(PlaneKey);
            m->SetVector(DissolveMaskPositionId(), Point4(position));
            m->SetVector(DissolveMaskNormalId(), Point4(normal));
        }
}

void CutY::Data::Set() {
    for (auto& rec : mats) rec->Set();
}

void CutY::Data::Restore() {
    for (auto& rec : mats) rec->Restore();
}

void CutY::Data::Free() {
    Buff<Mat>::Free(mats);
    mats.clear();
    renderer.reset();
}

// ---- CutY

int32_t CutY::CutYId() {
    static const int32_t id = engine::Shader::PropertyToID("_CutY");
    return id;
}
int32_t CutY::DissolveMaskPositionId() {
    static const int32_t id = engine::Shader::PropertyToID("_DissolveMaskPosition");
    return id;
}
int32_t CutY::DissolveMaskNormalId() {
    static const int32_t id = engine::Shader::PropertyToID("_DissolveMaskNormal");
    return id;
}

void CutY::FreeRecords() {
    Buff<Data>::Free(mDatas);
    mDatas.clear();
}

void CutY::Collect() {
    FreeRecords();
    Renderers.clear();
    GetComponentsInChildren(Renderers, true);
    for (engine::Renderer* r : Renderers) {
        Buff<Data>::Ptr d = Buff<Data>::Get();
        d->Reset(r);
        mDatas.push_back(std::move(d));
    }
    Renderers.clear();
}

void CutY::Set() {
    for (auto& d : mDatas) d->Set();
}

void CutY::Restore() {
    for (auto& d : mDatas) d->Restore();
}

void CutY::UpdateCutY() {
    for (auto& d : mDatas)
        if (d->isShown()) d->UpdateY(cutY);
}

void CutY::UpdatePlane() {
    engine::Transform* t = plane.get();
    if (mDatas.empty() || !t) return;
    const engine::Vector3 p = t->position(), n = t->up();
    for (auto& d : mDatas)
        if (d->isShown()) d->UpdatePlane(p, n);
}

void CutY::OnEnable() {
    CustomMonoUpdate::OnEnable();
    // Collect switches the materials while recording them, so Set is needed just for records kept
    // from an earlier enable. An object that had no renderers is searched again on its next
    // enable.
    if (!mDatas.empty())
        Set();
    else
        Collect();
    if (isPlane) {
        UpdatePlane();
    } else {
        // Noting the height here keeps the next CustomUpdate from pushing the same value a second
        // time.
        last_cutY = cutY;
        UpdateCutY();
    }
}

void CutY::CustomUpdate() {
    if (isPlane) {
        // The transform can move or turn without a field here changing, so plane mode has no
        // change test and pushes on each call.
        UpdatePlane();
    } else if (cutY != last_cutY) {
        last_cutY = cutY;
        UpdateCutY();
    }
}

void CutY::OnDisable() {
    CustomMonoUpdate::OnDisable();
    // The records survive with both shaders, which lets the next OnEnable return to the cut
    // variants without a search.
    Restore();
}

void CutY::OnDestroy() {
    FreeRecords();
}

// ---- CutPlane

int32_t CutPlane::PositionGlobalId() {
    static const int32_t id = engine::Shader::PropertyToID("_DissolveMaskPosition_Global");
    return id;
}
int32_t CutPlane::NormalGlobalId() {
    static const int32_t id = engine::Shader::PropertyToID("_DissolveMaskNormal_Global");
    return id;
}

void CutPlane::UpdateGlobalVector() {
    engine::Transform* t = transform();
    engine::Shader::SetGlobalVector(PositionGlobalId(), Point4(t->position()));
    engine::Shader::SetGlobalVector(NormalGlobalId(), Point4(t->up()));
}

void CutPlane::OnEnable() {
    CustomMonoUpdate::OnEnable();
    engine::Shader::EnableKeyword(Enable_Key);
    // Written on enable so the plane is current even with isRealTime off; later moves then need a
    // call to UpdateGlobalVector.
    UpdateGlobalVector();
}

void CutPlane::CustomUpdate() {
    if (isRealTime) UpdateGlobalVector();
}

// One global keyword for every cut plane: disabling any of them turns it off.
void CutPlane::OnDisable() {
    CustomMonoUpdate::OnDisable();
    engine::Shader::DisableKeyword(Enable_Key);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCutY) {
    using BF::CutPlane;
    using BF::CutY;
    engine::ComponentClass<CutY>(m, "BF.CutY")
        .Base<engine::Behaviour>()
        .Field("cutY", &CutY::cutY)
        .Field("plane", &CutY::plane)
        .Field("isPlane", &CutY::isPlane)
        .Method("SetCutYValue", &CutY::SetCutYValue)
        .Method("Collect", &CutY::Collect);
    engine::ComponentClass<CutPlane>(m, "BF.CutPlane")
        .Base<engine::Behaviour>()
        .Field("isRealTime", &CutPlane::isRealTime)
        .Method("UpdateGlobalVector", &CutPlane::UpdateGlobalVector);
}
