/*
 * Keeps a graphic registered with its canvas, collects its changes as dirty flags, and turns them
 * into a mesh and material on its canvas renderer. Setters and engine messages raise flags and
 * queue the graphic; the canvas update later calls Rebuild, which clears each flag and does the
 * matching work. Callbacks, mesh modifiers and material modifiers are outside code that may throw
 * or destroy the graphic, so exceptions are reported here and liveness is checked again after most
 * such calls. The mesh effects at the end plug into that path as modifiers and only ask for a new
 * mesh when they change.
 */
#include "engine/ui/canvas/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Report.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace engine {

// Stays empty until the layout system fills it; SetLayoutDirty then skips it and still raises the
// callbacks.
std::function<void(RectTransform*)> Graphic::markLayoutForRebuild;

namespace {
enum { kLayout = 0, kVertices = 1, kMaterial = 2 };

bool FiniteRect(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}
}  // namespace

// [SECTION] state -----------------------------------------------------------------

Material* Graphic::defaultGraphicMaterial() {
    // The handle turns null when its material is destroyed, and the next call then makes a new
    // one.
    static Handle<Material> material;
    if (!material) {
        material = Handle<Material>(Material::Create(Shader::Find("UI/Default"), "Default UI Material"));
    }
    return material.get();
}

Material* Graphic::defaultSplitAlphaMaterial() {
    static Handle<Material> material;
    if (!material) {
        material = Handle<Material>(
            Material::Create(Shader::Find("UI/Default Split Alpha"), "Default UI Split Alpha Material"));
    }
    return material.get();
}

void Graphic::color(Color c) {
    if (c == m_Color) return;
    m_Color = c;
    SetVerticesDirty();
}

void Graphic::raycastTarget(bool v) { m_RaycastTarget = v; }

Material* Graphic::material() const {
    // A destroyed material leaves the handle null, so the graphic falls back to the default one.
    if (Material* m = m_Material.get()) return m;
    return defaultMaterial();
}

void Graphic::material(Material* m) {
    if (m_Material.get() == m) return;
    m_Material = Handle<Material>(m);
    SetMaterialDirty();
}

