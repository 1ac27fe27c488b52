/*
 * Turns the world's cameras, enabled renderers and draw sources into rasteriser calls, once per
 * frame or for a single camera. For each camera, visible renderers and then sources fill a
 * collector, whose items are sorted, resolved to draw states and drawn; messages to user code run
 * between these steps. Overlay sources follow after all cameras, in screen pixels. The registries,
 * the frame's draw list and the scratch sets are static state, and entry points check the world's
 * epoch before relying on them. Since messages may destroy almost anything, objects are held by
 * handle and checked again after each one.
 */
#include "engine/render/RenderPass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/ScratchVector.h"
#include "engine/objects/Transform.h"
#include "engine/objects/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayer.h"

namespace engine {

// [SECTION] registries -------------------------------------------------------

namespace {

// A renderer stores its own place here as a slot, where 0 means not listed. The order of the list
// carries no meaning, because removal shuffles it; draws are ordered by their sort keys.
struct RendererList {
    std::vector<Handle<Renderer>> list;  // enabled renderers; slot i + 1 is index i
    uint64_t nextRegistration = 0;
};
RendererList& Renderers() {
    static RendererList r;
    return r;
}

// Slots are reused, so a handle is the pair of slot and generation. The generation goes up when a
// source is removed, which makes the old handle stop matching once another source takes the slot.
struct SourceSlot {
    Handle<Component> owner;
    IDrawSource* source = nullptr;
    bool overlay = false;
    bool live = false;
    uint32_t generation = 1;
    uint64_t registration = 0;
};
std::vector<SourceSlot>& Sources() {
    static std::vector<SourceSlot> s;
    return s;
}

// The draw list belongs to one frame number. Starting at -1 makes the first use differ from a
// frame count of 0 or more, so it goes through NewFrame.
struct ListState {
    std::vector<DrawRecord> records;
    int32_t frame = -1;
    // Last frame's records, kept for their strings' room: a steady frame
    // lists its draws without taking memory.
    std::vector<DrawRecord> spare;

    void NewFrame(int32_t now) {
        // Records move to the spare pile and Record takes them back one by one, so the total stays
        // at the busiest frame's count: after 100 draws, a frame of 60 leaves 40 spare, and the
        // next NewFrame makes that 100 again.
        for (DrawRecord& r : records) spare.push_back(std::move(r));
        records.clear();
        frame = now;
    }
};
ListState& List() {
    static ListState l;
    return l;
}

// What the pass keeps belongs to one world: a new one (the world's epoch
// moved on) starts with no draw list, sources or renderers of the old.
void CheckEpoch() {
    // Starts at 0 and is compared only for inequality, so a change of epoch in either direction
    // drops the old state, and repeated calls within one world return at once.
    static uint32_t seen = 0;
    uint32_t now = detail::World::Get().epoch;
    if (now == seen) return;
    seen = now;
    List() = ListState();
    Sources().clear();
    detail::DropGoneRenderers();
}

}  // namespace

namespace detail {

// Counts up before returning, so the first number is 1 and 0 stays free to mean "not set", which
// CollectSources relies on when it fills in registrations.
uint64_t NextRegistration() { return ++Renderers().nextRegistration; }

// Adding twice is harmless: when the slot already points at this very renderer nothing happens. A
// slot left over from elsewhere fails the comparison and is replaced by a new one at the end of
// the list.
void AddRenderer(Renderer* r, uint32_t& slot) {
    auto& list = Renderers().list;
    if (slot != 0 && slot <= list.size() && list[slot - 1].get() == r) return;
    list.emplace_back(r);
    slot = static_cast<uint32_t>(list.size());
}

// Erasing shifts the survivors down, so each one's slot_ has to be rewritten; a stale slot would
// make RemoveRenderer take out somebody else.
void DropGoneRenderers() {
    auto& list = Renderers().list;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Handle<Renderer>& h) { return !h; }), list.end());
    for (size_t i = 0; i < list.size(); ++i) list[i]->slot_ = static_cast<uint32_t>(i + 1);
}

// Removes in constant time by moving the last entry into the gap. With five entries and slot 2,
// index 1 receives the handle from index 4 and that renderer's slot_ goes from 5 to 2. The
// caller's slot ends as 0 on every path, so a second removal does nothing.
void RemoveRenderer(uint32_t& slot) {
    auto& list = Renderers().list;
    if (slot == 0 || slot > list.size()) {
        slot = 0;
        return;
    }
    size_t i = slot - 1;
    if (i + 1 != list.size()) {
        list[i] = list.back();
        // The last entry may be a handle whose renderer is already gone; it is moved all the same,
        // but there is no slot_ to correct.
        if (Renderer* moved = list[i].get()) moved->slot_ = static_cast<uint32_t>(i + 1);
    }
    list.pop_back();
    slot = 0;
}

}  // namespace detail

bool RenderPass::recordDrawList = true;

