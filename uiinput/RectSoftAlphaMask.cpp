/*
 * Clips the graphics below an object to its world rectangle with soft borders, by giving them
 * variant materials that carry the rectangle as shader values. Bind attaches a GraphicMaterial to
 * each graphic and points it at this mask. GetDefaultMaterial makes or finds the variant for a
 * base material and key, and Compute works out the rectangle, cut by the parent masks.
 * CustomLateUpdate sends new values when isForceUpdate is set or the transform reports a change.
 * Variants are held twice, in the lookup map and in currents, and both must stay in step.
 */
#include "uiinput/RectSoftAlphaMask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/objects/Message.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"
#include "uiinput/GraphicMaterial.h"
#include "uiinput/SoftMaskWalk.h"

namespace BF {

namespace softmask {
std::vector<engine::Transform*>& WalkStack() {
    // One shared stack, built on first use; its capacity survives between walks, so repeated walks
    // need not allocate again.
    static std::vector<engine::Transform*> stack;
    return stack;
}
}  // namespace softmask

namespace {
// Mask chains deeper than this (or looping back) stop intersecting.
constexpr int kMaxChain = 256;

float Edge(float e) noexcept {
    return e > 0 && std::isfinite(e) ? e : 0.0f;
}

// The variant shader's name: the base's shader name, the key, " Soft Mask".
std::string VariantName(const engine::Material* base, const char* key) {
    const engine::Shader* s = base->shader();
    std::string name = s ? s->name() : base->shaderName();
    if (key) name += key;
    name += " Soft Mask";
    return name;
}
}  // namespace

// 32-bit FNV-1a; the unsigned multiplication wraps by design. An empty key returns the start value
// and not 0, so it stays distinct from the null key, for which MaterialKey uses 0.
uint32_t RectSoftAlphaMask::KeyHash(std::string_view key) noexcept {
    uint32_t h = 2166136261u;
    for (unsigned char c : key) h = (h ^ c) * 16777619u;
    return h;
}

uint64_t RectSoftAlphaMask::MaterialKey(int32_t baseInstanceId, const char* key) noexcept {
    return MaterialKey(baseInstanceId, key ? KeyHash(key) : 0u);
}

void RectSoftAlphaMask::Awake() {
    if (!rectTransform_) rectTransform_ = dynamic_cast<engine::RectTransform*>(transform());
}

void RectSoftAlphaMask::OnEnable() {
    CustomMonoLateUpdate::OnEnable();
    Bind(true);
}

void RectSoftAlphaMask::OnDisable() {
    CustomMonoLateUpdate::OnDisable();
    // The graphics below fall back to their plain or grey material.
    softmask::Walk(transform(), [](engine::SceneObject* go) {
        if (auto* gm = go->GetComponent<GraphicMaterial>()) gm->SetMaterialDirty();
        return true;
    });
}

void RectSoftAlphaMask::OnDestroy() {
    // The variants were created here and belong to this mask, so they are destroyed with it;
    // handles whose material is already gone are skipped.
    for (auto& h : currents)
        if (engine::Material* m = h.get()) engine::Object::DestroyImmediate(m);
    currents.clear();
    BaseMaterialToSoftMaterial.clear();
}

const engine::MessageTable* RectSoftAlphaMask::messageTable() const {
    static const engine::MessageTable table =
        engine::MessageTable::Builder<RectSoftAlphaMask>(CustomMonoLateUpdate::messageTable())
            .Add(engine::messages::OnTransformParentChanged.text(),
                 &RectSoftAlphaMask::OnTransformParentChanged)
            .Add(engine::messages::OnRectTransformDimensionsChange.text(),
                 &RectSoftAlphaMask::OnRectTransformDimensionsChange)
            .Build();
    return &table;
}

// A move or a new size changes no graphic's material, only the values (which
// the forced send delivers): graphics already bound here are not rebuilt.
void RectSoftAlphaMask::OnTransformParentChanged() {
    if (isActiveAndEnabled()) Bind(false);
}

void RectSoftAlphaMask::OnRectTransformDimensionsChange() {
    if (isActiveAndEnabled()) Bind(false);
}

void RectSoftAlphaMask::Set() {
    Bind(true);
}

// With all set, each graphic found is marked for a new material; otherwise only those not yet
// bound to this mask. In both cases the next late update is forced to send the values.
void RectSoftAlphaMask::Bind(bool all) {
    isForceUpdate = true;
    if (!parentMask) {
        // The search starts at the parent object, since starting here would find this mask itself.
        if (engine::Transform* p = transform()->parent())
            parentMask = p->sceneObject()->GetComponentInParent<RectSoftAlphaMask>(true);
    }
    engine::SceneObject* own = sceneObject();
    softmask::Walk(transform(), [&](engine::SceneObject* go) {
        if (go == own) return true;
        // One pass over the object's components.
        bool descend = true, graphic = false;
        GraphicMaterial* gm = nullptr;
        for (engine::Component* c : go->components()) {
            if (dynamic_cast<engine::Graphic*>(c)) {
                graphic = true;
            } else if (auto* m = dynamic_cast<GraphicMaterial*>(c)) {
                if (!gm) gm = m;
            } else if (auto* inner = dynamic_cast<RectSoftAlphaMask*>(c); inner && inner->enabled()) {
                descend = false;  // a nearer enabled mask binds its own subtree
            }
        }
        // Tested after the component loop, so a graphic sitting on the same object as a nearer
        // mask is still bound to this one; only the children are left to the nearer mask.
        if (!graphic) return descend;
        // Added after the loop has ended, because adding a component during it would change the
        // list being iterated.
        if (!gm) gm = go->AddComponent<GraphicMaterial>();
        if (gm && (all || gm->mask.get() != this)) {
            gm->mask = this;
            gm->SetMaterialDirty();
        }
        return descend;
    });
}

void RectSoftAlphaMask::Compute(int depth) {
    const int32_t frame = engine::Time::frameCount();
    if (last_update_frameCount == frame) return;
    // Stamped before the parent is asked, so a chain that loops back returns at once on the second
    // visit. Later calls in the same frame reuse this result, so a move made after the first call
    // shows only from the next frame's computation.
    last_update_frameCount = frame;
    engine::RectTransform* rt = rectTransform_.get();
    if (!rt) rt = dynamic_cast<engine::RectTransform*>(transform());
    engine::Rect local;
    if (rt) {
        const auto corners = engine::GetWorldCorners(rt);
        xMin = xMax = corners[0].x;
        yMin = yMax = corners[0].y;
        // Takes the bounds of all four corners, so a rotated rectangle is clipped by its
        // axis-aligned box.
        for (const auto& c : corners) {
            xMin = std::min(xMin, c.x), xMax = std::max(xMax, c.x);
            yMin = std::min(yMin, c.y), yMax = std::max(yMax, c.y);
        }
        local = rt->rect();
    } else {
        xMin = xMax = yMin = yMax = 0;
    }
    float cx0 = xMin, cy0 = yMin, cx1 = xMax, cy1 = yMax;
    RectSoftAlphaMask* parent = parentMask.get();
    if (parent && parent != this && parent->enabled() && depth < kMaxChain) {
        parent->Compute(depth + 1);
        // Intersects with the parent's already clipped rectangle: 0 to 100 against 40 to 200
        // leaves 40 to 100. Disjoint rectangles leave the minimum above the maximum.
        cx0 = std::max(cx0, parent->maskRectMin.x), cy0 = std::max(cy0, parent->maskRectMin.y);
        cx1 = std::min(cx1, parent->maskRectMax.x), cy1 = std::min(cy1, parent->maskRectMax.y);
    }
    // A local size of 0 (or no number) gives scale 0: its clip is empty anyway.
    auto scale = [](float clip, float size) {
        const float s = std::max(0.0f, clip) / std::fabs(size);
        return std::isfinite(s) ? s : 0.0f;
    };
    // Converts edge widths from local to world units, shrinking them as the parent cuts the clip.
    // A local width of 100 clipped to 50 world units gives 0.5, so an edge of 10 becomes 5.
    const float sx = scale(cx1 - cx0, local.width), sy = scale(cy1 - cy0, local.height);
    softEdge = {Edge(SoftEdge.x) * sx, Edge(SoftEdge.y) * sy, Edge(SoftEdge.z) * sx, Edge(SoftEdge.w) * sy};
    maskRectMin = {cx0, cy0};
    maskRectMax = {cx1, cy1};
    const bool finite = std::isfinite(cx0) && std::isfinite(cy0) && std::isfinite(cx1) &&
                        std::isfinite(cy1) && std::isfinite(softEdge.x) && std::isfinite(softEdge.y) &&
                        std::isfinite(softEdge.z) && std::isfinite(softEdge.w);
    if (!finite) {
        // A placement that is no number clips everything: an inverted, hard rectangle.
        maskRectMin = {1, 1};
        maskRectMax = {0, 0};
        softEdge = {0, 0, 0, 0};
    }
}

void RectSoftAlphaMask::Send(engine::Material* mat) const {
    mat->SetVector("_Min", {maskRectMin.x, maskRectMin.y, 0, 0});
    mat->SetVector("_Max", {maskRectMax.x, maskRectMax.y, 0, 0});
    mat->SetVector("_SoftEdge", softEdge);
    // Looked up first: enabling an enabled keyword would still allocate.
    const bool on = mat->IsKeywordEnabled("_OpenSoft");
    if (isOpenSoft && !on)
        mat->EnableKeyword("_OpenSoft");
    else if (!isOpenSoft && on)
        mat->DisableKeyword("_OpenSoft");
}

void RectSoftAlphaMask::UpdateMaterials() {
    // Computed once, then the same values go to every variant that is still alive.
    Compute(0);
    for (auto& h : currents)
        if (engine::Material* m = h.get()) Send(m);
}

void RectSoftAlphaMask::UpdateMaterial(engine::Material* mat) {
    if (!engine::IsAlive(mat)) return;
    Compute(0);
    Send(mat);
}

// Returns the cached variant for this base and key, or makes one. If no variant shader is found
// the base itself is returned and nothing is cached, so the next request searches again.
engine::Material* RectSoftAlphaMask::GetDefaultMaterial(engine::Material* baseMaterial, const char* key) {
    if (!engine::IsAlive(baseMaterial)) return baseMaterial;
    const uint64_t k = MaterialKey(baseMaterial->GetInstanceID(), key);
    if (auto it = BaseMaterialToSoftMaterial.find(k); it != BaseMaterialToSoftMaterial.end()) {
        if (engine::Material* m = it->second.get()) {
            UpdateMaterial(m);
            return m;
        }
        BaseMaterialToSoftMaterial.erase(it);  // destroyed by someone else: made again
    }
    DropOrphans();
    const std::string name = VariantName(baseMaterial, key);
    engine::Shader* shader = ShaderLoad::Find(name);
    if (!shader) return baseMaterial;
    engine::Material* made = engine::Material::Create(baseMaterial);
    // Read from the base and put back after the shader is assigned; a negative value means the
    // base has no queue of its own, and the variant then follows its shader.
    const int32_t queue = baseMaterial->rawRenderQueue();
    made->shader(shader);
    if (queue >= 0) made->renderQueue(queue);
    made->name(baseMaterial->name() + (key ? key : "") + " Soft Mask");
    BaseMaterialToSoftMaterial[k] = made;
    currents.emplace_back(made);
    isForceUpdate = true;
    UpdateMaterial(made);
    return made;
}

// Variants whose base material is gone can never be asked for again (ids
// are not reused while the bases are replaced): they are destroyed, so an
// effect making a fresh material at each application leaves no trail.
void RectSoftAlphaMask::DropOrphans() {
    bool dropped = false;
    for (auto it = BaseMaterialToSoftMaterial.begin(); it != BaseMaterialToSoftMaterial.end();) {
        // The upper half of the map key is the base's instance id. Going through uint32_t restores
        // negative ids: 0xFFFFFFF4 becomes -12.
        if (engine::Object::FindByInstanceID(int32_t(uint32_t(it->first >> 32)))) {
            ++it;
            continue;
        }
        if (engine::Material* m = it->second.get()) engine::Object::Destroy(m);
        it = BaseMaterialToSoftMaterial.erase(it);
        dropped = true;
    }
    if (!dropped) return;
    // Runs after the map has been pruned and keeps only materials the map still holds. Checking
    // for null alone would not do, as a handle may still resolve right after Destroy.
    std::erase_if(currents, [this](const engine::Handle<engine::Material>& h) {
        engine::Material* m = h.get();
        if (!m) return true;
        for (const auto& [k, v] : BaseMaterialToSoftMaterial)
            if (v.get() == m) return false;
        return true;
    });
}

void RectSoftAlphaMask::GetMaskRect(engine::Rect& rect) {
    Compute(0);
    rect = engine::Rect::MinMaxRect(maskRectMin.x, maskRectMin.y, maskRectMax.x, maskRectMax.y);
}

// Works in the transform's own space and ignores parent masks, unlike GetMaskRect, which gives the
// clipped world rectangle. Returns an empty rectangle while no RectTransform is cached.
engine::Rect RectSoftAlphaMask::MaskRect() const {
    engine::RectTransform* rt = rectTransform_.get();
    if (!rt) return {};
    const engine::Rect r = rt->rect();
    return engine::Rect::MinMaxRect(r.xMin() - SoftEdge.x, r.yMin() - SoftEdge.y, r.xMax() - SoftEdge.z,
                                    r.yMax() - SoftEdge.w);
}

void RectSoftAlphaMask::CustomLateUpdate() {
    engine::Transform* t = transform();
    if (isForceUpdate) {
        isForceUpdate = false;
        UpdateMaterials();
        // Marked as moved, so the next late update sends once more.
        t->hasChanged(true);
        return;
    }
    engine::Transform* p = t->parent();
    // Looks at this transform and its direct parent, but clears only its own flag; the parent's is
    // left alone.
    if (t->hasChanged() || (p && p->hasChanged())) {
        UpdateMaterials();
        t->hasChanged(false);
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRectSoftAlphaMask) {
    using namespace BF;
    // Only the switch and the edge widths are registered as fields; the rectangle, the variants
    // and the parent link are worked out again at run time.
    engine::ComponentClass<RectSoftAlphaMask>(m, "BF.RectSoftAlphaMask")
        .Base<engine::Behaviour>()
        .Field("isOpenSoft", &RectSoftAlphaMask::isOpenSoft)
        .Field("SoftEdge", &RectSoftAlphaMask::SoftEdge)
        .Method("Set", &RectSoftAlphaMask::Set)
        .Method("SetDirty", &RectSoftAlphaMask::SetDirty)
        .Method("UpdateMaterials", &RectSoftAlphaMask::UpdateMaterials);
}