Material* Graphic::materialForRendering() const {
    Material* m = material();
    // Walked in place (no list is made for each rebuild); the size is read
    // at every step, so a modifier that adds a component does no harm.
    const std::vector<Component*>& all = sceneObject()->components();
    for (size_t i = 0; i < all.size(); ++i) {
        auto* mod = dynamic_cast<IMaterialModifier*>(all[i]);
        if (!mod) continue;
        // The graphic can be a modifier itself (MaskableGraphic is one) and takes part even while
        // disabled; other disabled behaviours are passed over. A modifier that is no Behaviour has
        // no enabled state and is used.
        if (auto* b = dynamic_cast<Behaviour*>(mod); b && b != this && !b->isActiveAndEnabled()) continue;
        try {
            // If this throws, m keeps the material from the step before and the chain goes on from
            // there.
            m = mod->GetModifiedMaterial(m);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    return m;
}

Texture* Graphic::mainTexture() const { return Texture2D::whiteTexture(); }

int32_t Graphic::depth() const {
    CanvasRenderer* cr = renderer_.get();
    return cr ? cr->absoluteDepth() : -1;
}

Canvas* Graphic::canvas() const {
    // canvas_ is set only while registered. A disabled graphic has none, so its canvas is looked
    // up from the hierarchy at each call.
    if (Canvas* c = canvas_.get()) return c;
    return Canvas::FindFor(transform());
}

CanvasRenderer* Graphic::canvasRenderer() const {
    if (CanvasRenderer* cr = renderer_.get()) return cr;
    // Looked up once and cached in a mutable handle. This can add a component to the object even
    // though the method is const.
    CanvasRenderer* cr = sceneObject()->GetComponent<CanvasRenderer>();
    if (!cr) cr = sceneObject()->AddComponent<CanvasRenderer>();
    renderer_ = Handle<CanvasRenderer>(cr);
    return cr;
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

// [SECTION] dirty marks -------------------------------------------------------------

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

void Graphic::SetLayoutDirty() {
    if (!isActiveAndEnabled()) return;
    if (markLayoutForRebuild) {
        // A failing layout hook is reported and must not keep the callbacks below from running.
        try {
            markLayoutForRebuild(rectTransform());
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    RaiseCallbacks(kLayout);
}

void Graphic::SetVerticesDirty() {
    if (!isActiveAndEnabled()) return;
    // The flag tells Rebuild which part to redo, while the queue only says that this graphic needs
    // one. Marks on an inactive graphic are dropped, which loses nothing because OnEnable marks
    // everything again.
    m_VertsDirty = true;
    QueueRebuild();
    RaiseCallbacks(kVertices);
}

void Graphic::SetMaterialDirty() {
    if (!isActiveAndEnabled()) return;
    m_MaterialDirty = true;
    QueueRebuild();
    RaiseCallbacks(kMaterial);
}

// Passed twice: as the element to rebuild and as the owner whose end also ends the queue entry.
void Graphic::QueueRebuild() { CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this, this); }

uint32_t Graphic::RegisterDirtyLayoutCallback(DirtyCallback cb) {
    // The three kinds share one counter, which is why UnregisterDirtyCallback needs only the id.
    // The first id is 1.
    callbacks_.push_back({++nextCallback_, kLayout, std::move(cb)});
    return nextCallback_;
}
uint32_t Graphic::RegisterDirtyVerticesCallback(DirtyCallback cb) {
    callbacks_.push_back({++nextCallback_, kVertices, std::move(cb)});
    return nextCallback_;
}
uint32_t Graphic::RegisterDirtyMaterialCallback(DirtyCallback cb) {
    callbacks_.push_back({++nextCallback_, kMaterial, std::move(cb)});
    return nextCallback_;
}
void Graphic::UnregisterDirtyCallback(uint32_t id) {
    std::erase_if(callbacks_, [id](const Callback& c) { return c.id == id; });
}

void Graphic::RaiseCallbacks(int kind) {
    if (callbacks_.empty()) return;
    // A callback may add or remove callbacks, or destroy the graphic.
    std::vector<uint32_t> ids;
    // Only ids are collected, so a callback added during this round waits for the next one, and
    // one removed meanwhile is no longer found and is skipped.
    for (const auto& c : callbacks_)
        if (c.kind == kind) ids.push_back(c.id);
    Handle<Graphic> self(this);
    for (uint32_t id : ids) {
        // Must come before callbacks_ is touched again, since the last callback may have destroyed
        // this graphic.
        if (!self) return;
        auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [id](const Callback& c) { return c.id == id; });
        if (it == callbacks_.end()) continue;
        // Run from a copy: a callback that unregisters itself erases its entry, and one that
        // registers another may move the vector's storage.
        DirtyCallback fn = it->fn;
        try {
            if (fn) fn();
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
}

// [SECTION] rebuild -----------------------------------------------------------------

void Graphic::Rebuild(CanvasUpdate update) {
    // The update calls this for LatePreRender too; the whole work is done in the PreRender pass.
    if (update != CanvasUpdate::PreRender) return;
    if (!isActiveAndEnabled()) return;
    // Only the first rebuild adds it to the draw order; later ones change
    // its vertices, which are read as they are when drawn.
    if (!updated_)
        if (Canvas* c = canvas_.get()) c->MarkOrderDirty();
    updated_ = true;
    if (m_VertsDirty) {
        // Cleared before the work, so that a mark raised while the mesh is being built is not
        // wiped out afterwards.
        m_VertsDirty = false;
        UpdateGeometry();
    }
    // Building the mesh runs modifiers, which may have destroyed this graphic.
    if (!engine::IsAlive(this)) return;
    if (m_MaterialDirty) {
        m_MaterialDirty = false;
        UpdateMaterial();
    }
}

void Graphic::BuildMesh(VertexHelper& vh) {
    // Works in four steps: check the rect, let OnPopulateMesh fill the helper, run the modifiers,
    // check the points. A bad rect or point leaves the helper empty, so bad numbers do not reach
    // the renderer. Without a RectTransform the rect check is skipped.
    vh.Clear();
    RectTransform* rt = rectTransform();
    if (rt && !FiniteRect(rt->rect())) {
        if (!badRectReported_)
            ReportError("Graphic '{0}': its rect is not a finite number; nothing is drawn", name());
        // Shared with the check of the finished mesh below: once either problem is reported, later
        // ones of both kinds stay silent for this graphic.
        badRectReported_ = true;
        return;
    }
    Handle<Graphic> self(this);
    try {
        OnPopulateMesh(vh);
    } catch (...) {
        ReportException(std::current_exception());
        // A throw may leave half a mesh behind. The modifiers still run, on an empty helper.
        vh.Clear();
    }
    if (!self) return;
    std::vector<IMeshModifier*> mods;
    sceneObject()->GetComponents(mods);
    std::vector<Handle<Component>> owners;
    // The handles are taken before the first modifier runs, because a bare IMeshModifier pointer
    // cannot tell whether its component still exists.
    for (IMeshModifier* m : mods) owners.emplace_back(dynamic_cast<Component*>(m));
    for (size_t i = 0; i < mods.size(); ++i) {
        Component* c = owners[i].get();
        if (!c) continue;  // destroyed by an earlier modifier
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
        try {
            // If this throws, whatever it had already changed in vh stays, and the next modifier
            // works on that.
            mods[i]->ModifyMesh(vh);
        } catch (...) {
            ReportException(std::current_exception());
        }
        if (!self) return;
    }
    // Modifiers can move points too, so this check comes last. One bad point drops the whole mesh,
    // not just its triangle.
    for (const UIVertex& v : vh.vertices()) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
            if (!badRectReported_) ReportError("Graphic '{0}': its mesh has a point that is not finite; nothing is drawn", name());
            badRectReported_ = true;
            vh.Clear();
            break;
        }
    }
}

void Graphic::UpdateGeometry() {
    // One buffer serves all graphics; BuildMesh clears it first, so nothing of the previous
    // graphic is left in it.
    static VertexHelper scratch;  // rebuilds never nest
    BuildMesh(scratch);
    // BuildMesh returns early when the graphic was destroyed on the way; asking for its renderer
    // then would be wrong.
    if (!engine::IsAlive(this)) return;
    canvasRenderer()->SetMesh(scratch);
}

void Graphic::UpdateMaterial() {
    CanvasRenderer* cr = canvasRenderer();
    // One material slot is set up before slot 0 is filled.
    cr->materialCount(1);
    cr->SetMaterial(materialForRendering(), 0);
    cr->SetTexture(mainTexture());
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    Rect r = GetPixelAdjustedRect();
    Color32 c(m_Color);
    vh.Clear();
    // Corners go bottom left, top left, top right, bottom right, and the two triangles share the
    // diagonal from 0 to 2. The texture coordinates run from 0 to 1 over the rect, whatever its
    // size.
    vh.AddVert({r.xMin(), r.yMin(), 0}, c, {0, 0});
    vh.AddVert({r.xMin(), r.yMax(), 0}, c, {0, 1});
    vh.AddVert({r.xMax(), r.yMax(), 0}, c, {1, 1});
    vh.AddVert({r.xMax(), r.yMin(), 0}, c, {1, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

Rect Graphic::GetPixelAdjustedRect() const {
    RectTransform* rt = rectTransform();
    if (!rt) return Rect();
    Canvas* c = canvas();
    // Snapping needs a pixel-perfect canvas that is not in world space and has a scale factor
    // other than 0.
    if (!c || c->renderMode() == RenderMode::WorldSpace || c->scaleFactor() == 0.0f || !c->pixelPerfect())
        return rt->rect();
    return RectTransformUtility::PixelAdjustRect(rt, c);
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point) const {
    Canvas* c = canvas();
    if (!c || !c->pixelPerfect() || c->renderMode() == RenderMode::WorldSpace) return point;
    return RectTransformUtility::PixelAdjustPoint(point, transform(), c);
}

bool Graphic::Raycast(Vector2 sp, const Camera* eventCamera) {
    // Walks from this object up through its parents and stops at the first filter that refuses.
    // Neither the rect nor m_RaycastTarget is tested here.
    if (!isActiveAndEnabled()) return false;
    bool ignoreParentGroups = false;
    for (Transform* t = transform(); t; t = t->parent()) {
        SceneObject* go = t->sceneObject();
        bool continueTraversal = true;
        std::vector<ICanvasRaycastFilter*> filters;
        go->GetComponents(filters);
        for (ICanvasRaycastFilter* f : filters) {
            auto* b = dynamic_cast<Behaviour*>(f);
            if (b && !b->isActiveAndEnabled()) continue;
            if (auto* g = dynamic_cast<CanvasGroup*>(f)) {
                // The group that sets ignoreParentGroups is still asked itself; only groups met
                // after it are passed over. Filters of other kinds further up keep their say.
                if (ignoreParentGroups) continue;
                if (g->ignoreParentGroups()) ignoreParentGroups = true;
            }
            if (!f->IsRaycastLocationValid(sp, eventCamera)) return false;
        }
        // Tested after the object's own filters, so those on a canvas that overrides sorting still
        // count, while its parents do not.
        if (Canvas* c = go->GetComponent<Canvas>(); c && c->isActiveAndEnabled() && c->overrideSorting())
            continueTraversal = false;
        if (!continueTraversal) break;
    }
    return true;
}

// [SECTION] registration --------------------------------------------------------------

void Graphic::Register() {
    Canvas* c = Canvas::FindFor(transform());
    // Comes before the comparison, because a move among siblings changes the draw order even when
    // the canvas stays the same.
    if (c) c->MarkOrderDirty();  // moved within it or added to it
    if (c == canvas_.get()) return;
    // Leaves the old canvas first, which marks that canvas's order as well, so the graphic is
    // listed in one canvas at a time. With no canvas above, canvas_ ends up empty.
    Unregister();
    canvas_ = Handle<Canvas>(c);
    if (c) c->graphics_.emplace_back(this);
}

void Graphic::Unregister() {
    // A repeated call finds canvas_ empty and does nothing, so OnDestroy may follow OnDisable. If
    // the canvas itself is gone, only the handle is reset.
    if (Canvas* c = canvas_.get()) {
        c->MarkOrderDirty();
        auto& l = c->graphics_;
        for (auto it = l.begin(); it != l.end(); ++it)
            if (it->get() == this) {
                l.erase(it);
                break;
            }
    }
    canvas_ = {};
}

void Graphic::OnEnable() {
    canvasRenderer();
    // Makes the first Rebuild after enabling mark the draw order again.
    updated_ = false;
    Register();
    SetAllDirty();
}

void Graphic::OnDisable() {
    Unregister();
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (CanvasRenderer* cr = renderer_.get()) {
        cr->Clear();
        // depth() reads this through the renderer, and -1 means not drawn.
        cr->depth_ = -1;
    }
    updated_ = false;
    // With the queue entry gone, a flag left standing would have no rebuild to clear it; OnEnable
    // raises them anew.
    m_VertsDirty = m_MaterialDirty = false;
}

void Graphic::OnDestroy() {
    Unregister();
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
}

const MessageTable* Graphic::messageTable() const {
    // Built once on first use and extends the table of Behaviour, so the messages handled there
    // keep working.
    static const MessageTable table = MessageTable::Builder<Graphic>(Behaviour::messageTable())
                                          .Add(messages::OnTransformParentChanged.text(), &Graphic::OnTransformParentChanged)
                                          .Add(messages::OnBeforeTransformParentChanged.text(),
                                               &Graphic::OnBeforeTransformParentChanged)
                                          .Add(messages::OnRectTransformDimensionsChange.text(),
                                               &Graphic::OnRectTransformDimensionsChange)
                                          .Add(kCanvasHierarchyChanged, &Graphic::OnCanvasHierarchyChanged)
                                          .Build();
    return &table;
}

void Graphic::OnBeforeTransformParentChanged() {}

void Graphic::OnTransformParentChanged() {
    if (!isActiveAndEnabled()) return;
    Register();
    // Everything is marked even if the canvas is the same, unlike in OnCanvasHierarchyChanged,
    // which marks only when the canvas differs.
    SetAllDirty();
}

void Graphic::OnCanvasHierarchyChanged() {
    if (!isActiveAndEnabled()) return;
    Canvas* before = canvas_.get();
    Register();
    if (canvas_.get() != before) SetAllDirty();
}

void Graphic::OnRectTransformDimensionsChange() {
    if (!isActiveAndEnabled()) return;
    // A new size changes the mesh and the layout but not the material, so that flag is left alone.
    SetVerticesDirty();
    SetLayoutDirty();
}

// [SECTION] maskable graphics and mesh effects -----------------------------------------

void MaskableGraphic::maskable(bool v) {
    if (v == m_Maskable) return;
    m_Maskable = v;
    // canvas() may find a canvas even while this graphic is disabled; the material mark below is
    // then dropped.
    if (Canvas* c = canvas()) c->MarkOrderDirty();
    SetMaterialDirty();
}

void MaskableGraphic::Cull(bool cull) {
    culled_ = cull;
    if (CanvasRenderer* cr = canvasRenderer()) cr->cull(cull);
}

Graphic* BaseMeshEffect::graphic() const { return sceneObject()->GetComponent<Graphic>(); }

void BaseMeshEffect::OnEnable() {
    // Modifiers run only while a mesh is built, so turning an effect on or off shows only after a
    // new build.
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}
void BaseMeshEffect::OnDisable() {
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}

namespace {
void Dirty(BaseMeshEffect* e) {
    if (Graphic* g = e->graphic()) g->SetVerticesDirty();
}
bool FiniteV(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

void Shadow::effectColor(Color c) {
    m_EffectColor = c;
    Dirty(this);
}
void Shadow::effectDistance(Vector2 d) {
    // One non-finite offset would spread to the shadow vertices, and BuildMesh would then drop the
    // whole mesh. The clamp below would not catch NaN.
    if (!FiniteV(d)) {
        ReportError("Shadow '{0}': effect distance ({1}, {2}) is not finite; refused", name(), d.x, d.y);
        return;
    }
    // Kept within the engine's range for effect distances.
    d.x = std::clamp(d.x, -600.0f, 600.0f);
    d.y = std::clamp(d.y, -600.0f, 600.0f);
    m_EffectDistance = d;
    Dirty(this);
}
void Shadow::useGraphicAlpha(bool v) {
    m_UseGraphicAlpha = v;
    Dirty(this);
}

void Shadow::ApplyShadow(std::vector<UIVertex>& verts, Color32 color, int32_t start, int32_t end, float x, float y) {
    // Reserved up front so that the loop below does not reallocate while it appends.
    verts.reserve(verts.size() + size_t(end - start));
    for (int32_t i = start; i < end; ++i) {
        UIVertex v = verts[size_t(i)];
        // The untouched vertex goes to the end and the shadow takes its old place. Earlier
        // vertices draw first, so the shadow lies behind.
        verts.push_back(v);
        v.position.x += x;
        v.position.y += y;
        Color32 c = color;
        // Both alphas are multiplied in the 0 to 255 range: a shadow alpha of 128 over a vertex
        // alpha of 51 gives 128 * 51 / 255 = 25. The slot still holds the original colour here, as
        // it is overwritten only below.
        if (m_UseGraphicAlpha) c.a = uint8_t((int(c.a) * int(verts[size_t(i)].color.a)) / 255);
        v.color = c;
        verts[size_t(i)] = v;
    }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    std::vector<UIVertex> verts;
    vh.GetUIVertexStream(verts);
    // A stream of n vertices becomes 2n, the shadow in the first half and the original in the
    // second.
    ApplyShadow(verts, Color32(m_EffectColor), 0, int32_t(verts.size()), m_EffectDistance.x, m_EffectDistance.y);
    vh.AddUIVertexTriangleStream(verts);
}

void Outline::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    std::vector<UIVertex> verts;
    vh.GetUIVertexStream(verts);
    const Color32 c(m_EffectColor);
    const float x = m_EffectDistance.x, y = m_EffectDistance.y;
    int32_t start = 0, end = int32_t(verts.size());
    ApplyShadow(verts, c, start, end, x, y);
    // ApplyShadow has moved the originals to the end, so the next pass must start there; starting
    // at 0 would shadow the shadow. With 6 vertices the passes start at 0, 6, 12 and 18, and the
    // final 30 hold four shadows followed by the original.
    start = end, end = int32_t(verts.size());
    ApplyShadow(verts, c, start, end, x, -y);
    start = end, end = int32_t(verts.size());
    ApplyShadow(verts, c, start, end, -x, y);
    start = end, end = int32_t(verts.size());
    ApplyShadow(verts, c, start, end, -x, -y);
    vh.AddUIVertexTriangleStream(verts);
}

}  // namespace engine