// Takes the first free slot, or grows the list when all are live. A null source or a dead owner is
// reported and yields an empty handle, which RemoveDrawSource refuses because its slot is 0.
DrawSourceHandle RenderPass::AddDrawSource(Component* owner, IDrawSource* source, bool screenOverlay) {
    CheckEpoch();
    if (!source || !engine::IsAlive(owner)) {
        ReportError("RenderPass.AddDrawSource: the source or its owner is null or destroyed");
        return {};
    }
    // The epoch check above may have emptied this list, so it has to run before a slot is chosen.
    auto& slots = Sources();
    size_t i = 0;
    while (i < slots.size() && slots[i].live) ++i;
    if (i == slots.size()) slots.emplace_back();
    SourceSlot& s = slots[i];
    s.owner = owner;
    s.source = source;
    s.overlay = screenOverlay;
    s.live = true;
    // A fresh registration number is drawn even for a reused slot, so among otherwise equal draws
    // a source added later comes later, whatever slot it landed in.
    s.registration = detail::NextRegistration();
    return {static_cast<uint32_t>(i + 1), s.generation};
}

// Returns false for an empty handle, one out of range, or one whose source was already removed,
// and changes nothing in those cases.
bool RenderPass::RemoveDrawSource(DrawSourceHandle h) {
    auto& slots = Sources();
    if (h.slot == 0 || h.slot > slots.size()) return false;
    SourceSlot& s = slots[h.slot - 1];
    if (!s.live || s.generation != h.generation) return false;
    s = SourceSlot{};
    // Resetting the slot also resets its generation to 1, so the raised value must be written back
    // afterwards; otherwise an old handle could match the next occupant.
    s.generation = h.generation + 1;
    return true;
}

// Reading also turns the page: asked in a frame that has listed nothing yet, it returns an empty
// list rather than last frame's draws. The reference is to live storage that later draws append
// to.
const std::vector<DrawRecord>& RenderPass::drawList() {
    CheckEpoch();
    auto& l = List();
    if (l.frame != Time::frameCount()) l.NewFrame(Time::frameCount());
    return l.records;
}

// Drops sources and the draw list only; the enabled renderers stay listed, since their slot_
// values still point into that list.
void RenderPass::Reset() {
    Sources().clear();
    List() = ListState();
}

// [SECTION] the collector ----------------------------------------------------

DrawItem& DrawGeometry::AddTriangles(const DrawItem& item, std::span<const Vector3> p,
                                     std::span<const Vector2> uv, std::span<const Color> c,
                                     std::span<const uint32_t> idx) {
    // The returned reference points into the items vector, so it holds only until the next item is
    // added.
    DrawItem& d = items.emplace_back(item);
    d.mesh = nullptr;
    // Indices stay relative to the item's own first vertex, because DrawAll copies just this range
    // to the front of its scratch. If four vertices are already stored, firstVertex is 4 and this
    // item's index 0 means positions[4].
    d.firstVertex = static_cast<uint32_t>(positions.size());
    d.vertexCount = static_cast<uint32_t>(p.size());
    d.firstIndex = static_cast<uint32_t>(indices.size());
    d.indexCount = static_cast<uint32_t>(idx.size());
    positions.insert(positions.end(), p.begin(), p.end());
    // Missing uvs and colours are padded, and surplus ones ignored, so the three arrays stay the
    // same length; DrawAll reads them all with the same position index.
    for (size_t i = 0; i < p.size(); ++i) {
        uvs.push_back(i < uv.size() ? uv[i] : Vector2());
        colors.push_back(i < c.size() ? c[i] : Color::white());
    }
    indices.insert(indices.end(), idx.begin(), idx.end());
    return d;
}

void DrawGeometry::Clear() {
    positions.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
    items.clear();
}

DrawItem& DrawCollector::AddMesh(const DrawItem& item) {
    return items.emplace_back(item);
}

void DrawCollector::AddBatch(std::shared_ptr<const DrawBatch> batch) {
    // Empty batches are refused here because DrawAll takes a batch's sort key from its first item
    // without checking that there is one.
    if (batch && !batch->items.empty()) batches.push_back(std::move(batch));
}

void DrawCollector::Clear() {
    DrawGeometry::Clear();
    batches.clear();
}

// [SECTION] messages ---------------------------------------------------------

namespace {

struct Names {
    MessageName preCull = MessageName::Of("OnPreCull");
    MessageName becameVisible = MessageName::Of("OnBecameVisible");
    MessageName becameInvisible = MessageName::Of("OnBecameInvisible");
    MessageName willRender = MessageName::Of("OnWillRenderObject");
    MessageName preRender = MessageName::Of("OnPreRender");
    MessageName renderObject = MessageName::Of("OnRenderObject");
    MessageName postRender = MessageName::Of("OnPostRender");
    MessageName renderImage = MessageName::Of("OnRenderImage");
};
const Names& N() {
    static const Names n;
    return n;
}

// Delivers to a whole scene object, and skips dead or inactive ones. An exception from a receiver
// is reported and swallowed, so one failing script cannot stop the frame.
void Send(SceneObject* go, MessageName name, std::span<const rt::Object> args = {}) {
    if (!engine::IsAlive(go) || !go->activeInHierarchy()) return;
    try {
        go->SendMessage(name, args, SendMessageOptions::DontRequireReceiver);
    } catch (...) {
        ReportException(std::current_exception());
    }
}

bool Answers(const Component* c, MessageName name) { return c->AnswersMessage(name); }

// Calls the handler of this one component directly, where Send addresses the scene object.
// Activity is not checked here; callers ask Usable first.
void CallOn(Component* c, MessageName name, std::span<const rt::Object> args) {
    const MessageTable* t = c->messageTable();
    const MessageTable::Handler* h = t ? t->Find(name) : nullptr;
    if (!h) return;
    try {
        (*h)(*c, args);
    } catch (...) {
        ReportException(std::current_exception());
    }
}

// A component that is no Behaviour has no enabled switch, so an active scene object is enough for
// it. Liveness is tested first because the rest dereferences the component.
bool Usable(const Component* c) {
    if (!engine::IsAlive(c) || !c->sceneObject()->activeInHierarchy()) return false;
    auto* b = dynamic_cast<const Behaviour*>(c);
    return !b || b->enabled();
}

void Invoke(const std::function<void(Camera*)>& f, Camera* cam) {
    if (!f) return;
    try {
        f(cam);
    } catch (...) {
        ReportException(std::current_exception());
    }
}

}  // namespace

// [SECTION] resolving draw state -----------------------------------------------

namespace {

// A missing shader gives Error silently, while a shader without a program name is reported, once
// per shader name for the life of the process. Unknown program names are left to
// ResolveRasterProgram, which does its own reporting.
RasterProgram ProgramOf(const Shader* shader) {
    static std::set<std::string> reported;
    if (!shader) return RasterProgram::Error;
    if (shader->programName().empty()) {
        if (reported.insert(shader->name()).second)
            ReportError("Shader '{0}' names no program; drawn magenta", shader->name());
        return RasterProgram::Error;
    }
    return ResolveRasterProgram(shader->programName());
}

// Gathers what depends on material, block, texture override and renderer colour, and nothing else.
// Clip rectangle, stencil and alpha texture belong to single items and are added by DrawAll, which
// is what lets KeptStates share the result between items.
DrawState Resolve(const Material* mat, const MaterialPropertyBlock* block, const Texture* mainOverride,
                  Color rendererColor) {
    DrawState s = DrawState::For(ProgramOf(mat ? mat->shader() : nullptr));
    MaterialValues v{mat, block};
    // An override replaces only the texture; scale and offset still come from the material's
    // "_MainTex" values.
    s.mainTexture = mainOverride ? mainOverride : v.GetTexture("_MainTex");
    s.uvScale = v.GetTextureScale("_MainTex");
    s.uvOffset = v.GetTextureOffset("_MainTex");
    s.color = v.GetColor("_Color", Color::white());
    // The item's renderer colour is just the fallback here: a "_RendererColor" found in the
    // material or block wins over it.
    s.rendererColor = v.GetColor("_RendererColor", rendererColor);
    s.radius = v.GetFloat("_Radius", 0.0f);
    s.grey = v.IsKeywordEnabled("_GREY");
    if (RasterProgramSoftMasks(s.program)) {
        const Vector4 mn = v.GetVector("_Min"), mx = v.GetVector("_Max");
        s.softMin = {mn.x, mn.y};
        s.softMax = {mx.x, mx.y};
        s.softEdge = v.GetVector("_SoftEdge");
        s.openSoft = v.IsKeywordEnabled("_OpenSoft");
    }
    return s;
}

// Maps by name, so the two enums need not share numbers. The return after the switch covers a
// value outside the enum, which then passes the stencil test.
CompareFunction ToCompare(DrawStencil::Compare c) {
    switch (c) {
        case DrawStencil::Compare::Always: return CompareFunction::Always;
        case DrawStencil::Compare::Equal: return CompareFunction::Equal;
        case DrawStencil::Compare::NotEqual: return CompareFunction::NotEqual;
        case DrawStencil::Compare::Less: return CompareFunction::Less;
        case DrawStencil::Compare::LessEqual: return CompareFunction::LessEqual;
        case DrawStencil::Compare::Greater: return CompareFunction::Greater;
        case DrawStencil::Compare::GreaterEqual: return CompareFunction::GreaterEqual;
        case DrawStencil::Compare::Never: return CompareFunction::Never;
    }
    return CompareFunction::Always;
}

StencilOp ToOp(DrawStencil::Op o) {
    switch (o) {
        case DrawStencil::Op::Keep: return StencilOp::Keep;
        case DrawStencil::Op::Replace: return StencilOp::Replace;
        case DrawStencil::Op::IncrementSaturate: return StencilOp::IncrementSaturate;
        case DrawStencil::Op::DecrementSaturate: return StencilOp::DecrementSaturate;
        case DrawStencil::Op::Zero: return StencilOp::Zero;
    }
    return StencilOp::Keep;
}

// Zero or more is the item's own queue; a negative value asks the material, and an item without a
// material counts as 2000.
int32_t QueueOf(const DrawItem& d) {
    if (d.queue >= 0) return d.queue;
    return d.material ? d.material->renderQueue() : 2000;
}

struct SortKey {
    int32_t queue;
    int32_t layer;
    int32_t order;
    float z;
    uint64_t registration;
    uint32_t index;
};

// Queues up to 2500 sort by queue before layer, those above by layer and order before queue. So
// queue 2000 on layer 5 precedes 2450 on layer 0, but 3100 on layer 0 precedes 3000 on layer 1.
// The index is unique within a list, so no two keys tie and the result does not depend on
// std::sort being unstable.
bool Before(const SortKey& a, const SortKey& b) {
    bool aHigh = a.queue > 2500, bHigh = b.queue > 2500;
    if (aHigh != bHigh) return !aHigh;
    if (!aHigh) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
    } else {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        if (a.queue != b.queue) return a.queue < b.queue;
    }
    if (a.z != b.z) return a.z > b.z;  // far to near
    if (a.registration != b.registration) return a.registration < b.registration;
    return a.index < b.index;
}

// The draw states a list resolved lately, by material, main texture and
// renderer colour (items without a property block): items of a few materials
// interleaved by the sort resolve each once. Nothing changes a material while
// a list draws, so a kept state holds for the rest of the list, and so does
// a material found alive.
struct KeptStates {
    static constexpr size_t kStates = 8;
    struct State {
        const Material* material;
        const Texture* texture;
        Color rendererColor;
        DrawState state;
    };
    // Both arrays are small rings: once eight entries are in, the next one overwrites the oldest.
    // Losing an entry costs only another resolve or liveness check.
    State states[kStates];
    size_t count = 0, next = 0;
    const Material* alive[kStates] = {};
    size_t aliveNext = 0;

    // Only materials found alive are remembered; a dead one is asked about again each time. Unused
    // entries are null, hence the test before the comparison.
    bool Alive(const Material* m) {
        for (const Material* a : alive)
            if (a && a == m) return true;
        if (!engine::IsAlive(m)) return false;
        alive[aliveNext] = m;
        aliveNext = (aliveNext + 1) % kStates;
        return true;
    }
};

// Compares exactly, so even slightly different tints get their own state. A component that is NaN
// equals nothing, itself included, and such a colour is resolved anew every time.
bool SameColor(const Color& a, const Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

DrawState ResolveKept(KeptStates& kept, const DrawItem& d) {
    // The cache key does not cover a block's contents, so an item with a block bypasses the kept
    // states completely.
    if (d.block) return Resolve(d.material, d.block, d.mainTexture, d.rendererColor);
    for (size_t i = 0; i < kept.count; ++i) {
        const KeptStates::State& k = kept.states[i];
        if (k.material == d.material && k.texture == d.mainTexture && SameColor(k.rendererColor, d.rendererColor))
            return k.state;
    }
    KeptStates::State& k = kept.states[kept.next];
    k = {d.material, d.mainTexture, d.rendererColor, Resolve(d.material, nullptr, d.mainTexture, d.rendererColor)};
    kept.next = (kept.next + 1) % KeptStates::kStates;
    kept.count = std::min(kept.count + 1, KeptStates::kStates);
    return k.state;
}

struct Scratch {
    std::vector<Handle<Renderer>> renderers;  // the culling walk's copy of the list
    DrawCollector collector;
    std::vector<SortKey> keys;
    std::vector<RasterVertex> vertices;
    std::vector<uint32_t> indices;
};

// One scratch set per nesting depth (a camera rendered from inside another's messages).
Scratch& ScratchAt(size_t depth) {
    // Held through pointers because the vector may grow while an outer camera still uses a
    // reference to its own set; growing moves the pointers, not the sets.
    static std::vector<std::unique_ptr<Scratch>> all;
    while (all.size() <= depth) all.push_back(std::make_unique<Scratch>());
    return *all[depth];
}
// Counts the passes now collecting or drawing and picks the scratch set. RenderCamera and the
// overlay part of RenderFrame both raise it, and guards lower it again on every way out.
size_t g_depth = 0;

// Reused records still carry an earlier draw's strings, so every field has to be set or cleared
// here. The owner is looked up by id and its name left empty when it no longer exists; a target id
// of 0 means the screen.
void Record(int32_t cameraId, const DrawItem& d, int32_t queue, const RenderTexture* target) {
    if (!RenderPass::recordDrawList) return;
    auto& l = List();
    if (l.frame != Time::frameCount()) l.NewFrame(Time::frameCount());
    DrawRecord r;
    if (!l.spare.empty()) {
        r = std::move(l.spare.back());
        l.spare.pop_back();
    }
    r.cameraId = cameraId;
    r.ownerId = d.ownerId;
    if (Object* o = Object::FindByInstanceID(d.ownerId)) r.owner = o->name();
    else
        r.owner.clear();
    r.material.clear(), r.shader.clear();
    if (d.material) {
        r.material = d.material->name();
        if (const Shader* s = d.material->shader()) r.shader = s->name();
        else r.shader = d.material->shaderName();
    }
    r.queue = queue;
    r.sortingLayerID = d.sortingLayerID;
    r.sortingOrder = d.sortingOrder;
    r.targetId = target ? target->GetInstanceID() : 0;
    l.records.push_back(std::move(r));
}

// Sorts and draws a collector's items and batches with one view-projection.
// While the target takes no pixels (the screen with pixel work off) nothing
// is transformed or handed to the rasteriser: the draws are only listed.
void DrawAll(Scratch& sc, const Matrix4x4& viewProjection, const Matrix4x4& worldToCamera, const RasterTarget& target,
             int32_t cameraId) {
    DrawCollector& col = sc.collector;
    // Keys number single items first and batches after them: with 3 items and 2 batches, 0 to 2
    // are items and 3 and 4 are batches, so key 4 leads to batches[1].
    const uint32_t singles = static_cast<uint32_t>(col.items.size());
    sc.keys.clear();
    sc.keys.reserve(col.items.size() + col.batches.size());
    const Material* queueOf = nullptr;  // items of one material in a row look its queue up once
    int32_t materialQueue = 2000;
    auto addKey = [&](const DrawItem& d, uint32_t index) {
        int32_t queue = d.queue;
        if (queue < 0) {
            if (d.material != queueOf || !queueOf) {
                queueOf = d.material;
                materialQueue = QueueOf(d);
            }
            queue = materialQueue;
        }
        // A NaN distance would leave the sort without an order (and std::sort
        // may then run past the ends); such an item counts as the farthest.
        float z = worldToCamera.MultiplyPoint3x4(d.sortPosition).z;
        if (std::isnan(z)) z = std::numeric_limits<float>::infinity();
        sc.keys.push_back({queue, SortingLayer::GetLayerValueFromID(d.sortingLayerID), d.sortingOrder, z,
                           d.registration, index});
    };
    for (uint32_t i = 0; i < singles; ++i) addKey(col.items[i], i);
    // A batch takes one place in the order, that of its first item. Its other items follow
    // directly in stored order, whatever their own queues and layers say.
    for (uint32_t b = 0; b < col.batches.size(); ++b) addKey(col.batches[b]->items.front(), singles + b);
    std::sort(sc.keys.begin(), sc.keys.end(), Before);
    const bool pixels = target.texture != nullptr || Raster::pixelWork();
    // Runs of items with the same material and no block resolve once.
    const Material* lastMaterial = nullptr;
    const Texture* lastTexture = nullptr;
    Color lastRendererColor;
    DrawState resolved;
    // Messages after the culling (later renderers', the sources', the
    // pre-render ones) may have destroyed what an item draws with: such an
    // item is left out. No caller code runs while drawing, so one check per
    // material or mesh holds for the rest of the list.
    const Material* checkedMaterial = nullptr;
    const Mesh* checkedMesh = nullptr;
    KeptStates kept;
    // An item whose material or mesh is dead returns before Record, so it is missing from the draw
    // list as well as from the picture.
    auto draw = [&](const DrawItem& d, const DrawGeometry& geometry, int32_t queue) {
        if (d.material && d.material != checkedMaterial) {
            if (!kept.Alive(d.material)) return;
            checkedMaterial = d.material;
        }
        if (d.mesh && d.mesh != checkedMesh) {
            if (!engine::IsAlive(d.mesh)) return;
            checkedMesh = d.mesh;
        }
        if (pixels) {
            // Skips even the search in the kept states when the item matches the one before.
            // Material-less items do not take this shortcut, since a null lastMaterial also stands
            // for "nothing reusable".
            if (d.block || d.material != lastMaterial || d.mainTexture != lastTexture || !lastMaterial ||
                !(d.rendererColor == lastRendererColor)) {
                resolved = ResolveKept(kept, d);
                // After an item with a block, the null forces the next item to resolve, so that
                // block's values cannot carry over to a neighbour with the same material.
                lastMaterial = d.block ? nullptr : d.material;
                lastTexture = d.mainTexture;
                lastRendererColor = d.rendererColor;
            }
            // Works on a copy, so one item's clip rectangle or stencil does not leak into the next
            // item sharing the resolved state.
            DrawState s = resolved;
            s.alphaTexture = d.alphaTexture;
            s.clipRect = d.clipRect;
            // An item can switch alpha clipping on but not off, so a setting already in the
            // resolved state survives.
            if (d.alphaClip) s.alphaClip = true;
            if (d.stencil.enabled) {
                s.stencilRef = d.stencil.reference;
                s.stencilComp = ToCompare(d.stencil.compare);
                s.stencilPass = ToOp(d.stencil.pass);
                s.stencilReadMask = d.stencil.readMask;
                s.stencilWriteMask = d.stencil.writeMask;
                s.colorWrite = !d.stencil.colorMaskOff;
            }
            // The model matrix applies first, then the view-projection, as positions are
            // multiplied from the right.
            Matrix4x4 mvp = viewProjection * d.localToWorld;
            if (d.mesh) {
                Raster::DrawMesh(target, *d.mesh, d.subMesh, mvp, s, &d.localToWorld);
            } else {
                sc.vertices.clear();
                // World positions only for the programs that read them.
                const bool world = RasterProgramSoftMasks(s.program);
                for (uint32_t v = 0; v < d.vertexCount; ++v) {
                    const Vector3& p = geometry.positions[d.firstVertex + v];
                    sc.vertices.push_back({mvp * Vector4(p.x, p.y, p.z, 1.0f),
                                           geometry.uvs[d.firstVertex + v],
                                           geometry.colors[d.firstVertex + v]});
                    if (world) {
                        const Vector3 w = d.localToWorld.MultiplyPoint3x4(p);
                        sc.vertices.back().world = {w.x, w.y};
                    }
                }
                // An item with no indices passes an empty span, which DrawPrimitives takes as all
                // vertices in order.
                Raster::DrawPrimitives(
                    target, sc.vertices,
                    std::span<const uint32_t>(geometry.indices.data() + d.firstIndex, d.indexCount),
                    d.lines ? MeshTopology::Lines : MeshTopology::Triangles, s);
            }
        }
        Record(cameraId, d, queue, target.texture);
    };
    for (const SortKey& k : sc.keys) {
        if (k.index < singles) {
            draw(col.items[k.index], col, k.queue);
            continue;
        }
        // A batch that neither draws nor is listed costs nothing.
        if (!pixels && !RenderPass::recordDrawList) continue;
        const DrawBatch& batch = *col.batches[k.index - singles];
        for (const DrawItem& d : batch.items) draw(d, batch, d.queue >= 0 ? d.queue : QueueOf(d));
    }
}

void CollectSources(const Camera* camera, bool overlay, DrawCollector& out) {
    auto& slots = Sources();
    // The size is read anew on each round, so a source added during the walk is still collected if
    // its slot lies further on.
    for (size_t i = 0; i < slots.size(); ++i) {
        SourceSlot s = slots[i];  // a source may add or remove others while it collects
        if (!s.live || s.overlay != overlay || !Usable(s.owner.get())) continue;
        size_t before = out.items.size();
        try {
            s.source->CollectDraws(camera, out);
        } catch (...) {
            ReportException(std::current_exception());
        }
        // Runs after a throwing source too, so items it added before failing still get its
        // registration. Numbers a source set itself are kept, and batches are not touched.
        for (size_t k = before; k < out.items.size(); ++k)
            if (out.items[k].registration == 0) out.items[k].registration = s.registration;
    }
}

// Rounds the edges rather than the size, so neighbouring viewports meet without gap or overlap: 0
// to 100.4 and 100.4 to 200 become pixels 0 to 100 and 100 to 200.
PixelRect ToPixels(Rect r) {
    int32_t x0 = static_cast<int32_t>(std::lround(r.xMin())), y0 = static_cast<int32_t>(std::lround(r.yMin()));
    int32_t x1 = static_cast<int32_t>(std::lround(r.xMax())), y1 = static_cast<int32_t>(std::lround(r.yMax()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

// [SECTION] cameras -------------------------------------------------------------

void RenderPass::RenderCamera(Camera* cam, bool restoreTarget) {
    if (!engine::IsAlive(cam)) {
        ReportError("Camera.Render: the camera is null or destroyed");
        return;
    }
    // Depths 0 to 7 are allowed. The limit ends a camera that renders itself from its own
    // messages, which would otherwise recurse until the stack ran out.
    if (g_depth >= 8) {
        ReportError("Camera.Render: cameras rendered inside each other more than 8 deep; '{0}' is not drawn",
                    cam->name());
        return;
    }
    CheckEpoch();
    const Names& n = N();
    Handle<Camera> camHandle(cam);
    Handle<Camera> previousCurrent(Camera::current());
    Handle<RenderTexture> previousActive(RenderTexture::active());
    Scratch& sc = ScratchAt(g_depth);
    ++g_depth;
    // Covers the early returns below. These all lie before the active render texture is switched,
    // so the guard has only the depth and the current camera to restore.
    struct DepthGuard {
        Handle<Camera> prev;
        ~DepthGuard() {
            --g_depth;
            RenderPass::SetCurrentCamera(prev.get());
        }
    } guard{previousCurrent};
    SetCurrentCamera(cam);

    // 1. Before culling.
    Invoke(Camera::onPreCull, cam);
    if (!camHandle) return;
    Send(cam->sceneObject(), n.preCull);
    if (!camHandle) return;

    // 2. Culling.
    sc.collector.Clear();
    // A copy: messages may enable or disable renderers, or render other cameras.
    std::vector<Handle<Renderer>>& snapshot = sc.renderers;
    snapshot = Renderers().list;
    int32_t mask = cam->cullingMask();
    // Used for culling only. The matrices are fetched again for drawing, so a camera moved by a
    // pre-render message draws from its new place but with the items culled from the old one.
    const Matrix4x4 viewProjection = cam->viewProjectionMatrix();
    for (const auto& h : snapshot) {
        Renderer* r = h.get();
        if (!r) continue;
        // The layer first: it is the cheapest test and rejects most of the
        // renderers of a camera that sees few layers.
        SceneObject* go = r->sceneObject();
        // Bit n of the mask admits layer n: a mask of 33 sees layers 0 and 5. The cast to unsigned
        // keeps the shift well defined for negative masks such as -1, which admits all.
        if (!go || ((static_cast<uint32_t>(mask) >> go->layer()) & 1u) == 0) continue;
        if (!r->isActiveAndEnabled()) continue;
        if (!Camera::IsVisible(r->bounds(), viewProjection)) continue;
        // Messages may destroy or switch off anything; what answers none cannot.
        bool answers = false;
        for (const Component* c : go->components()) answers = answers || c->messageTable();
        if (!r->visible_) {
            r->visible_ = true;
            if (answers) Send(go, n.becameVisible);
        }
        r->seenThisFrame_ = true;
        if (answers) {
            Send(go, n.willRender);
            // The handle is tested first, so the renderer is not asked about its state once it is
            // gone.
            if (!h || !r->isActiveAndEnabled() || !camHandle) continue;
        }
        try {
            r->CollectDraws(*cam, sc.collector);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    if (!camHandle) return;
    CollectSources(cam, false, sc.collector);

    // 3. Before drawing.
    Send(cam->sceneObject(), n.preRender);
    if (!camHandle) return;
    Invoke(Camera::onPreRender, cam);
    if (!camHandle) return;

    // 4. Clearing and drawing.
    std::vector<Handle<Component>> effects;  // handles: later messages may destroy any of them
    // Gathered before drawing because having any effect decides where the camera draws: into a
    // temporary texture the first effect can read, instead of straight into the target.
    for (Component* c : cam->sceneObject()->components())
        if (c != cam && Usable(c) && Answers(c, n.renderImage)) effects.emplace_back(c);
    RenderTexture* target = cam->targetTexture();
    Vector2Int size = Raster::TargetSize(target);
    RenderTexture* drawInto = target;
    if (!effects.empty()) {
        drawInto = RenderTexture::GetTemporary(std::max(1, size.x), std::max(1, size.y), 24);
        // Without a temporary texture the effects are dropped and the camera draws directly into
        // its target.
        if (!drawInto) effects.clear(), drawInto = target;
    }
    RenderTexture::active(drawInto);
    // The temporary has the size of the target, so the camera's pixel rectangle fits either one
    // unchanged.
    RasterTarget rt{drawInto, ToPixels(cam->pixelRect())};
    switch (cam->clearFlags()) {
        case CameraClearFlags::Skybox:
        // Skybox clears to the background colour just as SolidColor does.
        case CameraClearFlags::SolidColor: Raster::Clear(rt, true, true, cam->backgroundColor()); break;
        case CameraClearFlags::Depth: Raster::Clear(rt, true, false, cam->backgroundColor()); break;
        case CameraClearFlags::Nothing: break;
    }
    DrawAll(sc, cam->viewProjectionMatrix(), cam->worldToCameraMatrix(), rt, cam->GetInstanceID());

    // 5. After drawing.
    std::vector<Handle<Component>> answering;
    // Every usable component that answers is called for each camera, without regard to the culling
    // mask. They are listed first and checked again before the call, since a handler may destroy
    // or disable later ones.
    for (Component* c : detail::AllComponents())
        if (c && Answers(c, n.renderObject) && Usable(c)) answering.emplace_back(c);
    for (const auto& h : answering)
        if (Component* c = h.get(); c && Usable(c)) CallOn(c, n.renderObject, {});
    if (camHandle) Send(cam->sceneObject(), n.postRender);
    if (camHandle) Invoke(Camera::onPostRender, cam);

    // 6. Image effects: each one's destination is the next one's source.
    // Textures are held by handle: an effect may destroy what it is handed.
    Handle<RenderTexture> targetHandle(target);
    Handle<RenderTexture> source(drawInto);
    // With three effects the picture goes from drawInto to a first temporary, to a second, and
    // then to the target. Each source is released after its effect has run. With no effects the
    // loop is skipped, so the camera's own target is not released.
    for (size_t i = 0; i < effects.size(); ++i) {
        bool last = i + 1 == effects.size();
        Handle<RenderTexture> dest =
            last ? targetHandle : Handle<RenderTexture>(RenderTexture::GetTemporary(std::max(1, size.x), std::max(1, size.y), 24));
        // When no further temporary can be had, this effect writes to the target and the chain
        // ends there, leaving out the remaining effects.
        if (!last && !dest) dest = targetHandle, last = true;
        Component* c = effects[i].get();
        if (c && Usable(c)) {
            rt::Object args[2] = {Box(source.get()), Box(dest.get())};
            CallOn(c, n.renderImage, args);
        } else if (source) {
            Raster::Blit(source.get(), dest.get());  // an effect gone meanwhile passes its picture on
        }
        if (RenderTexture* t = source.get()) RenderTexture::ReleaseTemporary(t);
        source = dest;
        if (last) break;
    }

    // Without restoring, the camera's own target stays active for the caller instead of the
    // texture that was active before.
    if (restoreTarget) RenderTexture::active(previousActive.get());
    else RenderTexture::active(targetHandle.get());
}

// Renders the cameras, then settles which renderers went out of sight, then draws the overlays.
// Visibility has to wait for all cameras, as one seen by any of them counts as visible.
void RenderPass::RenderFrame() {
    CheckEpoch();
    const Names& n = N();
    ScratchVector<Camera*> found;
    Camera::CollectCameras(*found);
    ScratchVector<Handle<Camera>> handles;  // one camera's messages may destroy another
    std::vector<Handle<Camera>>& cameras = *handles;
    for (Camera* cam : *found) cameras.emplace_back(cam);
    for (const auto& h : cameras)
        if (Camera* cam = h.get(); cam && cam->isActiveAndEnabled()) RenderCamera(cam, true);
    // Renderers no camera saw this frame.
    static std::vector<Handle<Renderer>> snapshot;
    snapshot = Renderers().list;
    for (const auto& h : snapshot) {
        Renderer* r = h.get();
        if (!r) continue;
        if (r->visible_ && !r->seenThisFrame_) {
            r->visible_ = false;
            Send(r->sceneObject(), n.becameInvisible);
        }
        // The flag is cleared for the next frame, after looking the renderer up again because the
        // message just sent may have destroyed it.
        if (Renderer* still = h.get()) still->seenThisFrame_ = false;
    }
    // Screen overlays, in screen pixels; a camera rendered from a source nests.
    Scratch& sc = ScratchAt(0);
    sc.collector.Clear();
    // Raised while the overlays use set 0, so a camera rendered from an overlay source takes set 1
    // and leaves this collector alone.
    ++g_depth;
    struct Depth {
        ~Depth() { --g_depth; }
    } depth;
    CollectSources(nullptr, true, sc.collector);
    if (!sc.collector.items.empty() || !sc.collector.batches.empty()) {
        Vector2Int size = Raster::TargetSize(nullptr);
        Matrix4x4 ortho;
        float w = static_cast<float>(std::max(1, size.x)), hgt = static_cast<float>(std::max(1, size.y));
        // Maps pixels to clip space with the origin at the bottom left: at a width of 1920, x = 0
        // gives -1, 960 gives 0 and 1920 gives 1. With w kept at 1 there is no perspective.
        ortho.m00 = 2.0f / w;
        ortho.m03 = -1.0f;
        ortho.m11 = 2.0f / hgt;
        ortho.m13 = -1.0f;
        ortho.m22 = 1.0f / 1000.0f;  // z in [-1000, 1000] stays inside
        ortho.m33 = 1.0f;
        RenderTexture* prev = RenderTexture::active();
        RenderTexture::active(nullptr);
        // Overlays lie over everything the cameras drew: their depth (and
        // stencil) start afresh, so an opaque mesh near a camera cannot hide them.
        Raster::Clear(RasterTarget{nullptr, {}}, true, false, Color());
        // The identity stands in for a camera, so overlays sort by the z of their own sort
        // position, larger first. They are listed under camera id 0.
        DrawAll(sc, ortho, Matrix4x4::identity(), RasterTarget{nullptr, {}}, 0);
        RenderTexture::active(prev);
    }
}

// [SECTION] blits ----------------------------------------------------------------

void RenderPass::Blit(Texture* source, RenderTexture* destination, const Material* material, int32_t pass) {
    if (!material) {
        Raster::Blit(source, destination);
        return;
    }
    if (!engine::IsAlive(material)) {
        ReportError("Graphics.Blit: the material is destroyed");
        return;
    }
    if (pass != 0 && pass != -1) ReportError("Graphics.Blit: material '{0}' has one pass; pass {1} draws pass 0", material->name(), pass);
    // The source overrides "_MainTex"; when it is null, the material's own texture is used.
    DrawState s = Resolve(material, nullptr, source, Color::white());
    Raster::BlitQuad(destination, s);
}

}  // namespace engine
